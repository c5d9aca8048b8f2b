// Both compile-time interpreters run the memory operations to the same
// results: the parametric one, and the bytecode one with concrete=true.
// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Stack memory starts zero-filled; offsets step by the element's
// allocation size, forward and back, and the lifetime markers change
// nothing.
// expected-remark @+1 {{results: 7 : i32, 9 : i32, 0 : i32, 4 : index, -4 : index, 9 : i32}}
brox.func @stack() -> (i32, i32, i32, index, index, i32) attributes {test.evaluate} {
  %p = pop.stack_allocation 3 x i32 marked
  pop.stack_alloc.lifetime.start(%p) : !brox.pointer<i32>
  %seven = brox.param.constant: i32 = <7>
  %nine = brox.param.constant: i32 = <9>
  %one = index.constant 1
  %two = index.constant 2
  %m1 = index.constant -1
  pop.store %seven, %p : !brox.pointer<i32>
  %q = pop.offset %p[%one] : !brox.pointer<i32>
  pop.store %nine, %q : !brox.pointer<i32>
  %a = pop.load %p : !brox.pointer<i32>
  %b = pop.load %q : !brox.pointer<i32>
  %r = pop.offset %p[%two] : !brox.pointer<i32>
  %c = pop.load %r : !brox.pointer<i32>
  %pi = pop.pointer_to_index %p : !brox.pointer<i32>
  %qi = pop.pointer_to_index %q : !brox.pointer<i32>
  %step = index.sub %qi, %pi
  %back = index.sub %pi, %qi
  pop.stack_alloc.lifetime.end(%p) : !brox.pointer<i32>
  %s = pop.offset %q[%m1] : !brox.pointer<i32>
  %t = pop.offset %s[%one] : !brox.pointer<i32>
  %d = pop.load %t : !brox.pointer<i32>
  brox.return %a, %b, %c, %step, %back, %d : i32, i32, i32, index, index, i32
}

// An explicit alignment above the ABI one is kept; one below gives way to
// it, as at run time.
// expected-remark @+1 {{results: 0 : index, 0 : index}}
brox.func @stack_alignment() -> (index, index) attributes {test.evaluate} {
  %p = pop.stack_allocation 1 x !brox.scalar<si8> align 64
  %q = pop.stack_allocation 1 x i64 align 1
  %pi = pop.pointer_to_index %p : !brox.pointer<!brox.scalar<si8>>
  %qi = pop.pointer_to_index %q : !brox.pointer<i64>
  %c64 = index.constant 64
  %c8 = index.constant 8
  %pr = index.remu %pi, %c64
  %qr = index.remu %qi, %c8
  brox.return %pr, %qr : index, index
}

// Stack memory of a call is given back when it returns and handed out again.
brox.func @frame() -> index {
  %p = pop.stack_allocation 4 x i64
  %i = pop.pointer_to_index %p : !brox.pointer<i64>
  brox.return %i : index
}
// expected-remark @+1 {{results: 0 : index}}
brox.func @frames() -> index attributes {test.evaluate} {
  %a = brox.call @frame() : () -> index
  %b = brox.call @frame() : () -> index
  %d = index.sub %a, %b
  brox.return %d : index
}

// -----

// Heap memory: allocate, store, copy, load and free; a non-positive
// alignment aligns to 64 bytes and size 0 gives the null address.
// expected-remark @+1 {{results: 5 : i64, 6 : i64, 5 : i64, 6 : i64, 0 : index, 0 : index, 0 : index}}
brox.func @heap() -> (i64, i64, i64, i64, index, index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c8 = index.constant 8
  %c16 = index.constant 16
  %cm = index.constant -4
  %c64 = index.constant 64
  %p = pop.aligned_alloc %c8, %c16 : !brox.pointer<i64>
  %q = pop.aligned_alloc %cm, %c16 : !brox.pointer<i64>
  %five = brox.param.constant: i64 = <5>
  %six = brox.param.constant: i64 = <6>
  pop.store %five, %p : !brox.pointer<i64>
  %p1 = pop.offset %p[%c1] : !brox.pointer<i64>
  pop.store %six, %p1 : !brox.pointer<i64>
  pop.memcpy %q, %p, %c16 : !brox.pointer<i64> -> !brox.pointer<i64>
  %a = pop.load %p : !brox.pointer<i64>
  %b = pop.load %p1 : !brox.pointer<i64>
  %c = pop.load %q : !brox.pointer<i64>
  %q1 = pop.offset %q[%c1] : !brox.pointer<i64>
  %d = pop.load %q1 : !brox.pointer<i64>
  %qi = pop.pointer_to_index %q : !brox.pointer<i64>
  %qr = index.remu %qi, %c64
  %z = pop.aligned_alloc %c8, %c0 : !brox.pointer<i64>
  %zi = pop.pointer_to_index %z : !brox.pointer<i64>
  pop.aligned_free %p : !brox.pointer<i64>
  pop.aligned_free %q : !brox.pointer<i64>
  pop.aligned_free %z : !brox.pointer<i64>
  pop.memcpy %z, %z, %c0 : !brox.pointer<i64> -> !brox.pointer<i64>
  brox.return %a, %b, %c, %d, %qr, %zi, %c0 : i64, i64, i64, i64, index, index, index
}

