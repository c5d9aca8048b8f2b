// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(sroa))' -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(sroa{max-num-elements=2}))' | FileCheck %s --check-prefix=MAX2

!s = !brox.struct<(i32, i64)>
!ps = !brox.pointer<!brox.struct<(i32, i64)>>

// A struct slot becomes one slot per field: a store stores each field, a
// load's extract reads its field's slot, and a load used whole is rebuilt
// from loads of every field; lifetime markers keep their other operands
// and name the new slots last.
// CHECK-LABEL: brox.func @fields
// CHECK-SAME: (%[[V:.*]]: !brox.struct<(i32, i64)>)
// CHECK-NEXT: %[[O:.*]] = pop.stack_allocation 1 x i8 marked
// CHECK-NEXT: "test.call"(%[[O]])
// CHECK-NEXT: %[[F0:.*]] = pop.stack_allocation 1 x i32 align 8 marked
// CHECK-NEXT: %[[F1:.*]] = pop.stack_allocation 1 x i64 align 8 marked
// CHECK-NEXT: pop.stack_alloc.lifetime.start(%[[O]], %[[F0]], %[[F1]])
// CHECK-NEXT: %[[E0:.*]] = brox.struct.extract %[[V]][0]
// CHECK-NEXT: pop.store %[[E0]], %[[F0]]
// CHECK-NEXT: %[[E1:.*]] = brox.struct.extract %[[V]][1]
// CHECK-NEXT: pop.store %[[E1]], %[[F1]]
// CHECK-NEXT: %[[L0:.*]] = pop.load %[[F0]]
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[F1]]
// CHECK-NEXT: %[[W:.*]] = brox.struct.create(%[[L0]], %[[L1]]) : !brox.struct<(i32, i64)>
// CHECK-NEXT: "test.use"(%[[L1]])
// CHECK-NEXT: "test.call"(%[[W]])
// CHECK-NEXT: pop.stack_alloc.lifetime.end(%[[F0]], %[[F1]])
brox.func @fields(%v: !s) {
  %other = pop.stack_allocation 1 x i8 marked
  "test.call"(%other) : (!brox.pointer<i8>) -> ()
  %slot = pop.stack_allocation 1 x !s align 8 marked
  pop.stack_alloc.lifetime.start (%other, %slot) : !brox.pointer<i8>, !ps
  pop.store %v, %slot : !ps
  %x = pop.load %slot : !ps
  %f = brox.struct.extract %x[1] : <(i32, i64)>
  "test.use"(%f) : (i64) -> ()
  "test.call"(%x) : (!s) -> ()
  pop.stack_alloc.lifetime.end (%slot) : !ps
  brox.return
}

// -----

!inner = !brox.struct<(i8, i16)>
!s = !brox.struct<(!brox.struct<(i8, i16)>, i32)>

// A field that is a struct again is split by the next sweep; a field
// address becomes the field's slot.
// CHECK-LABEL: brox.func @nested
// CHECK-NEXT: %[[A:.*]] = pop.stack_allocation 1 x i8
// CHECK-NEXT: %[[B:.*]] = pop.stack_allocation 1 x i16
// CHECK-NEXT: %[[C:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.store %{{.*}}, %[[B]]
// CHECK-NEXT: pop.store %{{.*}}, %[[C]]
brox.func @nested(%b: i16, %c: i32) {
  %slot = pop.stack_allocation 1 x !s
  %in = brox.struct.gep %slot[0] : <!brox.struct<(!brox.struct<(i8, i16)>, i32)>>
  %fb = brox.struct.gep %in[1] : <!brox.struct<(i8, i16)>>
  pop.store %b, %fb : !brox.pointer<i16>
  %fc = brox.struct.gep %slot[1] : <!brox.struct<(!brox.struct<(i8, i16)>, i32)>>
  pop.store %c, %fc : !brox.pointer<i32>
  brox.return
}

// -----

