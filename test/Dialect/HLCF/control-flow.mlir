// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s

// Bodies whose every edge matches verify and print back.

// An exit labelled "outer" inside an unlabelled inner loop serves the outer
// loop: its value matches only the outer loop's result. An unlabelled break
// inside the loop labelled "outer" serves it as well.
// CHECK-LABEL: test_hlcf.func attributes {sym = "labels"}
// CHECK: hlcf.break "outer" %{{.*}} : i64
test_hlcf.func attributes {sym = "labels"} {
  %a = test_hlcf.constant 1 : i64
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  %r = hlcf.loop "outer" () -> i64 {
    hlcf.loop {
      hlcf.if %c {
        hlcf.break "outer" %a : i64
      } else {
        hlcf.yield
      }
      hlcf.break
    }
    hlcf.break %a : i64
  }
  test_hlcf.return %r : i64
}

// Returns inside nodes are not edges of the nodes; a continue of a loop
// that takes values, through an if.
// CHECK-LABEL: test_hlcf.func attributes {sym = "edges"}
test_hlcf.func attributes {sym = "edges"} {
  %i0 = test_hlcf.constant 0 : index
  %c = test_hlcf.constant #brox<simd false> : !brox.scalar<bool>
  %r = hlcf.loop (%i = %i0 : index) -> index {
    %n = hlcf.if %c -> index {
      test_hlcf.return
    } else {
      hlcf.yield %i : index
    }
    hlcf.continue %n : index
  }
  test_hlcf.return
}

// A node inside an operation that is not a node, and one in a block after
// a block without terminator of a node, which the walk leaves alone.
// CHECK-LABEL: test_hlcf.func attributes {sym = "nested"}
test_hlcf.func attributes {sym = "nested"} {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  test_hlcf.wrapper {
    hlcf.if %c {
      hlcf.yield
    } else {
      hlcf.yield
    }
  }
  test_hlcf.return
}
