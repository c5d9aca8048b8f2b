// RUN: zarn-opt %s --elaborate-generators -split-input-file | FileCheck %s
// RUN: not zarn-opt %s --elaborate-generators=max-depth=3 -split-input-file 2>&1 | FileCheck %s --check-prefix=DEPTH

// Compile-time branches and compile-time calls. A branch ending in
// `brox.param.yield` gives its values to the branch's results; one ending in
// a control-flow terminator cuts the code after it, which goes when the
// instance is done.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.func @inc(%a: index) -> index {
    %c1 = index.constant 1
    %s = index.add %a, %c1
    brox.return %s : index
  }
  // CHECK:      brox.func @"branch,N=1"(%{{.*}}: index) -> index {
  // CHECK-NEXT:   %[[TWO:.*]] = brox.param.constant = <2>
  // CHECK-NEXT:   brox.return %[[TWO]] : index
  // CHECK-NEXT: }
  // CHECK:      brox.func @"branch,N=7"(%[[A:.*]]: index) -> index {
  // CHECK-NEXT:   brox.return %[[A]] : index
  // CHECK-NEXT: }
  brox.generator @branch<N: index>(%a: index) -> index {
    brox.param.apply R = [(index) -> index: @inc](#brox.param.decl.ref<"N"> : index)
    %r = brox.param.if <#brox.param.expr<lt, #brox.param.decl.ref<"R"> : index, 3 : index> : !brox.scalar<bool>> -> index {
      %c = brox.param.constant = <R>
      brox.param.yield %c : index
    } else {
      brox.param.yield %a : index
    }
    brox.return %r : index
  }
  // CHECK:      brox.func @"early,N=1"(%[[B:.*]]: index) -> index {
  // CHECK-NEXT:   hlcf.loop (%[[X:.*]] = %[[B]] : index) -> index {
  // CHECK-NEXT:     hlcf.break %[[X]] : index
  // CHECK-NEXT:   }
  // CHECK:      brox.func @"early,N=5"(
  // CHECK-NEXT:   hlcf.loop
  // CHECK-NEXT:     %[[FIVE:.*]] = brox.param.constant = <5>
  // CHECK-NEXT:     hlcf.break %[[FIVE]] : index
  // CHECK-NEXT:   }
  brox.generator @early<N: index>(%a: index) -> index {
    %r = hlcf.loop (%x = %a : index) -> index {
      brox.param.if <#brox.param.expr<lt, #brox.param.decl.ref<"N"> : index, 3 : index> : !brox.scalar<bool>> {
        hlcf.break %x : index
      } else {
        brox.param.yield
      }
      %c = brox.param.constant = <N>
      hlcf.break %c : index
    }
    brox.return %r : index
  }
  brox.generator export @main(%a: index) -> index {
    %x = brox.call @branch<1>(%a) : (index) -> index
    %y = brox.call @branch<7>(%x) : (index) -> index
    %z = brox.call @early<1>(%y) : (index) -> index
    %w = brox.call @early<5>(%z) : (index) -> index
    brox.return %w : index
  }
}

// -----

// A chain of instances deeper than "max-depth": the node one level below
// the limit cannot instantiate, and the message names the limit plus one.

// CHECK:      brox.func @"deep,N=0"
// CHECK:      brox.func @"deep,N=1"
// DEPTH:      :[[# @LINE + 3]]:1: error: elaborator expansion is 4 levels deep - infinite recursion?
// DEPTH:      note: call expansion failed with parameter value(s): ("N": 3)
// DEPTH-NOT:  "N": 4
brox.generator @deep<N: index>() {
  brox.param.if <#brox.param.expr<lt, #brox.param.decl.ref<"N"> : index, 6 : index> : !brox.scalar<bool>> {
    brox.call @deep<#brox.param.expr<add, #brox.param.decl.ref<"N"> : index, 1 : index> : index>() : () -> ()
    brox.param.yield
  } else {
    brox.param.yield
  }
  brox.return
}
brox.generator export @main() {
  brox.call @deep<0>() : () -> ()
  brox.return
}
