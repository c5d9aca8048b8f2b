// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics -verify-parameters=simplify=true

// The messages of verification, which fails the pass before anything is
// simplified.

brox.generator @fine() {
  brox.param.declare A = <1>
  "test.use"() {v = #brox.param.decl.ref<"A"> : index} : () -> ()
  brox.return
}

brox.generator @undeclared<N>() {
  brox.param.declare B = <N>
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

brox.generator @undefined() {
  // expected-error@+1 {{parameter zz has no definition}}
  test_param.declare {declares = [#brox<param.decl zz : index>]}
  brox.return
}

// -----

brox.generator @redeclared() {
  // expected-note@+1 {{previous declaration here}}
  brox.param.declare x = <1>
  // expected-error@+1 {{redeclaration of parameter x}}
  brox.param.declare x = <2>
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

// expected-error@+1 {{cyclic reference between expressions defining and using parameters}}
brox.generator @cycle() {
  // expected-note@+1 {{parameter b is defined here, which references the first expression}}
  brox.param.declare b = <c>
  // expected-note@+1 {{parameter c is defined here, which references the expression:}}
  brox.param.declare c = <b>
  brox.return
}

// -----

// Every region of a declaration is a work item: the second region of a
// compile-time branch is checked too.
brox.func @branches() {
  brox.param.if <true> {
    brox.param.yield
  } else {
    // expected-error@+1 {{'test.use' op invalid use of parameter with no declaration Q}}
    "test.use"() {v = #brox.param.decl.ref<"Q"> : index} : () -> ()
    brox.param.yield
  }
  brox.return
}
