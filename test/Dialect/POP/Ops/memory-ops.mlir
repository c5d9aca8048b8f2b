// Every memory operation in its custom form, with its exact blanks. The file
// prints the same read back from its printed text, from its generic form and
// from bytecode, and that bytecode written again is the same file.
// RUN: zarn-opt %s > %t.text
// RUN: zarn-opt %t.text | diff %t.text -
// RUN: zarn-opt %s -mlir-print-op-generic | zarn-opt | diff %t.text -
// RUN: zarn-opt %s -emit-bytecode -o %t.once.bc
// RUN: zarn-opt %t.once.bc -emit-bytecode -o %t.twice.bc
// RUN: zarn-opt %t.once.bc | diff %t.text -
// RUN: cmp %t.once.bc %t.twice.bc
// RUN: FileCheck %s --strict-whitespace --input-file=%t.text
// RUN: zarn-opt %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// Three absent flags leave four blanks; a parametric flag prints its value;
// the scope appears only in the atomic part.
// CHECK-LABEL: brox.generator @loads_stores
// CHECK: = pop.load    %{{.*}} : !brox.pointer<scalar<si32>>{{$}}
// CHECK: = pop.load volatile invariant nontemporal %{{.*}} align<4> : !brox.pointer<scalar<si32>>{{$}}
// CHECK: = pop.load volatile<V>   atomic syncscope("agent") acquire %{{.*}} {tag} : !brox.pointer<scalar<si32>>{{$}}
// CHECK: = pop.load   nontemporal<V> atomic seq_cst %{{.*}} align<A> : !brox.pointer<scalar<si32>>{{$}}
// CHECK: pop.store   %{{.*}}, %{{.*}} : !brox.pointer<scalar<si32>>{{$}}
// CHECK: pop.store volatile nontemporal %{{.*}}, %{{.*}} align<8> : !brox.pointer<scalar<si32>>{{$}}
// CHECK: pop.store volatile<V>  atomic syncscope("s") release %{{.*}}, %{{.*}} : !brox.pointer<scalar<si32>>{{$}}
// CHECK: pop.memcpy  %{{.*}}, %{{.*}}, %{{.*}} : !brox.pointer<scalar<si32>> -> !brox.pointer<scalar<si32>>{{$}}
// CHECK: pop.memcpy volatile %{{.*}}, %{{.*}}, %{{.*}} : !brox.pointer<scalar<si32>, 1> -> !brox.pointer<scalar<si32>>{{$}}
// CHECK: pop.memcpy volatile<V> %{{.*}}, %{{.*}}, %{{.*}} {tag} : !brox.pointer<scalar<si32>> -> !brox.pointer<scalar<si32>>{{$}}
// Absent orderings are not_atomic, and the flags are always stored.
// GENERIC-LABEL: sym_name = "loads_stores"
// GENERIC: "pop.load"(%{{.*}}) <{isInvariant = false, isNonTemporal = false, isVolatile = false, ordering = #pop<atomic_ordering not_atomic>}>
// GENERIC: "pop.store"(%{{.*}}, %{{.*}}) <{isNonTemporal = false, isVolatile = false, ordering = #pop<atomic_ordering not_atomic>}>
// GENERIC: "pop.memcpy"(%{{.*}}, %{{.*}}, %{{.*}}) <{isVolatile = false}>
brox.generator @loads_stores<V: i1, A: index>(%p: !brox.pointer<!brox.scalar<si32>>, %q: !brox.pointer<!brox.scalar<si32>, 1>, %v: !brox.scalar<si32>, %n: index) {
  %0 = pop.load %p : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.load volatile invariant nontemporal %p align<4> : !brox.pointer<!brox.scalar<si32>>
  %2 = pop.load volatile<#brox.param.decl.ref<"V"> : i1> atomic syncscope("agent") acquire %p {tag} : !brox.pointer<!brox.scalar<si32>>
  %3 = pop.load nontemporal<#brox.param.decl.ref<"V"> : i1> atomic #pop<atomic_ordering seq_cst> %p align<#brox.param.decl.ref<"A"> : index> : !brox.pointer<!brox.scalar<si32>>
  pop.store %v, %p : !brox.pointer<!brox.scalar<si32>>
  pop.store volatile nontemporal %v, %p align<8> : !brox.pointer<!brox.scalar<si32>>
  pop.store volatile<#brox.param.decl.ref<"V"> : i1> atomic syncscope("s") release %v, %p : !brox.pointer<!brox.scalar<si32>>
  pop.memcpy %p, %p, %n : !brox.pointer<!brox.scalar<si32>> -> !brox.pointer<!brox.scalar<si32>>
  pop.memcpy volatile %p, %q, %n : !brox.pointer<!brox.scalar<si32>, 1> -> !brox.pointer<!brox.scalar<si32>>
  pop.memcpy volatile<#brox.param.decl.ref<"V"> : i1> %p, %p, %n {tag} : !brox.pointer<!brox.scalar<si32>> -> !brox.pointer<!brox.scalar<si32>>
  brox.return
}

