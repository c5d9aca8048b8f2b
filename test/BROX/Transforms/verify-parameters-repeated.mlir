// RUN: zarn-opt -allow-unregistered-dialect %s -verify-parameters=simplify=true | FileCheck %s

// Ops that hold what an earlier one held, with ops of another callee or
// another parameter between them, are substituted as the first of their
// kind: each call of a callee parameter becomes a direct call of its value,
// each rebind to a type that became its operand's goes, and each one to the
// generator's input stays.

// CHECK-LABEL: brox.generator @users<T: type>(%arg0: i32) {
// CHECK-NEXT:    %[[R0:.*]] = brox.call @f(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[R1:.*]] = brox.call @f(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[R2:.*]] = brox.call @g(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[R3:.*]] = brox.call @f(%arg0) : (i32) -> i64
// CHECK-NEXT:    %[[C0:.*]] = brox.rebind %arg0 : i32 to !brox.param<T>
// CHECK-NEXT:    %[[C1:.*]] = brox.rebind %arg0 : i32 to !brox.param<T>
// CHECK-NEXT:    %[[R4:.*]] = brox.call @g(%arg0) : (i32) -> i64
// CHECK-NEXT:    "test.use"(%[[R0]], %[[R1]], %[[R2]], %[[R3]], %arg0, %[[C0]], %arg0, %[[C1]], %[[R4]]) : (i64, i64, i64, i64, i32, !brox.param<T>, i32, !brox.param<T>, i64) -> ()
// CHECK-NEXT:    brox.return
brox.func @f(%a: i32) -> i64 {
  %0 = "test.ext"(%a) : (i32) -> i64
  brox.return %0 : i64
}

brox.func @g(%a: i32) -> i64 {
  %0 = "test.ext"(%a) : (i32) -> i64
  brox.return %0 : i64
}

brox.generator @users<T: !brox.type>(%x: i32) {
  brox.param.declare F: !brox.generator<(i32) -> i64> = <@f>
  brox.param.declare G: !brox.generator<(i32) -> i64> = <@g>
  brox.param.declare U: !brox.type = <i32>
  %r0 = brox.call_param[(i32) -> i64: F](%x)
  %r1 = brox.call_param[(i32) -> i64: F](%x)
  %r2 = brox.call_param[(i32) -> i64: G](%x)
  %r3 = brox.call_param[(i32) -> i64: F](%x)
  %b0 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"U"> : !brox.type>
  %c0 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"T"> : !brox.type>
  %b1 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"U"> : !brox.type>
  %c1 = brox.rebind %x : i32 to !brox.param<#brox.param.decl.ref<"T"> : !brox.type>
  %r4 = brox.call_param[(i32) -> i64: G](%x)
  "test.use"(%r0, %r1, %r2, %r3, %b0, %c0, %b1, %c1, %r4) : (i64, i64, i64, i64, !brox.param<#brox.param.decl.ref<"U"> : !brox.type>, !brox.param<#brox.param.decl.ref<"T"> : !brox.type>, !brox.param<#brox.param.decl.ref<"U"> : !brox.type>, !brox.param<#brox.param.decl.ref<"T"> : !brox.type>, i64) -> ()
  brox.return
}
