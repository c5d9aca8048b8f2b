// RUN: zarn-opt %s -brox-test-evaluate -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate=concrete=true -split-input-file -verify-diagnostics

// Calls and returns: arguments reach the callee, every result comes back,
// and nested calls run to the end.

brox.func @add(%a: index, %b: index) -> index {
  %s = index.add %a, %b
  brox.return %s : index
}
brox.func @swap(%a: index, %b: index) -> (index, index) {
  brox.return %b, %a : index, index
}
// expected-remark @+1 {{results: 7 : index}}
brox.func @direct() -> index attributes {test.evaluate} {
  %a = index.constant 3
  %b = index.constant 4
  %r = brox.call @add(%a, %b) : (index, index) -> index
  brox.return %r : index
}
// expected-remark @+1 {{results: 2 : index, 1 : index}}
brox.func @swapped(%a: index, %b: index) -> (index, index) attributes {test.evaluate, test.args = [1 : index, 2 : index]} {
  %r:2 = brox.call @swap(%a, %b) : (index, index) -> (index, index)
  brox.return %r#0, %r#1 : index, index
}
// Calls in a row, a tail call among them, each fed by the one before.
// expected-remark @+1 {{results: 10 : index, 15 : index}}
brox.func @chained(%a: index, %b: index) -> (index, index) attributes {test.evaluate, test.args = [5 : index, 0 : index]} {
  %r:2 = brox.call @swap(%a, %b) : (index, index) -> (index, index)
  %s = brox.call tail @add(%r#1, %r#1) : (index, index) -> index
  %t = brox.call @add(%s, %a) : (index, index) -> index
  brox.return %s, %t : index, index
}
// No results at all.
// expected-remark @+1 {{results: }}
brox.func @nothing() attributes {test.evaluate} {
  brox.return
}

// -----

// Recursion: every call has its own frame, and the results of the inner
// calls come back to the right one.

brox.func @fact(%n: index) -> index {
  %c1 = index.constant 1
  %small = index.cmp sle(%n, %c1)
  %b = test_hlcf.to_bool %small : !brox.scalar<bool>
  %r = hlcf.if %b -> index {
    hlcf.yield %c1 : index
  } else {
    %m = index.sub %n, %c1
    %f = brox.call @fact(%m) : (index) -> index
    %p = index.mul %n, %f
    hlcf.yield %p : index
  }
  brox.return %r : index
}
// expected-remark @+1 {{results: 1 : index, 720 : index}}
brox.func @facts() -> (index, index) attributes {test.evaluate} {
  %one = index.constant 1
  %six = index.constant 6
  %a = brox.call @fact(%one) : (index) -> index
  %b = brox.call @fact(%six) : (index) -> index
  brox.return %a, %b : index, index
}

// -----

// A generator runs with the parameter values it is given, and calls other
// generators with parameter values of their own.

brox.generator @pick<N: index>(%a: index) -> index {
  brox.return %a : index
}
// expected-remark @+1 {{results: 9 : index}}
brox.generator @caller<M: index>(%a: index) -> index attributes {test.evaluate, test.params = [2 : index], test.args = [9 : index]} {
  %r = brox.call @pick<4>(%a) : (index) -> index
  brox.return %r : index
}

// -----

// A generator passes its own parameter on: the callee's parameter values
// are rebound with the caller's bindings before the call, so the callee
// reads the field the outermost parameter value names.

brox.generator @field<N: index>(%s: !brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], N>> {
  %x = brox.struct.extract %s[N] : <(i32, i64, i32)>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], N>>
}
brox.generator @forward<M: index>(%s: !brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], M>> {
  %x = brox.call @field<M>(%s) : (!brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], M>>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], M>>
}
// expected-remark @+1 {{results: 3 : i32}}
brox.generator @third<K: index>(%s: !brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>> attributes {test.evaluate, test.params = [2 : index], test.args = [#brox.struct<1, 2, 3> : !brox.struct<(i32, i64, i32)>]} {
  %x = brox.call @forward<K>(%s) : (!brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>>
}
// expected-remark @+1 {{results: 2 : i64}}
brox.generator @second<K: index>(%s: !brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>> attributes {test.evaluate, test.params = [1 : index], test.args = [#brox.struct<1, 2, 3> : !brox.struct<(i32, i64, i32)>]} {
  %x = brox.call @forward<K>(%s) : (!brox.struct<(i32, i64, i32)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], K>>
}
