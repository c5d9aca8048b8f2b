// RUN: zarn-opt %s --brox-test-offload-results="results=" | FileCheck %s

// "compile_offload_closure" names the function that writes the captures of
// an instance's offload closure: a declaration the module receives, whose
// body the offload compilation provides. A transparent thunk's closure is
// its callee's.

// CHECK-LABEL: brox.func export @main()
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @kern<N: index>() {
    brox.return
  }
  brox.generator @thunk<M: index>() attributes {brox.transparent_thunk_callee_expr = #brox.symbol.constant<@kern<#brox.param.decl.ref<"M"> : index>> : !brox.generator<() -> ()>} {
    brox.return
  }
  brox.generator export @main() {
    // CHECK-NEXT: brox.param.constant: (!brox.pointer<none>) capturing -> !brox.none = <@"kern,N=2_populate_captures">
    %a = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: brox.param.constant: (!brox.pointer<none>) capturing -> !brox.none = <@"kern,N=3_populate_captures">
    %b = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@thunk<3>> : !brox.generator<() -> ()>> : !brox.string>
    // The same instance asked twice has one writer.
    // CHECK-NEXT: brox.param.constant: (!brox.pointer<none>) capturing -> !brox.none = <@"kern,N=2_populate_captures">
    %c = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: brox.return
    brox.return
  }
}
// CHECK-NEXT: }
// CHECK-NEXT: brox.func @"kern,N=2_populate_captures"(!brox.pointer<none>) capturing -> !brox.none always_inline {
// CHECK-NEXT: }
// CHECK-NEXT: brox.func @"kern,N=3_populate_captures"(!brox.pointer<none>) capturing -> !brox.none always_inline {
// CHECK-NEXT: }
// CHECK-NEXT: }
