// RUN: zarn-opt -allow-unregistered-dialect %s -cse -canonicalize | FileCheck %s

// The loads of brox.struct.load_indirect read memory: two of them around
// an operation that may write stay two, while the pure value operations
// are merged and, unused, removed.

// CHECK-LABEL: func.func @loads
func.func @loads(%s: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>) -> (!brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>) {
  // CHECK: %[[L1:.*]] = brox.struct.load_indirect
  // CHECK-NEXT: "test.may_write"()
  // CHECK-NEXT: %[[L2:.*]] = brox.struct.load_indirect
  // CHECK-NEXT: return %[[L1]], %[[L2]]
  %l1 = brox.struct.load_indirect %s : <(!brox.pointer<i32>, !brox.pointer<i64>)>
  "test.may_write"() : () -> ()
  %l2 = brox.struct.load_indirect %s : <(!brox.pointer<i32>, !brox.pointer<i64>)>
  return %l1, %l2 : !brox.struct<(i32, i64)>, !brox.struct<(i32, i64)>
}

// Without a write in between the second load reads the same values.
// CHECK-LABEL: func.func @same_loads
func.func @same_loads(%s: !brox.struct<(!brox.pointer<i32>)>) -> (!brox.struct<(i32)>, !brox.struct<(i32)>) {
  // CHECK: %[[L:.*]] = brox.struct.load_indirect
  // CHECK-NEXT: return %[[L]], %[[L]]
  %l1 = brox.struct.load_indirect %s : <(!brox.pointer<i32>)>
  %l2 = brox.struct.load_indirect %s : <(!brox.pointer<i32>)>
  return %l1, %l2 : !brox.struct<(i32)>, !brox.struct<(i32)>
}

// CHECK-LABEL: func.func @pure_values
func.func @pure_values(%a: i32, %b: i64, %v: !brox.variant<i32, i64>,
                       %p: !brox.pointer<!brox.struct<(i32, i64)>>) -> (i64, i64, !brox.pointer<i64>) {
  // The merged creates fold away: a field of a created struct is the
  // created field.
  // CHECK-NEXT: "test.may_write"()
  // CHECK-NEXT: %[[G:.*]] = brox.struct.gep
  // CHECK-NEXT: return %arg1, %arg1, %[[G]]
  %s1 = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  %s2 = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  %e1 = brox.struct.extract %s1[1] : <(i32, i64)>
  "test.may_write"() : () -> ()
  %e2 = brox.struct.extract %s2[1] : <(i32, i64)>
  %unused1 = brox.struct.replace %a, %s1[0] : !brox.struct<(i32, i64)>
  %unused2 = brox.variant.create %a, 0 : <i32, i64>
  %unused3 = brox.variant.get %v, 1 : <i32, i64>
  %unused4 = brox.variant.is %v, 1 : <i32, i64>
  %g = brox.struct.gep %p[1] : <!brox.struct<(i32, i64)>>
  return %e1, %e2, %g : i64, i64, !brox.pointer<i64>
}

// Extractions of a struct that nothing folds are merged across a write.
// CHECK-LABEL: func.func @pure_extracts
func.func @pure_extracts(%s: !brox.struct<(i32, i64)>) -> (i64, i64) {
  // CHECK-NEXT: %[[E:.*]] = brox.struct.extract %arg0[1]
  // CHECK-NEXT: "test.may_write"()
  // CHECK-NEXT: return %[[E]], %[[E]]
  %e1 = brox.struct.extract %s[1] : <(i32, i64)>
  "test.may_write"() : () -> ()
  %e2 = brox.struct.extract %s[1] : <(i32, i64)>
  return %e1, %e2 : i64, i64
}
