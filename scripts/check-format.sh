#!/usr/bin/env bash
# Checks that every tracked C++ source is as clang-format-22 would write it
# (the style is .clang-format at the root). With --fix, rewrites the ones that
# are not. Extra arguments limit the check to those files.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

fix=0
if [[ ${1:-} == --fix ]]; then
  fix=1
  shift
fi
if (($# > 0)); then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c')
fi

if ((fix)); then
  clang-format-22 -i "${files[@]}"
  exit 0
fi
if ! clang-format-22 --dry-run --Werror "${files[@]}"; then
  echo "check-format: files above differ from clang-format-22's layout;" \
       "run scripts/check-format.sh --fix" >&2
  exit 1
fi
