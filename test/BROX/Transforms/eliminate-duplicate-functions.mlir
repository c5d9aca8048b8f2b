// RUN: zarn-opt -allow-unregistered-dialect -split-input-file %s -eliminate-duplicate-functions | FileCheck %s

#same = loc("m.zarn":1:1)
#other = loc("m.zarn":2:1)

// @leaf_b and @leaf_a are equal but for their names: every call goes to
// @leaf_a, and both stay. The callers @mid_x and @mid_y differed only in
// which of them they called, so they merge too and @top calls @mid_x
// twice. @other_loc differs only in its location, @other_kind only in its
// export kind: neither merges.

// CHECK-LABEL: brox.func @leaf_b()
// CHECK-LABEL: brox.func @leaf_a()
// CHECK-LABEL: brox.func @mid_y()
// CHECK-NEXT: brox.call @leaf_a()
// CHECK-LABEL: brox.func @mid_x()
// CHECK-NEXT: brox.call @leaf_a()
// CHECK-LABEL: brox.func @top()
// CHECK-NEXT: brox.call @mid_x()
// CHECK-NEXT: brox.call @mid_x()
// CHECK-NEXT: brox.call @other_loc()
// CHECK-NEXT: brox.call @other_kind()
// CHECK-LABEL: brox.func @other_loc()
// CHECK-LABEL: brox.func export @other_kind()

module {
  brox.func @leaf_b() {
    "test.work"() : () -> () loc(#same)
    brox.return loc(#same)
  }
  brox.func @leaf_a() {
    "test.work"() : () -> () loc(#same)
    brox.return loc(#same)
  }
  brox.func @mid_y() {
    brox.call @leaf_b() : () -> () loc(#same)
    brox.return loc(#same)
  }
  brox.func @mid_x() {
    brox.call @leaf_a() : () -> () loc(#same)
    brox.return loc(#same)
  }
  brox.func @top() {
    brox.call @mid_y() : () -> () loc(#same)
    brox.call @mid_x() : () -> () loc(#same)
    brox.call @other_loc() : () -> () loc(#same)
    brox.call @other_kind() : () -> () loc(#same)
    brox.return loc(#same)
  }
  brox.func @other_loc() {
    "test.work"() : () -> () loc(#other)
    brox.return loc(#same)
  }
  brox.func export @other_kind() {
    "test.work"() : () -> () loc(#same)
    brox.return loc(#same)
  }
}

// -----

// Functions in a cycle neither merge nor have their calls rewritten, even
// when they call duplicates.

// CHECK-LABEL: brox.func @dup_b()
// CHECK-LABEL: brox.func @dup_a()
// CHECK-LABEL: brox.func @ping()
// CHECK-NEXT: brox.call @pong()
// CHECK-NEXT: brox.call @dup_b()
// CHECK-LABEL: brox.func @pong()
// CHECK-NEXT: brox.call @ping()
// CHECK-NEXT: brox.call @dup_b()
// CHECK-LABEL: brox.func @self()
// CHECK-NEXT: brox.call @self()
// CHECK-NEXT: brox.call @dup_b()

#same2 = loc("n.zarn":1:1)
module {
  brox.func @dup_b() {
    brox.return loc(#same2)
  }
  brox.func @dup_a() {
    brox.return loc(#same2)
  }
  brox.func @ping() {
    brox.call @pong() : () -> () loc(#same2)
    brox.call @dup_b() : () -> () loc(#same2)
    brox.return loc(#same2)
  }
  brox.func @pong() {
    brox.call @ping() : () -> () loc(#same2)
    brox.call @dup_b() : () -> () loc(#same2)
    brox.return loc(#same2)
  }
  brox.func @self() {
    brox.call @self() : () -> () loc(#same2)
    brox.call @dup_b() : () -> () loc(#same2)
    brox.return loc(#same2)
  }
}

// -----

// A module without functions is left as it is.

// CHECK-LABEL: module
// CHECK-NEXT: "test.other"
module {
  "test.other"() : () -> ()
}
