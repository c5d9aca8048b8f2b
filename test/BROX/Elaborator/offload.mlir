// RUN: not zarn-opt %s -split-input-file --brox-test-offload-results="results=describe;ab::1:0:;ab::0:2:8+4;a:b:0:0:;k::0:0:;k::1:0:;::0:1:16" 2>/dev/null | FileCheck %s
// RUN: zarn-opt %s -split-input-file --brox-test-offload-results="results=describe;ab::1:0:;ab::0:2:8+4;a:b:0:0:;k::0:0:;k::1:0:;::0:1:16" -verify-diagnostics -o /dev/null

// Requests are grouped per target and option texts: "ab" with "" and "a"
// with "b" stay apart. Kernel ids follow the instance names, whatever the
// order elaboration met them; two kinds of one instance share a kernel.
// Each request becomes the struct of its kernel's texts, capture count and
// filled capture sizes.

// expected-remark @+2 {{target 0 group "1:ab" options "a" "b": kernel 0 'a_kernel' [asm, object]; symbols a_kernel=exported}}
// expected-remark @+1 {{target 0 group "2:ab" options "ab" "": kernel 0 'a_kernel' [object] kernel 1 'z_kernel' [object]; symbols a_kernel=exported z_kernel=exported}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @z_kernel() {
    brox.return
  }
  brox.generator @a_kernel() {
    brox.return
  }
  // CHECK-LABEL: brox.func export @main()
  brox.generator export @main() {
    // z_kernel, id 1 of its group: no captures.
    // CHECK-NEXT: %[[ZB:.*]] = brox.param.constant: string = <"bin:z_kernel:object">
    // CHECK-NEXT: %[[ZH:.*]] = brox.param.constant: string = <"hash:1">
    // CHECK-NEXT: %[[ZN:.*]] = brox.param.constant = <0>
    // CHECK-NEXT: %[[ZA:.*]] = pop.stack_allocation 0 x i64
    // CHECK-NEXT: %[[ZP:.*]] = pop.pointer.bitcast %[[ZA]] : !brox.pointer<i64> to !brox.pointer<none>
    // CHECK-NEXT: brox.struct.create(%[[ZB]], %[[ZH]], %[[ZN]], %[[ZP]]) : !brox.struct<(string, string, index, pointer<none>)>
    %z = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "ab", "", :() -> () @z_kernel> : i32
    // a_kernel, id 0 of the same group: two captures of 8 and 4 bytes.
    // CHECK-NEXT: %[[AB:.*]] = brox.param.constant: string = <"bin:a_kernel:object">
    // CHECK-NEXT: %[[AH:.*]] = brox.param.constant: string = <"hash:0">
    // CHECK-NEXT: %[[AN:.*]] = brox.param.constant = <2>
    // CHECK-NEXT: %[[AA:.*]] = pop.stack_allocation 2 x i64
    // CHECK-NEXT: %[[I0:.*]] = brox.param.constant = <0>
    // CHECK-NEXT: %[[S0:.*]] = pop.offset %[[AA]][%[[I0]]] : !brox.pointer<i64>
    // CHECK-NEXT: %[[V0:.*]] = brox.param.constant: i64 = <8>
    // CHECK-NEXT: pop.store %[[V0]], %[[S0]] : !brox.pointer<i64>
    // CHECK-NEXT: %[[I1:.*]] = brox.param.constant = <1>
    // CHECK-NEXT: %[[S1:.*]] = pop.offset %[[AA]][%[[I1]]] : !brox.pointer<i64>
    // CHECK-NEXT: %[[V1:.*]] = brox.param.constant: i64 = <4>
    // CHECK-NEXT: pop.store %[[V1]], %[[S1]] : !brox.pointer<i64>
    // CHECK-NEXT: %[[AP:.*]] = pop.pointer.bitcast %[[AA]] : !brox.pointer<i64> to !brox.pointer<none>
    // CHECK-NEXT: brox.struct.create(%[[AB]], %[[AH]], %[[AN]], %[[AP]])
    %y = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "ab", "", :() -> () @a_kernel> : i32
    // Two kinds, one kernel, in the other group.
    // CHECK: brox.param.constant: string = <"bin:a_kernel:asm">
    // CHECK: brox.param.constant: string = <"bin:a_kernel:object">
    %a = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 0, "a", "b", :() -> () @a_kernel> : i32
    %b = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "a", "b", :() -> () @a_kernel> : i32
    // CHECK-NOT: brox.compile_offload
    brox.return
  }
}

// -----

// Requests the compiler has no result for stay, each reported once.

