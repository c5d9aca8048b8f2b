#!/bin/bash
# link-run.sh NAME ZARN-LLC-FLAGS...: compiles program.mlir into NAME.o with
# a fresh cache folder, then again into NAME.again.o with cache logging on;
# prints both keys, whether the second run was a cache hit, the object's
# defined global symbols, and the exit code of main.o linked with the object.
set -eu
inputs=$(cd "$(dirname "$0")" && pwd)
name=$1
shift
compile() {
  zarn-llc "$inputs/program.mlir" -o "$1" --triple=x86_64-unknown-linux-gnu \
    --cache-dir="$PWD/$name.cache" --print-key "${@:2}"
}
echo "first key: $(compile "$name.o" "$@")"
echo "second key: $(VANTREL_ENABLE_CACHE_LOGGING=1 compile "$name.again.o" "$@" \
  2> "$name.log")"
if grep -q "findSyncImpl: cache hit" "$name.log"; then echo "second run: hit"; fi
cmp "$name.o" "$name.again.o" && echo "same object"
llvm-nm-22 --extern-only --defined-only --format=just-symbols "$name.o"
clang-22 -fuse-ld=lld --ld-path="$(command -v ld.lld-22)" main.o "$name.o" \
  -o "$name.exe"
status=0
"./$name.exe" || status=$?
echo "exit=$status"
