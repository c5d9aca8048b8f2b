// Inline assembly, atomics and fences never run at compile time: with no
// hook and no fold, both interpreters fail on them, and inline assembly says
// why.
// RUN: not zarn-opt %s -split-input-file -brox-test-evaluate 2>&1 | FileCheck %s
// RUN: not zarn-opt %s -split-input-file -brox-test-evaluate=concrete=true 2>&1 | FileCheck %s

// CHECK: error: failed to interpret function @asm
// CHECK: note: failed to fold operation pop.inline_asm{assembly: "nop" : !brox.string, constraints: "" : !brox.string, hasSideEffects: true, isStackAligned: false}(){{$}}
// CHECK-EMPTY:
// CHECK-NEXT: Note: Inline assembly cannot be evaluated at compile time. Inline assembly contains hardware-specific instructions that can only execute at runtime on the target hardware.
brox.func @asm() attributes {test.evaluate, test.args = []} {
  pop.inline_asm side_effecting "nop", "", () : () -> ()
  brox.return
}

// -----

// CHECK: error: failed to interpret function @fence
// CHECK: note: failed to fold operation pop.fence{ordering: #pop<atomic_ordering seq_cst>}(){{$}}
brox.func @fence() attributes {test.evaluate, test.args = []} {
  pop.fence seq_cst
  brox.return
}
