// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics -brox-test-param-use-def
// RUN: not zarn-opt -allow-unregistered-dialect %s -split-input-file -brox-test-param-use-def=calculate=true -o /dev/null 2>&1 | FileCheck %s --check-prefix=CALC --implicit-check-not="error: 'test.use' op"

// The diagnostics of the parameter use-def graph. Without the use checks
// (`calculate`), IR that is not legal fails the same way, except for uses
// that have no declaration or the wrong type.

// A definition that uses itself, through the body of a nested function.
// expected-error@+1 {{cyclic reference between expressions defining and using parameters}}
brox.generator @self() {
  // expected-note@+1 {{parameter p is defined here, which references itself}}
  brox.param.declare.region p = () -> () {
    "test.use"() {v = #brox.param.decl.ref<"p"> : !brox.generator<() -> ()>} : () -> ()
    brox.return
  }
  brox.return
}

// -----

// Two definitions that use each other: one note per step, in cycle order.
// expected-error@+1 {{cyclic reference between expressions defining and using parameters}}
brox.generator @mutual<N>() {
  // expected-note@+1 {{parameter p is defined here, which references the first expression}}
  test_param.declare {declares = [#brox<param.decl p : index>], defines = [#brox<param.decl p : index>], values = [#brox.param.decl.ref<"q"> : index]}
  // expected-note@+1 {{parameter q is defined here, which references the expression:}}
  test_param.declare {declares = [#brox<param.decl q : index>], defines = [#brox<param.decl q : index>], values = [#brox.param.decl.ref<"p"> : index]}
  brox.return
}

// -----

// A cycle of three met from a parameter outside it: the notes start at the
// last parameter the walk reached and follow the cycle from there.
// expected-error@+1 {{cyclic reference between expressions defining and using parameters}}
brox.generator @three() {
  test_param.declare {declares = [#brox<param.decl a : index>], defines = [#brox<param.decl a : index>], values = [#brox.param.decl.ref<"b"> : index]}
  // expected-note@+1 {{parameter b is defined here, which references the expression:}}
  test_param.declare {declares = [#brox<param.decl b : index>], defines = [#brox<param.decl b : index>], values = [#brox.param.decl.ref<"c"> : index]}
  // expected-note@+1 {{parameter c is defined here, which references the first expression}}
  test_param.declare {declares = [#brox<param.decl c : index>], defines = [#brox<param.decl c : index>], values = [#brox.param.decl.ref<"d"> : index]}
  // expected-note@+1 {{parameter d is defined here, which references the expression:}}
  test_param.declare {declares = [#brox<param.decl d : index>], defines = [#brox<param.decl d : index>], values = [#brox.param.decl.ref<"b"> : index]}
  brox.return
}

// -----

// The same with the declarations of the core dialect.
// expected-error@+1 {{cyclic reference between expressions defining and using parameters}}
brox.generator @declared<N>() {
  brox.param.declare a = <N>
  // expected-note@+1 {{parameter b is defined here, which references the first expression}}
  brox.param.declare b = <c>
  // expected-note@+1 {{parameter c is defined here, which references the expression:}}
  brox.param.declare c = <b>
  brox.return
}

// -----

// An input declared again in the body.
// expected-note@+1 {{previous declaration here}}
brox.generator @redeclared_input<N>() {
  // expected-error@+1 {{redeclaration of parameter N}}
  brox.param.declare.region N = () -> () {
    brox.return
  }
  brox.return
}

// -----

// A nested scope cannot declare a name of an enclosing one again.
brox.generator @redeclared_below() {
  // expected-note@+1 {{previous declaration here}}
  test_param.declare {declares = [#brox<param.decl x : index>], defines = [#brox<param.decl x : index>], values = [1 : index]}
  brox.param.if <true> {
    // expected-error@+1 {{redeclaration of parameter x}}
    test_param.declare {declares = [#brox<param.decl x : index>], defines = [#brox<param.decl x : index>], values = [2 : index]}
    brox.param.yield
  } else {
    brox.param.yield
  }
  brox.return
}

// -----

brox.generator @redefined() {
  // expected-note@+1 {{see previous definition here}}
  test_param.declare {declares = [#brox<param.decl x : index>], defines = [#brox<param.decl x : index>], values = [1 : index]}
  // expected-error@+1 {{redefinition of parameter x}}
  test_param.declare {defines = [#brox<param.decl x : index>], values = [2 : index]}
  brox.return
}

// -----

// Of several declarations without definition, the first in the body is
// reported.
brox.generator @undefined() {
  // expected-error@+1 {{parameter zz has no definition}}
  test_param.declare {declares = [#brox<param.decl zz : index>]}
  test_param.declare {declares = [#brox<param.decl aa : index>]}
  test_param.declare {declares = [#brox<param.decl mm : index>]}
  brox.return
}

// -----

brox.generator @redeclared_by_core_op() {
  // expected-note@+1 {{previous declaration here}}
  brox.param.declare x = <1>
  // expected-error@+1 {{redeclaration of parameter x}}
  brox.param.declare x = <2>
  brox.return
}

// -----

brox.generator @undeclared<N>() {
  // expected-error@+1 {{'test.use' op invalid use of parameter with no declaration M}}
  "test.use"() {v = #brox.param.decl.ref<"M"> : index} : () -> ()
  brox.return
}

// -----

// expected-note@+1 {{parameter defined with type 'index'}}
brox.generator @mistyped<N>() {
  // expected-error@+1 {{'test.use' op reference to parameter N with incorrect type 'i32'}}
  "test.use"() {v = #brox.param.decl.ref<"N"> : i32} : () -> ()
  brox.return
}

// -----

// A nested function's own uses are checked in its scope.
brox.generator @nested_use<N>() {
  brox.param.declare.region f = <a>() -> () {
    // expected-error@+1 {{'test.use' op invalid use of parameter with no declaration b}}
    "test.use"() {v = #brox.param.decl.ref<"b"> : index} : () -> ()
    brox.return
  }
  brox.return
}

// Without the use checks, the same bodies fail in the same places, and the
// undeclared and mistyped uses pass.
// CALC: error: cyclic reference between expressions defining and using parameters
// CALC: note: parameter p is defined here, which references itself
// CALC: error: cyclic reference between expressions defining and using parameters
// CALC: note: parameter q is defined here, which references the expression:
// CALC: note: parameter p is defined here, which references the first expression
// CALC: error: cyclic reference between expressions defining and using parameters
// CALC: error: cyclic reference between expressions defining and using parameters
// CALC: error: redeclaration of parameter N
// CALC: error: redeclaration of parameter x
// CALC: error: redefinition of parameter x
// CALC: error: parameter zz has no definition
// CALC: error: redeclaration of parameter x
