// Core returns still inside nodes become LLVM returns. They verify only in a
// core function, so the input is read without verification; the output is
// verified.
// RUN: zarn-opt -mlir-very-unsafe-disable-verifier-on-parsing --pass-pipeline="builtin.module(llvm.func(lower-control-flow))" %s | FileCheck %s

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {

// Two operands travel in one struct; the continuation no branch reaches is
// erased.
// CHECK-LABEL: llvm.func @two
// CHECK:         llvm.cond_br %{{.*}}, ^[[T:.*]], ^[[E:[^ ]*]]{{$}}
// CHECK:       ^[[T]]:
// CHECK-NEXT:    %[[A:.*]] = builtin.unrealized_conversion_cast %arg1 : i64 to i64
// CHECK-NEXT:    %[[B:.*]] = builtin.unrealized_conversion_cast %arg2 : i32 to i32
// CHECK-NEXT:    %[[U:.*]] = llvm.mlir.undef : !llvm.struct<(i64, i32)>
// CHECK-NEXT:    %[[U0:.*]] = llvm.insertvalue %[[A]], %[[U]][0]
// CHECK-NEXT:    %[[U1:.*]] = llvm.insertvalue %[[B]], %[[U0]][1]
// CHECK-NEXT:    llvm.return %[[U1]] : !llvm.struct<(i64, i32)>
// CHECK:       ^[[E]]:
// CHECK:         llvm.return %{{.*}} : !llvm.struct<(i64, i32)>
// CHECK-NEXT:  }
llvm.func @two(%c: i1, %a: i64, %b: i32) -> !llvm.struct<(i64, i32)> {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.if %cond {
    brox.return %a, %b : i64, i32
  } else {
    brox.return %a, %b : i64, i32
  }
  llvm.unreachable
}

// One operand is returned as its cast.
// CHECK-LABEL: llvm.func @one
// CHECK:       ^{{.*}}:
// CHECK-NEXT:    %[[A:.*]] = builtin.unrealized_conversion_cast %arg1 : i64 to i64
// CHECK-NEXT:    llvm.return %[[A]] : i64
llvm.func @one(%c: i1, %a: i64) -> i64 {
  %cond = builtin.unrealized_conversion_cast %c : i1 to !brox.scalar<bool>
  hlcf.if %cond {
    brox.return %a : i64
  } else {
    hlcf.yield
  }
  llvm.return %a : i64
}

}
