// RUN: zarn-opt -allow-unregistered-dialect %s -lower-calling-conventions -mlir-print-op-generic | FileCheck %s

// Calls that hold the same as an earlier one, between calls that differ in a
// discardable attribute, a property, the callee or the results, are each
// lowered as the first of their kind: the callee's type and the results lose
// what is none, variants become structs, and former uses of a none result
// read a none constant.

// CHECK-LABEL: sym_name = "calls"
// CHECK-NEXT: ^bb0(%arg0: i64):
// CHECK-NEXT: "brox.call"(%arg0) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> ()>, tailKind = #brox<tailkind none>}> : (i64) -> (){{$}}
// CHECK-NEXT: %[[N0:.*]] = "brox.param.constant"() <{value = #brox.none : !brox.none}> : () -> !brox.none
// CHECK-NEXT: "brox.call"(%arg0) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> ()>, tailKind = #brox<tailkind none>}> : (i64) -> (){{$}}
// CHECK-NEXT: %[[N1:.*]] = "brox.param.constant"() <{value = #brox.none : !brox.none}> : () -> !brox.none
// CHECK-NEXT: "brox.call"(%arg0) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> ()>, tailKind = #brox<tailkind none>}> {test.a = 1 : i32} : (i64) -> (){{$}}
// CHECK-NEXT: %[[N2:.*]] = "brox.param.constant"() <{value = #brox.none : !brox.none}> : () -> !brox.none
// CHECK-NEXT: "brox.call"(%arg0) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> ()>, tailKind = #brox<tailkind tail>}> : (i64) -> (){{$}}
// CHECK-NEXT: %[[N3:.*]] = "brox.param.constant"() <{value = #brox.none : !brox.none}> : () -> !brox.none
// CHECK-NEXT: %[[P:.*]] = "brox.call"(%arg0) <{callee = #brox.symbol.constant<@pair> : !brox.generator<(i64) -> i32>, tailKind = #brox<tailkind none>}> : (i64) -> i32
// CHECK-NEXT: %[[N4:.*]] = "brox.param.constant"() <{value = #brox.none : !brox.none}> : () -> !brox.none
// CHECK-NEXT: %[[I0:.*]] = "brox.call"(%arg0) <{callee = #brox.symbol.constant<@intres> : !brox.generator<(i64) -> i32>, tailKind = #brox<tailkind none>}> : (i64) -> i32
// CHECK-NEXT: %[[I1:.*]] = "brox.call"(%arg0) <{callee = #brox.symbol.constant<@intres> : !brox.generator<(i64) -> i32>, tailKind = #brox<tailkind none>}> : (i64) -> i32
// CHECK-NEXT: "brox.call"(%arg0) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> ()>, tailKind = #brox<tailkind none>}> : (i64) -> (){{$}}
// CHECK-NEXT: %[[N5:.*]] = "brox.param.constant"() <{value = #brox.none : !brox.none}> : () -> !brox.none
// CHECK-NEXT: %[[V0:.*]] = "brox.call"(%arg0) <{callee = #brox.symbol.constant<@var> : !brox.generator<(i64) -> !brox.struct<(union<i32, i64>, scalar<ui8>)>>, tailKind = #brox<tailkind none>}> : (i64) -> !brox.struct<(union<i32, i64>, scalar<ui8>)>
// CHECK-NEXT: %[[V1:.*]] = "brox.call"(%arg0) <{callee = #brox.symbol.constant<@var> : !brox.generator<(i64) -> !brox.struct<(union<i32, i64>, scalar<ui8>)>>, tailKind = #brox<tailkind none>}> : (i64) -> !brox.struct<(union<i32, i64>, scalar<ui8>)>
// CHECK-NEXT: "test.use"(%[[N0]], %[[N1]], %[[N2]], %[[N3]], %[[N4]], %[[P]], %[[I0]], %[[I1]], %[[N5]], %[[V0]], %[[V1]])
module {
  brox.func @noneres(%x: i64) -> !brox.none {
    %n = brox.param.constant : !brox.none = <#brox.none : !brox.none>
    brox.return %n : !brox.none
  }
  brox.func @pair(%x: i64) -> (!brox.none, i32) {
    %n = brox.param.constant : !brox.none = <#brox.none : !brox.none>
    %i = "test.value"() : () -> i32
    brox.return %n, %i : !brox.none, i32
  }
  brox.func @intres(%x: i64) -> i32 {
    %i = "test.value"() : () -> i32
    brox.return %i : i32
  }
  brox.func @var(%x: i64) -> !brox.variant<i32, i64> {
    %v = "test.value"() : () -> !brox.variant<i32, i64>
    brox.return %v : !brox.variant<i32, i64>
  }
  brox.func @calls(%x: i64) {
    %0 = "brox.call"(%x) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> !brox.none>, tailKind = #brox<tailkind none>}> : (i64) -> !brox.none
    %1 = "brox.call"(%x) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> !brox.none>, tailKind = #brox<tailkind none>}> : (i64) -> !brox.none
    %2 = "brox.call"(%x) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> !brox.none>, tailKind = #brox<tailkind none>}> {test.a = 1 : i32} : (i64) -> !brox.none
    %3 = "brox.call"(%x) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> !brox.none>, tailKind = #brox<tailkind tail>}> : (i64) -> !brox.none
    %4:2 = "brox.call"(%x) <{callee = #brox.symbol.constant<@pair> : !brox.generator<(i64) -> (!brox.none, i32)>, tailKind = #brox<tailkind none>}> : (i64) -> (!brox.none, i32)
    %5 = "brox.call"(%x) <{callee = #brox.symbol.constant<@intres> : !brox.generator<(i64) -> i32>, tailKind = #brox<tailkind none>}> : (i64) -> i32
    %6 = "brox.call"(%x) <{callee = #brox.symbol.constant<@intres> : !brox.generator<(i64) -> i32>, tailKind = #brox<tailkind none>}> : (i64) -> i32
    %7 = "brox.call"(%x) <{callee = #brox.symbol.constant<@noneres> : !brox.generator<(i64) -> !brox.none>, tailKind = #brox<tailkind none>}> : (i64) -> !brox.none
    %8 = "brox.call"(%x) <{callee = #brox.symbol.constant<@var> : !brox.generator<(i64) -> !brox.variant<i32, i64>>, tailKind = #brox<tailkind none>}> : (i64) -> !brox.variant<i32, i64>
    %9 = "brox.call"(%x) <{callee = #brox.symbol.constant<@var> : !brox.generator<(i64) -> !brox.variant<i32, i64>>, tailKind = #brox<tailkind none>}> : (i64) -> !brox.variant<i32, i64>
    "test.use"(%0, %1, %2, %3, %4#0, %4#1, %5, %6, %7, %8, %9) : (!brox.none, !brox.none, !brox.none, !brox.none, !brox.none, i32, i32, i32, !brox.none, !brox.variant<i32, i64>, !brox.variant<i32, i64>) -> ()
    brox.return
  }
}
