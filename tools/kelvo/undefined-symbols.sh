#!/usr/bin/env bash
# Writes a link option asking for each symbol that a shared object leaves
# undefined, one a line, so that a program linked with the list holds every
# symbol of its own that the object takes from it. Weak references may stay
# undefined, and versioned symbols come from the system's libraries: both
# are left out.
#   undefined-symbols.sh NM OBJECT OUTPUT
set -euo pipefail
nm=$1 object=$2 output=$3
"$nm" -D --undefined-only "$object" |
  awk '$1 == "U" && $2 !~ /@/ { print "-Wl,--undefined=" $2 }' >"$output.tmp"
mv "$output.tmp" "$output"
