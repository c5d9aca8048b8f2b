// RUN: zarn-opt %s --brox-test-offload-results="asm-result=ptx:2" | FileCheck %s

// "compile_assembly" hands the instance, its name, the emission kind and
// the non-empty pieces of the comma-separated options to the cross-device
// compiler (the fake one writes them into the artefact); the value is the
// artefact, the capture count and the capture writer, which the module
// adopts.

// CHECK-LABEL: brox.func export @main()
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @kern<N: index>() {
    brox.return
  }
  brox.generator @thunk<M: index>() attributes {brox.transparent_thunk_callee_expr = #brox.symbol.constant<@kern<#brox.param.decl.ref<"M"> : index>> : !brox.generator<() -> ()>} {
    brox.return
  }
  brox.generator export @main() {
    // One word between commas is the only option.
    // CHECK-NEXT: brox.param.constant: struct<(string, index, (!brox.pointer<none>) capturing -> !brox.none)> = <{ "ptx of kern,N=2 as asm with [-O3]", 2, @"kern,N=2_populate_captures" }>
    %asm = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =asm, ",-O3,", false, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    // Empty pieces are dropped, the others keep their order.
    // CHECK-NEXT: <{ "ptx of kern,N=2 as llvm with [a][b]", 2, @"kern,N=2_populate_captures" }>
    %llvm = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =llvm, "a,,b,", true, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    // Nothing but commas is no option at all.
    // CHECK-NEXT: <{ "ptx of kern,N=3 as llvm-opt with ", 2, @"kern,N=3_populate_captures" }>
    %opt = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =llvm-opt, ",,", false, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<3>> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: <{ "ptx of kern,N=2 as object with ", 2, @"kern,N=2_populate_captures" }>
    %obj = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =object, "", false, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: <{ "ptx of kern,N=2 as llvm-bitcode with [-g]", 2, @"kern,N=2_populate_captures" }>
    %bc = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =llvm-bitcode, "-g", false, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: <{ "ptx of kern,N=2 as llvm-opt-bitcode with ", 2, @"kern,N=2_populate_captures" }>
    %obc = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =llvm-opt-bitcode, "", false, :!brox.generator<() -> ()> #brox.symbol.constant<@kern<2>> : !brox.generator<() -> ()>> : !brox.string>
    // A transparent thunk is compiled under its callee's name.
    // CHECK-NEXT: <{ "ptx of kern,N=3 as asm with ", 2, @"kern,N=3_populate_captures" }>
    %thunk = brox.param.constant : !brox.string = <#brox.compile_assembly<#brox.target<#Q.target<triple = "nvptx64-nvidia-cuda", arch = "sm_80", data_layout = "e", index_bit_width = 64>> : !brox.target, =asm, "", false, :!brox.generator<() -> ()> #brox.symbol.constant<@thunk<3>> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: brox.return
    brox.return
  }
}
// The capture writers the compiler made, one per name, come after the
// instances.
// CHECK-NEXT: }
// CHECK-NEXT: brox.func @"kern,N=2_populate_captures"(%arg0: !brox.pointer<none>) capturing -> !brox.none always_inline {
// CHECK-NEXT:   brox.param.constant: none = <#brox.none>
// CHECK-NEXT:   brox.return
// CHECK-NEXT: }
// CHECK-NEXT: brox.func @"kern,N=3_populate_captures"(%arg0: !brox.pointer<none>) capturing -> !brox.none always_inline {
// CHECK-NOT:  brox.func
