// RUN: zarn-opt %s -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --inline-param -brox-test-evaluate -verify-diagnostics
// RUN: zarn-opt %s --inline-param | FileCheck %s

// A returned value whose type names the callee's parameter is rebound to
// the call's result type, which names the caller's; the copy reads the
// field the outermost parameter value names.

// CHECK-LABEL: brox.generator @third<K>(
// CHECK-NEXT:    brox.param.declare M = <K>
// CHECK-NEXT:    brox.param.declare N = <M>
// CHECK-NEXT:    %[[X:.*]] = brox.struct.extract %arg0[N]
// CHECK:         %[[R:.*]] = brox.rebind %[[X]] : {{.*}}, N>> to {{.*}}, K>>
// CHECK-NEXT:    brox.return %[[R]]

brox.generator @field<N: index>(%s: !brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], N>> always_inline {
  %x = brox.struct.extract %s[N] : <(i32, i64, i32)>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], N>>
}
brox.generator @forward<M: index>(%s: !brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], M>> always_inline {
  %x = brox.call @field<M>(%s) : (!brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], M>>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], M>>
}
// expected-remark @+1 {{results: 3 : i32}}
brox.generator @third<K: index>(%s: !brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>> attributes {test.evaluate, test.params = [2 : index], test.args = [#brox.struct<1, 2, 3> : !brox.struct<(i32, i64, i32)>]} {
  %x = brox.call @forward<K>(%s) : (!brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>>
}
