// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Calls between functions and generators. Inside a concrete function a
// generator user names a concrete callee; inside a generator anything goes.

brox.func @callee(%a: i32) -> i64 {
  %0 = "test.value"() : () -> i64
  brox.return %0 : i64
}

brox.generator @gen<N>(%a: i32) -> i64 {
  %0 = "test.value"() : () -> i64
  brox.return %0 : i64
}

// CHECK-LABEL: brox.func @caller(%arg0: i32) -> i64 {
brox.func @caller(%a: i32) -> i64 {
  // CHECK-NEXT: %[[R:.*]] = brox.call tail @callee(%arg0) : (i32) -> i64{{$}}
  %0 = brox.call tail @callee(%a) : (i32) -> i64
  // CHECK-NEXT: %[[C:.*]] = "test.value"
  %c = "test.value"() : () -> !brox.generator<(i32) -> i64>
  // CHECK-NEXT: brox.call_indirect %[[C]](%arg0) : (i32) -> i64{{$}}
  %1 = brox.call_indirect %c(%a) : (i32) -> i64
  // CHECK-NEXT: brox.cost_of[(i32) -> i64: @callee]{{$}}
  %2:8 = brox.cost_of[(i32) -> i64: @callee]
  // A call nested in other ops is still in the function.
  // CHECK: "test.region"() ({
  // CHECK-NEXT: brox.call @callee(%arg0) : (i32) -> i64{{$}}
  "test.region"() ({
    %3 = brox.call @callee(%a) : (i32) -> i64
    "test.end"() : () -> ()
  }) : () -> ()
  // CHECK: brox.return %[[R]] : i64
  brox.return %0 : i64
}

// CHECK-LABEL: brox.generator @pre<F: (i32) -> i64>(%arg0: i32) -> i64 {
brox.generator @pre<F: !brox.generator<(i32) -> i64>>(%a: i32) -> i64 {
  // CHECK-NEXT: = brox.call @gen<4>(%arg0) : (i32) -> i64{{$}}
  %0 = brox.call @gen<4>(%a) : (i32) -> i64
  // CHECK-NEXT: = brox.call_param[(i32) -> i64: @callee](%arg0){{$}}
  %1 = brox.call_param[(i32) -> i64: @callee](%a)
  // CHECK-NEXT: = brox.call_param musttail[(i32) -> i64: F](%arg0){{$}}
  %2 = brox.call_param musttail[(i32) -> i64: F](%a)
  // CHECK-NEXT: brox.cost_of[(i32) -> i64: F]{{$}}
  %3:8 = brox.cost_of[(i32) -> i64: F]
  // CHECK-NEXT: brox.cost_of[(i32) -> i64: @gen<4>]{{$}}
  %4:8 = brox.cost_of[(i32) -> i64: @gen<4>]
  brox.return %0 : i64
}

// An indirect call of a closure value.

brox.func @two(%a: i32, %b: i64) -> i64 {
  brox.return %b : i64
}

// CHECK-LABEL: brox.func @through_closure(%arg0: i32, %arg1: i64) -> i64 {
brox.func @through_closure(%a: i32, %b: i64) -> i64 {
  // CHECK-NEXT: %[[K:.*]] = brox.create_closure
  %k = brox.create_closure[(i32, i64) -> i64: @two](%a)
  // CHECK-NEXT: = brox.call_indirect tail %[[K]](%arg1) : (i64) capturing -> i64{{$}}
  %0 = brox.call_indirect tail %k(%b) : (i64) capturing -> i64
  brox.return %0 : i64
}