// An overlapping copy moves the bytes as memmove does, in both directions.
// expected-remark @+1 {{results: 1 : i32, 1 : i32, 2 : i32, 3 : i32, 3 : i32}}
brox.func @overlap() -> (i32, i32, i32, i32, i32) attributes {test.evaluate} {
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c8 = index.constant 8
  %p = pop.stack_allocation 3 x i32
  %q = pop.stack_allocation 3 x i32
  %v1 = brox.param.constant: i32 = <1>
  %v2 = brox.param.constant: i32 = <2>
  %v3 = brox.param.constant: i32 = <3>
  %p1 = pop.offset %p[%c1] : !brox.pointer<i32>
  %p2 = pop.offset %p[%c2] : !brox.pointer<i32>
  pop.store %v1, %p : !brox.pointer<i32>
  pop.store %v2, %p1 : !brox.pointer<i32>
  pop.store %v3, %p2 : !brox.pointer<i32>
  pop.memcpy %q, %p, %c8 : !brox.pointer<i32> -> !brox.pointer<i32>
  pop.memcpy %p1, %p, %c8 : !brox.pointer<i32> -> !brox.pointer<i32>
  %q1 = pop.offset %q[%c1] : !brox.pointer<i32>
  %q2 = pop.offset %q[%c2] : !brox.pointer<i32>
  pop.store %v3, %q2 : !brox.pointer<i32>
  pop.memcpy %q, %q1, %c8 : !brox.pointer<i32> -> !brox.pointer<i32>
  %a = pop.load %p : !brox.pointer<i32>
  %b = pop.load %p1 : !brox.pointer<i32>
  %c = pop.load %p2 : !brox.pointer<i32>
  %d = pop.load %q1 : !brox.pointer<i32>
  %e = pop.load %q2 : !brox.pointer<i32>
  brox.return %a, %b, %c, %d, %e : i32, i32, i32, i32, i32
}

// A stored pointer is copied with its mark and can be read back and used.
// expected-remark @+1 {{results: 42 : i32}}
brox.func @pointer_copy() -> i32 attributes {test.evaluate} {
  %c8 = index.constant 8
  %v = pop.stack_allocation 1 x i32
  %slot = pop.stack_allocation 1 x !brox.pointer<i32>
  %copy = pop.stack_allocation 1 x !brox.pointer<i32>
  %x = brox.param.constant: i32 = <42>
  pop.store %x, %v : !brox.pointer<i32>
  pop.store %v, %slot : !brox.pointer<!brox.pointer<i32>>
  pop.memcpy %copy, %slot, %c8 : !brox.pointer<!brox.pointer<i32>> -> !brox.pointer<!brox.pointer<i32>>
  %back = pop.load %copy : !brox.pointer<!brox.pointer<i32>>
  %r = pop.load %back : !brox.pointer<i32>
  brox.return %r : i32
}

