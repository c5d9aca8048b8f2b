// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// The generic form carries the properties, the unroll level included.
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | FileCheck %s --check-prefix=GENERIC
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// An index loop: no type in the brackets; the header names the iteration
// values (induction variable, returned, carried) and the yield its three
// groups.
// CHECK-LABEL: test_hlcf.func attributes {sym = "index"}
// CHECK:      %[[R:.*]] = hlcf.for [%[[LB:.*]] to %[[UB:.*]] step %[[S:.*]] slt add] (%[[I:.*]] = %[[LB]] : index, %[[ACC:.*]] = %{{.*}} : i64, %[[X:.*]] = %{{.*}} : i64) -> i64 {
// CHECK-NEXT:   %[[N:.*]] = "test.add"(%[[I]], %[[S]]) : (index, index) -> index
// CHECK-NEXT:   hlcf.for.yield [induction_var (%[[N]] : index)] [retvals (%[[ACC]] : i64)] [iterargs (%[[X]] : i64)]
// CHECK-NEXT: }
// CHECK-NEXT: test_hlcf.return %[[R]] : i64
// GENERIC: "hlcf.for"({{.*}}) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate slt>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>, unrollLevel = #hlcf<unroll_level none>}>
// GENERIC: "hlcf.for.yield"({{.*}}) <{operandSegmentSizes = array<i32: 1, 1, 1>}>
test_hlcf.func attributes {sym = "index"} {
  %lb = test_hlcf.constant 0 : index
  %ub = test_hlcf.constant 10 : index
  %c1 = test_hlcf.constant 1 : index
  %a0 = test_hlcf.constant 0 : i64
  %x0 = test_hlcf.constant 1 : i64
  %r = hlcf.for [%lb to %ub step %c1 : index slt add] (%i = %lb : index, %acc = %a0 : i64, %x = %x0 : i64) -> i64 {
    %next = "test.add"(%i, %c1) : (index, index) -> index
    hlcf.for.yield [induction_var (%next : index)] [retvals (%acc : i64)] [iterargs (%x : i64)]
  }
  test_hlcf.return %r : i64
}

// Scalar bounds print their type; a predicate written in full prints bare;
// an unroll request other than none prints after the region; empty groups
// keep their parentheses.
// CHECK-LABEL: test_hlcf.func attributes {sym = "scalar"}
// CHECK:      hlcf.for [%{{.*}} to %{{.*}} step %{{.*}} : !brox.scalar<si64> sge sub] (%[[J:.*]] = %{{.*}} : !brox.scalar<si64>) {
// CHECK-NEXT:   hlcf.for.yield [induction_var (%[[J]] : !brox.scalar<si64>)] [retvals ()] [iterargs ()]
// CHECK-NEXT: } {unrollLevel = #hlcf<unroll_level full>}
// CHECK:      hlcf.for [%{{.*}} to %{{.*}} step %{{.*}} : !brox.scalar<index> sgt add] (%{{.*}} = %{{.*}} : !brox.scalar<index>) {
// CHECK:      } {tag, unrollLevel = #hlcf<unroll_level 4>}
// GENERIC: unrollLevel = #hlcf<unroll_level full>
// GENERIC: "hlcf.for.yield"({{.*}}) <{operandSegmentSizes = array<i32: 1, 0, 0>}>
test_hlcf.func attributes {sym = "scalar"} {
  %hi = test_hlcf.constant #brox<simd 9> : !brox.scalar<si64>
  %lo = test_hlcf.constant #brox<simd 0> : !brox.scalar<si64>
  %s = test_hlcf.constant #brox<simd 1> : !brox.scalar<si64>
  hlcf.for [%hi to %lo step %s : !brox.scalar<si64> #hlcf<for_loop_bound_cmp_predicate sge> #hlcf<for_loop_ind_var_compute sub>] (%j = %hi : !brox.scalar<si64>) {
    hlcf.for.yield [induction_var (%j : !brox.scalar<si64>)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level full>}
  %ihi = test_hlcf.constant #brox<simd 9> : !brox.scalar<index>
  %is = test_hlcf.constant #brox<simd -1> : !brox.scalar<index>
  hlcf.for [%ihi to %ihi step %is : !brox.scalar<index> sgt add] (%k = %ihi : !brox.scalar<index>) {
    hlcf.for.yield [induction_var (%k : !brox.scalar<index>)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level 4>, tag}
  test_hlcf.return
}

// A generic loop without an unroll level gets the none level, which prints
// no attribute dictionary; one with the none level written prints none
// either.
// CHECK-LABEL: test_hlcf.func attributes {sym = "generic"}
// CHECK:      hlcf.for [%{{.*}} to %{{.*}} step %{{.*}} sle add] (%{{.*}} = %{{.*}} : index) {
// CHECK:      }{{$}}
// CHECK:      hlcf.for [%{{.*}} to %{{.*}} step %{{.*}} slt add] (%{{.*}} = %{{.*}} : index) {
// CHECK:      }{{$}}
// GENERIC: unrollLevel = #hlcf<unroll_level none>
test_hlcf.func attributes {sym = "generic"} {
  %c = test_hlcf.constant 0 : index
  "hlcf.for"(%c, %c, %c, %c) <{cmpPredicateType = #hlcf<for_loop_bound_cmp_predicate sle>, indVarComputeType = #hlcf<for_loop_ind_var_compute add>}> ({
  ^bb0(%i: index):
    "hlcf.for.yield"(%i) <{operandSegmentSizes = array<i32: 1, 0, 0>}> : (index) -> ()
  }) : (index, index, index, index) -> ()
  hlcf.for [%c to %c step %c slt add] (%i = %c : index) {
    hlcf.for.yield [induction_var (%i : index)] [retvals ()] [iterargs ()]
  } {unrollLevel = #hlcf<unroll_level none>}
  test_hlcf.return
}
