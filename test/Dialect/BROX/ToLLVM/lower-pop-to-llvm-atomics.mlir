// Atomic read-modify-writes choose their LLVM operator by the element dtype
// of the value, compare-exchanges of integers and of pointers keep their
// orderings and weakness and are aligned at least as their value requires,
// and fences keep their ordering and sync scope.
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-pop-to-llvm),reconcile-unrealized-casts)" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
// CHECK-LABEL: llvm.func @rmw_operators
// CHECK-SAME: (%[[P:[^:]*]]: !llvm.ptr, %[[V:[^:]*]]: i32, %[[F:[^:]*]]: f32, %[[U:[^:]*]]: i64, %[[I:[^:]*]]: i64)
// Signed 32-bit integers.
// CHECK: llvm.atomicrmw xchg %[[P]], %[[V]] seq_cst : !llvm.ptr, i32
// CHECK: llvm.atomicrmw add %[[P]], %[[V]] monotonic : !llvm.ptr, i32
// CHECK: llvm.atomicrmw sub %[[P]], %[[V]] acquire : !llvm.ptr, i32
// CHECK: llvm.atomicrmw _and %[[P]], %[[V]] release : !llvm.ptr, i32
// CHECK: llvm.atomicrmw nand %[[P]], %[[V]] acq_rel : !llvm.ptr, i32
// CHECK: llvm.atomicrmw _or %[[P]], %[[V]] seq_cst : !llvm.ptr, i32
// CHECK: llvm.atomicrmw _xor %[[P]], %[[V]] seq_cst : !llvm.ptr, i32
// CHECK: llvm.atomicrmw max %[[P]], %[[V]] seq_cst : !llvm.ptr, i32
// CHECK: llvm.atomicrmw min %[[P]], %[[V]] seq_cst : !llvm.ptr, i32
// Floats.
// CHECK: llvm.atomicrmw xchg %[[P]], %[[F]] seq_cst : !llvm.ptr, f32
// CHECK: llvm.atomicrmw fadd %[[P]], %[[F]] seq_cst : !llvm.ptr, f32
// CHECK: llvm.atomicrmw fsub %[[P]], %[[F]] seq_cst : !llvm.ptr, f32
// CHECK: llvm.atomicrmw fmax %[[P]], %[[F]] seq_cst : !llvm.ptr, f32
// CHECK: llvm.atomicrmw fmin %[[P]], %[[F]] seq_cst : !llvm.ptr, f32
// Unsigned integers and uindex.
// CHECK: llvm.atomicrmw add %[[P]], %[[U]] seq_cst : !llvm.ptr, i64
// CHECK: llvm.atomicrmw umax %[[P]], %[[U]] seq_cst : !llvm.ptr, i64
// CHECK: llvm.atomicrmw umin %[[P]], %[[U]] seq_cst : !llvm.ptr, i64
// CHECK: llvm.atomicrmw umax %[[P]], %[[I]] seq_cst : !llvm.ptr, i64
// CHECK: llvm.atomicrmw umin %[[P]], %[[I]] seq_cst : !llvm.ptr, i64
// index is signed.
// CHECK: llvm.atomicrmw add %[[P]], %[[I]] seq_cst : !llvm.ptr, i64
// CHECK: llvm.atomicrmw max %[[P]], %[[I]] seq_cst : !llvm.ptr, i64
// CHECK: llvm.atomicrmw min %[[P]], %[[I]] seq_cst : !llvm.ptr, i64
// The sync scope passes on; no alignment is ever attached.
// CHECK: llvm.atomicrmw add %[[P]], %[[V]] syncscope("agent") seq_cst : !llvm.ptr, i32
// CHECK-NOT: alignment
// CHECK: llvm.return
llvm.func @rmw_operators(%pp: !llvm.ptr, %vv: i32, %ff: f32, %uu: i64, %ii: i64) {
  %pi = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si32>>
  %pf = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<f32>>
  %pu = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<ui64>>
  %pui = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<uindex>>
  %px = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<index>>
  %v = builtin.unrealized_conversion_cast %vv : i32 to !brox.scalar<si32>
  %f = builtin.unrealized_conversion_cast %ff : f32 to !brox.scalar<f32>
  %u = builtin.unrealized_conversion_cast %uu : i64 to !brox.scalar<ui64>
  %ui = builtin.unrealized_conversion_cast %ii : i64 to !brox.scalar<uindex>
  %x = builtin.unrealized_conversion_cast %ii : i64 to !brox.scalar<index>
  %0 = pop.atomic.rmw xchg(%pi, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  %1 = pop.atomic.rmw add(%pi, %v) monotonic : !brox.pointer<!brox.scalar<si32>>
  %2 = pop.atomic.rmw sub(%pi, %v) acquire : !brox.pointer<!brox.scalar<si32>>
  %3 = pop.atomic.rmw and(%pi, %v) release : !brox.pointer<!brox.scalar<si32>>
  %4 = pop.atomic.rmw nand(%pi, %v) acq_rel : !brox.pointer<!brox.scalar<si32>>
  %5 = pop.atomic.rmw or(%pi, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  %6 = pop.atomic.rmw xor(%pi, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  %7 = pop.atomic.rmw max(%pi, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  %8 = pop.atomic.rmw min(%pi, %v) seq_cst : !brox.pointer<!brox.scalar<si32>>
  %10 = pop.atomic.rmw xchg(%pf, %f) seq_cst : !brox.pointer<!brox.scalar<f32>>
  %11 = pop.atomic.rmw add(%pf, %f) seq_cst : !brox.pointer<!brox.scalar<f32>>
  %12 = pop.atomic.rmw sub(%pf, %f) seq_cst : !brox.pointer<!brox.scalar<f32>>
  %13 = pop.atomic.rmw max(%pf, %f) seq_cst : !brox.pointer<!brox.scalar<f32>>
  %14 = pop.atomic.rmw min(%pf, %f) seq_cst : !brox.pointer<!brox.scalar<f32>>
  %20 = pop.atomic.rmw add(%pu, %u) seq_cst : !brox.pointer<!brox.scalar<ui64>>
  %21 = pop.atomic.rmw max(%pu, %u) seq_cst : !brox.pointer<!brox.scalar<ui64>>
  %22 = pop.atomic.rmw min(%pu, %u) seq_cst : !brox.pointer<!brox.scalar<ui64>>
  %23 = pop.atomic.rmw max(%pui, %ui) seq_cst : !brox.pointer<!brox.scalar<uindex>>
  %24 = pop.atomic.rmw min(%pui, %ui) seq_cst : !brox.pointer<!brox.scalar<uindex>>
  %30 = pop.atomic.rmw add(%px, %x) seq_cst : !brox.pointer<!brox.scalar<index>>
  %31 = pop.atomic.rmw max(%px, %x) seq_cst : !brox.pointer<!brox.scalar<index>>
  %32 = pop.atomic.rmw min(%px, %x) seq_cst : !brox.pointer<!brox.scalar<index>>
  %40 = pop.atomic.rmw add(%pi, %v) syncscope("agent") seq_cst : !brox.pointer<!brox.scalar<si32>>
  llvm.return
}

// CHECK-LABEL: llvm.func @cmpxchg
// CHECK-SAME: (%[[P:[^:]*]]: !llvm.ptr, %[[PP:[^:]*]]: !llvm.ptr, %[[C:[^:]*]]: i64, %[[V:[^:]*]]: i64)
// Strong unless marked weak, never volatile; both orderings kept.
// CHECK: llvm.cmpxchg %[[P]], %[[C]], %[[V]] seq_cst monotonic {alignment = 8 : i64} : !llvm.ptr, i64
// CHECK: llvm.cmpxchg weak %[[P]], %[[C]], %[[V]] acq_rel acquire {alignment = 8 : i64} : !llvm.ptr, i64
// CHECK: llvm.cmpxchg %[[P]], %[[C]], %[[V]] syncscope("agent") seq_cst seq_cst {alignment = 8 : i64} : !llvm.ptr, i64
// An explicit alignment wins, even below the value's own.
// CHECK: llvm.cmpxchg %[[P]], %[[C]], %[[V]] seq_cst seq_cst {alignment = 2 : i64} : !llvm.ptr, i64
// A slot aligned further raises the alignment, a less aligned one does not
// lower it.
// CHECK: %[[S16:.*]] = llvm.alloca %{{.*}} x i64 {alignment = 16 : i64}
// CHECK: %[[S4:.*]] = llvm.alloca %{{.*}} x i64 {alignment = 4 : i64}
// CHECK: llvm.cmpxchg %[[S16]], %[[C]], %[[V]] seq_cst seq_cst {alignment = 16 : i64} : !llvm.ptr, i64
// CHECK: llvm.cmpxchg %[[S4]], %[[C]], %[[V]] seq_cst seq_cst {alignment = 8 : i64} : !llvm.ptr, i64
// The alignment of the load that produced the pointer is the pointer's own.
// CHECK: %[[L:.*]] = llvm.load %[[PP]] {alignment = 1 : i64} : !llvm.ptr -> !llvm.ptr
// CHECK: llvm.cmpxchg %[[L]], %[[C]], %[[V]] seq_cst seq_cst {alignment = 8 : i64} : !llvm.ptr, i64
// CHECK: llvm.return
llvm.func @cmpxchg(%pp: !llvm.ptr, %qq: !llvm.ptr, %cc: i64, %vv: i64) {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %c = builtin.unrealized_conversion_cast %cc : i64 to !brox.scalar<si64>
  %v = builtin.unrealized_conversion_cast %vv : i64 to !brox.scalar<si64>
  %0 = pop.atomic.cmpxchg %p, %c, %v seq_cst monotonic : !brox.pointer<!brox.scalar<si64>>
  %1 = pop.atomic.cmpxchg weak %p, %c, %v acq_rel acquire : !brox.pointer<!brox.scalar<si64>>
  %2 = pop.atomic.cmpxchg %p, %c, %v syncscope("agent") seq_cst seq_cst : !brox.pointer<!brox.scalar<si64>>
  %3 = pop.atomic.cmpxchg %p, %c, %v seq_cst seq_cst align 2 : !brox.pointer<!brox.scalar<si64>>
  %one = llvm.mlir.constant(1 : i64) : i64
  %s16 = llvm.alloca %one x i64 {alignment = 16 : i64} : (i64) -> !llvm.ptr
  %s4 = llvm.alloca %one x i64 {alignment = 4 : i64} : (i64) -> !llvm.ptr
  %ps16 = builtin.unrealized_conversion_cast %s16 : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %ps4 = builtin.unrealized_conversion_cast %s4 : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %5 = pop.atomic.cmpxchg %ps16, %c, %v seq_cst seq_cst : !brox.pointer<!brox.scalar<si64>>
  %6 = pop.atomic.cmpxchg %ps4, %c, %v seq_cst seq_cst : !brox.pointer<!brox.scalar<si64>>
  %l = llvm.load %qq {alignment = 1 : i64} : !llvm.ptr -> !llvm.ptr
  %pl = builtin.unrealized_conversion_cast %l : !llvm.ptr to !brox.pointer<!brox.scalar<si64>>
  %7 = pop.atomic.cmpxchg %pl, %c, %v seq_cst seq_cst : !brox.pointer<!brox.scalar<si64>>
  llvm.return
}

// The result is the struct of the old value and the success flag as the
// core dialect lays it out, padded to its size; LLVM's pair is moved into it.
// CHECK-LABEL: llvm.func @cmpxchg_results
// CHECK-SAME: (%[[P:[^:]*]]: !llvm.ptr, %[[C:[^:]*]]: i32)
// CHECK: %[[R:.*]] = llvm.cmpxchg %[[P]], %[[C]], %[[C]] seq_cst seq_cst {alignment = 4 : i64} : !llvm.ptr, i32
// CHECK: %[[U:.*]] = llvm.mlir.undef : !llvm.struct<packed (i32, i1, array<3 x i8>)>
// CHECK: %[[OLD:.*]] = llvm.extractvalue %[[R]][0] : !llvm.struct<(i32, i1)>
// CHECK: %[[S0:.*]] = llvm.insertvalue %[[OLD]], %[[U]][0] : !llvm.struct<packed (i32, i1, array<3 x i8>)>
// CHECK: %[[OK:.*]] = llvm.extractvalue %[[R]][1] : !llvm.struct<(i32, i1)>
// CHECK: %[[S1:.*]] = llvm.insertvalue %[[OK]], %[[S0]][1] : !llvm.struct<packed (i32, i1, array<3 x i8>)>
// CHECK: llvm.return %[[S1]]
llvm.func @cmpxchg_results(%pp: !llvm.ptr, %cc: i32) -> !llvm.struct<packed (i32, i1, array<3 x i8>)> {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.scalar<ui32>>
  %c = builtin.unrealized_conversion_cast %cc : i32 to !brox.scalar<ui32>
  %0 = pop.atomic.cmpxchg %p, %c, %c seq_cst seq_cst : !brox.pointer<!brox.scalar<ui32>>
  %r = builtin.unrealized_conversion_cast %0 : !brox.struct<(!brox.scalar<ui32>, !brox.scalar<bool>)> to !llvm.struct<packed (i32, i1, array<3 x i8>)>
  llvm.return %r : !llvm.struct<packed (i32, i1, array<3 x i8>)>
}

// Pointers are exchanged as pointers, aligned as a pointer is.
// CHECK-LABEL: llvm.func @cmpxchg_pointers
// CHECK-SAME: (%[[P:[^:]*]]: !llvm.ptr, %[[C:[^:]*]]: !llvm.ptr, %[[V:[^:]*]]: !llvm.ptr)
// CHECK: %[[R:.*]] = llvm.cmpxchg weak %[[P]], %[[C]], %[[V]] acq_rel monotonic {alignment = 8 : i64} : !llvm.ptr, !llvm.ptr
// CHECK: %[[OLD:.*]] = llvm.extractvalue %[[R]][0] : !llvm.struct<(ptr, i1)>
// CHECK: %[[OK:.*]] = llvm.extractvalue %[[R]][1] : !llvm.struct<(ptr, i1)>
// CHECK: llvm.return
llvm.func @cmpxchg_pointers(%pp: !llvm.ptr, %cc: !llvm.ptr, %vv: !llvm.ptr) -> !llvm.struct<packed (ptr, i1, array<7 x i8>)> {
  %p = builtin.unrealized_conversion_cast %pp : !llvm.ptr to !brox.pointer<!brox.pointer<!brox.scalar<si32>>>
  %c = builtin.unrealized_conversion_cast %cc : !llvm.ptr to !brox.pointer<!brox.scalar<si32>>
  %v = builtin.unrealized_conversion_cast %vv : !llvm.ptr to !brox.pointer<!brox.scalar<si32>>
  %0 = pop.atomic.cmpxchg weak %p, %c, %v acq_rel monotonic : !brox.pointer<!brox.pointer<!brox.scalar<si32>>>
  %r = builtin.unrealized_conversion_cast %0 : !brox.struct<(!brox.pointer<!brox.scalar<si32>>, !brox.scalar<bool>)> to !llvm.struct<packed (ptr, i1, array<7 x i8>)>
  llvm.return %r : !llvm.struct<packed (ptr, i1, array<7 x i8>)>
}

// CHECK-LABEL: llvm.func @fences
// CHECK: llvm.fence acq_rel
// CHECK-NOT: syncscope
// CHECK: llvm.fence acquire
// CHECK: llvm.fence release
// CHECK: llvm.fence syncscope("agent") seq_cst
llvm.func @fences() {
  pop.fence acq_rel
  pop.fence acquire
  pop.fence release
  pop.fence syncscope("agent") seq_cst
  llvm.return
}
}
