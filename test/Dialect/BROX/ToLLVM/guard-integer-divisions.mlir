// RUN: zarn-opt -allow-unregistered-dialect -lower-brox-to-llvm %s | FileCheck %s

// An integer division whose divisor may hold a zero element first ends the
// program with "integer division by zero" when one does, placed at the
// program's line as the library's failures are: a scalar by its divisor, a
// vector when any lane of its divisor is zero. A divisor that is a constant
// without a zero, and a float division, are left unguarded.

// CHECK-LABEL: llvm.func internal @divisions
// CHECK:         %[[B:.*]] = builtin.unrealized_conversion_cast %arg1 : i32 to !brox.scalar<si32>
// CHECK:         %[[ZERO_BITS:.*]] = llvm.mlir.constant(0 : i32) : i32
// CHECK-NEXT:    %[[ZERO:.*]] = builtin.unrealized_conversion_cast %[[ZERO_BITS]] : i32 to !brox.scalar<si32>
// CHECK-NEXT:    %[[IS_ZERO:.*]] = pop.cmp eq(%[[B]], %[[ZERO]]) : <1, si32>
// CHECK-NEXT:    hlcf.if %[[IS_ZERO]] {
// CHECK:           llvm.mlir.addressof @[[TEXT:static_string_[0-9a-f]+]]
// CHECK:           llvm.mlir.constant(7 : i64)
// CHECK:           llvm.mlir.constant(4 : i64)
// CHECK:           llvm.mlir.constant(14 : i64)
// CHECK:           pop.external_call @BROX_CompilerRT_FailAt(
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      hlcf.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    pop.div %{{.*}} : !brox.scalar<si32>
// CHECK:         %[[LANES:.*]] = pop.cmp eq(%{{.*}}, %{{.*}}) : <4, ui8>
// CHECK-NEXT:    %[[ANY:.*]] = pop.simd.reduce_or %[[LANES]] : !brox.simd<4, bool>
// CHECK-NEXT:    hlcf.if %[[ANY]] {
// CHECK:           llvm.mlir.constant(6 : i64)
// CHECK:           llvm.mlir.constant(9 : i64)
// CHECK:           pop.external_call @BROX_CompilerRT_FailAt(
// CHECK:         pop.div %{{.*}} : !brox.simd<4, ui8>
// CHECK-NOT:     hlcf.if
// CHECK-NOT:     pop.external_call
// CHECK:         pop.div %{{.*}} : !brox.scalar<si32>
// CHECK-NEXT:    pop.div %{{.*}} : !brox.scalar<f64>
// CHECK-NEXT:    llvm.return
// CHECK:       llvm.mlir.global internal constant @[[TEXT]]("abort: integer division by zero\0A\00")
// CHECK-NOT:   pop.failure_site
module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128">} {
brox.func @divisions(%a: !brox.scalar<si32>, %b: !brox.scalar<si32>, %v: !brox.simd<4, ui8>, %w: !brox.simd<4, ui8>, %f: !brox.scalar<f64>, %g: !brox.scalar<f64>) -> !brox.scalar<si32> {
  %q = pop.div %a, %b {pop.failure_site = loc(callsite("/opt/lib/zarn/std/builtin/simd.zarn":374:35 at "user.zarn":4:14))} : !brox.scalar<si32>
  %r = pop.div %v, %w : !brox.simd<4, ui8> loc("user.zarn":6:9)
  %seven = brox.param.constant : !brox.scalar<si32> = <#brox.simd<7> : !brox.scalar<si32>>
  %s = pop.div %a, %seven : !brox.scalar<si32>
  %h = pop.div %f, %g : !brox.scalar<f64>
  brox.return %q : !brox.scalar<si32>
}
}
