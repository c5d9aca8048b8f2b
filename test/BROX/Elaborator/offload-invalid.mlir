// RUN: not zarn-opt %s --brox-test-offload-results="results=none" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=TARGET
// RUN: not zarn-opt %s --brox-test-offload-results="results=-O1::0:0:" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=KERNEL
// RUN: not zarn-opt %s --brox-test-offload-results="results=-O1::0:2:8;-O1::1:0:" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=SIZES
// RUN: not zarn-opt %s --brox-test-offload-results="results=none error-limit=1" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=LIMIT
// RUN: not zarn-opt %s --brox-test-offload-results="results=describe;fail" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=FAIL
// RUN: zarn-opt %s --brox-test-offload-results="results=describe;-O1::0:0:;-O1::1:0:" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=OK
// RUN: not zarn-opt %s --elaborate-generators -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=NONE

// Each request without a result is reported under the offload heading and
// stays; the results must match the capture counts they announce.

// TARGET-COUNT-2: error: compile offload result missing target
// KERNEL: error: compile offload result missing kernelId 1
// KERNEL-NOT: error:
// SIZES: error: compile offload result for kernelId 0 has 2 captures but 1 capture sizes
// SIZES-NOT: error:
// LIMIT: error: compile offload result missing target
// LIMIT: note: too many errors emitted, stopping now
// LIMIT-NOT: error:
// LIMIT: remark: 1 further errors
// LIMIT-NOT: error:

// A failed compilation is reported, then what it said; what a successful
// one says is shown too.
// FAIL: error: fake offload compilation failed
// FAIL: remark: target 0 group "3:-O1"
// Kernel ids follow the instance names, not the order of the requests.
// OK: remark: target 0 group "3:-O1" options "-O1" "": kernel 0 'k,N=1' [object] kernel 1 'k,N=2' [object]; symbols k=exported
// OK-NOT: error

// Without an offload compiler the requests are an error, not a crash.
// NONE: error: 'compile_offload' cannot be compiled: this elaboration has no offload compiler

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @k<N: index>() {
    brox.return
  }
  brox.generator export @main() {
    %a = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "-O1", "", :() -> () @k<2>> : i32
    %b = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "-O1", "", :() -> () @k<1>> : i32
    brox.return
  }
}
