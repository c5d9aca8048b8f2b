// Without contraction, additions, subtractions and multiplications lose
// their `contract` flag and keep every other one, at any depth; fused
// multiply-adds and intrinsic calls keep theirs. A second run changes
// nothing more. With contraction (the default), nothing changes.
// RUN: zarn-opt --pass-pipeline="builtin.module(set-fastmath{contract=false})" %s | FileCheck %s --check-prefix=OFF
// RUN: zarn-opt --pass-pipeline="builtin.module(set-fastmath{contract=false},set-fastmath{contract=false})" %s | FileCheck %s --check-prefix=OFF
// RUN: zarn-opt --pass-pipeline="builtin.module(set-fastmath)" %s | FileCheck %s --check-prefix=ON
// RUN: zarn-opt --pass-pipeline="builtin.module(set-fastmath{contract=false})" --dump-pass-pipeline %s -o /dev/null 2>&1 | FileCheck %s --check-prefix=PIPELINE
// PIPELINE: set-fastmath{contract=false}

// OFF-LABEL: brox.func @flags
// OFF: pop.add %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf none>} : !brox.scalar<f32>
// OFF: pop.sub %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf nnan|ninf|nsz|arcp|afn|reassoc>} : !brox.scalar<f32>
// OFF: pop.mul %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf nnan|ninf>} : !brox.scalar<f32>
// OFF: pop.add %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf none>} : !brox.scalar<f32>
// OFF: pop.fma %{{.*}}, %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf contract>} : !brox.scalar<f32>
// OFF: pop.call_llvm_intrinsic "llvm.fmuladd.f32", {{.*}} {fastmathFlags = #pop<fmf fast>}
// ON-LABEL: brox.func @flags
// ON: pop.add %{{.*}}, %{{.*}} : !brox.scalar<f32>
// ON: pop.sub %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf fast>} : !brox.scalar<f32>
// ON: pop.mul %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf nnan|ninf|contract>} : !brox.scalar<f32>
// ON: pop.add %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf none>} : !brox.scalar<f32>
// ON: pop.fma %{{.*}}, %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf contract>} : !brox.scalar<f32>
// ON: pop.call_llvm_intrinsic "llvm.fmuladd.f32", {{.*}} {fastmathFlags = #pop<fmf fast>}
brox.func @flags(%a: !brox.scalar<f32>, %b: !brox.scalar<f32>) -> !brox.scalar<f32> {
  %0 = pop.add %a, %b : !brox.scalar<f32>
  %1 = pop.sub %0, %b {fastmathFlags = #pop<fmf fast>} : !brox.scalar<f32>
  %2 = pop.mul %1, %b {fastmathFlags = #pop<fmf nnan|ninf|contract>} : !brox.scalar<f32>
  %3 = pop.add %2, %b {fastmathFlags = #pop<fmf none>} : !brox.scalar<f32>
  %4 = pop.fma %3, %a, %b {fastmathFlags = #pop<fmf contract>} : !brox.scalar<f32>
  %5 = pop.call_llvm_intrinsic "llvm.fmuladd.f32", (%4, %a, %b) {fastmathFlags = #pop<fmf fast>} : (!brox.scalar<f32>, !brox.scalar<f32>, !brox.scalar<f32>) -> !brox.scalar<f32>
  brox.return %5 : !brox.scalar<f32>
}

// Inside structured control flow and nested modules alike; integers too.
// OFF-LABEL: brox.func @nested
// OFF: hlcf.if
// OFF: pop.mul %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf none>} : !brox.scalar<si32>
// OFF: module @inner
// OFF: pop.sub %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf reassoc>} : !brox.scalar<f64>
// ON-LABEL: brox.func @nested
// ON: pop.mul %{{.*}}, %{{.*}} : !brox.scalar<si32>
// ON: pop.sub %{{.*}}, %{{.*}} {fastmathFlags = #pop<fmf contract|reassoc>} : !brox.scalar<f64>
brox.func @nested(%c: !brox.scalar<bool>, %x: !brox.scalar<si32>) {
  hlcf.if %c {
    %0 = pop.mul %x, %x : !brox.scalar<si32>
    hlcf.yield
  } else {
    hlcf.yield
  }
  brox.return
}
module @inner {
  brox.func @deep(%y: !brox.scalar<f64>) {
    %0 = pop.sub %y, %y {fastmathFlags = #pop<fmf contract|reassoc>} : !brox.scalar<f64>
    brox.return
  }
}
