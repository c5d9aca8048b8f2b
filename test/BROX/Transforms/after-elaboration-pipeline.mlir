// The passes after elaboration, in pipeline order, leave none of the forms
// the lowering to LLVM refuses: no counted loop, no variant, no none
// result, no closure or await; the interpreter runs what is left (a staged
// closure it cannot run) to the value worked out by hand.
// RUN: zarn-opt %s --pass-pipeline='builtin.module(elaborate-generators,automatic-inline,eliminate-dead-symbols,eliminate-duplicate-functions,infer-function-attrs,brox.func(lower-arg-conventions),lower-calling-conventions,brox.func(lower-loops),lower-closures)' | FileCheck %s
// RUN: zarn-opt %s --pass-pipeline='builtin.module(elaborate-generators,automatic-inline,eliminate-dead-symbols,brox.func(lower-arg-conventions),lower-calling-conventions,brox.func(lower-loops),lower-closures,brox-test-evaluate)' -verify-diagnostics

// CHECK-LABEL: brox.func export @main
// CHECK-NOT: hlcf.for
// CHECK-NOT: !brox.variant
// CHECK-NOT: brox.variant.
// CHECK-NOT: -> !brox.none
// CHECK-NOT: brox.stage_closure
// CHECK-NOT: co.await

!point = !brox.struct<(index, index)>

// A struct and its method, as the elaborator names them.
brox.func @"geo::Point::sum"(%p: !point) -> index {
  %x = brox.struct.extract %p[0] : <(index, index)>
  %y = brox.struct.extract %p[1] : <(index, index)>
  %s = index.add %x, %y
  brox.return %s : index
}

// A function of another module, with a variant result and a none result.
brox.func @"util::pick"(%c: !brox.scalar<bool>, %a: index) -> !brox.variant<index, i64> {
  %v = brox.variant.create %a, 0 : <index, i64>
  brox.return %v : !brox.variant<index, i64>
}
brox.func @"util::report"(%a: index) -> !brox.none {
  %n = brox.param.constant : !brox.none = <#brox.none : !brox.none>
  brox.return %n : !brox.none
}

// The sum of 0 to 9 in a counted loop, a point's sum, a value through a
// variant and a closure: 45 + 7 + 3 + 1 = 56, reported.
// expected-remark @+1 {{results: 56 : index}}
brox.func export @main() -> index attributes {test.evaluate} {
  %c0 = index.constant 0
  %c1 = index.constant 1
  %c3 = index.constant 3
  %c4 = index.constant 4
  %c10 = index.constant 10
  %loop = hlcf.for [%c0 to %c10 step %c1 slt add] (%i = %c0 : index, %acc = %c0 : index) -> index {
    %next = index.add %i, %c1
    %s = index.add %acc, %i
    hlcf.for.yield [induction_var (%next : index)] [retvals (%s : index)] [iterargs ()]
  }
  %p = brox.struct.create(%c3, %c4) : !point
  %ps = brox.call @"geo::Point::sum"(%p) : (!point) -> index
  %t = brox.param.constant : !brox.scalar<bool> = <#brox<simd true> : !brox.scalar<bool>>
  %v = brox.call @"util::pick"(%t, %c3) : (!brox.scalar<bool>, index) -> !brox.variant<index, i64>
  %g = brox.variant.get %v, 0 : <index, i64>
  %f = brox.stage_closure = () -> index {
    %one = index.constant 1
    brox.return %one : index
  }
  %one = brox.call_indirect %f() : () -> index
  %a = index.add %loop, %ps
  %b = index.add %a, %g
  %r = index.add %b, %one
  %n = brox.call @"util::report"(%r) : (index) -> !brox.none
  brox.return %r : index
}
