// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -pass-pipeline='builtin.module(brox.func(canonicalizer))' | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -test-canonicalizer-notes -verify-diagnostics -o /dev/null

// A plain store of a struct of more than 32 fields built where nothing else
// uses it stores each field through its address; the struct is not built.
// CHECK-LABEL: brox.func @wide
// CHECK-SAME: (%[[X:.*]]: i64, %[[Y:.*]]: i64, %[[P:.*]]: !brox.pointer
// CHECK-NOT: brox.struct.create
// CHECK: %[[G0:.*]] = brox.struct.gep %[[P]][0]
// CHECK-NEXT: pop.store %[[Y]], %[[G0]] : !brox.pointer<i64>
// CHECK-NEXT: %[[G1:.*]] = brox.struct.gep %[[P]][1]
// CHECK-NEXT: pop.store %[[X]], %[[G1]] : !brox.pointer<i64>
// CHECK-COUNT-31: pop.store %[[X]]
// CHECK-NOT: pop.store
// CHECK: brox.return
brox.func @wide(%x: i64, %y: i64, %p: !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>) {
  %s = brox.struct.create(%y, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x) : !brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>
  pop.store %s, %p : !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>
  brox.return
}

// -----

// A struct of 32 fields is stored whole, and so is a wide one that
// something else uses too.
// CHECK-LABEL: brox.func @kept
// CHECK-COUNT-2: brox.struct.create
// CHECK-NOT: brox.struct.gep
// CHECK: pop.store %{{.*}}, %arg1 {test.notes} : !brox.pointer<struct<(i64,
// CHECK-NEXT: pop.store %{{.*}}, %arg2 {test.notes} : !brox.pointer<struct<(i64,
// CHECK-NEXT: "test.use"
brox.func @kept(%x: i64, %p: !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>, %q: !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>) {
  %s = brox.struct.create(%x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x) : !brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>
  %w = brox.struct.create(%x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x) : !brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>
  // expected-remark @+1 {{no wide struct built here}}
  pop.store %s, %p {test.notes} : !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>
  // expected-remark @+1 {{no wide struct built here}}
  pop.store %w, %q {test.notes} : !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>
  "test.use"(%w) : (!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>) -> ()
  brox.return
}

// -----

// A volatile store of a wide struct stays one store.
// CHECK-LABEL: brox.func @volatile
// CHECK: brox.struct.create
// CHECK-NEXT: pop.store volatile
brox.func @volatile(%x: i64, %q: !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>) {
  %w = brox.struct.create(%x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x) : !brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>
  // expected-remark @+1 {{not a plain store}}
  pop.store volatile %w, %q {test.notes} : !brox.pointer<!brox.struct<(i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64, i64)>>
  brox.return
}
