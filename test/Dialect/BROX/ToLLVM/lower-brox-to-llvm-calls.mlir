// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm %s | FileCheck %s

// Calls leave out arguments without storage, as the callee's signature
// does; two results come back as one struct taken apart field by field;
// the tail-call kind carries over. A C-convention callee whose signature
// needs no coercion is called as a plain function, whether it is still a
// core function or already an LLVM one when the call is converted.
// CHECK-LABEL: llvm.func internal @callee
// CHECK-SAME:    (%{{[a-z0-9]+}}: i32 {llvm.noundef}, %{{[a-z0-9]+}}: i64 {llvm.noundef}) -> !llvm.struct<(i32, i64)>
// CHECK-LABEL: llvm.func internal @caller
// CHECK-SAME:    (%[[A:[a-z0-9]+]]: i32 {llvm.noundef}, %[[B:[a-z0-9]+]]: i64 {llvm.noundef})
// CHECK:         %[[R:.*]] = llvm.call @callee(%[[A]], %[[B]]) : (i32, i64) -> !llvm.struct<(i32, i64)>
// CHECK-NEXT:    %[[R0:.*]] = llvm.extractvalue %[[R]][0] : !llvm.struct<(i32, i64)>
// CHECK-NEXT:    %[[R1:.*]] = llvm.extractvalue %[[R]][1] : !llvm.struct<(i32, i64)>
// CHECK-NEXT:    llvm.call tail @later(%[[A]]) : (i32) -> i32
// CHECK-NEXT:    llvm.call notail @later(%[[A]]) : (i32) -> i32
// CHECK-NEXT:    llvm.call musttail @later(%[[A]]) : (i32) -> i32
// CHECK-NEXT:    llvm.call @cfn(%[[A]]) : (i32) -> ()
// CHECK-NEXT:    llvm.call @converted(%[[B]]) : (i64) -> i64
// CHECK-NEXT:    "test.use"(%[[R1]])
// CHECK-NEXT:    llvm.return %[[R0]] : i32
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
llvm.func @converted(i64) -> i64 attributes {brox.c_abi}
brox.func @callee(%a: i32, %e: !brox.struct<()>, %b: i64) -> (i32, i64) {
  brox.return %a, %b : i32, i64
}
brox.func @caller(%a: i32, %e: !brox.struct<()>, %b: i64) -> i32 {
  %r:2 = brox.call @callee(%a, %e, %b) : (i32, !brox.struct<()>, i64) -> (i32, i64)
  %s = brox.call tail @later(%a) : (i32) -> i32
  %t = brox.call notail @later(%a) : (i32) -> i32
  %u = brox.call musttail @later(%a) : (i32) -> i32
  brox.call @cfn(%a) : (i32) -> ()
  %v = brox.call @converted(%b) : (i64) -> i64
  "test.use"(%r#1) : (i64) -> ()
  brox.return %r#0 : i32
}
brox.func @later(%a: i32) -> i32 {
  brox.return %a : i32
}
brox.func @cfn(i32) cabi attributes {external} {
}
}
