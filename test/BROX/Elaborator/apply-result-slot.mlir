// RUN: zarn-opt %s --elaborate-generators --korvo-workers=1 -split-input-file | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators --korvo-workers=8 -split-input-file | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=1 -split-input-file | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators=use-parametric-interpret=true --korvo-workers=8 -split-input-file | FileCheck %s

// A compile-time call whose result comes back through memory, of a callee
// that nobody has elaborated yet: the caller waits for the callee and then
// folds the call, also when the call sits inside a larger expression (a
// field of the result, a sum) that cannot be folded before it.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @make(%x: index, %out: !brox.pointer<!brox.struct<(index, index) memoryOnly>> byref_result) {
    %c1 = index.constant 1
    %y = index.add %x, %c1
    %a = brox.struct.gep %out[0] : <!brox.struct<(index, index) memoryOnly>>
    pop.store %x, %a : !brox.pointer<index>
    %b = brox.struct.gep %out[1] : <!brox.struct<(index, index) memoryOnly>>
    pop.store %y, %b : !brox.pointer<index>
    brox.return
  }
  brox.generator @twice(%x: index, %out: !brox.pointer<index> byref_result) {
    %r = index.add %x, %x
    pop.store %r, %out : !brox.pointer<index>
    brox.return
  }
  // CHECK-LABEL: brox.func export @main() -> index {
  // CHECK-NEXT:    %{{.*}} = brox.param.constant = <4>
  // CHECK-NEXT:    %{{.*}} = brox.param.constant = <15>
  // CHECK-NEXT:    %[[S:.*]] = index.add
  // CHECK-NEXT:    brox.return %[[S]] : index
  brox.generator export @main() -> index {
    %b = brox.param.constant = <#brox.struct.extract<:!brox.struct<(index, index) memoryOnly> #brox.param.expr<apply_result_slot, #brox.symbol.constant<@make> : !brox.generator<(index, !brox.pointer<!brox.struct<(index, index) memoryOnly>> byref_result) -> !brox.none>, 3 : index> : !brox.struct<(index, index) memoryOnly>, 1> : index>
    %t = brox.param.constant = <#brox.param.expr<add, #brox.param.expr<apply_result_slot, #brox.symbol.constant<@twice> : !brox.generator<(index, !brox.pointer<index> byref_result) -> !brox.none>, 7 : index> : index, 1 : index> : index>
    %s = index.add %b, %t
    brox.return %s : index
  }
}

// -----

// The callee is an instance named by its symbol, still being elaborated
// (behind a long compile-time computation) when the caller first looks.
// CHECK-LABEL: brox.func export @main(%{{.*}}: index, %{{.*}}: !brox.pointer<index>) -> index {
// CHECK-NEXT:    brox.call @"twice,N=1"
// CHECK-NEXT:    %[[T:.*]] = brox.param.constant = <15>
// CHECK-NEXT:    brox.return %[[T]] : index
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  brox.generator @spin<N: index>() -> index {
    %r = brox.param.if <#brox.param.expr<eq, #brox.param.decl.ref<"N"> : index, 0 : index> : !brox.scalar<bool>> -> index {
      %z = brox.param.constant = <0>
      brox.param.yield %z : index
    } else {
      brox.param.apply R = [() -> index: @spin<#brox.param.expr<add, #brox.param.decl.ref<"N"> : index, -1 : index> : index>]()
      %c = brox.param.constant = <R>
      brox.param.yield %c : index
    }
    brox.return %r : index
  }
  brox.generator @twice<N: index>(%x: index, %out: !brox.pointer<index> byref_result) {
    brox.param.apply S = [() -> index: @spin<200>]()
    %r = index.add %x, %x
    pop.store %r, %out : !brox.pointer<index>
    brox.return
  }
  brox.generator export @main(%z: index, %p: !brox.pointer<index>) -> index {
    brox.call @twice<1>(%z, %p) : (index, !brox.pointer<index>) -> ()
    %t = brox.param.constant = <#brox.param.expr<add, #brox.param.expr<apply_result_slot, #brox.symbol.constant<@"twice,N=1"> : !brox.generator<(index, !brox.pointer<index> byref_result) -> !brox.none>, 7 : index> : index, 1 : index> : index>
    brox.return %t : index
  }
}
