// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -update-materialization | FileCheck %s

!s = !brox.struct<(!llvm.ptr, !llvm.ptr, !llvm.ptr)>
!home = !brox.pointer<!brox.struct<(!llvm.ptr, !llvm.ptr, !llvm.ptr)>>

// A struct built in blob 0, which is its image: its pointers at 0 and 8
// point into it (at 16 and 24), the one at 32 into blob 1. Each store gets
// the two fix-ups, in region order; the constant loses its self-pointers
// once and keeps the pointer into the other blob.
// CHECK-LABEL: brox.func @twice
// CHECK-SAME: (%[[P:.*]]: !brox.pointer<struct<(!llvm.ptr, !llvm.ptr, !llvm.ptr)>>, %[[Q:.*]]: !brox.pointer<struct<(!llvm.ptr, !llvm.ptr, !llvm.ptr)>>)
// CHECK-NEXT: %[[V:.*]] = brox.param.materialize: struct<(!llvm.ptr, !llvm.ptr, !llvm.ptr)> = <{ #interp.pointer<0>, #interp.pointer<0>, #interp.memref<{{.*}}, 1, 0> }>
// CHECK-NEXT: pop.store %[[V]], %[[P]]
// CHECK-NEXT: %[[B:.*]] = pop.pointer.bitcast %[[P]] : !brox.pointer<struct<(!llvm.ptr, !llvm.ptr, !llvm.ptr)>> to !brox.pointer<i8>
// CHECK-NEXT: %[[T16:.*]] = index.constant 16
// CHECK-NEXT: %[[T:.*]] = pop.offset %[[B]][%[[T16]]]
// CHECK-NEXT: %[[S0:.*]] = index.constant 0
// CHECK-NEXT: %[[S:.*]] = pop.offset %[[B]][%[[S0]]]
// CHECK-NEXT: %[[TS:.*]] = pop.pointer.bitcast %[[S]] : !brox.pointer<i8> to !brox.pointer<pointer<i8>>
// CHECK-NEXT: pop.store %[[T]], %[[TS]]
// CHECK-NEXT: index.constant 24
// CHECK-NEXT: pop.offset
// CHECK-NEXT: index.constant 8
// CHECK-NEXT: pop.offset
// CHECK-NEXT: pop.pointer.bitcast
// CHECK-NEXT: pop.store
// CHECK-NEXT: pop.store %[[V]], %[[Q]]
// CHECK-NEXT: pop.pointer.bitcast %[[Q]]
// CHECK-NEXT: index.constant 16
brox.func @twice(%p: !home, %q: !home) {
  %v = brox.param.materialize : !s = <#brox.struct<#interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000000000000000000000000000000000000000000000000000">, heap, [(0, 0, 16), (8, 0, 24), (32, 1, 0)], []), (#interp.memory_handle<4, "0x0ABC">, const_global, [], [])], [], self = 0}, 0, 16> : !llvm.ptr, #interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000000000000000000000000000000000000000000000000000">, heap, [(0, 0, 16), (8, 0, 24), (32, 1, 0)], []), (#interp.memory_handle<4, "0x0ABC">, const_global, [], [])], [], self = 0}, 0, 24> : !llvm.ptr, #interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000000000000000000000000000000000000000000000000000">, heap, [(0, 0, 16), (8, 0, 24), (32, 1, 0)], []), (#interp.memory_handle<4, "0x0ABC">, const_global, [], [])], [], self = 0}, 1, 0> : !llvm.ptr> : !brox.struct<(!llvm.ptr, !llvm.ptr, !llvm.ptr)>>
  pop.store %v, %p : !home
  pop.store %v, %q : !home
  brox.return
}

// -----

!home = !brox.pointer<!llvm.ptr>

// Left alone: a value also passed on; a self blob without pointers into
// itself; a value without interpreter memory; two images that both point
// into themselves.
// CHECK-LABEL: brox.func @alone
// CHECK-COUNT-2: brox.param.materialize: !llvm.ptr = <#interp.memref
// CHECK: brox.param.materialize: i64 = <5>
// CHECK: brox.param.materialize: struct<(!llvm.ptr, !llvm.ptr)> = <{ #interp.memref{{.*}}, #interp.memref{{.*}} }>
// CHECK-NOT: pop.pointer.bitcast
brox.func @alone(%p: !home, %pair: !brox.pointer<!brox.struct<(!llvm.ptr, !llvm.ptr)>>) {
  %passed = brox.param.materialize : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000">, heap, [(0, 0, 8)], [])], [], self = 0}, 0, 0> : !llvm.ptr>
  pop.store %passed, %p : !home
  "test.call"(%passed) : (!llvm.ptr) -> ()
  %outward = brox.param.materialize : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000">, heap, [(0, 1, 0)], []), (#interp.memory_handle<4, "0x0ABC">, const_global, [], [])], [], self = 0}, 0, 0> : !llvm.ptr>
  pop.store %outward, %p : !home
  %plain = brox.param.materialize : i64 = <5>
  "test.use"(%plain) : (i64) -> ()
  %two = brox.param.materialize : !brox.struct<(!llvm.ptr, !llvm.ptr)> = <#brox.struct<#interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000">, heap, [(0, 0, 8)], [])], [], self = 0}, 0, 0> : !llvm.ptr, #interp.memref<{[(#interp.memory_handle<8, "0x01010101010101010101010101010101">, heap, [(0, 0, 8)], [])], [], self = 0}, 0, 0> : !llvm.ptr> : !brox.struct<(!llvm.ptr, !llvm.ptr)>>
  pop.store %two, %pair : !brox.pointer<!brox.struct<(!llvm.ptr, !llvm.ptr)>>
  brox.return
}

// -----

!home = !brox.pointer<!llvm.ptr, 3>

// The home's address space stays on every address into it.
// CHECK-LABEL: brox.func @space
// CHECK: pop.pointer.bitcast %{{.*}} : !brox.pointer<!llvm.ptr, 3> to !brox.pointer<i8, 3>
// CHECK: pop.pointer.bitcast %{{.*}} : !brox.pointer<i8, 3> to !brox.pointer<pointer<i8, 3>, 3>
brox.func @space(%p: !home) {
  %v = brox.param.materialize : !llvm.ptr = <#interp.memref<{[(#interp.memory_handle<8, "0x00000000000000000000000000000000">, heap, [(0, 0, 8)], [])], [], self = 0}, 0, 0> : !llvm.ptr>
  pop.store %v, %p : !home
  brox.return
}
