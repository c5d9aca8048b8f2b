// RUN: zarn-opt -allow-unregistered-dialect %s -brox-test-param-use-def | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s -brox-test-param-use-def=calculate=true | FileCheck %s

// Legal bodies pass without a diagnostic. Building the graph tells each
// nested scope that uses nothing declared outside it that it is isolated
// from above; the others keep their flags.

// CHECK-LABEL: brox.generator @scopes<N>() {
brox.generator @scopes<N>() {
  // Uses only its own input.
  // CHECK:      brox.param.declare.region inner = <a>() {
  // CHECK-NEXT:   "test.use"
  // CHECK-NEXT:   brox.return
  // CHECK-NEXT: } {isolated}{{$}}
  brox.param.declare.region inner = <a>() -> () {
    "test.use"() {v = #brox.param.decl.ref<"a"> : index} : () -> ()
    brox.return
  }
  // Uses the generator's input in one branch only.
  // CHECK:      %{{.*}} = brox.param.if <true> -> i32 {
  // CHECK:      } else {
  // CHECK:      } {elseIsolated}{{$}}
  %r = brox.param.if <true> -> i32 {
    %a = "test.value"() {v = #brox.param.decl.ref<"N"> : index} : () -> i32
    brox.param.yield %a : i32
  } else {
    %b = "test.value"() : () -> i32
    brox.param.yield %b : i32
  }
  // A loop whose body uses only its own loop variable.
  // CHECK:      brox.param.for i in 0
  // CHECK:      } else {
  // CHECK-NEXT:   brox.param.yield
  // CHECK-NEXT: } {bodyIsolated, elseIsolated}{{$}}
  brox.param.for i in 0
   has_next :!brox.generator<(index) -> !brox.scalar<bool>> #brox.symbol.constant<@more> : !brox.generator<(index) -> !brox.scalar<bool>>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@next> : !brox.generator<(index) -> index> {
    "test.use"() {v = #brox.param.decl.ref<"i"> : index} : () -> ()
    brox.param.for.break
  } else {
    brox.param.yield
  }
  // A definition through a region that uses a parameter defined after it.
  // CHECK:      brox.param.declare.region late = () {
  // CHECK-NEXT:   "test.use"
  // CHECK-NEXT:   brox.return
  // CHECK-NEXT: }{{$}}
  brox.param.declare.region late = () -> () {
    "test.use"() {v = #brox.param.decl.ref<"q"> : index} : () -> ()
    brox.return
  }
  test_param.declare {declares = [#brox<param.decl q : index>], defines = [#brox<param.decl q : index>], values = [#brox.param.decl.ref<"N"> : index]}
  // Declarations of the core dialect used before they are defined.
  brox.param.declare r = <s>
  brox.param.declare s = <N>
  brox.return
}
