// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// The generic form carries the properties.
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// CHECK-LABEL: test_hlcf.func attributes {sym = "if"}
// CHECK:      %[[C:.*]] = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
// CHECK-NEXT: %{{.*}}:2 = hlcf.if %[[C]] -> i64, index {
// CHECK-NEXT:   %[[A:.*]] = test_hlcf.constant 1 : i64
// CHECK-NEXT:   %[[I:.*]] = test_hlcf.constant 0 : index
// CHECK-NEXT:   hlcf.yield %[[A]], %[[I]] : i64, index
// CHECK-NEXT: } else {
// CHECK-NEXT:   %[[B:.*]] = test_hlcf.constant 2 : i64
// CHECK-NEXT:   %[[J:.*]] = test_hlcf.constant 1 : index
// CHECK-NEXT:   hlcf.yield %[[B]], %[[J]] : i64, index
// CHECK-NEXT: }
// No results: no arrow, and the else region is printed even when it only
// yields; attributes follow the else region.
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: } else {
// CHECK-NEXT:   hlcf.yield
// CHECK-NEXT: } {tag = 3 : i64}
// A yield's attributes come before its operands.
// CHECK-NEXT: hlcf.if %[[C]] -> i64 {
// CHECK-NEXT:   hlcf.yield {note} %{{.*}} : i64
test_hlcf.func attributes {sym = "if"} {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %r:2 = hlcf.if %c -> i64, index {
    %a = test_hlcf.constant 1 : i64
    %i = test_hlcf.constant 0 : index
    hlcf.yield %a, %i : i64, index
  } else {
    %b = test_hlcf.constant 2 : i64
    %j = test_hlcf.constant 1 : index
    hlcf.yield %b, %j : i64, index
  }
  hlcf.if %c {
    hlcf.yield
  } else {
    hlcf.yield
  } {tag = 3}
  %s = hlcf.if %c -> i64 {
    hlcf.yield {note} %r#0 : i64
  } else {
    hlcf.yield %r#0 : i64
  }
  test_hlcf.return
}

// CHECK-LABEL: test_hlcf.func attributes {sym = "loops"}
// No header at all.
// CHECK:      hlcf.loop {
// CHECK-NEXT:   hlcf.break
// CHECK-NEXT: }
// A label, loop-carried values and one result, which prints bare.
// CHECK-NEXT: %[[R:.*]] = hlcf.loop "outer" (%[[I:.*]] = %[[C0:.*]] : index, %[[ACC:.*]] = %[[INIT:.*]] : i64) -> i64 {
// CHECK-NEXT:   hlcf.continue "outer" %[[I]], %[[ACC]] : index, i64
// CHECK-NEXT: }
// Results without loop-carried values print "()".
// CHECK-NEXT: %{{.*}}:2 = hlcf.loop () -> (i64, i1) {
// CHECK-NEXT:   hlcf.break %[[R]], %{{.*}} : i64, i1
// CHECK-NEXT: }
// The unroll request prints after the region, never the label.
// CHECK-NEXT: hlcf.loop {
// CHECK-NEXT:   hlcf.break
// CHECK-NEXT: } {unrollLevel = #hlcf<unroll_level full>}
// CHECK-NEXT: hlcf.loop "l" {
// CHECK-NEXT:   hlcf.break "l"
// CHECK-NEXT: } {tag, unrollLevel = 4 : i64}
// A single result of function type prints in parentheses.
// CHECK-NEXT: hlcf.loop () -> ((i64) -> i64) {
// Labels are escaped.
// CHECK:      hlcf.loop "a\22b\\c" {
// CHECK-NEXT:   hlcf.break {tag} "a\22b\\c"
// CHECK-NEXT: }
test_hlcf.func attributes {sym = "loops"} {
  %c0 = test_hlcf.constant 0 : index
  %init = test_hlcf.constant 7 : i64
  %t = test_hlcf.constant true
  hlcf.loop {
    hlcf.break
  }
  %r = hlcf.loop "outer" (%i = %c0 : index, %acc = %init : i64) -> i64 {
    hlcf.continue "outer" %i, %acc : index, i64
  }
  %p:2 = hlcf.loop ( ) -> (i64, i1) {
    hlcf.break %r, %t : i64, i1
  }
  hlcf.loop {
    hlcf.break
  } {unrollLevel = #hlcf<unroll_level full>}
  hlcf.loop "l" {
    hlcf.break "l"
  } {tag, unrollLevel = 4 : i64}
  %f = hlcf.loop () -> ((i64) -> i64) {
    %g = "test.callee"() : () -> ((i64) -> i64)
    hlcf.break %g : (i64) -> i64
  }
  hlcf.loop "a\"b\\c" {
    hlcf.break {tag} "a\"b\\c"
  }
  test_hlcf.return
}

// GENERIC-LABEL: "test_hlcf.func"
// GENERIC: "hlcf.if"(%{{.*}}) ({
// GENERIC: "hlcf.yield"(%{{.*}}, %{{.*}}) : (i64, index) -> ()
// GENERIC: "hlcf.loop"() <{unrollLevel = #hlcf<unroll_level full>}> ({
// GENERIC: "hlcf.loop"() <{label = "l", unrollLevel = 4 : i64}> ({
// GENERIC-NEXT: "hlcf.break"() <{label = "l"}> : () -> ()
// GENERIC-NEXT: }) {tag} : () -> ()

// A condition whose type is a scalar bool only once sugar is stripped keeps
// its type in the text, so the text reads back.
// CHECK-LABEL: test_hlcf.func attributes {sym = "sugar"}
// CHECK: hlcf.if %{{.*}} : !alias_B1 {
test_hlcf.func attributes {sym = "sugar"} {
  %c = "test.cond"() : () -> !brox.param<#brox<sugar alias, !brox.type, B, #brox.type<!brox.scalar<bool>, !brox.scalar<bool>> : !brox.type>>
  hlcf.if %c : !brox.param<#brox<sugar alias, !brox.type, B, #brox.type<!brox.scalar<bool>, !brox.scalar<bool>> : !brox.type>> {
    hlcf.yield
  } else {
    hlcf.yield
  }
  test_hlcf.return
}
