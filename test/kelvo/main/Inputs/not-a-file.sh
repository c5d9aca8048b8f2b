#!/bin/bash
# not-a-file.sh WORKDIR KIND ENTRY: puts ENTRY (pipe, zero, folder, dangling
# or huge) where `build` or `precompile` reads the input KIND from, runs the
# command under a generous time-out, a guard against a hang and no measure,
# and prints what it said, its status and whether it wrote its output.
work=$1 kind=$2 entry=$3
box=$work/$kind-$entry
mkdir -p "$box/home" "$box/tmp" "$box/lib" "$box/pkg"
cd "$box" || exit 1
printf 'def main():\n    print(1)\n' > app.zarn
printf 'from geo import area\ndef main():\n    print(area())\n' > use.zarn
printf 'def f(x: Int) -> Int:\n    return x\n' > pkg/__init__.zarn
export HOME=$box/home XDG_CONFIG_HOME=$box/home/.config XDG_DATA_HOME=$box/home/.local/share \
  XDG_CACHE_HOME=$box/cache TMPDIR=$box/tmp

case $kind in
source) path=$box/in.zarn; command=(kelvo build in.zarn -o out) ;;
package) path=$box/pkg/__init__.zarn; command=(kelvo precompile pkg -o out.zarnc) ;;
module) path=$box/lib/geo.zarn
  command=(kelvo build -zarn-search-paths "$KELVO_COMPILER_STDLIB_PATH/..,$box/lib" use.zarn -o out) ;;
build-bitcode) path=$box/lib.bc; command=(kelvo build app.zarn -o out --bitcode-libs lib.bc) ;;
precompile-bitcode) path=$box/lib.bc
  command=(kelvo precompile pkg -o out.zarnc --bitcode-libs lib.bc) ;;
config) mkdir -p home/.config/vantrel; path=$box/home/.config/vantrel/vantrel.cfg
  command=(kelvo build app.zarn -o out) ;;
runtime) path=$box/libtoskrt.so
  command=(env VANTREL_ZARN_QEL_COMPILERRT_PATH=$path kelvo build app.zarn -o out) ;;
session-runtime) path=$box/libtoskrt.so
  command=(env VANTREL_ZARN_QEL_COMPILERRT_PATH=$path kelvo -e 'print(1)') ;;
libasan) path=$box/libasan.so
  command=(kelvo build app.zarn -o out --sanitize address --external-libasan libasan.so) ;;
*) echo "not-a-file.sh: no input kind '$kind'" >&2; exit 2 ;;
esac

rm -rf "$path"
case $entry in
pipe) mkfifo "$path" ;;
zero) ln -s /dev/zero "$path" ;;
folder) mkdir "$path" ;;
dangling) ln -s "$box/gone" "$path" ;;
huge) truncate -s 5G "$path" ;;
*) echo "not-a-file.sh: no entry '$entry'" >&2; exit 2 ;;
esac || exit 1

echo "== $kind $entry"
timeout 300 "${command[@]}" 2>&1
echo "exit=$?"
ls out out.zarnc 2>/dev/null
ls tmp
