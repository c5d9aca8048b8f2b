#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ in build-fuzz/ (-DKELVO_FUZZ=ON) and runs
# them all at once, each for the given number of seconds (default 20).
#   scripts/fuzz.sh [seconds] [target...]
# Each target starts from its seeds in fuzz/corpus/<target>/ and grows its
# corpus in build-fuzz/corpus/<target>/; what it finds goes to
# build-fuzz/findings/<target>/ with the run's log beside it. The run fails
# when a finding's fault lies in the system's own code; faults inside MLIR's
# or LLVM's own libraries are listed as known and do not fail it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${1:-20}
shift || true
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(q-dialect-text q-bytecode-entry debuginfo-text debuginfo-op-text
           debuginfo-bytecode-entry
           bytecode-file package-file
           blob-cache-entry transform-cache-value config-file host-facts)
fi

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DKELVO_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target fuzzers

# Debian's LLVM and MLIR are not instrumented: their own poisoning of memory
# would confuse the sanitizer.
export ASAN_OPTIONS=allow_user_poisoning=0:detect_leaks=1:handle_abort=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  # Each input runs in a child process, so that a finding ends only that
  # child and the run goes on for its whole time.
  "$build/fuzz/$target-fuzzer" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -malloc_limit_mb=1024 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$target" \
    >"$findings.log" 2>&1 &
done
wait

/usr/bin/python3 "$root/scripts/fuzz-triage.py" "$root" "$build" "${targets[@]}"
