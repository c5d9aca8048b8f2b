#!/usr/bin/env bash
# Sets everything up, builds, and runs every test (GoogleTest and lit), after
# checking the C++ sources' layout.
# The unit tests of the support and runtime libraries, of the object
# compiler, of both elaborators and of the session's hooks then run once
# more, built with ThreadSanitizer (KELVO_TSAN=0
# skips that), and every fuzz target runs
# each input it keeps once (KELVO_FUZZ=0 skips that). Every unit test then
# runs under the address and undefined-behaviour sanitizers, in the fuzz
# targets' instrumented build (KELVO_ASAN=0 skips that).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KELVO_BUILD_DIR:-$root/build}
tsan_build=${KELVO_TSAN_BUILD_DIR:-$root/build-tsan}
fuzz_build=${KELVO_FUZZ_BUILD_DIR:-$root/build-fuzz}

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

# The full run's summary closes the output, which is all a reader of the
# tail sees: a stage that failed before it is named again after it, with the
# tests it failed.
failed=()
fail() {
  failed+=("$1")
}
# The tests the last ctest run in a build folder failed, each with the end
# of what it printed.
failed_tests() {
  local temporary=$1/Testing/Temporary
  if [[ ! -s $temporary/LastTestsFailed.log ]]; then return; fi
  awk 'NR == FNR { sub(/^[0-9]+:/, ""); failed[$0] = 1; next }
    /^[0-9]+\/[0-9]+ Testing: / {
      name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
      wanted = name in failed; keep = 0; next
    }
    wanted && /^Output:$/ { keep = 1; count = 0; getline; next }
    keep && /^<end of output>$/ {
      print "    " name
      for (i = (count > 25 ? count - 25 : 0); i < count; i++) print "      " lines[i % 25]
      keep = wanted = 0; next
    }
    keep { lines[count % 25] = $0; count++ }' \
    "$temporary/LastTestsFailed.log" "$temporary/LastTest.log"
}

"$root/scripts/check-format.sh" || fail "format check (scripts/check-format.sh)"

if [[ ${KELVO_TSAN:-1} != 0 ]]; then
  cmake -S "$root" -B "$tsan_build" -G Ninja \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DKELVO_SANITIZE=thread "-DKELVO_UNITTEST_SUBSET=Support;Korvo;Runtime/Init;Runtime/CompilerRT;IR;Dialect/Q;Dialect/DebugInfo;BROX/Compiler;BROX/Transforms;BROX/Session;BROX/Elaborator;BROX/TransformUtils" >/dev/null
  cmake --build "$tsan_build" --target unittests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt" \
    ctest --test-dir "$tsan_build" --output-on-failure -j "$(nproc)" ||
    fail "ThreadSanitizer unit tests ($tsan_build)"
fi

# The fuzz targets replay their kept inputs, seeds and the reproducers of
# mended findings: the same inputs on every run, so the result is too.
# Exploring (scripts/fuzz.sh SECONDS) is for developers (KELVO_FUZZ=0 skips
# the replay).
if [[ ${KELVO_FUZZ:-1} != 0 ]]; then
  "$root/scripts/fuzz.sh" --replay || fail "fuzz replay (logs in $fuzz_build/replay)"
fi

# The fuzz targets' build instruments all of the project's code, so its
# libraries serve the unit tests too: only the test binaries are added.
if [[ ${KELVO_ASAN:-1} != 0 ]]; then
  if [[ ! -f "$fuzz_build/build.ninja" ]]; then
    cmake -S "$root" -B "$fuzz_build" -G Ninja \
      -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
      -DKELVO_FUZZ=ON >/dev/null
  fi
  cmake --build "$fuzz_build" --target unittests
  # Threads of the project install alternate signal stacks of their own,
  # which the sanitizer would unmap at thread exit as if they were its own.
  ASAN_OPTIONS=allow_user_poisoning=0:detect_leaks=1:use_sigaltstack=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$fuzz_build" -L unittest --output-on-failure \
    -j "$(nproc)" || fail "sanitized unit tests ($fuzz_build)"
fi

# The full run comes last so its summary closes the output.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || fail "full run ($build)"

if ((${#failed[@]} == 0)); then exit 0; fi
echo "test.sh: ${#failed[@]} stage(s) failed:" >&2
for stage in "${failed[@]}"; do
  echo "  $stage" >&2
  case $stage in
  ThreadSanitizer*) failed_tests "$tsan_build" >&2 ;;
  sanitized*) failed_tests "$fuzz_build" >&2 ;;
  full*) failed_tests "$build" >&2 ;;
  fuzz*)
    if [[ ! -f $fuzz_build/replay/failed.txt ]]; then continue; fi
    while read -r target; do
      echo "    $target" >&2
      tail -n 15 "$fuzz_build/replay/$target.log" | sed 's/^/      /' >&2
    done <"$fuzz_build/replay/failed.txt"
    ;;
  esac
done
exit 1
