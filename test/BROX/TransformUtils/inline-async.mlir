// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline %s -mlir-print-debuginfo -mlir-print-local-scope | FileCheck %s --check-prefix=LOC
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline=debuginfo=deferred %s | FileCheck %s
// An async call awaited at once whose callee is inlined leaves no coroutine
// once the await is fused.
// RUN: zarn-opt -allow-unregistered-dialect -brox-test-inline -canonicalize %s | FileCheck %s --check-prefix=FUSED

// The async calls inline like the core dialect's calls: co.invoke into a
// coroutine body of its own, co.hot_invoke into the scope that every call
// gets.

// The invoke's operands replace the callee's leading arguments; its slots
// become the coroutine body's arguments, its returns end that body, and the
// body takes the callee's location with the call's as its call site.
// CHECK-LABEL: brox.func @invoker(
// CHECK-SAME: %[[A:[^:]*]]: i32, %[[E:[^:]*]]: !brox.pointer<i8>, %[[R:[^:]*]]: !brox.pointer<i64>)
// CHECK-NEXT: %[[H:.*]] = co.execute : i1 (%[[ES:.*]] : !brox.pointer<i8> byref_error, %[[RS:.*]] : !brox.pointer<i64> byref_result) {{{$}}
// CHECK-NEXT: "test.use"(%[[A]], %[[ES]], %[[RS]]) : (i32, !brox.pointer<i8>, !brox.pointer<i64>) -> ()
// CHECK-NEXT: %[[C:.*]] = "test.value"() : () -> i1
// CHECK-NEXT: %[[B:.*]] = "test.value"() : () -> !brox.scalar<bool>
// CHECK-NEXT: hlcf.if %[[B]] {
// CHECK-NEXT: brox.return %[[C]] : i1
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: brox.return %[[C]] : i1
// CHECK-NEXT: }{{$}}
// CHECK-NEXT: %[[V:.*]] = co.await %[[H]], %[[R]], %[[E]]
// CHECK-NOT: co.invoke
// FUSED-LABEL: brox.func @invoker(
// FUSED-NOT: co.
// FUSED: brox.return
// FUSED-LABEL: brox.func @hot(
// LOC-LABEL: brox.func @invoker(
// LOC: } loc(fused<#debuginfo.call_loc<loc("caller.zarn":5:7)>>["callee.zarn":1:1])
// LOC-NEXT: co.await
brox.func @invoker(%a: i32, %e: !brox.pointer<i8>, %r: !brox.pointer<i64>) -> i1 {
  %h = co.invoke[(i32, !brox.pointer<i8> byref_error, !brox.pointer<i64> byref_result) throws|async -> i1: @raising](%a) loc("caller.zarn":5:7)
  %v = co.await %h, %r, %e : (!co.routine, !brox.pointer<i64>, !brox.pointer<i8>) -> i1
  brox.return %v : i1
}

// With two returns the hot call's body stays in its scope, which each
// return leaves with its values.
// CHECK-LABEL: brox.func @hot(
// CHECK-SAME: %[[A:[^:]*]]: i32, %[[R:[^:]*]]: !brox.pointer<i64>)
// CHECK-NEXT: %[[L:.*]] = hlcf.loop "inlined_cf_scope" () -> i32 {
// CHECK-NEXT: "test.use"(%[[R]]) : (!brox.pointer<i64>) -> ()
// CHECK-NEXT: %[[C:.*]] = "test.value"() : () -> !brox.scalar<bool>
// CHECK-NEXT: hlcf.if %[[C]] {
// CHECK-NEXT: hlcf.break "inlined_cf_scope" %[[A]] : i32
// CHECK-NEXT: } else {
// CHECK-NEXT: hlcf.yield
// CHECK-NEXT: }
// CHECK-NEXT: %[[B:.*]] = "test.value"() : () -> i32
// CHECK-NEXT: hlcf.break "inlined_cf_scope" %[[B]] : i32
// CHECK-NEXT: }
// CHECK-NEXT: brox.return %[[L]] : i32
brox.func @hot(%a: i32, %r: !brox.pointer<i64>) -> i32 {
  %w = co.hot_invoke[(i32, !brox.pointer<i64> byref_result) async -> i32: @two_returns](%a, %r)
  brox.return %w : i32
}

// A body that ends in its only return leaves no scope behind.
// CHECK-LABEL: brox.func @hot_trivial(
// CHECK-SAME: %[[A:[^:]*]]: i32, %[[R:[^:]*]]: !brox.pointer<i64>)
// CHECK-NEXT: "test.use"(%[[R]]) : (!brox.pointer<i64>) -> ()
// CHECK-NEXT: brox.return %[[A]] : i32
brox.func @hot_trivial(%a: i32, %r: !brox.pointer<i64>) -> i32 {
  %w = co.hot_invoke[(i32, !brox.pointer<i64> byref_result) async -> i32: @one_return](%a, %r)
  brox.return %w : i32
}

brox.func @raising(%a: i32, %e: !brox.pointer<i8> byref_error, %r: !brox.pointer<i64> byref_result) throws|async -> i1 {
  "test.use"(%a, %e, %r) : (i32, !brox.pointer<i8>, !brox.pointer<i64>) -> ()
  %c = "test.value"() : () -> i1
  %b = "test.value"() : () -> !brox.scalar<bool>
  hlcf.if %b {
    brox.return %c : i1
  } else {
    hlcf.yield
  }
  brox.return %c : i1
} loc("callee.zarn":1:1)

brox.func @two_returns(%a: i32, %r: !brox.pointer<i64> byref_result) async -> i32 {
  "test.use"(%r) : (!brox.pointer<i64>) -> ()
  %c = "test.value"() : () -> !brox.scalar<bool>
  hlcf.if %c {
    brox.return %a : i32
  } else {
    hlcf.yield
  }
  %b = "test.value"() : () -> i32
  brox.return %b : i32
}

brox.func @one_return(%a: i32, %r: !brox.pointer<i64> byref_result) async -> i32 {
  "test.use"(%r) : (!brox.pointer<i64>) -> ()
  brox.return %a : i32
}
