#!/bin/bash
# same-object-twice.sh OUT INPUTS FIXTURE...: compiles each FIXTURE.mlir of
# INPUTS with 1, 2 and 8 workers, split as the host back end chooses, per
# function, and without per-function code generation; each twice, with a
# cache folder of its own so that both runs generate code. Fails unless the
# two objects of every case are the same bytes; the first object of a case
# is OUT/FIXTURE-THREADS[SPLIT]/first.o.
set -eu
out=$1 inputs=$2
shift 2
for fixture in "$@"; do
  for threads in 1 2 8; do
    for split in "" --per-function-split --no-per-function-codegen; do
      dir="$out/$fixture-$threads$split"
      for run in first second; do
        mkdir -p "$dir/$run"
        env HOME="$dir/$run" zarn-llc "$inputs/$fixture.mlir" \
          -o "$dir/$run.o" --triple=x86_64-unknown-linux-gnu \
          --threads="$threads" --cache-dir="$dir/$run/cache" $split > /dev/null
      done
      cmp "$dir/first.o" "$dir/second.o"
    done
  done
done
echo "same objects"
