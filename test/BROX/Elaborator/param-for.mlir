// RUN: zarn-opt %s --elaborate-generators 2>&1 | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators=loop-unrolling-warn-threshold=2 2>&1 | FileCheck %s --check-prefix=WARN
// RUN: zarn-opt %s --elaborate-generators=loop-unrolling-warn-threshold=3 2>&1 | FileCheck %s --check-prefix=NOWARN
// RUN: zarn-opt %s --elaborate-generators=loop-unrolling-warn-threshold=0 2>&1 | FileCheck %s --check-prefix=NOWARN

// Compile-time loops are unrolled: one copy of the body per iterator value,
// the loop variable bound in each. Iterations that fall through to the next
// are inlined in turn, and so is the loop around them.

// Four values with three advances: a threshold of 2 warns for each loop
// of four iterations, 3 does not, and 0 never does.
// NOWARN-NOT: warning
// WARN-DAG:   param-for.mlir:[[# @LINE + 36]]:10: warning: comptime for unrolling loop more than 2 times may cause long compilation time and large code size. (use '--loop-unrolling-warn-threshold' to increase the threshold or set to `0` to disable this warning)
// WARN-DAG:   param-for.mlir:[[# @LINE + 55]]:10: warning: comptime for unrolling loop more than 2 times

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.func @below(%i: index) -> i1 {
    %c3 = index.constant 3
    %r = index.cmp slt(%i, %c3)
    brox.return %r : i1
  }
  brox.func @next(%p: !brox.pointer<index>, %out: !brox.pointer<index> byref_result) {
    %i = pop.load %p : !brox.pointer<index>
    %c1 = index.constant 1
    %r = index.add %i, %c1
    pop.store %r, %out : !brox.pointer<index>
    brox.return
  }
  // Values 0 to 3: the first value below is the last that has a next one.
  // CHECK-LABEL: brox.func @"sum,N=0"() -> index {
  // CHECK-NEXT:    %[[Z:.*]] = index.constant 10
  // CHECK-NEXT:    %[[I0:.*]] = brox.param.constant = <0>
  // CHECK-NEXT:    %[[S0:.*]] = index.add %[[Z]], %[[I0]]
  // CHECK-NEXT:    %[[I1:.*]] = brox.param.constant = <1>
  // CHECK-NEXT:    %[[S1:.*]] = index.add %[[S0]], %[[I1]]
  // CHECK-NEXT:    %[[I2:.*]] = brox.param.constant = <2>
  // CHECK-NEXT:    %[[S2:.*]] = index.add %[[S1]], %[[I2]]
  // CHECK-NEXT:    %[[I3:.*]] = brox.param.constant = <3>
  // CHECK-NEXT:    %[[S3:.*]] = index.add %[[S2]], %[[I3]]
  // CHECK-NEXT:    brox.return %[[S3]] : index
  // A loop whose first value has no next one still runs once.
  // CHECK-LABEL: brox.func @"sum,N=7"() -> index {
  // CHECK-NEXT:    %[[Z:.*]] = index.constant 10
  // CHECK-NEXT:    %[[I:.*]] = brox.param.constant = <7>
  // CHECK-NEXT:    %[[S:.*]] = index.add %[[Z]], %[[I]]
  // CHECK-NEXT:    brox.return %[[S]] : index
  brox.generator @sum<N: index>() -> index {
    %z = index.constant 10
    %r = brox.param.for i in :index #brox.param.decl.ref<"N"> : index
     has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
     get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc = %z : index) -> index {
      %i = brox.param.constant = <#brox.param.decl.ref<"i"> : index>
      %n = index.add %acc, %i
      brox.param.for.continue %n : index
    } else {
      brox.unreachable
    }
    brox.return %r : index
  }
  // A break in the second iteration ends the loop there: the later
  // iterations are dropped, and the loop's one exit goes with it.
  // CHECK-LABEL: brox.func @stop() -> index {
  // CHECK-NEXT:    %[[Z:.*]] = index.constant 10
  // CHECK-NEXT:    %[[I0:.*]] = brox.param.constant = <0>
  // CHECK-NEXT:    %[[S0:.*]] = index.add %[[Z]], %[[I0]]
  // CHECK-NEXT:    brox.return %[[S0]] : index
  brox.generator @stop() -> index {
    %z = index.constant 10
    %r = brox.param.for i in :index 0
     has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
     get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc = %z : index) -> index {
      brox.param.if <#brox.param.expr<lt, #brox.param.decl.ref<"i"> : index, 1 : index> : !brox.scalar<bool>> {
        %i = brox.param.constant = <#brox.param.decl.ref<"i"> : index>
        %n = index.add %acc, %i
        brox.param.for.continue %n : index
      } else {
        brox.param.for.break %acc : index
      }
      brox.unreachable
    } else {
      brox.unreachable
    }
    brox.return %r : index
  }
  brox.generator export @main() -> index {
    %a = brox.call @sum<0>() : () -> index
    %b = brox.call @sum<7>() : () -> index
    %c = brox.call @stop() : () -> index
    brox.return %c : index
  }
}