!a = !pop.array<3, index>
!pa = !brox.pointer<!pop.array<3, index>>

// An array slot becomes one slot per element: constant element addresses
// become the element's slot, a load's constant reads its element's load,
// and what is left of the load is rebuilt as an array. At most two
// elements, it is left alone.
// CHECK-LABEL: brox.func @array
// CHECK-SAME: (%[[V:.*]]: !pop.array<3, index>, %[[X:.*]]: index)
// CHECK-NEXT: %[[E0:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[E1:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[E2:.*]] = pop.stack_allocation 1 x index
// CHECK-NEXT: %[[G0:.*]] = pop.array.get %[[V]][0]
// CHECK-NEXT: pop.store %[[G0]], %[[E0]]
// CHECK:      pop.store %[[X]], %[[E1]]
// CHECK-NEXT: %[[L0:.*]] = pop.load %[[E0]]
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[E1]]
// CHECK-NEXT: %[[L2:.*]] = pop.load %[[E2]]
// CHECK-NEXT: %[[W:.*]] = pop.array.create [%[[L0]], %[[L1]], %[[L2]]] : !pop.array<3, index>
// CHECK-NEXT: "test.use"(%[[L2]], %[[W]])
// MAX2-LABEL: brox.func @array
// MAX2-NEXT: pop.stack_allocation 1 x array<3, index>{{$}}
brox.func @array(%v: !a, %x: index) {
  %slot = pop.stack_allocation 1 x !a
  pop.store %v, %slot : !pa
  %one = index.constant 1
  %e1 = pop.array.gep %slot[%one] : !pa
  pop.store %x, %e1 : !brox.pointer<index>
  %l = pop.load %slot : !pa
  %g = pop.array.get %l[2] : !pop.array<3, index>
  "test.use"(%g, %l) : (index, !a) -> ()
  brox.return
}

// -----

!p = !brox.pointer<i32>

// A slot of four elements becomes four slots of one; element 2 through a
// constant offset is the third. With a volatile load through the offset,
// or a volatile direct access, it stays whole; so does a slot whose
// address is stored, or of no elements.
// CHECK-LABEL: brox.func @elements
// CHECK-SAME: (%[[X:.*]]: i32, %[[Q:.*]]: !brox.pointer<pointer<i32>>)
// CHECK-NEXT: index.constant 2
// CHECK-NEXT: pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[S2:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: pop.stack_allocation 1 x i32
// CHECK:      pop.store %[[X]], %[[S2]]
// CHECK-NEXT: %[[R:.*]] = pop.load %[[S2]]
// CHECK-NEXT: "test.use"(%[[R]])
// CHECK:      pop.stack_allocation 4 x i32
// CHECK:      pop.stack_allocation 4 x i32
// CHECK:      pop.stack_allocation 2 x i32
// CHECK:      pop.stack_allocation 0 x i32
// MAX2-LABEL: brox.func @elements
// MAX2-NEXT: index.constant 2
// MAX2-NEXT: pop.stack_allocation 4 x i32
brox.func @elements(%x: i32, %q: !brox.pointer<!p>) {
  %two = index.constant 2
  %slot = pop.stack_allocation 4 x i32
  %e2 = pop.offset %slot[%two] : !p
  pop.store %x, %e2 : !p
  %r = pop.load %e2 : !p
  "test.use"(%r) : (i32) -> ()
  %kept = pop.stack_allocation 4 x i32
  %k2 = pop.offset %kept[%two] : !p
  %v = pop.load volatile %k2 : !p
  %direct = pop.stack_allocation 4 x i32
  pop.store volatile %x, %direct : !p
  %escapes = pop.stack_allocation 2 x i32
  pop.store %escapes, %q : !brox.pointer<!p>
  %empty = pop.stack_allocation 0 x i32
  pop.store %x, %empty : !p
  brox.return
}

// -----

!p = !brox.pointer<i32>
!pf = !brox.pointer<f32>

