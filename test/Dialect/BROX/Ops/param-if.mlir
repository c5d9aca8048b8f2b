// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -emit-bytecode | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -mlir-print-op-generic | FileCheck %s --check-prefix=GENERIC

// Without results there is no arrow; a yield without operands is its name
// alone.
// CHECK-LABEL: brox.generator @if1() {
// CHECK-NEXT: brox.param.if <true> {{{$}}
// CHECK-NEXT:   brox.param.yield{{$}}
// CHECK-NEXT: } else {{{$}}
// CHECK-NEXT:   brox.param.yield{{$}}
// CHECK-NEXT: }{{$}}
// GENERIC-LABEL: sym_name = "if1"
// GENERIC: "brox.param.if"() <{cond = #brox<simd true> : !brox.scalar<bool>}> ({
// GENERIC: "brox.param.yield"() : () -> ()
brox.generator @if1() {
  brox.param.if <#brox<simd true> : !brox.scalar<bool>> {
    brox.param.yield
  } else {
    brox.param.yield
  }
  brox.return
}

// Two results print after the arrow separated by a comma; the condition is
// any parameter value of the scalar bool type.
// CHECK-LABEL: brox.generator @if2() {
// CHECK:      %[[A:.+]] = "test.value"() : () -> i1
// CHECK:      %{{.+}}:2 = brox.param.if <x> -> i1, index {{{$}}
// CHECK-NEXT:   %[[C:.+]] = "test.value"() : () -> index
// CHECK-NEXT:   brox.param.yield %[[A]], %[[C]] : i1, index{{$}}
// CHECK-NEXT: } else {{{$}}
// CHECK:        brox.param.yield %[[A]], %{{.+}} : i1, index{{$}}
// CHECK-NEXT: }{{$}}
// GENERIC-LABEL: sym_name = "if2"
// GENERIC: "brox.param.if"() <{cond = #brox.param.decl.ref<"x"> : !brox.scalar<bool>}>
// GENERIC: : () -> (i1, index)
brox.generator @if2() {
  %a = "test.value"() : () -> i1
  %r:2 = brox.param.if <x> -> i1, index {
    %c = "test.value"() : () -> index
    brox.param.yield %a, %c : i1, index
  } else {
    %c = "test.value"() : () -> index
    brox.param.yield %a, %c : i1, index
  }
  brox.return
}

// The isolation flags print in the dictionary after the else region, and
// only the flags that are set come back. Other attributes stay discardable.
// CHECK-LABEL: brox.generator @if3() {
// CHECK:      brox.param.if <false> {
// CHECK:      } {thenIsolated}{{$}}
// CHECK:      brox.param.if <false> {
// CHECK:      } {elseIsolated, note = "kept"}{{$}}
// CHECK:      brox.param.if <false> {
// CHECK:      } {elseIsolated, thenIsolated}{{$}}
// GENERIC-LABEL: sym_name = "if3"
// GENERIC: "brox.param.if"() <{cond = #brox<simd false> : !brox.scalar<bool>, thenIsolated}>
// GENERIC: "brox.param.if"() <{cond = #brox<simd false> : !brox.scalar<bool>, elseIsolated}> ({
// GENERIC: }) {note = "kept"} : () -> ()
// GENERIC: "brox.param.if"() <{cond = #brox<simd false> : !brox.scalar<bool>, elseIsolated, thenIsolated}>
brox.generator @if3() {
  brox.param.if <false> {
    brox.param.yield
  } else {
    brox.param.yield
  } {thenIsolated}
  brox.param.if <false> {
    brox.param.yield
  } else {
    brox.param.yield
  } {elseIsolated, note = "kept"}
  brox.param.if <false> {
    brox.param.yield
  } else {
    brox.param.yield
  } {thenIsolated, elseIsolated}
  brox.return
}

// Entry-block arguments of a region print with the region; the regions
// take no values, so any arguments they declare are left to their users.
// A region may also end in a terminator of an enclosing loop.
// CHECK-LABEL: brox.generator @if4() {
// CHECK:      brox.param.if <true> {{{$}}
// CHECK-NEXT: ^bb0(%{{.+}}: i32):
// CHECK-NEXT:   brox.param.yield{{$}}
// CHECK:      brox.param.if <true> {{{$}}
// CHECK-NEXT:   brox.param.for.continue{{$}}
// CHECK-NEXT: } else {{{$}}
// CHECK-NEXT:   brox.param.for.goto.else{{$}}
brox.generator @if4() {
  brox.param.if <true> {
  ^bb0(%x: i32):
    brox.param.yield
  } else {
    brox.param.yield
  }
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

// A function type as a result type prints bare and reads back.
// CHECK-LABEL: brox.generator @if5() {
// CHECK: brox.param.if <true> -> (i32) -> i32, i1 {{{$}}
brox.generator @if5() {
  %f = "test.value"() : () -> ((i32) -> i32)
  %b = "test.value"() : () -> i1
  %r:2 = brox.param.if <true> -> (i32) -> i32, i1 {
    brox.param.yield %f, %b : (i32) -> i32, i1
  } else {
    brox.param.yield %f, %b : (i32) -> i32, i1
  }
  brox.return
}

// A concrete function's body is checked the same way; the if stays until
// elaboration resolves it, and running it in concrete code is refused.
// CHECK-LABEL: brox.func @concrete(%arg0: i32) -> i32 {{{$}}
// CHECK-NEXT: %[[R:.+]] = brox.param.if <true> -> i32 {{{$}}
// CHECK-NEXT:   brox.param.yield %arg0 : i32{{$}}
// CHECK:      brox.return %[[R]] : i32{{$}}
brox.func @concrete(%a: i32) -> i32 {
  %r = brox.param.if <true> -> i32 {
    brox.param.yield %a : i32
  } else {
    brox.param.yield %a : i32
  }
  brox.return %r : i32
}
