// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt %s -emit-bytecode | zarn-opt | FileCheck %s

// Struct and variant values inside functions: built, returned, taken apart.

// CHECK-LABEL: brox.func @make(%arg0: i32, %arg1: i64) -> !brox.struct<(i32, i64)> {{{$}}
// CHECK-NEXT: %[[S:.*]] = brox.struct.create(%arg0, %arg1) : !brox.struct<(i32, i64)>{{$}}
// CHECK-NEXT: brox.return %[[S]] : !brox.struct<(i32, i64)>{{$}}
brox.func @make(%a: i32, %b: i64) -> !brox.struct<(i32, i64)> {
  %s = brox.struct.create(%a, %b) : !brox.struct<(i32, i64)>
  brox.return %s : !brox.struct<(i32, i64)>
}

// CHECK-LABEL: brox.func @second(%arg0: !brox.struct<(i32, i64)>, %arg1: !brox.variant<i32, i64>) -> (i64, !brox.scalar<bool>) {{{$}}
// CHECK-NEXT: %[[E:.*]] = brox.struct.extract %arg0[1] : <(i32, i64)>{{$}}
// CHECK-NEXT: %[[I:.*]] = brox.variant.is %arg1, 1 : <i32, i64>{{$}}
// CHECK-NEXT: brox.return %[[E]], %[[I]] : i64, !brox.scalar<bool>{{$}}
brox.func @second(%s: !brox.struct<(i32, i64)>, %v: !brox.variant<i32, i64>) -> (i64, !brox.scalar<bool>) {
  %e = brox.struct.extract %s[1] : <(i32, i64)>
  %i = brox.variant.is %v, 1 : <i32, i64>
  brox.return %e, %i : i64, !brox.scalar<bool>
}

// A function calls another, which returns a struct, and takes it apart.
// CHECK-LABEL: brox.func @caller(%arg0: i32, %arg1: i64) -> i64 {{{$}}
// CHECK-NEXT: %[[S:.*]] = brox.call @make(%arg0, %arg1) : (i32, i64) -> !brox.struct<(i32, i64)>{{$}}
// CHECK-NEXT: %[[E:.*]] = brox.struct.extract %[[S]][1] : <(i32, i64)>{{$}}
// CHECK-NEXT: brox.return %[[E]] : i64{{$}}
brox.func @caller(%a: i32, %b: i64) -> i64 {
  %s = brox.call @make(%a, %b) : (i32, i64) -> !brox.struct<(i32, i64)>
  %e = brox.struct.extract %s[1] : <(i32, i64)>
  brox.return %e : i64
}
