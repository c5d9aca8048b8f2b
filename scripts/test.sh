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

status=0
"$root/scripts/check-format.sh" || status=1

if [[ ${KELVO_TSAN:-1} != 0 ]]; then
  cmake -S "$root" -B "$tsan_build" -G Ninja \
    -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
    -DKELVO_SANITIZE=thread "-DKELVO_UNITTEST_SUBSET=Support;Korvo;Runtime/Init;IR;Dialect/Q;Dialect/DebugInfo;BROX/Compiler;BROX/Transforms;BROX/Session;BROX/Elaborator" >/dev/null
  cmake --build "$tsan_build" --target unittests
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan-suppressions.txt" \
    ctest --test-dir "$tsan_build" --output-on-failure -j "$(nproc)" || status=1
fi

# The fuzz targets replay their kept inputs, seeds and the reproducers of
# mended findings: the same inputs on every run, so the result is too.
# Exploring (scripts/fuzz.sh SECONDS) is for developers (KELVO_FUZZ=0 skips
# the replay).
if [[ ${KELVO_FUZZ:-1} != 0 ]]; then
  "$root/scripts/fuzz.sh" --replay || status=1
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
    -j "$(nproc)" || status=1
fi

# The full run comes last so its summary closes the output.
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" || status=1
exit $status
