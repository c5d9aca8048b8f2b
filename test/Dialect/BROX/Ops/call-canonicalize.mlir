// RUN: zarn-opt -allow-unregistered-dialect -canonicalize %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -canonicalize %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -canonicalize %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Indirect calls become direct as their callees become known: a call of a
// fresh closure calls the closure's callee with the captured values in
// front of the arguments, and a parameter callee that is a symbol constant
// gives a plain call. Both keep the tail kind.

brox.func @two(%a: i32, %b: i64) -> i64 {
  brox.return %b : i64
}

// Both steps in one run: the closure goes, the call names the function.
// CHECK-LABEL: brox.func @through_closure(%arg0: i32, %arg1: i64) -> i64 {
// CHECK-NEXT: %[[R:.*]] = brox.call tail @two(%arg0, %arg1) : (i32, i64) -> i64{{$}}
// CHECK-NEXT: brox.return %[[R]] : i64
brox.func @through_closure(%a: i32, %b: i64) -> i64 {
  %k = brox.create_closure[(i32, i64) -> i64: @two](%a)
  %0 = brox.call_indirect tail %k(%b) : (i64) capturing -> i64
  brox.return %0 : i64
}

// A closure without captured values passes the arguments alone.
// CHECK-LABEL: brox.func @no_captures(%arg0: i32, %arg1: i64) -> i64 {
// CHECK-NEXT: %[[R:.*]] = brox.call @two(%arg0, %arg1) : (i32, i64) -> i64{{$}}
// CHECK-NEXT: brox.return %[[R]] : i64
brox.func @no_captures(%a: i32, %b: i64) -> i64 {
  %k = brox.create_closure[(i32, i64) -> i64: @two]()
  %0 = brox.call_indirect %k(%a, %b) : (i32, i64) -> i64
  brox.return %0 : i64
}

// A callee that is still a parameter stops at brox.call_param. Every tail
// kind is carried over, except that a musttail call whose argument list
// would grow by the captured values is left alone.
// CHECK-LABEL: brox.generator @param_callee<F: (i32, i64, i16) -> i64>(%arg0: i32, %arg1: i64, %arg2: i16) -> i64 {
// CHECK-NEXT: %[[A:.*]] = brox.call_param[(i32, i64, i16) -> i64: F](%arg0, %arg1, %arg2){{$}}
// CHECK-NEXT: brox.call_param tail[(i32, i64, i16) -> i64: F](%arg0, %arg1, %arg2){{$}}
// CHECK-NEXT: brox.call_param notail[(i32, i64, i16) -> i64: F](%arg0, %arg1, %arg2){{$}}
// CHECK-NEXT: %[[K:.*]] = brox.create_closure[(i32, i64, i16) -> i64: F](%arg0, %arg1) {{$}}
// CHECK-NEXT: brox.call_indirect musttail %[[K]](%arg2) : (i16) capturing -> i64{{$}}
// CHECK-NEXT: brox.call_param musttail[(i32, i64, i16) -> i64: F](%arg0, %arg1, %arg2){{$}}
// CHECK-NEXT: brox.return %[[A]] : i64
brox.generator @param_callee<F: !brox.generator<(i32, i64, i16) -> i64>>(%a: i32, %b: i64, %c: i16) -> i64 {
  %k = brox.create_closure[(i32, i64, i16) -> i64: F](%a, %b)
  %0 = brox.call_indirect %k(%c) : (i16) capturing -> i64
  %1 = brox.call_indirect tail %k(%c) : (i16) capturing -> i64
  %2 = brox.call_indirect notail %k(%c) : (i16) capturing -> i64
  %k2 = brox.create_closure[(i32, i64, i16) -> i64: F](%a, %b)
  %3 = brox.call_indirect musttail %k2(%c) : (i16) capturing -> i64
  %k3 = brox.create_closure[(i32, i64, i16) -> i64: F]()
  %4 = brox.call_indirect musttail %k3(%a, %b, %c) : (i32, i64, i16) -> i64
  brox.return %0 : i64
}

// A function value from elsewhere, a block argument or another op, stays
// an indirect call; so does a call_param whose callee is a parameter.
// CHECK-LABEL: brox.generator @unknown_callee<F: (i32) -> i64>(%arg0: !brox.generator<(i32) -> i64>, %arg1: i32) -> i64 {
// CHECK-NEXT: %[[A:.*]] = brox.call_indirect %arg0(%arg1) : (i32) -> i64{{$}}
// CHECK-NEXT: %[[V:.*]] = "test.value"
// CHECK-NEXT: brox.call_indirect musttail %[[V]](%arg1) : (i32) -> i64{{$}}
// CHECK-NEXT: brox.call_param tail[(i32) -> i64: F](%arg1){{$}}
// CHECK-NEXT: brox.return %[[A]] : i64
brox.generator @unknown_callee<F: !brox.generator<(i32) -> i64>>(%f: !brox.generator<(i32) -> i64>, %a: i32) -> i64 {
  %0 = brox.call_indirect %f(%a) : (i32) -> i64
  %v = "test.value"() : () -> !brox.generator<(i32) -> i64>
  %1 = brox.call_indirect musttail %v(%a) : (i32) -> i64
  %2 = brox.call_param tail[(i32) -> i64: F](%a)
  brox.return %0 : i64
}

// A symbol-constant callee with parameter values keeps them, and every
// tail kind stays.
// CHECK-LABEL: brox.generator @symbol_callee(%arg0: i32) -> i64 {
// CHECK-NEXT: %[[A:.*]] = brox.call @gen<4>(%arg0) : (i32) -> i64{{$}}
// CHECK-NEXT: brox.call musttail @gen<4>(%arg0) : (i32) -> i64{{$}}
// CHECK-NEXT: brox.call notail @gen<4>(%arg0) : (i32) -> i64{{$}}
// CHECK-NEXT: brox.call tail @gen<4>(%arg0) : (i32) -> i64{{$}}
// CHECK-NEXT: brox.return %[[A]] : i64
brox.generator @gen<N>(%a: i32) -> i64 {
  %0 = "test.value"() : () -> i64
  brox.return %0 : i64
}
brox.generator @symbol_callee(%a: i32) -> i64 {
  %0 = brox.call_param[(i32) -> i64: @gen<4>](%a)
  %1 = brox.call_param musttail[(i32) -> i64: @gen<4>](%a)
  %2 = brox.call_param notail[(i32) -> i64: @gen<4>](%a)
  %3 = brox.call_param tail[(i32) -> i64: @gen<4>](%a)
  brox.return %0 : i64
}
