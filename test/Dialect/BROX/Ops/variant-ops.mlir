// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// CHECK-LABEL: func.func @variants
// CHECK-SAME: (%[[A:.*]]: i32, %[[V:.*]]: !brox.variant<i32, i64>)
func.func @variants(%a: i32, %v: !brox.variant<i32, i64>) {
  // The create form ends in a blank, where the operand's type would be.
  // CHECK: %{{.*}} = brox.variant.create %[[A]], 0 : <i32, i64> {{$}}
  // GENERIC: "brox.variant.create"(%{{.*}}) <{index = 0 : index}> : (i32) -> !brox.variant<i32, i64>
  %c = brox.variant.create %a, 0 : <i32, i64>
  // The full type is accepted too.
  // CHECK: brox.variant.create %[[A]], 0 {note} : <i32, i64> {{$}}
  %c1 = brox.variant.create %a, 0 {note} : !brox.variant<i32, i64>
  // CHECK: %{{.*}} = brox.variant.get %[[V]], 1 : <i32, i64>{{$}}
  // GENERIC: "brox.variant.get"(%{{.*}}) <{index = 1 : index}> : (!brox.variant<i32, i64>) -> i64
  %g = brox.variant.get %v, 1 : <i32, i64>
  // CHECK: %{{.*}} = brox.variant.is %[[V]], 1 {note = 2 : i32} : <i32, i64>{{$}}
  // GENERIC: "brox.variant.is"(%{{.*}}) <{index = 1 : index}> {note = 2 : i32} : (!brox.variant<i32, i64>) -> !brox.scalar<bool>
  %i = brox.variant.is %v, 1 {note = 2 : i32} : <i32, i64>
  return
}

// Variants whose alternatives are not known yet, as in generator bodies:
// no bounds, and the alternative is the parameter type standing for it.
// CHECK-LABEL: func.func @parametric
// CHECK-SAME: (%[[PV:.*]]: !brox.variant<[L]>)
func.func @parametric(%pv: !brox.variant<[L]>) {
  // CHECK: %[[G:.*]] = brox.variant.get %[[PV]], 4294967296 : <[L]>{{$}}
  // GENERIC: "brox.variant.get"(%{{.*}}) <{index = 4294967296 : index}> : (!brox.variant<[L]>) -> !brox.param<#brox.param_list.get<:param_list<type> L, 4294967296>>
  %g = brox.variant.get %pv, 4294967296 : <[L]>
  // CHECK: brox.variant.create %[[G]], 4294967296 : <[L]> {{$}}
  // GENERIC: "brox.variant.create"(%{{.*}}) <{index = 4294967296 : index}> : (!brox.param<#brox.param_list.get<:param_list<type> L, 4294967296>>) -> !brox.variant<[L]>
  %c = brox.variant.create %g, 4294967296 : <[L]>
  // CHECK: brox.variant.is %[[PV]], 7 : <[L]>{{$}}
  %i = brox.variant.is %pv, 7 : <[L]>
  return
}
