// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-control-flow))" %s | FileCheck %s
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-control-flow,reconcile-unrealized-casts))" %s | FileCheck %s --check-prefix=CLEAN
// RUN: zarn-opt --pass-pipeline="builtin.module(llvm.func(lower-control-flow{forward-empty-arms=true}))" %s | FileCheck %s --check-prefix=FWD

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {

// The block of the if ends in a conditional branch to both regions; each
// yield branches to the continuation, whose argument the uses read.
// CHECK-LABEL: llvm.func @if_results
// CHECK:         %[[C:.*]] = builtin.unrealized_conversion_cast %{{.*}} : !brox.scalar<bool> to i1
// CHECK-NEXT:    llvm.cond_br %[[C]], ^[[THEN:.*]], ^[[ELSE:[^ ]*]]{{$}}
// CHECK:       ^[[THEN]]:
// CHECK:         llvm.br ^[[CONT:.*]](%{{.*}} : i64)
// CHECK:       ^[[ELSE]]:
// CHECK:         llvm.br ^[[CONT]](%{{.*}} : i64)
// CHECK:       ^[[CONT]](%[[R:.*]]: i64):
// CHECK-NEXT:    %[[RC:.*]] = builtin.unrealized_conversion_cast %[[R]] : i64 to i64
// CHECK-NEXT:    llvm.return %[[RC]] : i64
// CLEAN-LABEL: llvm.func @if_results
// CLEAN-NOT:   unrealized_conversion_cast
// CLEAN-NOT:   hlcf.
// CLEAN:       llvm.return
llvm.func @if_results(%c: i1, %a: i64, %b: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  %r = hlcf.if %cond -> i64 {
    hlcf.yield %a : i64
  } else {
    hlcf.yield %b : i64
  }
  llvm.return %r : i64
}

// The sum of 1 to 10: the entry passes the initial values to the body, the
// break goes straight to the loop's continuation past the if, the yield to
// the if's continuation and the continue back to the body.
// CHECK-LABEL: llvm.func @sum
// CHECK:         llvm.br ^[[BODY:.*]](%{{.*}}, %{{.*}} : i64, i64)
// CHECK-NEXT:  ^[[BODY]](%[[I:.*]]: i64, %[[S:.*]]: i64):
// CHECK:         llvm.cond_br %{{.*}}, ^[[BREAK:.*]], ^[[YIELD:[^ ]*]]{{$}}
// CHECK:       ^[[BREAK]]:
// CHECK:         llvm.br ^[[EXIT:.*]](%{{.*}} : i64)
// CHECK:       ^[[YIELD]]:
// CHECK-NEXT:    llvm.br ^[[IFCONT:[^ ]*]]{{$}}
// CHECK:       ^[[IFCONT]]:
// CHECK:         llvm.add
// CHECK:         llvm.add
// CHECK:         llvm.br ^[[BODY]](%{{.*}}, %{{.*}} : i64, i64)
// CHECK:       ^[[EXIT]](%[[R:.*]]: i64):
// CHECK:         llvm.return
// CLEAN-LABEL: llvm.func @sum
// CLEAN-NOT:   unrealized_conversion_cast
// CLEAN:       llvm.return
llvm.func @sum() -> i64 {
  %zero = llvm.mlir.constant(0 : i64) : i64
  %one = llvm.mlir.constant(1 : i64) : i64
  %ten = llvm.mlir.constant(10 : i64) : i64
  %r = hlcf.loop (%i = %one : i64, %s = %zero : i64) -> i64 {
    %done = llvm.icmp "sgt" %i, %ten : i64
    %dc = builtin.unrealized_conversion_cast %done : i1 to !brox.scalar<bool>
    hlcf.if %dc {
      hlcf.break %s : i64
    } else {
      hlcf.yield
    }
    %s2 = llvm.add %s, %i : i64
    %i2 = llvm.add %i, %one : i64
    hlcf.continue %i2, %s2 : i64, i64
  }
  llvm.return %r : i64
}

// A break labelled with the outer loop leaves both loops; the unlabelled
// break after the inner loop leaves only the inner one. The `if` just
// before that break leaves straight to the inner loop's exit.
// CHECK-LABEL: llvm.func @labels
// CHECK:         llvm.br ^[[OUTER:[^ ]*]]{{$}}
// CHECK-NEXT:  ^[[OUTER]]:
// CHECK-NEXT:    llvm.br ^[[INNER:[^ ]*]]{{$}}
// CHECK-NEXT:  ^[[INNER]]:
// CHECK:         llvm.cond_br %{{.*}}, ^[[T:.*]], ^[[E:[^ ]*]]{{$}}
// CHECK-NEXT:  ^[[T]]:
// CHECK-NEXT:    %[[A:.*]] = builtin.unrealized_conversion_cast %{{.*}} : i64 to i64
// CHECK-NEXT:    llvm.br ^[[OUTEREXIT:[^(]*]](%[[A]] : i64)
// CHECK-NEXT:  ^[[E]]:
// CHECK-NEXT:    llvm.br ^[[INNEREXIT:[^ ]*]]{{$}}
// CHECK-NEXT:  ^[[INNEREXIT]]:
// CHECK-NEXT:    %[[B:.*]] = builtin.unrealized_conversion_cast %{{.*}} : i64 to i64
// CHECK-NEXT:    llvm.br ^[[OUTEREXIT]](%[[B]] : i64)
// CHECK-NEXT:  ^[[OUTEREXIT]](%{{.*}}: i64):
llvm.func @labels(%c: i1, %a: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  %r = hlcf.loop "outer" () -> i64 {
    hlcf.loop {
      hlcf.if %cond {
        hlcf.break "outer" %a : i64
      } else {
        hlcf.yield
      }
      hlcf.break
    }
    hlcf.break %a : i64
  }
  llvm.return %r : i64
}

// An if nested last in the else region of another, whose results that
// region yields unchanged, as an elif chain is, joins in the outer if's
// continuation: every arm branches to one block, with no merge per level.
// CHECK-LABEL: llvm.func @chain
// CHECK:         llvm.cond_br %{{.*}}, ^[[A1:[^ ,]*]], ^[[N1:[^ ]*]]{{$}}
// CHECK-NEXT:  ^[[A1]]:
// CHECK-NEXT:    %[[V1:.*]] = builtin.unrealized_conversion_cast %arg1
// CHECK-NEXT:    llvm.br ^[[JOIN:[^(]*]](%[[V1]] : i64)
// CHECK-NEXT:  ^[[N1]]:
// CHECK-NEXT:    llvm.icmp
// CHECK:         llvm.cond_br %{{.*}}, ^[[A2:[^ ,]*]], ^[[N2:[^ ]*]]{{$}}
// CHECK-NEXT:  ^[[A2]]:
// CHECK-NEXT:    %[[V2:.*]] = builtin.unrealized_conversion_cast %arg2
// CHECK-NEXT:    llvm.br ^[[JOIN]](%[[V2]] : i64)
// CHECK-NEXT:  ^[[N2]]:
// CHECK-NEXT:    %[[V3:.*]] = builtin.unrealized_conversion_cast %arg3
// CHECK-NEXT:    llvm.br ^[[JOIN]](%[[V3]] : i64)
// CHECK-NEXT:  ^[[JOIN]](%{{.*}}: i64):
// CHECK-NOT:     llvm.br
// CHECK:         llvm.return
// With forward-empty-arms, an arm that only leaves is branched past; the
// last one stays, as its condition's other target is the same join.
// FWD-LABEL: llvm.func @chain
// FWD:         %[[V1:.*]] = builtin.unrealized_conversion_cast %arg1
// FWD-NEXT:    llvm.cond_br %{{.*}}, ^[[JOIN:[^(]*]](%[[V1]] : i64), ^[[N1:[^ ]*]]{{$}}
// FWD-NEXT:  ^[[N1]]:
// FWD:         %[[V2:.*]] = builtin.unrealized_conversion_cast %arg2
// FWD-NEXT:    llvm.cond_br %{{.*}}, ^[[JOIN]](%[[V2]] : i64), ^[[N2:[^ ]*]]{{$}}
// FWD-NEXT:  ^[[N2]]:
// FWD-NEXT:    %[[V3:.*]] = builtin.unrealized_conversion_cast %arg3
// FWD-NEXT:    llvm.br ^[[JOIN]](%[[V3]] : i64)
// FWD-NEXT:  ^[[JOIN]](%{{.*}}: i64):
llvm.func @chain(%c: i1, %x: i64, %y: i64, %z: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  %r = hlcf.if %cond -> i64 {
    hlcf.yield %x : i64
  } else {
    %d = llvm.icmp "sgt" %x, %y : i64
    %dc = builtin.unrealized_conversion_cast %d : i1 to !brox.scalar<bool>
    %s = hlcf.if %dc -> i64 {
      hlcf.yield %y : i64
    } else {
      hlcf.yield %z : i64
    }
    hlcf.yield %s : i64
  }
  llvm.return %r : i64
}

// Results handed on in another order are not the nested if's own: it keeps
// a continuation of its own, which swaps them on to the outer join.
// CHECK-LABEL: llvm.func @swapped
// CHECK:         llvm.br ^[[OUTER:[^(]*]](%{{.*}}, %{{.*}} : i64, i64)
// CHECK:         llvm.br ^[[INNER:[^(]*]](%{{.*}}, %{{.*}} : i64, i64)
// CHECK:         llvm.br ^[[INNER]](%{{.*}}, %{{.*}} : i64, i64)
// CHECK-NEXT:  ^[[INNER]](%{{.*}}: i64, %{{.*}}: i64):
// CHECK:         llvm.br ^[[OUTER]](%{{.*}}, %{{.*}} : i64, i64)
// CHECK-NEXT:  ^[[OUTER]](%{{.*}}: i64, %{{.*}}: i64):
llvm.func @swapped(%c: i1, %x: i64, %y: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  %r:2 = hlcf.if %cond -> i64, i64 {
    hlcf.yield %x, %y : i64, i64
  } else {
    %s:2 = hlcf.if %cond -> i64, i64 {
      hlcf.yield %y, %x : i64, i64
    } else {
      hlcf.yield %x, %x : i64, i64
    }
    hlcf.yield %s#1, %s#0 : i64, i64
  }
  %d = llvm.sub %r#0, %r#1 : i64
  llvm.return %d : i64
}

// The flag is cast to the index type; the default goes to region 0, each
// case value to its region.
// CHECK-LABEL: llvm.func @switch
// CHECK:         %[[F:.*]] = builtin.unrealized_conversion_cast %{{.*}} : index to i64
// CHECK-NEXT:    llvm.switch %[[F]] : i64, ^[[D:[^ ]*]] [
// CHECK-NEXT:      -1: ^[[CM1:[^ ,]*]],
// CHECK-NEXT:      5: ^[[C5:[^ ,]*]]
// CHECK-NEXT:    ]
// CHECK:       ^[[D]]:
// CHECK-NEXT:    %[[X:.*]] = builtin.unrealized_conversion_cast %arg1
// CHECK-NEXT:    llvm.br ^[[CONT:.*]](%[[X]] : i64)
// CHECK:       ^[[CM1]]:
// CHECK-NEXT:    %[[Z:.*]] = builtin.unrealized_conversion_cast %arg3
// CHECK-NEXT:    llvm.br ^[[CONT]](%[[Z]] : i64)
// CHECK:       ^[[C5]]:
// CHECK-NEXT:    %[[Y:.*]] = builtin.unrealized_conversion_cast %arg2
// CHECK-NEXT:    llvm.br ^[[CONT]](%[[Y]] : i64)
llvm.func @switch(%s: i64, %x: i64, %y: i64, %z: i64) -> i64 {
  %flag = builtin.unrealized_conversion_cast %s : i64 to index
  %r = hlcf.switch %flag -> i64
  default {
    hlcf.yield %x : i64
  }
  case -1 {
    hlcf.yield %z : i64
  }
  case 5 {
    hlcf.yield %y : i64
  }
  llvm.return %r : i64
}

// Returns of the LLVM dialect inside a node stay as they are; the
// continuation no branch reaches is erased.
// CHECK-LABEL: llvm.func @returns
// CHECK:         llvm.cond_br
// CHECK:         llvm.return %{{.*}} : i64
// CHECK:         llvm.return %{{.*}} : i64
// CHECK-NEXT:  }
llvm.func @returns(%c: i1, %a: i64, %b: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.if %cond {
    llvm.return %a : i64
  } else {
    llvm.return %b : i64
  }
  llvm.unreachable
}

// An unreachable ends its block, and the terminators after it still reach
// their own destinations.
// CHECK-LABEL: llvm.func @unreachable
// CHECK:         llvm.cond_br %{{.*}}, ^[[T:.*]], ^[[E:[^ ]*]]{{$}}
// CHECK:       ^[[T]]:
// CHECK-NEXT:    llvm.mlir.constant
// CHECK-NEXT:    llvm.unreachable
// CHECK:       ^[[E]]:
// CHECK-NEXT:    llvm.br ^[[CONT:[^ ]*]]{{$}}
// CHECK:       ^[[CONT]]:
// CHECK-NEXT:    llvm.return
llvm.func @unreachable(%c: i1) {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.if %cond {
    %k = llvm.mlir.constant(1 : i64) : i64
    brox.unreachable
  } else {
    hlcf.yield
  }
  llvm.return
}

// Sibling roots are each lowered; the second one reads the first's result.
// CHECK-LABEL: llvm.func @siblings
// CHECK-COUNT-2: llvm.cond_br
// CHECK-NOT:     hlcf.
// CHECK:         llvm.return
llvm.func @siblings(%c: i1, %a: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  %r = hlcf.if %cond -> i64 {
    hlcf.yield %a : i64
  } else {
    hlcf.yield %a : i64
  }
  %q = hlcf.if %cond -> i64 {
    hlcf.yield %r : i64
  } else {
    hlcf.yield %a : i64
  }
  llvm.return %q : i64
}

}
