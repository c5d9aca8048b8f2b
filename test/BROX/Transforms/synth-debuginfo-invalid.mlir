// RUN: not zarn-opt %s -split-input-file -synth-debuginfo 2>&1 | FileCheck %s

// A module without a file/line/column location stops the pass before any
// function is touched.
// CHECK: <unknown>:0: error: did not find a FileLineColLoc
// CHECK-NOT: linkageName = "f"
module {
  brox.func @f() {
    brox.return loc("a.zarn":2:3)
  } loc("a.zarn":1:1)
} loc(unknown)

// -----

// An operation with regions needs one for its lexical block.
// CHECK: error: loc(fused<#debuginfo.subprogram<{{.*}}linkageName = "g"{{.*}}>[unknown]): did not find a FileLineColLoc
module {
  brox.func @g(%c: !brox.scalar<bool>) {
    hlcf.if %c {
      hlcf.yield loc("a.zarn":3:5)
    } else {
      hlcf.yield loc("a.zarn":4:5)
    } loc(unknown)
    brox.return loc("a.zarn":5:3)
  } loc("a.zarn":1:1)
} loc("a.zarn":1:1)
