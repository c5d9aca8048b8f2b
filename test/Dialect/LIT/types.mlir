// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Trait bounds whose traits have alias names print through an alias.
// CHECK-DAG: !Copyable = !lit.trait<@std::@Copyable>
// CHECK-DAG: [[LOC:#loc[0-9]*]] = loc("t.zarn":1:2)
// CHECK-DAG: !constrained_Sized_Movable = !lit.trait<@std::@Sized, @std::@Movable where #brox.constraint<N, [[LOC]]>>

// CHECK-LABEL: "test.singletons"
// CHECK-SAME: !lit.typecheckerror
// CHECK-SAME: !lit.unresolved
// CHECK-SAME: !lit.ellipsis
// CHECK-SAME: !lit.name_lookup_arg_wildcard
// CHECK-SAME: !lit.magic.__mlir_attr
// CHECK-SAME: !lit.magic.__mlir_deferred_attr
// CHECK-SAME: !lit.magic.__mlir_deferred_type
// CHECK-SAME: !lit.magic.__mlir_op
// CHECK-SAME: !lit.magic.__mlir_type
"test.singletons"() {a = [!lit.typecheckerror, !lit.unresolved, !lit.ellipsis,
  !lit.name_lookup_arg_wildcard, !lit.magic.__mlir_attr,
  !lit.magic.__mlir_deferred_attr, !lit.magic.__mlir_deferred_type,
  !lit.magic.__mlir_op, !lit.magic.__mlir_type]} : () -> ()

// CHECK-LABEL: "test.module"
// CHECK-SAME: a = !lit.module<@math>
// CHECK-SAME: b = !lit.module<@std::@os::@path>
"test.module"() {a = !lit.module<@math>, b = !lit.module<@std::@os::@path>} : () -> ()

// A meta type's described type keeps its own prefix.
// CHECK-LABEL: "test.meta"
// CHECK-SAME: a = !lit.meta<i32>
// CHECK-SAME: b = !lit.meta<!lit.module<@m>>
// CHECK-SAME: c = !lit.meta<!lit.meta<!lit.unresolved>>
"test.meta"() {a = !lit.meta<i32>, b = !lit.meta<!lit.module<@m>>,
  c = !lit.meta<!lit.meta<!lit.unresolved>>} : () -> ()

// CHECK-LABEL: "test.replresultref"
// CHECK-SAME: a = !lit.replresultref<i64>
"test.replresultref"() {a = !lit.replresultref<i64>} : () -> ()

// CHECK-LABEL: "test.trait"
// CHECK-SAME: a = !lit.trait<>
// CHECK-SAME: b = !lit.trait<@A>
// CHECK-SAME: c = !lit.trait<@B, @A>
// CHECK-SAME: d = !Copyable
"test.trait"() {a = !lit.trait<>, b = !lit.trait<@A>, c = !lit.trait<@B, @A>,
  d = !lit.trait<@std::@Copyable>} : () -> ()

// A constraint on the second trait only: the first gets the canonical true
// constraint, which does not print.
// CHECK-LABEL: "test.conditional"
// CHECK-SAME: a = !constrained_Sized_Movable
"test.conditional"() {a = !lit.trait<@std::@Sized, @std::@Movable where #brox.constraint<N, loc("t.zarn":1:2)>>} : () -> ()

// A trivially false constraint drops its trait; only true ones leave an
// unconditional bound.
// CHECK-LABEL: "test.normal"
// CHECK-SAME: a = !lit.trait<>
// CHECK-SAME: b = !lit.trait<@A, @B>
// CHECK-SAME: c = !lit.trait<@B>
"test.normal"() {
  a = !lit.trait<@A where #brox.constraint<false, loc("t.zarn":1:1)>>,
  b = !lit.trait<@A where #brox.constraint<true, loc("t.zarn":1:1)>, @B>,
  c = !lit.trait<@A where #brox.constraint<false, loc("t.zarn":1:1)>, @B where #brox.constraint<true, loc("t.zarn":2:1)>>
} : () -> ()

// The core dialect reads and writes meta and trait types without the prefix.
// CHECK-LABEL: "test.short"
// CHECK-SAME: a = !lit.meta<i32>
// CHECK-SAME: b = !lit.trait<@A>
// CHECK-SAME: c = !brox.param_list<meta<i32>>
// CHECK-SAME: d = !brox.param_list<trait<@A>>
"test.short"() {a = !brox.meta<i32>, b = !brox.trait<@A>,
  c = !brox.param_list<meta<i32>>, d = !brox.param_list<trait<@A>>} : () -> ()
