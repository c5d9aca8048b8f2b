// RUN: not zarn-opt %s --brox-test-offload-results="results=none" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s
// RUN: not zarn-opt %s --brox-test-offload-results="results=none use-parametric-interpret=true" -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s
// RUN: not zarn-opt %s --elaborate-generators -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s

// A kernel whose parameters name a struct instance that elaboration never
// made is an error at the request, on both roads and without an offload
// compiler too, not a stop of the process.

// CHECK: error: 'compile_offload' kernel names struct instance 'S,T=4' that elaboration did not make; name the struct by its generator and values
// CHECK-NOT: error:

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.struct.generator @S<N: index> = !brox.struct_inst<"S"> {
  }
  brox.generator @k<T: !brox.type>() {
    brox.return
  }
  brox.generator export @main() {
    %a = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "k", "", :() -> () @k<:!brox.type #brox.instref<@"S,T=4">>> : i32
    brox.return
  }
}
