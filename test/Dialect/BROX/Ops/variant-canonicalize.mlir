// RUN: zarn-opt %s -allow-unregistered-dialect -canonicalize -split-input-file | FileCheck %s

// A constant alternative builds a variant constant.
// CHECK-LABEL: func.func @create_constant
// CHECK-NEXT: %[[V:.*]] = brox.param.constant: variant<i8, i32> = <{:i32 7, 1}>{{$}}
// CHECK-NEXT: return %[[V]]
func.func @create_constant() -> !brox.variant<i8, i32> {
  %a = brox.param.constant: i32 = <7>
  %v = brox.variant.create %a, 1 : <i8, i32>
  return %v : !brox.variant<i8, i32>
}

// -----

// Re-wrapping the alternative read out of a variant is that variant, when
// the index and the type agree.
// CHECK-LABEL: func.func @create_of_get
// CHECK-SAME: (%[[V:[^:]*]]: !brox.variant<i32, i32>)
// CHECK-NEXT: %[[G:.*]] = brox.variant.get %[[V]], 0 : <i32, i32>{{$}}
// CHECK-NEXT: %[[O:.*]] = brox.variant.create %[[G]], 1 : <i32, i32> {{$}}
// CHECK-NEXT: %[[W:.*]] = brox.variant.create %[[G]], 0 : <i32, i32, i8> {{$}}
// CHECK-NEXT: return %[[V]], %[[O]], %[[W]]
func.func @create_of_get(%v: !brox.variant<i32, i32>)
    -> (!brox.variant<i32, i32>, !brox.variant<i32, i32>, !brox.variant<i32, i32, i8>) {
  %g = brox.variant.get %v, 0 : <i32, i32>
  %same = brox.variant.create %g, 0 : <i32, i32>
  %other = brox.variant.create %g, 1 : <i32, i32>
  %wider = brox.variant.create %g, 0 : <i32, i32, i8>
  return %same, %other, %wider : !brox.variant<i32, i32>, !brox.variant<i32, i32>, !brox.variant<i32, i32, i8>
}

// -----

// A variant constant tells which alternative it holds; so does the create
// that made a value.
// CHECK-LABEL: func.func @is
// CHECK-DAG: %[[T:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[F:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-DAG: %[[U:.*]] = brox.variant.is %arg1, 1 : <i8, i32>{{$}}
// CHECK-NOT: brox.variant.is
// CHECK: return %[[T]], %[[F]], %[[T]], %[[F]], %[[U]]
func.func @is(%a: i32, %u: !brox.variant<i8, i32>)
    -> (!brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>) {
  %c = brox.param.constant: !brox.variant<i8, i32> = <#brox.variant<:i32 7, 1> : !brox.variant<i8, i32>>
  %c1 = brox.variant.is %c, 1 : <i8, i32>
  %c0 = brox.variant.is %c, 0 : <i8, i32>
  %v = brox.variant.create %a, 1 : <i8, i32>
  %v1 = brox.variant.is %v, 1 : <i8, i32>
  %v0 = brox.variant.is %v, 0 : <i8, i32>
  %x = brox.variant.is %u, 1 : <i8, i32>
  return %c1, %c0, %v1, %v0, %x : !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>, !brox.scalar<bool>
}

// -----

// Reading the alternative a constant holds gives its value; reading another
// alternative of the same type is not folded.
// CHECK-LABEL: func.func @get_constant
// CHECK-DAG: %[[C:.*]] = brox.param.constant: variant<i32, i32, i32> = <{:i32 7, 1}>{{$}}
// CHECK-DAG: %[[SEVEN:.*]] = brox.param.constant: i32 = <7>
// CHECK-DAG: %[[OTHER:.*]] = brox.variant.get %[[C]], 2 : <i32, i32, i32>{{$}}
// CHECK: return %[[SEVEN]], %[[OTHER]]
func.func @get_constant() -> (i32, i32) {
  %c = brox.param.constant: !brox.variant<i32, i32, i32> = <#brox.variant<:i32 7, 1> : !brox.variant<i32, i32, i32>>
  %held = brox.variant.get %c, 1 : <i32, i32, i32>
  %other = brox.variant.get %c, 2 : <i32, i32, i32>
  return %held, %other : i32, i32
}

// -----

// Reading back the alternative a create stored gives the stored value.
// CHECK-LABEL: func.func @get_of_create
// CHECK-SAME: (%[[A:[^:]*]]: i32)
// CHECK-NEXT: %[[V:.*]] = brox.variant.create %[[A]], 0 : <i32, i32> {{$}}
// CHECK-NEXT: %[[O:.*]] = brox.variant.get %[[V]], 1 : <i32, i32>{{$}}
// CHECK-NEXT: return %[[A]], %[[O]]
func.func @get_of_create(%a: i32) -> (i32, i32) {
  %v = brox.variant.create %a, 0 : <i32, i32>
  %same = brox.variant.get %v, 0 : <i32, i32>
  %other = brox.variant.get %v, 1 : <i32, i32>
  return %same, %other : i32, i32
}

// -----

// Indices beyond 32 bits are compared in full: alternative 4294967296 is
// not alternative 0.
// CHECK-LABEL: func.func @wide_index
// CHECK-SAME: (%[[A:[^:]*]]: !brox.param<#brox.param_list.get<:param_list<type> L, 4294967296>>)
// CHECK-DAG: %[[T:.*]] = brox.param.constant: scalar<bool> = <true>
// CHECK-DAG: %[[F:.*]] = brox.param.constant: scalar<bool> = <false>
// CHECK-NOT: brox.variant
// CHECK-NEXT: return %[[T]], %[[F]]
func.func @wide_index(%a: !brox.param<#brox.param_list.get<:param_list<!brox.type> L, 4294967296>>)
    -> (!brox.scalar<bool>, !brox.scalar<bool>) {
  %v = brox.variant.create %a, 4294967296 : <[L]>
  %wide = brox.variant.is %v, 4294967296 : <[L]>
  %zero = brox.variant.is %v, 0 : <[L]>
  return %wide, %zero : !brox.scalar<bool>, !brox.scalar<bool>
}