// The address space clause ends in a blank of its own, so two blanks
// precede `align`; an alignment of 0 stays.
// CHECK-LABEL: brox.generator @stack
// CHECK: = pop.stack_allocation 1 x scalar<si32>{{$}}
// CHECK: = pop.stack_allocation 4 x scalar<f32> address_space 1  align 0 marked{{$}}
// CHECK: = pop.stack_allocation N x index align 16 {tag}{{$}}
// CHECK: = pop.stack_allocation 2 x scalar<si8> address_space N  marked{{$}}
// CHECK: pop.stack_alloc.lifetime.start(%{{.*}}, %{{.*}}) : !brox.pointer<scalar<f32>, 1>, !brox.pointer<scalar<si8>, N>{{$}}
// CHECK: pop.stack_alloc.lifetime.end {tag}(%{{.*}}) : !brox.pointer<scalar<f32>, 1>{{$}}
// CHECK: pop.stack_alloc.lifetime.end(){{$}}
// GENERIC-LABEL: sym_name = "stack"
// GENERIC: "pop.stack_allocation"() <{count = 1 : index}>
// GENERIC: "pop.stack_allocation"() <{alignment = 0 : index, count = 4 : index, markedLifetimes}>
brox.generator @stack<N: index>() {
  %0 = pop.stack_allocation 1 x !brox.scalar<si32>
  %1 = pop.stack_allocation 4 x !brox.scalar<f32> address_space 1 align 0 marked
  %2 = pop.stack_allocation #brox.param.decl.ref<"N"> : index x index align 16 {tag}
  %3 = pop.stack_allocation 2 x !brox.scalar<si8> address_space #brox.param.decl.ref<"N"> : index marked
  pop.stack_alloc.lifetime.start(%1, %3) : !brox.pointer<!brox.scalar<f32>, 1>, !brox.pointer<!brox.scalar<si8>, #brox.param.decl.ref<"N"> : index>
  pop.stack_alloc.lifetime.end {tag} (%1) : !brox.pointer<!brox.scalar<f32>, 1>
  pop.stack_alloc.lifetime.end()
  brox.return
}

// The pointer types print in their short form and read back in either.
// CHECK-LABEL: brox.func @heap
// CHECK: = pop.aligned_alloc %{{.*}}, %{{.*}} : <index>{{$}}
// CHECK: = pop.aligned_alloc %{{.*}}, %{{.*}} {tag} : <scalar<si8>, 1>{{$}}
// CHECK: pop.aligned_free %{{.*}} : <index>{{$}}
brox.func @heap(%a: index, %s: index) {
  %0 = pop.aligned_alloc %a, %s : <index>
  %1 = pop.aligned_alloc %a, %s {tag} : !brox.pointer<!brox.scalar<si8>, 1>
  pop.aligned_free %0 : !brox.pointer<index>
  brox.return
}