// Atomic and volatile accesses run as plain ones; a copy of no bytes looks
// at neither pointer.
// expected-remark @+1 {{results: 5 : i64, 5 : i64}}
brox.func @ordered(%x: !brox.pointer<i64>) -> (i64, i64) attributes {test.evaluate, test.args = [#brox.param.decl.ref<"X"> : !brox.pointer<i64>]} {
  %p = pop.stack_allocation 1 x i64
  %five = brox.param.constant: i64 = <5>
  pop.store volatile %five, %p : !brox.pointer<i64>
  %a = pop.load atomic seq_cst %p : !brox.pointer<i64>
  pop.store atomic release %a, %p : !brox.pointer<i64>
  %b = pop.load volatile %p : !brox.pointer<i64>
  %c0 = index.constant 0
  pop.memcpy %x, %x, %c0 : !brox.pointer<i64> -> !brox.pointer<i64>
  brox.return %a, %b : i64, i64
}

// -----

// Each run of a global allocation takes new zero-filled memory, written
// with its initializer when it has one; global constants and strings are
// read-only blocks.
brox.func @fresh() -> index {
  %g = pop.global_alloc "g" 2 x i32
  %i = pop.pointer_to_index %g : !brox.pointer<i32>
  brox.return %i : index
}
// expected-remark @+1 {{results: 0 : i32, 5 : i32, 7 : i64, true, #brox<simd 104> : !brox.scalar<si8>, #brox<simd 0> : !brox.scalar<si8>, #brox<simd 0> : !brox.scalar<si8>, 0 : index}}
brox.func @globals() -> (i32, i32, i64, i1, !brox.scalar<si8>, !brox.scalar<si8>, !brox.scalar<si8>, index) attributes {test.evaluate} {
  %a = brox.call @fresh() : () -> index
  %b = brox.call @fresh() : () -> index
  %differ = index.cmp ne(%a, %b)
  %g = pop.global_alloc "g" 1 x i32
  %zero = pop.load %g : !brox.pointer<i32>
  %h = pop.global_alloc "h" 1 x i32 = <5>
  %five = pop.load %h : !brox.pointer<i32>
  %k = pop.global_constant: i64 = <7>
  %seven = pop.load %k : !brox.pointer<i64>
  %hi = brox.param.constant: !brox.string = <"hi">
  %s = pop.string.address %hi
  %t = pop.string.address %hi
  %h0 = pop.load %s : !brox.pointer<!brox.scalar<si8>>
  %c2 = index.constant 2
  %end = pop.offset %s[%c2] : !brox.pointer<!brox.scalar<si8>>
  %nul = pop.load %end : !brox.pointer<!brox.scalar<si8>>
  %empty = brox.param.constant: !brox.string = <"">
  %e = pop.string.address %empty
  %e0 = pop.load %e : !brox.pointer<!brox.scalar<si8>>
  %si = pop.pointer_to_index %s : !brox.pointer<!brox.scalar<si8>>
  %ti = pop.pointer_to_index %t : !brox.pointer<!brox.scalar<si8>>
  %same = index.sub %si, %ti
  brox.return %zero, %five, %seven, %differ, %h0, %nul, %e0, %same : i32, i32, i64, i1, !brox.scalar<si8>, !brox.scalar<si8>, !brox.scalar<si8>, index
}

// A value stored under a compiler-global name is read back by another
// function of the run.
brox.func @keep(%v: i64) {
  pop.compiler.global_store "closure_context_var_0", %v : i64
  brox.return
}
// expected-remark @+1 {{results: 3 : i64, 4 : i64}}
brox.func @compiler_globals() -> (i64, i64) attributes {test.evaluate} {
  %three = brox.param.constant: i64 = <3>
  %four = brox.param.constant: i64 = <4>
  brox.call @keep(%three) : (i64) -> ()
  %a = pop.compiler.global_load "closure_context_var_0" : i64
  brox.call @keep(%four) : (i64) -> ()
  %b = pop.compiler.global_load "closure_context_var_0" : i64
  brox.return %a, %b : i64, i64
}

// The discriminator lies after the largest alternative.
// expected-remark @+1 {{results: 8 : index}}
brox.func @discriminator() -> index attributes {test.evaluate} {
  %v = pop.stack_allocation 1 x !brox.variant<i32, i64, i8>
  %d = pop.variant.discr_gep %v : <!brox.variant<i32, i64, i8>> as <!brox.scalar<ui8>>
  %vi = pop.pointer_to_index %v : !brox.pointer<!brox.variant<i32, i64, i8>>
  %di = pop.pointer_to_index %d : !brox.pointer<!brox.scalar<ui8>>
  %a = index.sub %di, %vi
  brox.return %a : index
}

// -----

// The emulated C calls: malloc takes zero-filled, 64-byte aligned heap
// memory and free gives it back; malloc of 0 gives the null address, which
// free accepts; the stack-trace function gives 0.
// expected-remark @+1 {{results: 0 : i64, 0 : index, 0 : index, 0 : i64, 0 : i32, #brox<simd 0> : !brox.scalar<index>}}
brox.func @c_calls() -> (i64, index, index, i64, i32, !brox.scalar<index>) attributes {test.evaluate} {
  %c16 = index.constant 16
  %c0 = index.constant 0
  %c64 = index.constant 64
  %p = pop.external_call @malloc(%c16) : (index) -> !brox.pointer<i64>
  %v = pop.load %p : !brox.pointer<i64>
  %pi = pop.pointer_to_index %p : !brox.pointer<i64>
  %pr = index.remu %pi, %c64
  pop.external_call @free(%p) : (!brox.pointer<i64>) -> ()
  %z = pop.external_call @malloc(%c0) : (index) -> !brox.pointer<i64>
  %zi = pop.pointer_to_index %z : !brox.pointer<i64>
  pop.external_call @free(%z) : (!brox.pointer<i64>) -> ()
  %t = pop.external_call @BROX_CompilerRT_GetStackTrace(%c0, %z) : (index, !brox.pointer<i64>) -> i64
  %u = pop.external_call @BROX_CompilerRT_GetStackTrace() : () -> i32
  %w = pop.external_call @BROX_CompilerRT_GetStackTrace() : () -> !brox.scalar<index>
  pop.external_call @BROX_CompilerRT_GetStackTrace() : () -> ()
  brox.return %v, %pr, %zi, %t, %u, %w : i64, index, index, i64, i32, !brox.scalar<index>
}

// -----

// realloc gives a new zero-filled block holding the old one's bytes and frees
// the old one; realloc of the null address allocates. memcpy copies and
// gives the destination; memmove copies between overlapping ranges.
// expected-remark @+1 {{results: 7 : i64, 9 : i64, 0 : i64, 7 : i64, 7 : i64, 1 : index}}
brox.func @c_copies() -> (i64, i64, i64, i64, i64, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c8 = index.constant 8
  %c16 = index.constant 16
  %c24 = index.constant 24
  %seven = brox.param.constant: i64 = <7>
  %nine = brox.param.constant: i64 = <9>
  %p = pop.external_call @malloc(%c16) : (index) -> !brox.pointer<i64>
  pop.store %seven, %p : !brox.pointer<i64>
  %p1 = pop.offset %p[%c1] : !brox.pointer<i64>
  pop.store %nine, %p1 : !brox.pointer<i64>
  %q = pop.external_call @realloc(%p, %c24) : (!brox.pointer<i64>, index) -> !brox.pointer<i64>
  %a = pop.load %q : !brox.pointer<i64>
  %q1 = pop.offset %q[%c1] : !brox.pointer<i64>
  %b = pop.load %q1 : !brox.pointer<i64>
  %q2 = pop.offset %q[%c2] : !brox.pointer<i64>
  %z = pop.load %q2 : !brox.pointer<i64>
  %null = pop.external_call @malloc(%c0) : (index) -> !brox.pointer<i64>
  %s = pop.external_call @realloc(%null, %c16) : (!brox.pointer<i64>, index) -> !brox.pointer<i64>
  %d = pop.external_call @memcpy(%s, %q, %c16) : (!brox.pointer<i64>, !brox.pointer<i64>, index) -> !brox.pointer<i64>
  %x = pop.load %s : !brox.pointer<i64>
  pop.external_call @memmove(%q1, %q, %c8) : (!brox.pointer<i64>, !brox.pointer<i64>, index) -> ()
  %y = pop.load %q1 : !brox.pointer<i64>
  %si = pop.pointer_to_index %s : !brox.pointer<i64>
  %di = pop.pointer_to_index %d : !brox.pointer<i64>
  %same = index.cmp eq(%si, %di)
  %samei = index.casts %same : i1 to index
  %one = index.and %samei, %c1
  pop.external_call @free(%q) : (!brox.pointer<i64>) -> ()
  pop.external_call @free(%s) : (!brox.pointer<i64>) -> ()
  brox.return %a, %b, %z, %x, %y, %one : i64, i64, i64, i64, i64, index
}

// -----

// LLVM intrinsics fold through LLVM's constant folders; the memory copy
// intrinsic takes its three values as one pack and copies.
// expected-remark @+1 {{results: #brox<simd 3> : !brox.scalar<si32>, #brox.simd<4, 7, 255, 9> : !brox.simd<4, ui8>, 5 : i32, #brox<simd 0> : !brox.simd<2, si32>, 11 : i64}}
brox.func @intrinsics() -> (!brox.scalar<si32>, !brox.simd<4, ui8>, i32, !brox.simd<2, si32>, i64) attributes {test.evaluate} {
  %seven = brox.param.constant: !brox.scalar<si32> = <#brox<simd 7>>
  %0 = pop.call_llvm_intrinsic "llvm.ctpop", (%seven) : (!brox.scalar<si32>) -> !brox.scalar<si32>
  %a = brox.param.constant: !brox.simd<4, ui8> = <#brox.simd<1, 7, 255, 2>>
  %b = brox.param.constant: !brox.simd<4, ui8> = <#brox.simd<4, 3, 0, 9>>
  %1 = pop.call_llvm_intrinsic "llvm.umax", (%a, %b) : (!brox.simd<4, ui8>, !brox.simd<4, ui8>) -> !brox.simd<4, ui8>
  %m = brox.param.constant: i32 = <-5>
  %f = brox.param.constant: i1 = <0>
  %2 = pop.call_llvm_intrinsic "llvm.abs", (%m, %f) : (i32, i1) -> i32
  %z = brox.param.constant: !brox.simd<2, si32> = <#brox.simd<0, 0>>
  %3 = pop.call_llvm_intrinsic "llvm.smin", (%z, %z) : (!brox.simd<2, si32>, !brox.simd<2, si32>) -> !brox.simd<2, si32>
  %src = pop.stack_allocation 1 x i64
  %dst = pop.stack_allocation 1 x i64
  %eleven = brox.param.constant: i64 = <11>
  pop.store %eleven, %src : !brox.pointer<i64>
  %c8 = index.constant 8
  %pack = brox.struct.create(%dst, %src, %c8) : !brox.struct<(!brox.pointer<i64>, !brox.pointer<i64>, index) isParamPack>
  pop.call_llvm_intrinsic "llvm.memcpy", (%pack) : (!brox.struct<(!brox.pointer<i64>, !brox.pointer<i64>, index) isParamPack>) -> ()
  %4 = pop.load %dst : !brox.pointer<i64>
  brox.return %0, %1, %2, %3, %4 : !brox.scalar<si32>, !brox.simd<4, ui8>, i32, !brox.simd<2, si32>, i64
}

// -----

// An array of structs on the heap: written element by element, copied
// whole, read back and freed. Element addresses step by the element's
// allocation size, 16 bytes here, and are not checked against the length.
// expected-remark @+1 {{results: #brox.struct<1, 10> : !brox.struct<(i32, i64)>, #brox.struct<2, 20> : !brox.struct<(i32, i64)>, 3 : i32, 30 : i64, 16 : index, 80 : index}}
brox.func @array_of_structs() -> (!brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>, i32, i64, index, index) attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c2 = index.constant 2
  %c5 = index.constant 5
  %c8 = index.constant 8
  %c48 = index.constant 48
  %a = pop.aligned_alloc %c8, %c48 : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %b = pop.stack_allocation 1 x !pop.array<3, !brox.struct<(i32, i64)>>
  %i1 = brox.param.constant: i32 = <1>
  %i2 = brox.param.constant: i32 = <2>
  %i3 = brox.param.constant: i32 = <3>
  %l10 = brox.param.constant: i64 = <10>
  %l20 = brox.param.constant: i64 = <20>
  %l30 = brox.param.constant: i64 = <30>
  %s0 = brox.struct.create(%i1, %l10) : !brox.struct<(i32, i64)>
  %s1 = brox.struct.create(%i2, %l20) : !brox.struct<(i32, i64)>
  %e0 = pop.array.gep %a[%c0] : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %e1 = pop.array.gep %a[%c1] : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %e2 = pop.array.gep %a[%c2] : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  pop.store %s0, %e0 : !brox.pointer<!brox.struct<(i32, i64)>>
  pop.store %s1, %e1 : !brox.pointer<!brox.struct<(i32, i64)>>
  %f0 = brox.struct.gep %e2[0] : <!brox.struct<(i32, i64)>>
  %f1 = brox.struct.gep %e2[1] : <!brox.struct<(i32, i64)>>
  pop.store %i3, %f0 : !brox.pointer<i32>
  pop.store %l30, %f1 : !brox.pointer<i64>
  pop.memcpy %b, %a, %c48 : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>> -> !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  pop.aligned_free %a : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %g0 = pop.array.gep %b[%c0] : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %g1 = pop.array.gep %b[%c1] : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %g2 = pop.array.gep %b[%c2] : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %g5 = pop.array.gep %b[%c5] : !brox.pointer<!pop.array<3, !brox.struct<(i32, i64)>>>
  %r0 = pop.load %g0 : !brox.pointer<!brox.struct<(i32, i64)>>
  %r1 = pop.load %g1 : !brox.pointer<!brox.struct<(i32, i64)>>
  %h0 = brox.struct.gep %g2[0] : <!brox.struct<(i32, i64)>>
  %h1 = brox.struct.gep %g2[1] : <!brox.struct<(i32, i64)>>
  %x = pop.load %h0 : !brox.pointer<i32>
  %y = pop.load %h1 : !brox.pointer<i64>
  %b0 = pop.pointer_to_index %g0 : !brox.pointer<!brox.struct<(i32, i64)>>
  %b1 = pop.pointer_to_index %g1 : !brox.pointer<!brox.struct<(i32, i64)>>
  %b5 = pop.pointer_to_index %g5 : !brox.pointer<!brox.struct<(i32, i64)>>
  %stride = index.sub %b1, %b0
  %past = index.sub %b5, %b0
  brox.return %r0, %r1, %x, %y, %stride, %past : !brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>, i32, i64, index, index
}

