// Loops and their terminators: their text, read back from text, the generic
// form and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s

// CHECK-LABEL: lit.fn @bare() {
// CHECK-NEXT:    lit.loop {
// CHECK-NEXT:      lit.loop.continue
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.loop.yield
// CHECK-NEXT:    }
// CHECK-NEXT:    lit.return
lit.fn @bare() {
  lit.loop {
    lit.loop.continue
  } else {
    lit.loop.yield
  }
  lit.return
  lit.end_fn
}

// The shape the statement parser writes: the test leaves through the else
// clause, which may hold statements; a nested loop has its own
// `lit.loop.break.else`. Discardable attributes follow the mnemonics.
// CHECK-LABEL: lit.fn @shaped(%c: !brox.scalar<bool>) {
// CHECK-NEXT:    lit.loop {
// CHECK-NEXT:      hlcf.if %{{.*}} {
// CHECK-NEXT:        hlcf.yield
// CHECK-NEXT:      } else {
// CHECK-NEXT:        lit.loop.break.else {why = "test failed"}
// CHECK-NEXT:      }
// CHECK-NEXT:      lit.loop {
// CHECK-NEXT:        hlcf.if %{{.*}} {
// CHECK-NEXT:          hlcf.yield
// CHECK-NEXT:        } else {
// CHECK-NEXT:          lit.loop.break.else
// CHECK-NEXT:        }
// CHECK-NEXT:        lit.break
// CHECK-NEXT:        lit.loop.continue
// CHECK-NEXT:      } else {
// CHECK-NEXT:        lit.loop.yield
// CHECK-NEXT:      } {inner}
// CHECK-NEXT:      lit.loop.continue {step}
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.continue
// CHECK-NEXT:      lit.loop.yield {done}
// CHECK-NEXT:    }
lit.fn @shaped(%c: !brox.scalar<bool>) {
  lit.loop {
    hlcf.if %c {
      hlcf.yield
    } else {
      lit.loop.break.else {why = "test failed"}
    }
    lit.loop {
      hlcf.if %c {
        hlcf.yield
      } else {
        lit.loop.break.else
      }
      lit.break
      lit.loop.continue
    } else {
      lit.loop.yield
    } {inner}
    lit.loop.continue {step}
  } else {
    lit.continue
    lit.loop.yield {done}
  }
  lit.return
  lit.end_fn
}
