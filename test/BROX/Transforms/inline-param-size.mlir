// RUN: zarn-opt %s --inline-param | FileCheck %s
// RUN: zarn-opt %s --inline-param=nodebug-only=true | FileCheck %s
// RUN: zarn-opt %s --inline-param=optimization-level=0 | FileCheck %s
// RUN: zarn-opt %s --inline-param --korvo-workers=8 | FileCheck %s

// An `always_inline_no_debug` generator is inlined while its size is below
// 5000. The size counts every op, the generator's own included, except
// that a `brox.param.for` counts nothing for itself and four times what
// its body holds: @size4999 is 1 (the generator) + 4 constants + the loop
// nest (1705 when its bodies hold nothing but their terminators and
// nested loops) + 2, 1, 3, 0 and 3 constants in the bodies of the five
// nested loops (8 + 16 + 192 + 0 + 3072) + 1 (the return). @size5000 has
// one more constant.

// CHECK-LABEL: brox.generator @caller() -> index {
// CHECK-NOT:     brox.call @size4999
// CHECK:         brox.param.for
// CHECK:         brox.call @size5000()
// CHECK-NEXT:    brox.return

// Callees go first: @grows measures 4 when the edges are made, but 9996
// once it holds two copies of @size4999, so the call of it stays.
// CHECK-LABEL: brox.generator @grows() -> index always_inline_no_debug {
// CHECK-NOT:     brox.call
// CHECK-LABEL: brox.generator @uses_grows() -> index {
// CHECK-NEXT:    brox.call @grows()

// A generator on a cycle inlines complete callees afterwards, but only
// those still below the limit: @grows_once makes one call, which alone
// would let it in, yet measures 5001 once that call is inlined.
// CHECK-LABEL: brox.generator @grows_once() -> index always_inline_no_debug {
// CHECK-NOT:     brox.call
// CHECK-LABEL: brox.generator @cycle() -> index always_inline {
// CHECK-NEXT:    brox.call @grows_once()
// CHECK-NEXT:    brox.call @cycle()

brox.func @below(%i: index) -> i1 {
  %c3 = index.constant 3
  %r = index.cmp slt(%i, %c3)
  brox.return %r : i1
}
brox.func @next(%p: !brox.pointer<index>, %out: !brox.pointer<index> byref_result) {
  %i = pop.load %p : !brox.pointer<index>
  %c1 = index.constant 1
  %r = index.add %i, %c1
  pop.store %r, %out : !brox.pointer<index>
  brox.return
}
brox.generator @caller() -> index {
  %a = brox.call @size4999() : () -> index
  %b = brox.call @size5000() : () -> index
  brox.return %b : index
}
brox.generator @size4999() -> index always_inline_no_debug {
  %z = index.constant 0
  %g1 = index.constant 1
  %g2 = index.constant 2
  %g3 = index.constant 3
    %r1 = brox.param.for i1 in :index 0
      has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
      get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc1 = %z : index) -> index {
      %f1_0 = index.constant 0
      %f1_1 = index.constant 1
      %r2 = brox.param.for i2 in :index 0
        has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
        get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc2 = %acc1 : index) -> index {
        %f2_0 = index.constant 0
        %r3 = brox.param.for i3 in :index 0
          has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
          get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc3 = %acc2 : index) -> index {
          %f3_0 = index.constant 0
          %f3_1 = index.constant 1
          %f3_2 = index.constant 2
          %r4 = brox.param.for i4 in :index 0
            has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
            get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc4 = %acc3 : index) -> index {
            %r5 = brox.param.for i5 in :index 0
              has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
              get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc5 = %acc4 : index) -> index {
              %f5_0 = index.constant 0
              %f5_1 = index.constant 1
              %f5_2 = index.constant 2
              brox.param.for.continue %acc5 : index
            } else {
              brox.unreachable
            }
            brox.param.for.continue %r5 : index
          } else {
            brox.unreachable
          }
          brox.param.for.continue %r4 : index
        } else {
          brox.unreachable
        }
        brox.param.for.continue %r3 : index
      } else {
        brox.unreachable
      }
      brox.param.for.continue %r2 : index
    } else {
      brox.unreachable
    }
  brox.return %r1 : index
}
brox.generator @size5000() -> index always_inline_no_debug {
  %z = index.constant 0
  %g1 = index.constant 1
  %g2 = index.constant 2
  %g3 = index.constant 3
  %g4 = index.constant 4
    %r1 = brox.param.for i1 in :index 0
      has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
      get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc1 = %z : index) -> index {
      %f1_0 = index.constant 0
      %f1_1 = index.constant 1
      %r2 = brox.param.for i2 in :index 0
        has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
        get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc2 = %acc1 : index) -> index {
        %f2_0 = index.constant 0
        %r3 = brox.param.for i3 in :index 0
          has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
          get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc3 = %acc2 : index) -> index {
          %f3_0 = index.constant 0
          %f3_1 = index.constant 1
          %f3_2 = index.constant 2
          %r4 = brox.param.for i4 in :index 0
            has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
            get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc4 = %acc3 : index) -> index {
            %r5 = brox.param.for i5 in :index 0
              has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@below> : !brox.generator<(index) -> i1>
              get_next_iter :!brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> #brox.symbol.constant<@next> : !brox.generator<(!brox.pointer<index>, !brox.pointer<index> byref_result) -> ()> (%acc5 = %acc4 : index) -> index {
              %f5_0 = index.constant 0
              %f5_1 = index.constant 1
              %f5_2 = index.constant 2
              brox.param.for.continue %acc5 : index
            } else {
              brox.unreachable
            }
            brox.param.for.continue %r5 : index
          } else {
            brox.unreachable
          }
          brox.param.for.continue %r4 : index
        } else {
          brox.unreachable
        }
        brox.param.for.continue %r3 : index
      } else {
        brox.unreachable
      }
      brox.param.for.continue %r2 : index
    } else {
      brox.unreachable
    }
  brox.return %r1 : index
}
brox.generator @grows() -> index always_inline_no_debug {
  %a = brox.call @size4999() : () -> index
  %b = brox.call @size4999() : () -> index
  brox.return %b : index
}
brox.generator @uses_grows() -> index {
  %a = brox.call @grows() : () -> index
  brox.return %a : index
}
brox.generator @grows_once() -> index always_inline_no_debug {
  %f = index.constant 1
  %g = index.constant 2
  %a = brox.call @size4999() : () -> index
  brox.return %a : index
}
brox.generator @cycle() -> index always_inline {
  %a = brox.call @grows_once() : () -> index
  %b = brox.call @cycle() : () -> index
  brox.return %a : index
}
