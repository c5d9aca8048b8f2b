#!/usr/bin/env bash
# Runs a link command with some of its arguments replaced: each argument
# FROM becomes TO, or is left out when TO is empty.
#   link-replacing.sh [FROM TO]... -- LINK-COMMAND...
set -euo pipefail
declare -A replacement
while [[ $1 != -- ]]; do
  replacement[$1]=$2
  shift 2
done
shift
command=()
for argument in "$@"; do
  if [[ -v replacement[$argument] ]]; then
    [[ -n ${replacement[$argument]} ]] && command+=("${replacement[$argument]}")
  else
    command+=("$argument")
  fi
done
exec "${command[@]}"
