#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ in build-fuzz/ (-DKELVO_FUZZ=ON) and either
# explores with them or replays what they have kept.
#   scripts/fuzz.sh [seconds] [target...]     explore, each target that long
#                                             (default 20), all at once
#   scripts/fuzz.sh --replay [target...]      run every kept input once
# A target's kept inputs are its seeds in fuzz/corpus/<target>/, which
# scripts/fuzz-seeds.py writes anew from the tests, and the inputs kept by
# hand in fuzz/kept/<target>/ (the reproducers of mended findings and seeds
# no test yields), which no script touches.
# Exploring starts each target from its kept inputs and grows its corpus in
# build-fuzz/corpus/<target>/; what it finds goes to
# build-fuzz/findings/<target>/ with the run's log beside it. The run fails
# when a finding's fault lies in the system's own code; faults inside MLIR's
# or LLVM's own libraries are listed as known and do not fail it.
# Replaying runs each kept input exactly once: it is deterministic, which
# is why the test run uses it, and fails on the first input that fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_FUZZ_BUILD_DIR:-$root/build-fuzz}
mode=explore
seconds=20
if [[ ${1:-} == --replay ]]; then
  mode=replay
  shift
elif [[ $# -gt 0 ]]; then
  seconds=$1
  shift
fi
targets=("$@")

if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DKELVO_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target fuzzers
# By default every target that fuzz/CMakeLists.txt registers.
if [[ ${#targets[@]} -eq 0 ]]; then
  mapfile -t targets <"$build/fuzz/targets.txt"
fi

# Debian's LLVM and MLIR are not instrumented: their own poisoning of memory
# would confuse the sanitizer.
export ASAN_OPTIONS=allow_user_poisoning=0:detect_leaks=1:handle_abort=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1024)

# The folders of a target's kept inputs that exist, one per line.
kept_folders() {
  local folder
  for folder in "$root/fuzz/corpus/$1" "$root/fuzz/kept/$1"; do
    if [[ -d $folder ]]; then echo "$folder"; fi
  done
}

if [[ $mode == replay ]]; then
  logs=$build/replay
  rm -rf "$logs"
  mkdir -p "$logs"
  pids=()
  for target in "${targets[@]}"; do
    mapfile -t kept < <(kept_folders "$target")
    if [[ ${#kept[@]} -eq 0 ]] || [[ -z $(find "${kept[@]}" -type f -print -quit) ]]; then
      echo "fuzz: target '$target' has no kept inputs in fuzz/corpus/$target or fuzz/kept/$target" >&2
      exit 1
    fi
    # -runs=0 runs the corpora it is given and nothing else; no kept input
    # takes long, so ten minutes mean a wedged run.
    timeout --kill-after=10 600 "$build/fuzz/$target-fuzzer" -runs=0 "${limits[@]}" "${kept[@]}" \
      >"$logs/$target.log" 2>&1 &
    pids+=($!)
  done
  status=0
  for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
      mapfile -t kept < <(kept_folders "${targets[$i]}")
      printf '%-24s %5d inputs, passed\n' "${targets[$i]}" \
        "$(find "${kept[@]}" -type f | wc -l)"
    else
      printf '%-24s FAILED: see %s\n' "${targets[$i]}" \
        "$logs/${targets[$i]}.log"
      tail -n 30 "$logs/${targets[$i]}.log"
      echo "${targets[$i]}" >>"$logs/failed.txt"
      status=1
    fi
  done
  exit $status
fi

for target in "${targets[@]}"; do
  mapfile -t kept < <(kept_folders "$target")
  corpus=$build/corpus/$target
  findings=$build/findings/$target
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  # Each input runs in a child process, so that a finding ends only that
  # child and the run goes on for its whole time. libFuzzer's time-out
  # handler allocates, so a child that times out inside the allocator can
  # wedge for good: `timeout` ends the target's whole process group a while
  # after its time is up.
  timeout --kill-after=10 $((seconds + 60)) \
    "$build/fuzz/$target-fuzzer" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 \
    -ignore_ooms=1 -max_total_time="$seconds" "${limits[@]}" \
    -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" \
    "${kept[@]}" >"$findings.log" 2>&1 &
done
wait

/usr/bin/python3 "$root/scripts/fuzz-triage.py" "$root" "$build" "${targets[@]}"
