// RUN: zarn-opt %s -allow-unregistered-dialect -canonicalize | FileCheck %s

// Unused constants go, except a none constant inside a region parameter
// declaration, at any depth, which stands for the storage the declaration
// makes. A materialised simple constant becomes a constant, so equal ones
// merge and the unused one goes.
// CHECK-LABEL: func.func @f
// CHECK-NEXT: %[[C:.*]] = brox.param.constant = <5>
// CHECK-NEXT: brox.param.declare.region p = () {
// CHECK-NEXT:   %none = brox.param.constant: none = <#brox.none>
// CHECK-NEXT:   "test.scope"() ({
// CHECK-NEXT:     %none_0 = brox.param.constant: none = <#brox.none>
// CHECK-NEXT:   }) : () -> ()
// CHECK-NEXT:   brox.return
// CHECK-NEXT: }
// CHECK-NEXT: return %[[C]], %[[C]] : index, index
func.func @f() -> (index, index) {
  %unused = brox.param.constant: !brox.none = <#brox.none>
  %index = brox.param.constant = <4>
  brox.param.declare.region p = () {
    %kept = brox.param.constant: !brox.none = <#brox.none>
    %gone = brox.param.constant = <1>
    "test.scope"() ({
      %nested = brox.param.constant: !brox.none = <#brox.none>
    }) : () -> ()
    brox.return
  }
  %m = brox.param.materialize = <5>
  %n = brox.param.materialize = <5>
  %dead = brox.param.materialize = <6>
  return %m, %n : index, index
}
