// RUN: zarn-opt -cse %s | FileCheck %s

// The regions of hlcf operations see the values around them, so a value
// computed again inside a loop or a branch is the one computed before it.
// The exits, which are terminators, stay where they are.
// CHECK-LABEL: test_hlcf.func
// CHECK:      %[[A:.*]] = test_hlcf.constant 1 : i64
// CHECK-NEXT: %[[C:.*]] = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
// CHECK-NEXT: hlcf.loop "l" () -> i64 {
// CHECK-NEXT:   hlcf.loop {
// CHECK-NEXT:     hlcf.if %[[C]] {
// CHECK-NEXT:       hlcf.break "l" %[[A]] : i64
// CHECK-NEXT:     } else {
// CHECK-NEXT:       hlcf.yield
// CHECK-NEXT:     }
// CHECK-NEXT:     hlcf.break "l" %[[A]] : i64
// CHECK-NEXT:   }
// CHECK-NEXT:   hlcf.break %[[A]] : i64
test_hlcf.func {
  %a = test_hlcf.constant 1 : i64
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %r = hlcf.loop "l" () -> i64 {
    hlcf.loop {
      %b = test_hlcf.constant 1 : i64
      hlcf.if %c {
        %d = test_hlcf.constant 1 : i64
        hlcf.break "l" %d : i64
      } else {
        hlcf.yield
      }
      hlcf.break "l" %b : i64
    }
    hlcf.break %a : i64
  }
  test_hlcf.return %r : i64
}