// A bitcast there and back before a load reads the slot directly; a load
// of the other type through the bitcast keeps it.
// CHECK-LABEL: brox.func @round_trips
// CHECK-NEXT: %[[S:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[T:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[L:.*]] = pop.load %[[S]] : !brox.pointer<i32>
// CHECK-NEXT: %[[C:.*]] = pop.pointer.bitcast %[[T]] : !brox.pointer<i32> to !brox.pointer<f32>
// CHECK-NEXT: %[[F:.*]] = pop.load %[[C]] : !brox.pointer<f32>
// CHECK-NEXT: "test.use"(%[[L]], %[[F]])
brox.func @round_trips() {
  %s = pop.stack_allocation 1 x i32
  %t = pop.stack_allocation 1 x i32
  %c = pop.pointer.bitcast %s : !p to !pf
  %b = pop.pointer.bitcast %c : !pf to !p
  %l = pop.load %b : !p
  %c2 = pop.pointer.bitcast %t : !p to !pf
  %f = pop.load %c2 : !pf
  "test.use"(%l, %f) : (i32, f32) -> ()
  brox.return
}

// -----

!s = !brox.struct<(i32, i64)>
!ps = !brox.pointer<!brox.struct<(i32, i64)>>
!int = !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>
!fnty = !debuginfo.subroutine<() -> (): DW_CC_normal>
#file = #debuginfo.file<"a.zarn" in "/src">
#sp = #debuginfo.subprogram<sourceName = <(fn)"f">, file = #file, line = 1> : !fnty
#x = #debuginfo.local_variable<scope = #sp, name = "x", file = #file, line = 2> : !int

// A debug value of a struct slot becomes one per field slot, and one of a
// loaded struct one per field load, each describing the old struct through
// its field. On a slot of several elements it keeps the slot whole.
// CHECK-LABEL: brox.func @debug
// CHECK-NEXT: %[[F0:.*]] = pop.stack_allocation 1 x i32
// CHECK-NEXT: %[[F1:.*]] = pop.stack_allocation 1 x i64
// CHECK-NEXT: debuginfo.value #{{.*}} #debuginfo.expr.agg<#debuginfo.expr.deref<#debuginfo.expr.irvalue : !brox.pointer<i32>> : i32, 0> : !brox.struct<(i32, i64)> = %[[F0]] : !brox.pointer<i32>
// CHECK-NEXT: debuginfo.value #{{.*}} #debuginfo.expr.agg<#debuginfo.expr.deref<#debuginfo.expr.irvalue : !brox.pointer<i64>> : i64, 1> : !brox.struct<(i32, i64)> = %[[F1]] : !brox.pointer<i64>
// CHECK-NEXT: %[[L0:.*]] = pop.load %[[F0]]
// CHECK-NEXT: %[[L1:.*]] = pop.load %[[F1]]
// CHECK-NEXT: debuginfo.value #{{.*}} #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, 0> : !brox.struct<(i32, i64)> = %[[L0]] : i32
// CHECK-NEXT: debuginfo.value #{{.*}} #debuginfo.expr.agg<#debuginfo.expr.irvalue : i64, 1> : !brox.struct<(i32, i64)> = %[[L1]] : i64
// CHECK-NEXT: %[[M:.*]] = pop.stack_allocation 2 x i32
// CHECK-NEXT: debuginfo.value #{{.*}} = %[[M]]
brox.func @debug() {
  %slot = pop.stack_allocation 1 x !s
  debuginfo.value #x #debuginfo.expr.deref<#debuginfo.expr.irvalue : !ps> : !s = %slot : !ps loc(fused<#sp>["a.zarn":2:1])
  %v = pop.load %slot : !ps
  debuginfo.value #x = %v : !s loc(fused<#sp>["a.zarn":3:1])
  %many = pop.stack_allocation 2 x i32
  debuginfo.value #x = %many : !brox.pointer<i32> loc(fused<#sp>["a.zarn":4:1])
  brox.return
}
