// Struct values and struct types checked against the declarations they name
// when the parameter verifier looks at the symbols attributes and types use.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics -verify-parameters %s

// expected-note @+1 {{see struct declaration here}}
lit.struct.decl @P {
  lit.struct.field x : i32
}
brox.func @f() {
  // expected-error @+1 {{struct declaration expected 1 fields but struct attribute has 2}}
  "test.use"() {v = #lit.struct<{y: i32 = 1, z: i32 = 2}> : !lit.struct<@P>} : () -> ()
  brox.return
}

// -----

// expected-note @+1 {{see struct declaration here}}
lit.struct.decl @P {
  lit.struct.field x : i32
  lit.struct.field y : i32
}
brox.func @f() {
  // expected-error @+1 {{struct attribute field name "y" at position #0 does not match the name "x" in the struct declaration}}
  "test.use"() {v = #lit.struct<{y: i32 = 1, x: i32 = 2}> : !lit.struct<@P>} : () -> ()
  brox.return
}

// -----

// The field type is seen through the struct type's parameter values.
// expected-note @+1 {{see struct declaration here}}
lit.struct.decl @Q<T: !brox.type> {
  lit.struct.field a : i32
  lit.struct.field b : !brox.param<T>
}
brox.func @f() {
  "test.use"() {v = #lit.struct<{a: i32 = 1, b: i64 = 2}> : !lit.struct<@Q<:!brox.type i64>>} : () -> ()
  // expected-error @+1 {{struct attribute field #1 has type 'i32' but corresponding struct field "b" expected 'i64'}}
  "test.use"() {v = #lit.struct<{a: i32 = 1, b: i32 = 2}> : !lit.struct<@Q<:!brox.type i64>>} : () -> ()
  brox.return
}

// -----

lit.struct.decl @E {
}
brox.func @f() {
  "test.use"() {v = #lit.struct<{}> : !lit.struct<@E>} : () -> ()
  brox.return
}
brox.func @g() {
  // expected-error @+1 {{struct attribute type @f does not refer to a struct declaration}}
  "test.use"() {v = #lit.struct<{}> : !lit.struct<@f>} : () -> ()
  brox.return
}

// -----

// expected-error @+1 {{@Nowhere does not reference a BROX type declaration}}
brox.func @f(%a: !lit.struct<@Nowhere>) {
  brox.return
}

// -----

// A symbol where a core type is expected names a struct type, which must
// be declared.
brox.func @f() {
  // expected-error @+1 {{@x does not reference a BROX type declaration}}
  "test.use"() {v = !brox.pointer<@x>} : () -> ()
  brox.return
}
