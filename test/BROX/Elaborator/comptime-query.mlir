// RUN: zarn-opt %s --elaborate-generators | FileCheck %s
// RUN: zarn-opt %s --elaborate-generators=use-parametric-interpret=true | FileCheck %s

// Elaborated code never runs in the compile-time interpreter: on either
// road, what is left of the query becomes the constant false, in concrete
// functions and in instances alike, while a compile-time call of the same
// function still sees true.

module attributes {Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  // CHECK-LABEL: brox.func export @where
  // CHECK-NOT:     is_run_in_comptime_interpreter
  // CHECK:         %[[NO:.*]] = brox.param.constant: scalar<bool> = <false>
  // CHECK-NEXT:    brox.return %[[NO]] : !brox.scalar<bool>
  brox.func export @where() -> !brox.scalar<bool> {
    %q = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
    brox.return %q : !brox.scalar<bool>
  }
  // CHECK-LABEL: brox.func @"both,N=1"
  // CHECK-NOT:     is_run_in_comptime_interpreter
  // CHECK-DAG:     brox.param.constant: scalar<bool> = <true>
  // CHECK-DAG:     brox.param.constant: scalar<bool> = <false>
  brox.generator @both<N: index>() -> (!brox.scalar<bool>, !brox.scalar<bool>) {
    brox.param.apply R = [() -> !brox.scalar<bool>: @where]()
    %c = brox.param.constant : !brox.scalar<bool> = <R>
    %q = brox.is_run_in_comptime_interpreter : !brox.scalar<bool>
    brox.return %c, %q : !brox.scalar<bool>, !brox.scalar<bool>
  }
  brox.generator export @root() -> (!brox.scalar<bool>, !brox.scalar<bool>) {
    %a, %b = brox.call @both<1>() : () -> (!brox.scalar<bool>, !brox.scalar<bool>)
    brox.return %a, %b : !brox.scalar<bool>, !brox.scalar<bool>
  }
}
