// RUN: zarn-opt -allow-unregistered-dialect -test-cfg-analysis %s -o /dev/null | FileCheck %s

// A constant condition still enters both regions; the exit is reached from
// the yield of each, which come before the node in predecessor lists.
// CHECK-LABEL: func if
// CHECK-NEXT: if exit <- y0 y1
// CHECK-NEXT: if region 0 <- if
// CHECK-NEXT: if region 1 <- if
// CHECK-NEXT: if -> if region 0, if region 1
// CHECK-NEXT: y0 -> if exit
// CHECK-NEXT: y1 -> if exit
test_hlcf.func attributes {sym = "if", tag = "func if"} {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.if %c {
    hlcf.yield {tag = "y0"}
  } else {
    hlcf.yield {tag = "y1"}
  } {tag = "if"}
  test_hlcf.return
}

// A loop's body is entered by its continues (walk order) and then the loop;
// a labelled break in an inner loop leaves the outer loop, not the inner.
// CHECK-LABEL: func loops
// CHECK-NEXT: outer exit <- b_outer b1
// CHECK-NEXT: outer region 0 <- c1 c2 outer
// CHECK-NEXT: outer -> outer region 0
// CHECK-NEXT: inner exit <- b_inner
// CHECK-NEXT: inner region 0 <- inner
// CHECK-NEXT: inner -> inner region 0
// Both arms of "pick" leave it for the outer loop: nothing reaches its exit.
// CHECK-NEXT: pick exit <-{{$}}
// CHECK-NEXT: pick region 0 <- pick
// CHECK-NEXT: pick region 1 <- pick
// CHECK-NEXT: pick -> pick region 0, pick region 1
// CHECK-NEXT: b_outer -> outer exit
// CHECK-NEXT: c1 -> outer region 0
// CHECK-NEXT: b_inner -> inner exit
// CHECK-NEXT: c2 -> outer region 0
// CHECK-NEXT: b1 -> outer exit
test_hlcf.func attributes {sym = "loops", tag = "func loops"} {
  %c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>
  hlcf.loop "outer" {
    hlcf.loop {
      hlcf.if %c {
        hlcf.break {tag = "b_outer"} "outer"
      } else {
        hlcf.continue {tag = "c1"} "outer"
      } {tag = "pick"}
      hlcf.break {tag = "b_inner"}
    } {tag = "inner"}
    hlcf.if %c {
      hlcf.continue {tag = "c2"}
    } else {
      hlcf.yield
    }
    hlcf.break {tag = "b1"}
  } {tag = "outer"}
  test_hlcf.return
}

// A loop that nothing leaves and a region that nothing enters still have
// (empty) entries; a dead arm's unreachable has no targets; a return
// leaving a function is no edge.
// CHECK-LABEL: func @edges
// CHECK-NEXT: ret (no successors)
// CHECK-NEXT: forever exit <-{{$}}
// CHECK-NEXT: forever region 0 <- c forever
// CHECK-NEXT: forever -> forever region 0
// CHECK-NEXT: dead exit <- y
// CHECK-NEXT: dead region 0 <- dead
// CHECK-NEXT: dead region 1 <- dead
// CHECK-NEXT: dead -> dead region 0, dead region 1
// CHECK-NEXT: u ->{{$}}
// CHECK-NEXT: y -> dead exit
// CHECK-NEXT: c -> forever region 0
brox.func @edges(%c: !brox.scalar<bool>) attributes {tag = "func @edges"} {
  hlcf.if %c {
    brox.return {tag = "ret"}
  } else {
    hlcf.yield
  }
  hlcf.loop {
    hlcf.if %c {
      brox.unreachable {tag = "u"}
    } else {
      hlcf.yield {tag = "y"}
    } {tag = "dead"}
    hlcf.continue {tag = "c"}
  } {tag = "forever"}
  brox.unreachable
}
