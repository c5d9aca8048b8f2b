// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// CHECK-LABEL: brox.func @no_values() {{{$}}
// CHECK-NEXT: {{^    }}brox.return{{$}}
brox.func @no_values() {
  brox.return
}

// CHECK-LABEL: brox.func @values(%arg0: i32, %arg1: i64) -> (i32, i64) {{{$}}
// CHECK-NEXT: brox.return %arg0, %arg1 : i32, i64{{$}}
brox.func @values(%a: i32, %b: i64) -> (i32, i64) {
  brox.return %a, %b : i32, i64
}

// A return inside structured control flow leaves the function.
// CHECK-LABEL: brox.func @nested(%arg0: i32) -> i32 {{{$}}
// CHECK: hlcf.loop {
// CHECK-NEXT: brox.return %arg0 : i32{{$}}
brox.func @nested(%a: i32) -> i32 {
  hlcf.loop {
    brox.return %a : i32
  }
  brox.unreachable
}

// Any function-like op is the node a return leaves.
// CHECK-LABEL: test_hlcf.func
// CHECK: brox.return{{$}}
test_hlcf.func {
  brox.return
}

// The flag of an unreachable is printed only when it is true.
// CHECK-LABEL: brox.func @unreachable() {{{$}}
// CHECK-NEXT: {{^    }}brox.unreachable{{$}}
// GENERIC-LABEL: sym_name = "unreachable"
// GENERIC-NEXT: "brox.unreachable"() : () -> (){{$}}
brox.func @unreachable() {
  brox.unreachable
}

// CHECK-LABEL: brox.func @unreachable_false() {{{$}}
// CHECK-NEXT: {{^    }}brox.unreachable{{$}}
// GENERIC-LABEL: sym_name = "unreachable_false"
// GENERIC-NEXT: "brox.unreachable"() <{isAfterUnreachableCall = false}> : () -> (){{$}}
brox.func @unreachable_false() {
  brox.unreachable {isAfterUnreachableCall = false}
}

// CHECK-LABEL: brox.func @after_call() {{{$}}
// CHECK-NEXT: {{^    }}brox.unreachable {isAfterUnreachableCall = true}{{$}}
brox.func @after_call() {
  brox.unreachable {isAfterUnreachableCall = true}
}
