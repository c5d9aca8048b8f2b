// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{pointer address space parameter `#brox.param.decl.ref<"AS"> : i32` must be an index type}}
"test.op"() {a = !brox.pointer<i8, #brox.param.decl.ref<"AS"> : i32>} : () -> ()

// -----

// Address spaces are 32 bits; a larger one is refused, never cut.
// expected-error @+1 {{pointer address space 4294967296 is out of range; use an address space between 0 and 4294967295}}
"test.op"() {a = !brox.pointer<i8, 4294967296>} : () -> ()

// -----

// expected-error @+1 {{pointer address space -1 is out of range; use an address space between 0 and 4294967295}}
"test.op"() {a = !brox.pointer<i8, -1>} : () -> ()

// -----

// expected-error @+1 {{pointer address space does not fit into 64 bits; use an address space between 0 and 4294967295}}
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