// A whole array constant is laid out element after element.
// expected-remark @+1 {{results: 30 : i32}}
brox.func @constant_array() -> i32 attributes {test.evaluate} {
  %k = pop.global_constant: !pop.array<4, i32> = <#pop.array<10, 20, 30, 40> : !pop.array<4, i32>>
  %c2 = index.constant 2
  %e = pop.array.gep %k[%c2] : !brox.pointer<!pop.array<4, i32>>
  %v = pop.load %e : !brox.pointer<i32>
  brox.return %v : i32
}

// -----

// The parametric interpreter rebinds what still names parameters: a
// callee and an intrinsic named by parameters, allocation counts and a
// global's count (blocks of persistent memory follow each other).
// expected-remark @+1 {{results: 0 : i64, 7 : i64, 12 : index, 3 : i32}}
brox.generator @parametric<F: !brox.string, N: index, I: !brox.string>() -> (i64, i64, index, i32) attributes {test.evaluate, test.params = ["malloc" : !brox.string, 3 : index, "llvm.ctpop" : !brox.string]} {
  %c8 = index.constant 8
  %p = pop.external_call [#brox.param.decl.ref<"F"> : !brox.string](%c8) : (index) -> !brox.pointer<i64>
  %v = pop.load %p : !brox.pointer<i64>
  pop.external_call @free(%p) : (!brox.pointer<i64>) -> ()
  %s = pop.stack_allocation #brox.param.decl.ref<"N"> : index x i64
  %seven = brox.param.constant: i64 = <7>
  %c2 = index.constant 2
  %last = pop.offset %s[%c2] : !brox.pointer<i64>
  pop.store %seven, %last : !brox.pointer<i64>
  %w = pop.load %last : !brox.pointer<i64>
  %g = pop.global_alloc "g" #brox.param.decl.ref<"N"> : index x i32
  %h = pop.global_alloc "h" 1 x i32
  %gi = pop.pointer_to_index %g : !brox.pointer<i32>
  %hi = pop.pointer_to_index %h : !brox.pointer<i32>
  %size = index.sub %hi, %gi
  %bits = brox.param.constant: i32 = <7>
  %pop = pop.call_llvm_intrinsic #brox.param.decl.ref<"I"> : !brox.string, (%bits) : (i32) -> i32
  brox.return %v, %w, %size, %pop : i64, i64, index, i32
}
