# Instrumentation of a fuzzing build (-DKELVO_FUZZ=ON): coverage for
# libFuzzer and the address and undefined-behaviour sanitizers on all of the
# project's code; the fuzz targets themselves add -fsanitize=fuzzer, which
# links libFuzzer's main. LLVM and MLIR come uninstrumented from Debian.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KELVO_FUZZ needs clang")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                    -fno-sanitize-recover=undefined -fno-omit-frame-pointer
                    -gline-tables-only)
# Line tables are enough for the sanitizers' reports; compressed, and with
# the relative relocations packed, they keep the hundred instrumented
# binaries within a few gigabytes of disk.
add_link_options(-fsanitize=address,undefined
                 -Wl,--compress-debug-sections=zlib -Wl,-z,pack-relative-relocs)
