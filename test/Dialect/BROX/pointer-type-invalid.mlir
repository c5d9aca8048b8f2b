// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// The address space is read at type index, so a value of another type is
// refused where it stands.
// expected-error @+1 {{attribute type different than expected: expected 'index', but got 'i32'}}
"test.op"() {a = !brox.pointer<i8, #brox.param.decl.ref<"AS"> : i32>} : () -> ()

// -----

// Address spaces are 32 bits; a larger one is refused, never cut.
// expected-error @+1 {{pointer address space 4294967296 is out of range; use an address space between 0 and 4294967295}}
"test.op"() {a = !brox.pointer<i8, 4294967296>} : () -> ()

// -----

// expected-error @+1 {{pointer address space -1 is out of range; use an address space between 0 and 4294967295}}
"test.op"() {a = !brox.pointer<i8, -1>} : () -> ()

// -----

// expected-error @+1 {{integer constant out of range for attribute}}
"test.op"() {a = !brox.pointer<i8, 99999999999999999999999>} : () -> ()

// -----

// expected-error @+1 {{expected a BROX type}}
"test.op"() {a = !brox.pointer<, 3>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !brox.pointer<i8 3>} : () -> ()

// -----

// expected-error @+1 {{expected '<'}}
"test.op"() {a = !brox.pointer<function_type(i32) -> i64>} : () -> ()

// -----

// A generator needs a body: a type, or a value that stands for one.
// expected-error @+1 {{expected attribute value}}
"test.op"() {a = !brox.pointer<<index>>} : () -> ()

// -----

// expected-error @+1 {{expected '>'}}
"test.op"() {a = !brox.pointer<<index i32>>} : () -> ()

// -----

// An expression that folds beyond 32 bits is refused too, never cut.
// expected-error @+1 {{pointer address space 4294967296 is out of range; use an address space between 0 and 4294967295}}
"test.op"() {a = !brox.pointer<i8, add(4294967295, 1)>} : () -> ()

// -----

// expected-error @+1 {{expected string}}
"test.op"() {a = !brox.pointer<i8, *nonnull>} : () -> ()
