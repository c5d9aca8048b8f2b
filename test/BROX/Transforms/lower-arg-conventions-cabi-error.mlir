// A C function cannot raise: an error slot in one is a broken invariant.
// RUN: not --crash zarn-opt %s -lower-arg-conventions 2>&1 | FileCheck %s

// CHECK: function must not have an error slot
brox.func @f(%e: !brox.pointer<i8> byref_error) throws|cabi -> !brox.scalar<bool> {
  %f = brox.param.constant : !brox.scalar<bool> = <#brox<simd false>>
  brox.return %f : !brox.scalar<bool>
}
