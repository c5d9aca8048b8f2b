// RUN: not zarn-opt %s --elaborate-generators=loop-unrolling-warn-threshold=3 2>&1 | FileCheck %s --check-prefixes=WARN,ERR
// RUN: not zarn-opt %s "--elaborate-generators=use-parametric-interpret=true loop-unrolling-warn-threshold=3" --korvo-workers=1 2>&1 | FileCheck %s --check-prefixes=WARN,ERR
// RUN: not zarn-opt %s --elaborate-generators=loop-unrolling-warn-threshold=4 2>&1 | FileCheck %s --check-prefixes=NOWARN,ERR
// RUN: not zarn-opt %s "--elaborate-generators=use-parametric-interpret=true loop-unrolling-warn-threshold=4" --korvo-workers=1 2>&1 | FileCheck %s --check-prefixes=NOWARN,ERR

// The warning about many iterations comes when the count crosses the
// threshold, not once the loop has finished: has-next accepts 0 to 3, and
// the next call after 3 fails. With a threshold of 3 the fourth accepted
// value crossed it, so the failing loop has warned; 4 is never crossed.
// WARN:       param-for-failing.mlir:[[# @LINE + 23]]:10: warning: comptime for unrolling loop more than 3 times may cause long compilation time and large code size. (use '--loop-unrolling-warn-threshold' to increase the threshold or set to `0` to disable this warning)
// NOWARN-NOT: warning
// ERR:        param-for-failing.mlir:[[# @LINE + 14]]:10: error: division by zero in `index.divu`

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.func @below(%i: index) -> i1 {
    %c10 = index.constant 10
    %r = index.cmp slt(%i, %c10)
    brox.return %r : i1
  }
  brox.func @next(%p: !brox.pointer<index>, %out: !brox.pointer<index> byref_result) {
    %i = pop.load %p : !brox.pointer<index>
    %c1 = index.constant 1
    %c3 = index.constant 3
    %d = index.sub %c3, %i
    // Fails once the value reaches 3.
    %q = index.divu %c1, %d
    %r = index.add %i, %c1
    pop.store %r, %out : !brox.pointer<index>
    brox.return
  }
  brox.generator @sum() -> index {
    %z = index.constant 10
    %r = brox.param.for i in :index 0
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
  brox.generator export @main() -> index {
    %a = brox.call @sum() : () -> index
    brox.return %a : index
  }
}