// A minimal global allocation ends in a blank; gpu_shared goes through the
// dictionary and ignore is never written. An index constant prints no type.
// CHECK-LABEL: brox.generator @globals
// CHECK: = pop.global_alloc "g" 4 x scalar<si32> {{$}}
// CHECK: = pop.global_alloc "g" 1 x scalar<si32> address_space 3  align 8 = <5> {memoryType = #pop<global_alloc_addr_space gpu_shared>}{{$}}
// CHECK: = pop.global_alloc G N x index {{$}}
// CHECK: = pop.global_alloc "h" 1 x index align 4 = <7>{{$}}
// CHECK: = pop.global_constant: i32 = <7>{{$}}
// CHECK: = pop.global_constant = <7> align 8{{$}}
// CHECK: = pop.global_constant: scalar<f32> = <"1.5"> {tag}{{$}}
// CHECK: = pop.compiler.global_load "closure_context_var_0" : i32{{$}}
// CHECK: = pop.compiler.global_load "x" {tag} : !brox.scalar<si8>{{$}}
// CHECK: pop.compiler.global_store "x", %{{.*}} : i32 {tag}{{$}}
// GENERIC-LABEL: sym_name = "globals"
// GENERIC: "pop.global_alloc"() <{count = 4 : index, memoryType = #pop<global_alloc_addr_space ignore>, name = "g" : !brox.string}>
// GENERIC: "pop.global_constant"() <{value = 7 : i32}> : () -> !brox.pointer<i32>
brox.generator @globals<G: !brox.string, N: index>() {
  %0 = pop.global_alloc "g" 4 x !brox.scalar<si32>
  %1 = pop.global_alloc "g" 1 x !brox.scalar<si32> address_space 3 align 8 = <5> {memoryType = #pop<global_alloc_addr_space gpu_shared>}
  %2 = pop.global_alloc #brox.param.decl.ref<"G"> : !brox.string #brox.param.decl.ref<"N"> : index x index {memoryType = #pop<global_alloc_addr_space ignore>}
  %3 = pop.global_alloc "h" 1 x index align 4 = <7>
  %4 = pop.global_constant: i32 = <7>
  %5 = pop.global_constant = <7> align 8
  %6 = pop.global_constant: !brox.scalar<f32> = <"1.5"> {tag}
  %7 = pop.compiler.global_load "closure_context_var_0" : i32
  %8 = pop.compiler.global_load "x" {tag} : !brox.scalar<si8>
  pop.compiler.global_store "x", %7 : i32 {tag}
  brox.return
}

// A plain callee is a symbol name, a parametric one goes in brackets.
// CHECK-LABEL: brox.generator @external
// CHECK: = pop.extern_ptr_symbol "environ" alignment<8> : <scalar<si8>>{{$}}
// CHECK: = pop.extern_ptr_symbol S alignment<A> {tag} : <index, 1>{{$}}
// CHECK: = pop.external_call @printf(%{{.*}}, %{{.*}}) attributes {argAttrs = [{llvm.noundef}], numFixedArgs = 1 : index} : (!brox.pointer<scalar<si8>>, index) -> !brox.scalar<si32>{{$}}
// CHECK: pop.external_call @"weird name"() : () -> (){{$}}
// CHECK: pop.external_call [S](%{{.*}}) attributes {funcAttrs = ["nounwind"], memory = 3 : i32, numFixedArgs = #brox.param.decl.ref<"A"> : index, resAttrs = {}} : (index) -> (){{$}}
// CHECK: pop.inline_asm   "nop", "", () : () -> (){{$}}
// CHECK: = pop.inline_asm side_effecting stack_aligned<V> operand_attrs = [{}] {tag} "mov $0, $1", "=r,r", (%{{.*}}) : (index) -> (index, index){{$}}
// CHECK: pop.inline_asm  stack_aligned S, "", () : () -> (){{$}}
brox.generator @external<S: !brox.string, A: index, V: i1>(%s: !brox.pointer<!brox.scalar<si8>>, %n: index) {
  %0 = pop.extern_ptr_symbol "environ" alignment<8> : <!brox.scalar<si8>>
  %1 = pop.extern_ptr_symbol #brox.param.decl.ref<"S"> : !brox.string alignment<#brox.param.decl.ref<"A"> : index> {tag} : !brox.pointer<index, 1>
  %2 = pop.external_call @printf(%s, %n) attributes {numFixedArgs = 1 : index, argAttrs = [{llvm.noundef}]} : (!brox.pointer<!brox.scalar<si8>>, index) -> !brox.scalar<si32>
  pop.external_call @"weird name"() : () -> ()
  pop.external_call [#brox.param.decl.ref<"S"> : !brox.string](%n) attributes {numFixedArgs = #brox.param.decl.ref<"A"> : index, funcAttrs = ["nounwind"], resAttrs = {}, memory = 3 : i32} : (index) -> ()
  pop.inline_asm "nop", "", () : () -> ()
  %3:2 = pop.inline_asm side_effecting stack_aligned<#brox.param.decl.ref<"V"> : i1> operand_attrs = [{}] {tag} "mov $0, $1", "=r,r", (%n) : (index) -> (index, index)
  pop.inline_asm stack_aligned #brox.param.decl.ref<"S"> : !brox.string, "", () : () -> ()
  brox.return
}

// CHECK-LABEL: brox.func @atomics
// CHECK: = pop.atomic.cmpxchg %{{.*}}, %{{.*}}, %{{.*}} seq_cst monotonic : !brox.pointer<scalar<si32>>{{$}}
// CHECK: = pop.atomic.cmpxchg weak %{{.*}}, %{{.*}}, %{{.*}} syncscope("agent") release seq_cst align 4 {tag} : !brox.pointer<scalar<index>, 1>{{$}}
// A compare-exchange of pointers yields the old pointer and the flag.
// CHECK: = pop.atomic.cmpxchg %{{.*}}, %{{.*}}, %{{.*}} acq_rel acquire : !brox.pointer<pointer<scalar<si32>>>{{$}}
// CHECK: = pop.atomic.rmw add(%{{.*}}, %{{.*}}) seq_cst : !brox.pointer<scalar<f32>>{{$}}
// CHECK: = pop.atomic.rmw and(%{{.*}}, %{{.*}}) syncscope("s") not_atomic : !brox.pointer<scalar<si32>>{{$}}
// CHECK: = pop.atomic.rmw max(%{{.*}}, %{{.*}}) acquire : !brox.pointer<scalar<uindex>>{{$}}
// CHECK: pop.fence seq_cst{{$}}
// CHECK: pop.fence syncscope("agent") acquire {tag}{{$}}
// GENERIC-LABEL: sym_name = "atomics"
// GENERIC: "pop.atomic.cmpxchg"(%{{.*}}, %{{.*}}, %{{.*}}) <{failure_ordering = #pop<atomic_ordering monotonic>, success_ordering = #pop<atomic_ordering seq_cst>}> : (!brox.pointer<scalar<si32>>, !brox.scalar<si32>, !brox.scalar<si32>) -> !brox.struct<(scalar<si32>, scalar<bool>)>
// GENERIC: "pop.atomic.cmpxchg"(%{{.*}}, %{{.*}}, %{{.*}}) <{{.*}} : (!brox.pointer<scalar<index>, 1>, !brox.scalar<index>, !brox.scalar<index>) -> !brox.struct<(scalar<index>, scalar<bool>)>
// GENERIC: "pop.atomic.cmpxchg"(%{{.*}}, %{{.*}}, %{{.*}}) <{failure_ordering = #pop<atomic_ordering acquire>, success_ordering = #pop<atomic_ordering acq_rel>}> : (!brox.pointer<pointer<scalar<si32>>>, !brox.pointer<scalar<si32>>, !brox.pointer<scalar<si32>>) -> !brox.struct<(pointer<scalar<si32>>, scalar<bool>)>
brox.func @atomics(%p: !brox.pointer<!brox.scalar<si32>>, %v: !brox.scalar<si32>, %ip: !brox.pointer<!brox.scalar<index>, 1>, %i: !brox.scalar<index>, %fp: !brox.pointer<!brox.scalar<f32>>, %f: !brox.scalar<f32>, %up: !brox.pointer<!brox.scalar<uindex>>, %u: !brox.scalar<uindex>, %pp: !brox.pointer<!brox.pointer<!brox.scalar<si32>>>) {
  %0 = pop.atomic.cmpxchg %p, %v, %v seq_cst monotonic : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.atomic.cmpxchg weak %ip, %i, %i syncscope("agent") release #pop<atomic_ordering seq_cst> align 4 {tag} : !brox.pointer<!brox.scalar<index>, 1>
  %5 = pop.atomic.cmpxchg %pp, %p, %p acq_rel acquire : !brox.pointer<!brox.pointer<!brox.scalar<si32>>>
  %2 = pop.atomic.rmw add(%fp, %f) seq_cst : !brox.pointer<!brox.scalar<f32>>
  %3 = pop.atomic.rmw #pop<bin_op and>(%p, %v) syncscope("s") not_atomic : !brox.pointer<!brox.scalar<si32>>
  %4 = pop.atomic.rmw max(%up, %u) acquire : !brox.pointer<!brox.scalar<uindex>>
  pop.fence seq_cst
  pop.fence syncscope("agent") acquire {tag}
  brox.return
}

// The default flags are left out of the text and kept in the generic form.
// CHECK-LABEL: brox.generator @intrinsics
// CHECK: = pop.call_llvm_intrinsic  "llvm.smax", (%{{.*}}, %{{.*}}) : (i32, i32) -> i32{{$}}
// CHECK: pop.call_llvm_intrinsic side_effecting "llvm.trap", () : () -> (){{$}}
// CHECK: = pop.call_llvm_intrinsic side_effecting<V> I, (%{{.*}}) {fastmathFlags = #pop<fmf nnan|ninf>} : (f32) -> f32{{$}}
// GENERIC-LABEL: sym_name = "intrinsics"
// GENERIC: "pop.call_llvm_intrinsic"(%{{.*}}, %{{.*}}) <{fastmathFlags = #pop<fmf none>, hasSideEffects = false, intrin = "llvm.smax" : !brox.string}>
brox.generator @intrinsics<V: i1, I: !brox.string>(%a: i32, %f: f32) {
  %0 = pop.call_llvm_intrinsic "llvm.smax", (%a, %a) : (i32, i32) -> i32
  pop.call_llvm_intrinsic side_effecting "llvm.trap", () {fastmathFlags = #pop<fmf none>} : () -> ()
  %1 = pop.call_llvm_intrinsic side_effecting<#brox.param.decl.ref<"V"> : i1> #brox.param.decl.ref<"I"> : !brox.string, (%f) {fastmathFlags = #pop<fmf nnan|ninf>} : (f32) -> f32
  brox.return
}
