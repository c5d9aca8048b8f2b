// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// One clause without results: the condition, " then ", the body, "else ".
// CHECK-LABEL: test_hlcf.func attributes {sym = "one"}
// CHECK:      hlcf.elif {
// CHECK-NEXT:   hlcf.elif.yield %[[C:.*]]
// CHECK-NEXT: } then {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: }
// GENERIC: "hlcf.elif"() ({
test_hlcf.func attributes {sym = "one"} {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.elif {
    hlcf.elif.yield %c
  } then {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}

// Two clauses with results; the first condition forwards a value, which
// the regions it leads to take as arguments, printed before them.
// CHECK-LABEL: test_hlcf.func attributes {sym = "two"}
// CHECK:      %{{.*}} = hlcf.elif -> i64, index {
// CHECK-NEXT:   %[[V:.*]] = test_hlcf.constant 7 : i64
// CHECK-NEXT:   hlcf.elif.yield %{{.*}}, %[[V]] : i64
// CHECK-NEXT: } then (%[[A:.*]]: i64){
// CHECK-NEXT:   hlcf.yield %[[A]], %{{.*}} : i64, index
// CHECK-NEXT: } (%[[B:.*]]: i64){
// CHECK-NEXT:   hlcf.elif.yield %{{.*}} {note}
// CHECK-NEXT: } then {
// CHECK:      } else {
// CHECK-NEXT:   hlcf.yield %{{.*}}, %{{.*}} : i64, index
// CHECK-NEXT: } {tag = 1 : i64}
test_hlcf.func attributes {sym = "two"} {
  %c1 = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
  %c2 = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %i = test_hlcf.constant 0 : index
  %x = test_hlcf.constant 1 : i64
  %r:2 = hlcf.elif -> i64, index {
    %v = test_hlcf.constant 7 : i64
    hlcf.elif.yield %c1, %v : i64
  } then (%a: i64) {
    hlcf.yield %a, %i : i64, index
  } (%b: i64) {
    hlcf.elif.yield %c2 {note}
  } then {
    hlcf.yield %x, %i : i64, index
  } else {
    hlcf.yield %x, %i : i64, index
  } {tag = 1 : i64}
  test_hlcf.return
}

// A switch: default first, cases in order, negative values and the limits
// of i32; the case values are never printed as an attribute.
// CHECK-LABEL: test_hlcf.func attributes {sym = "switch"}
// CHECK:      %{{.*}} = hlcf.switch %[[S:.*]] -> i64
// CHECK-NEXT: default {
// CHECK-NEXT:   hlcf.yield %{{.*}} : i64
// CHECK-NEXT: }
// CHECK-NEXT: case -2147483648 {
// CHECK:      case -3 {
// CHECK:      case 2147483647 {
// CHECK:      }{{$}}
// CHECK:      hlcf.switch %[[S]]
// CHECK-NEXT: default {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: } {tag}
// GENERIC: "hlcf.switch"(%{{.*}}) <{caseValues = array<i32: -2147483648, -3, 2147483647>}>
test_hlcf.func attributes {sym = "switch"} {
  %s = test_hlcf.constant 5 : index
  %x = test_hlcf.constant 1 : i64
  %r = hlcf.switch %s -> i64
  default {
    hlcf.yield %x : i64
  }
  case -2147483648 {
    hlcf.yield %x : i64
  }
  case -3 {
    hlcf.yield %x : i64
  }
  case 2147483647 {
    hlcf.yield %x : i64
  }
  hlcf.switch %s default {
    hlcf.yield
  } {tag}
  test_hlcf.return
}

// A condition whose type is a scalar bool only once sugar is stripped keeps
// its type in the text, so the text reads back.
// CHECK-LABEL: test_hlcf.func attributes {sym = "sugar"}
// CHECK: hlcf.elif.yield %{{.*}} : !alias_B1, %{{.*}} : i64
test_hlcf.func attributes {sym = "sugar"} {
  %c = "test.cond"() : () -> !brox.param<#brox<sugar alias, !brox.type, B, #brox.type<!brox.scalar<bool>, !brox.scalar<bool>> : !brox.type>>
  %x = test_hlcf.constant 1 : i64
  hlcf.elif {
    hlcf.elif.yield %c : !brox.param<#brox<sugar alias, !brox.type, B, #brox.type<!brox.scalar<bool>, !brox.scalar<bool>> : !brox.type>>, %x : i64
  } then (%a: i64) {
    hlcf.yield
  } else (%b: i64) {
    hlcf.yield
  }
  test_hlcf.return
}
