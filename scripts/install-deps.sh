#!/usr/bin/env bash
# Installs every Debian package that building and testing kelvo needs.
# Idempotent: when everything is present it returns at once, without touching
# the package index.
set -euo pipefail

packages=(
  # Toolchain and LLVM/MLIR/Clang 22.
  cmake ninja-build ccache
  clang-22 lld-22 llvm-22 llvm-22-dev llvm-22-tools libmlir-22-dev mlir-22-tools
  libclang-rt-22-dev
  libclang-22-dev libclang-cpp22-dev clang-format-22
  # Libraries.
  xeus-dev libzstd-dev libxxhash-dev libconcurrentqueue-dev
  libcurl4-openssl-dev libprotobuf-dev protobuf-compiler
  # Tests and benchmarks.
  libgtest-dev libgmock-dev libbenchmark-dev python3 python3-jupyter-client
  python3-jupyter-kernel-test python3-nbclient python3-ipykernel
  jupyter-core jupyter-client jupyter-console jupyter-nbconvert
  # Benchmark peers only: the build works without them.
  libtbb-dev clang-tools-22
  binutils file
  # The debugger that the debug-info end-to-end test drives.
  gdb
  # The terminal that the REPL's terminal test types into.
  tmux
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ "$status" == installed ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
SUDO=()
if [[ $(id -u) -ne 0 ]]; then SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
