// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// A loop without values has no header: two spaces follow the last function
// value. The else region ends in a yield; `index` types are not written.
// CHECK-LABEL: brox.generator @for1() {
// CHECK-NEXT: brox.param.for i in 0{{$}}
// CHECK-NEXT:  has_next :(index) -> !brox.scalar<bool> @more{{$}}
// CHECK-NEXT:  get_next_iter :(index) -> index @next  {{{$}}
// CHECK-NEXT:   brox.param.if <true> {{{$}}
// CHECK-NEXT:     brox.param.for.continue{{$}}
// CHECK-NEXT:   } else {{{$}}
// CHECK-NEXT:     brox.param.for.goto.else{{$}}
// CHECK-NEXT:   }{{$}}
// CHECK-NEXT:   brox.param.for.break{{$}}
// CHECK-NEXT: } else {{{$}}
// CHECK-NEXT:   brox.param.yield{{$}}
// CHECK-NEXT: }{{$}}
// GENERIC-LABEL: sym_name = "for1"
// GENERIC: "brox.param.for"() <{getNextIter = #brox.symbol.constant<@next> : !brox.generator<(index) -> index>, hasNext = #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>, initial = 0 : index, paramDecl = #brox<param.decl i : index>}> ({
// GENERIC: "brox.param.for.continue"() : () -> ()
// GENERIC: "brox.param.for.goto.else"() : () -> ()
// GENERIC: "brox.param.for.break"() : () -> ()
// GENERIC: }) : () -> ()
brox.generator @for1() {
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.if <true> {
      brox.param.for.continue
    } else {
      brox.param.for.goto.else
    }
    brox.param.for.break
  } else {
    brox.param.yield
  }
  brox.return
}

// One loop value of type index: the header names the body argument, the
// result type follows the arrow bare. An iterator of another type than
// index is written with its type; the loop variable is declared with it.
// CHECK-LABEL: brox.generator @for2() {
// CHECK:      %[[X:.+]] = "test.value"() : () -> index
// CHECK-NEXT: %{{.+}} = brox.param.for it: i32 in :i32 3{{$}}
// CHECK-NEXT:  has_next :(i32) -> !brox.scalar<bool> @more{{$}}
// CHECK-NEXT:  get_next_iter :(i32) -> i32 @next  (%[[V:.+]] = %[[X]] : index) -> index {{{$}}
// CHECK-NEXT:   brox.param.if <true> {{{$}}
// CHECK-NEXT:     brox.param.for.continue %[[V]] : index{{$}}
// CHECK-NEXT:   } else {{{$}}
// CHECK-NEXT:     brox.param.for.break %[[V]] : index{{$}}
// CHECK-NEXT:   }{{$}}
// CHECK-NEXT:   brox.param.for.goto.else{{$}}
// CHECK-NEXT: } else {{{$}}
// CHECK-NEXT:   brox.param.yield %[[X]] : index{{$}}
// CHECK-NEXT: }{{$}}
// GENERIC-LABEL: sym_name = "for2"
// GENERIC: initial = 3 : i32, paramDecl = #brox<param.decl it : i32>}> ({
// GENERIC-NEXT: ^bb0(%{{.+}}: index):
// GENERIC: }) : (index) -> index
brox.generator @for2() {
  %x = "test.value"() : () -> index
  %r = brox.param.for it : i32 in :i32 3
   has_next :!brox.generator<(i32) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(i32) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(i32) -> i32> #brox.symbol.constant<@next> : !brox.generator<(i32) -> i32> (%v = %x : index) -> index {
    brox.param.if <true> {
      brox.param.for.continue %v : index
    } else {
      brox.param.for.break %v : index
    }
    brox.param.for.goto.else
  } else {
    brox.param.yield %x : index
  }
  brox.return
}

// Two loop values print in parentheses after the arrow; the flags print in
// the dictionary after the else region, next to discardable attributes.
// An empty header "()" reads as no values and allows the arrow; the
// printer leaves it out.
// CHECK-LABEL: brox.generator @for3() {
// CHECK:      get_next_iter :(index) -> index @next  (%{{.+}} = %{{.+}} : i32, %{{.+}} = %{{.+}} : i1) -> (i32, i1) {{{$}}
// CHECK:      } {bodyIsolated, elseIsolated, note = 1 : i64}{{$}}
// CHECK:      get_next_iter :(index) -> index @next  {{{$}}
// CHECK:      } {elseIsolated}{{$}}
// GENERIC-LABEL: sym_name = "for3"
// GENERIC: "brox.param.for"(%{{.+}}, %{{.+}}) <{bodyIsolated, elseIsolated, getNextIter
// GENERIC: }) {note = 1 : i64} : (i32, i1) -> (i32, i1)
// GENERIC: "brox.param.for"() <{elseIsolated, getNextIter
brox.generator @for3() {
  %a = "test.value"() : () -> i32
  %b = "test.value"() : () -> i1
  %r:2 = brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> (%p = %a : i32, %q = %b : i1) -> (i32, i1) {
    brox.param.for.break %p, %q : i32, i1
  } else {
    brox.param.yield %a, %b : i32, i1
  } {elseIsolated, bodyIsolated, note = 1}
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> () {
    brox.param.for.goto.else
  } else {
    brox.param.yield
  } {elseIsolated}
  brox.return
}

// Loops nest: each terminator serves the innermost loop, across the ifs
// between them. The loop variable is visible in the body by name.
// CHECK-LABEL: brox.generator @for4() {
// CHECK:      brox.param.for outer in 0
// CHECK:        brox.param.for inner in outer
// CHECK:          brox.param.if <inner> {
// CHECK-NEXT:       brox.param.for.continue{{$}}
brox.generator @for4() {
  brox.param.for outer in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    brox.param.for inner in outer
     has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
     get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
      brox.param.if <#brox.param.decl.ref<"inner"> : !brox.scalar<bool>> {
        brox.param.for.continue
      } else {
        brox.param.for.goto.else
      }
      brox.param.for.break
    } else {
      brox.param.yield
    }
    brox.param.for.continue
  } else {
    brox.param.yield
  }
  brox.return
}

// Arguments of the else region print before it. Only outside a function
// body can it have any: a goto.else passes no values.
// CHECK-LABEL: brox.param.for j in 0
// CHECK:      get_next_iter :(index) -> index @next  {{{$}}
// CHECK-NEXT:   brox.param.for.goto.else{{$}}
// CHECK-NEXT: } else (%{{.+}}: index, %{{.+}}: i1) {{{$}}
// CHECK-NEXT:   brox.param.yield{{$}}
// CHECK-NEXT: }{{$}}
brox.param.for j in 0
 has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
 get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
  brox.param.for.goto.else
} else (%e: index, %f: i1) {
  brox.param.yield
}
