// The exits and `try`: their text, read back from text, the generic form
// and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s

// The markers are no terminators: operations may follow them.
// CHECK-LABEL: lit.fn @markers(%x: !brox.scalar<index>) throws -> !brox.scalar<index> {
// CHECK-NEXT:    lit.break
// CHECK-NEXT:    lit.continue
// CHECK-NEXT:    lit.raise
// CHECK-NEXT:    lit.return %x {note} : !brox.scalar<index>
// CHECK-NEXT:    lit.return %x : !brox.scalar<index>
// CHECK-NEXT:    lit.end_fn
lit.fn @markers(%x: !brox.scalar<index>) throws -> !brox.scalar<index> {
  lit.break
  lit.continue
  lit.raise
  lit.return %x {note} : !brox.scalar<index>
  lit.return %x : !brox.scalar<index>
  lit.end_fn
}

// CHECK-LABEL: lit.fn @nothing() {
// CHECK-NEXT:    lit.return {{$}}
lit.fn @nothing() {
  lit.return
  lit.end_fn
}

// CHECK-LABEL: lit.fn @error_exit(%e: !brox.scalar<index>) -> !brox.scalar<index> {
// CHECK-NEXT:    lit.error_return %e {note} : !brox.scalar<index>
lit.fn @error_exit(%e: !brox.scalar<index>) -> !brox.scalar<index> {
  lit.error_return %e {note} : !brox.scalar<index>
}

// The form the front end builds: an error reference, four regions, and the
// raise of the try body accepted although the function does not raise.
// CHECK-LABEL: lit.fn @parsed(%err: !lit.ref<scalar<index>, mut #lit.any.origin>) {
// CHECK-NEXT:    lit.try %err : !lit.ref<scalar<index>, mut #lit.any.origin> {
// CHECK-NEXT:      lit.raise
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } except {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } else {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    } finally {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    }{{$}}
lit.fn @parsed(%err: !lit.ref<!brox.scalar<index>, #lit.any.origin : !lit.origin<true>>) {
  lit.try %err : !lit.ref<!brox.scalar<index>, #lit.any.origin : !lit.origin<true>> {
    lit.raise
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }
  lit.end_fn
}

// The lowered form: a label, results, arguments of the except and else
// regions, no finally region; `suppressWarnings` shows only when true.
// CHECK-LABEL: brox.func @lowered
// CHECK:         lit.try "L" -> index {
// CHECK:           lit.try.raise "L" %{{.*}} : index
// CHECK-NEXT:    } except (%[[E:.*]]: index) {
// CHECK-NEXT:      lit.try.yield %[[E]] : index
// CHECK-NEXT:    } else (%[[V:.*]]: index) {
// CHECK-NEXT:      lit.try.yield %[[V]] : index
// CHECK-NEXT:    } {suppressWarnings = true}
brox.func @lowered(%a: index) -> index {
  %r = lit.try "L" -> index {
    lit.try.raise "L" %a : index
  } except (%e: index) {
    lit.try.yield %e : index
  } else (%v: index) {
    lit.try.yield %v : index
  } {suppressWarnings = true}
  brox.return %r : index
}

// Two finally regions, separated by a comma; false warnings stay out.
// CHECK-LABEL: lit.fn @five() {
// CHECK:         } finally {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    }, {
// CHECK-NEXT:      lit.try.yield
// CHECK-NEXT:    }{{$}}
lit.fn @five() {
  lit.try {
    lit.try.yield
  } except {
    lit.try.yield
  } else {
    lit.try.yield
  } finally {
    lit.try.yield
  }, {
    lit.try.yield
  } {suppressWarnings = false}
  lit.end_fn
}