// expected-remark @+4 {{target 0 group "2:-g" options "-g" "": kernel 0 'a_kernel' [object]; symbols a_kernel=exported}}
// expected-remark @+3 {{target 0 group "3:-O1-lm" options "-O1" "-lm": kernel 0 'z_kernel' [llvm]; symbols z_kernel=exported}}
// expected-error @+2 {{compile offload result missing emissionOptions "2:-g"}}
// expected-error @+1 {{compile offload result missing emissionOptions "3:-O1-lm"}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @z_kernel() {
    brox.return
  }
  brox.generator @a_kernel() {
    brox.return
  }
  brox.generator export @main() {
    %a = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "-g", "", :() -> () @a_kernel> : i32
    %z = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 1, "-O1", "-lm", :() -> () @z_kernel> : i32
    brox.return
  }
}

// -----

// Requests that name a struct instance and the struct generator with the
// same values share one kernel; the kernel needs the struct generator.
// Other values are another kernel.

// expected-remark @+1 {{target 0 group "1:k" options "k" "": kernel 0 'k,T=#brox.instref<S,N=4>' [asm, object] kernel 1 'k,T=#brox.instref<S,N=5>' [object]; symbols k=exported S=not_exported}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.struct.generator @S<N: index> = !brox.struct_inst<"S"> {
  }
  brox.generator @k<T: !brox.type>() {
    brox.return
  }
  // CHECK-LABEL: brox.func export @main()
  brox.generator export @main() {
    // CHECK:      brox.param.constant: string = <"bin:k,T=#brox.instref<S,N=4>:object">
    // CHECK-NEXT: brox.param.constant: string = <"hash:0">
    // CHECK:      brox.param.constant: string = <"bin:k,T=#brox.instref<S,N=4>:asm">
    // CHECK-NEXT: brox.param.constant: string = <"hash:0">
    // CHECK:      brox.param.constant: string = <"bin:k,T=#brox.instref<S,N=5>:object">
    // CHECK-NEXT: brox.param.constant: string = <"hash:1">
    %ty = brox.param.constant : !brox.string = <#brox.get_type_name<#brox.genref<@S<4>> : !brox.type, #brox<simd false> : !brox.scalar<bool>> : !brox.string>
    %a = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "k", "", :() -> () @k<:!brox.type #brox.instref<@"S,N=4">>> : i32
    %b = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 0, "k", "", :() -> () @k<:!brox.type #brox.genref<@S<4>>>> : i32
    %c = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "k", "", :() -> () @k<:!brox.type #brox.genref<@S<5>>>> : i32
    brox.return
  }
}

// -----

// The capture writer the offload compiler made for a kernel becomes the
// body of the module's writer of that name; a writer no kernel was
// compiled for stays a declaration.

// expected-remark @+1 {{target 0 group "0:" options "" "": kernel 0 'a_kernel' [object]; symbols a_kernel=exported}}
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @a_kernel() {
    brox.return
  }
  brox.generator @b_kernel() {
    brox.return
  }
  // CHECK-LABEL: brox.func export @main()
  brox.generator export @main() {
    // CHECK-NEXT: brox.param.constant: (!brox.pointer<none>) capturing -> !brox.none = <@a_kernel_populate_captures>
    // CHECK-NEXT: brox.param.constant: (!brox.pointer<none>) capturing -> !brox.none = <@b_kernel_populate_captures>
    %w = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@a_kernel> : !brox.generator<() -> ()>> : !brox.string>
    %v = brox.param.constant : !brox.string = <#brox.compile_offload_closure<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>> : !brox.target, #brox.symbol.constant<@b_kernel> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: brox.param.constant: string = <"bin:a_kernel:object">
    // CHECK-NEXT: brox.param.constant: string = <"hash:0">
    // CHECK-NEXT: brox.param.constant = <1>
    // CHECK-NEXT: pop.stack_allocation 1 x i64
    %a = brox.compile_offload<#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e", index_bit_width = 64>>, 3, "", "", :() -> () @a_kernel> : i32
    brox.return
  }
}
// CHECK:      brox.func @a_kernel_populate_captures(%arg0: !brox.pointer<none>) capturing -> !brox.none always_inline {
// CHECK-NEXT:   %[[NONE:.*]] = brox.param.constant: none = <#brox.none>
// CHECK-NEXT:   brox.return %[[NONE]] : !brox.none
// CHECK-NEXT: }
// CHECK-NEXT: brox.func @b_kernel_populate_captures(!brox.pointer<none>) capturing -> !brox.none always_inline {
// CHECK-NEXT: }
