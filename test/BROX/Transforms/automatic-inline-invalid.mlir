// RUN: zarn-opt %s -automatic-inline -split-input-file -verify-diagnostics
// The notes come in the order of the path.
// RUN: not zarn-opt %s -automatic-inline -split-input-file -mlir-print-op-on-diagnostic=false 2>&1 | FileCheck %s --check-prefix=ORDER
// RUN: not zarn-opt %s '-automatic-inline=func-pipeline=no-such-pass' 2>&1 | FileCheck %s --check-prefix=PIPELINE
// RUN: not zarn-opt %s '-automatic-inline=update-debug-info=sometimes' 2>&1 | FileCheck %s --check-prefix=MODE

// ORDER: :[[# @LINE + 23]]:1: error: function has recursive call to 'always_inline' function
// ORDER-NEXT: brox.func @self
// ORDER: :[[# @LINE + 23]]:3: note: call here recurses
// ORDER: :[[# @LINE + 20]]:1: note: back to function here
// ORDER: error: function has recursive call to 'always_inline' function
// ORDER-NEXT: brox.func @f()
// ORDER: note: through call here
// ORDER-NEXT: brox.call @g()
// ORDER: note: to function marked 'always_inline' here
// ORDER-NEXT: brox.func @g()
// ORDER: note: call here recurses
// ORDER-NEXT: brox.call @f()
// ORDER: note: back to function here
// ORDER-NEXT: brox.func @f()

// MODE: for the --update-debug-info option: Cannot find option named 'sometimes'!

// A func-pipeline that does not parse fails the pass before it runs.
// PIPELINE: error: the 'func-pipeline' of 'automatic-inline' does not parse: {{.*}}'no-such-pass' does not refer to a registered pass

// An always-inline function that calls itself.

// expected-error @+1 {{function has recursive call to 'always_inline' function}}
brox.func @self() always_inline {
  // expected-note @+1 {{call here recurses}}
  brox.call @self() : () -> ()
  brox.return
}
// expected-note @-5 {{back to function here}}

// -----

// Round two always-inline functions: the walk starts and closes at @f, the
// notes follow the calls in order.

brox.func @user() {
  brox.call @f() : () -> ()
  brox.return
}
// expected-error @+2 {{function has recursive call to 'always_inline' function}}
// expected-note @+1 {{back to function here}}
brox.func @f() always_inline {
  // expected-note @+1 {{through call here}}
  brox.call @g() : () -> ()
  brox.return
}
// expected-note @+1 {{to function marked 'always_inline' here}}
brox.func @g() always_inline {
  // expected-note @+1 {{call here recurses}}
  brox.call @f() : () -> ()
  brox.return
}

// -----

// The path may lead into the loop before it closes: it starts at @a, whose
// call goes to @b, and closes between @b and @c, which call each other. Of two
// cycles only the first, callees first, is reported: @x and @y come later.

brox.func @x() always_inline_builtin {
  brox.call @y() : () -> ()
  brox.return
}
brox.func @y() always_inline_builtin {
  brox.call @x() : () -> ()
  brox.call @a() : () -> ()
  brox.return
}
brox.func @a() always_inline {
  // expected-note @+1 {{through call here}}
  brox.call @b() : () -> ()
  brox.return
}
// expected-error @+3 {{function has recursive call to 'always_inline' function}}
// expected-note @+2 {{to function marked 'always_inline' here}}
// expected-note @+1 {{back to function here}}
brox.func @b() always_inline {
  // expected-note @+1 {{through call here}}
  brox.call @c() : () -> ()
  brox.return
}
// expected-note @+1 {{to function marked 'always_inline' here}}
brox.func @c() always_inline {
  // expected-note @+1 {{call here recurses}}
  brox.call @b() : () -> ()
  brox.call @a() : () -> ()
  brox.return
}

// -----

// Callees that the call graph cannot take: a nested reference and a name
// that no top-level symbol has. Every such call is reported.

brox.func @calls() {
  // expected-error @+1 {{callee '@missing' names no top-level symbol of the module}}
  brox.call @missing() : () -> ()
  // expected-error @+1 {{callee '@m::@g' names no top-level symbol of the module}}
  brox.call @m::@g() : () -> ()
  brox.return
}
module @m {
  brox.func @g() {
    brox.return
  }
}
