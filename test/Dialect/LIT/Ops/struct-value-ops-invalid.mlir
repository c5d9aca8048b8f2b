// Every message of the field references and struct values: the generated
// checks, the verifier of the field reference, the text, and the fields
// checked against the declarations.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op must have exactly one of 'field' or 'index' attribute}}
  %0 = "lit.ref.struct.ger"(%r) <{field = "a", index = 0 : index}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i32, mut o->a>
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op must have exactly one of 'field' or 'index' attribute}}
  %0 = "lit.ref.struct.ger"(%r) : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i32, mut o->a>
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{Invalid attribute `field` in property conversion: 1 : i32}}
  %0 = "lit.ref.struct.ger"(%r) <{field = 1 : i32}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i32, mut o->a>
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op attribute 'field' failed to satisfy constraint: string attribute}}
  %0 = lit.ref.struct.ger %r[a] {field = 1 : i32} : <!lit.struct<@S>, mut o> -> i32
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op attribute 'index' failed to satisfy constraint: TypedAttr instance index}}
  %0 = "lit.ref.struct.ger"(%r) <{index = 1 : i32}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i32, mut o->a>
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op result #0 must be pointer type that tracks an origin, but got 'i32'}}
  %0 = "lit.ref.struct.ger"(%r) <{index = 1 : index}> : (!lit.ref<!lit.struct<@S>, mut o>) -> i32
  brox.return
}

// -----

// A parameter type allows a position but not a name.
brox.func @f(%t: !lit.ref<!brox.param<:!brox.type T>, mut q>) {
  %0 = lit.ref.struct.ger %t[idx 0] : <!brox.param<T>, mut q> -> <i8, mut q>
  // expected-error @+1 {{'lit.ref.struct.ger' op field access requires container to be a reference to a struct type}}
  %1 = lit.ref.struct.ger %t[a] : <!brox.param<T>, mut q> -> i8
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<i32, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op index access requires container to be a reference to a struct or parametric type}}
  %0 = lit.ref.struct.ger %r[idx 0] : <i32, mut o> -> <i8, mut o>
  brox.return
}

// -----

// The origin must be the field's part of the container's origin, and the
// address space the container's.
brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op invalid origin or address space}}
  %0 = "lit.ref.struct.ger"(%r) <{field = "a"}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i32, mut o->b>
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op invalid origin or address space}}
  %0 = "lit.ref.struct.ger"(%r) <{field = "a"}> : (!lit.ref<!lit.struct<@S>, mut o>) -> !lit.ref<i32, mut o->a, 1>
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{expected valid keyword}}
  %0 = lit.ref.struct.ger %r["a b"] : <!lit.struct<@S>, mut o> -> i32
  brox.return
}

// -----

// The reference types are written without their prefix.
brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{expected '<'}}
  %0 = lit.ref.struct.ger %r[a] : !lit.ref<!lit.struct<@S>, mut o> -> i32
  brox.return
}

// -----

lit.struct.decl @S {
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field a : i32
  lit.struct.field b : i64
}
lit.trait.decl @T {
}
brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  %0 = lit.ref.struct.ger %r[a] : <!lit.struct<@S>, mut o> -> i32
  // expected-error @+1 {{'lit.ref.struct.ger' op struct @S has no field named "size"}}
  %1 = lit.ref.struct.ger %r[size] : <!lit.struct<@S>, mut o> -> i32
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op cannot extract value of type 'i64' from struct field "a" which has type 'i32'}}
  %0 = lit.ref.struct.ger %r[a] : <!lit.struct<@S>, mut o> -> i64
  brox.return
}

// -----

// One message for a missing declaration, and for a symbol that names
// something else; a position looks the declaration up too.
brox.func @f(%r: !lit.ref<!lit.struct<@Missing>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op struct @Missing cannot be found}}
  %0 = lit.ref.struct.ger %r[a] : <!lit.struct<@Missing>, mut o> -> i32
  brox.return
}

// -----

lit.trait.decl @T {
}
brox.func @f(%t: !lit.ref<!lit.struct<@T>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op struct @T cannot be found}}
  %1 = lit.ref.struct.ger %t[a] : <!lit.struct<@T>, mut o> -> i32
  brox.return
}

// -----

brox.func @f(%r: !lit.ref<!lit.struct<@Missing>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op struct @Missing cannot be found}}
  %2 = lit.ref.struct.ger %r[idx 0] : <!lit.struct<@Missing>, mut o> -> <i32, mut o->a>
  brox.return
}

// -----

// A known position is held to the fields, counted without the method, and
// compared whole: neither cut to 32 bits nor read as unsigned.
lit.struct.decl @S {
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field a : i32
  lit.struct.field b : i64
}
brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  %0 = lit.ref.struct.ger %r[idx 1] : <!lit.struct<@S>, mut o> -> <i64, mut o->b>
  %1 = lit.ref.struct.ger %r[idx N] : <!lit.struct<@S>, mut o> -> <i64, mut o->b>
  // expected-error @+1 {{'lit.ref.struct.ger' op field index 2 is out of bounds}}
  %2 = lit.ref.struct.ger %r[idx 2] : <!lit.struct<@S>, mut o> -> <i64, mut o->b>
  brox.return
}

// -----

lit.struct.decl @S {
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field a : i32
  lit.struct.field b : i64
}
brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op field index -1 is out of bounds}}
  %2 = lit.ref.struct.ger %r[idx -1] : <!lit.struct<@S>, mut o> -> <i64, mut o->b>
  brox.return
}

// -----

lit.struct.decl @S {
  "test.method"() {sym_name = "size"} : () -> ()
  lit.struct.field a : i32
  lit.struct.field b : i64
}
brox.func @f(%r: !lit.ref<!lit.struct<@S>, mut o>) {
  // expected-error @+1 {{'lit.ref.struct.ger' op field index 4294967296 is out of bounds}}
  %2 = lit.ref.struct.ger %r[idx 4294967296] : <!lit.struct<@S>, mut o> -> <i64, mut o->b>
  brox.return
}

// -----

brox.func @f(%s: !lit.struct<@S>) {
  // expected-error @+1 {{'lit.struct.extract' op requires attribute 'field'}}
  %0 = "lit.struct.extract"(%s) : (!lit.struct<@S>) -> i32
  brox.return
}

// -----

brox.func @f(%s: i32) {
  // expected-error @+1 {{'lit.struct.extract' op operand #0 must be Reference to a type declaration., but got 'i32'}}
  %0 = "lit.struct.extract"(%s) <{field = "a"}> : (i32) -> i32
  brox.return
}

// -----

brox.func @f(%s: i32) {
  // expected-error @+1 {{invalid kind of type specified}}
  %0 = lit.struct.extract %s[a] : i32 from i32
  brox.return
}

// -----

brox.func @f(%s: !lit.struct<@S>) {
  // expected-error @+1 {{'lit.struct.extract' op attribute 'field' failed to satisfy constraint: string attribute}}
  %0 = lit.struct.extract %s[a] {field = 3} : i32 from !lit.struct<@S>
  brox.return
}

// -----

brox.func @f(%s: !lit.struct<@S>) {
  // expected-error @+1 {{expected valid keyword}}
  %0 = lit.struct.extract %s[3] : i32 from !lit.struct<@S>
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.trait.decl @T {
}
brox.func @f(%s: !lit.struct<@S>) {
  // expected-error @+1 {{'lit.struct.extract' op struct @S has no field named "b"}}
  %0 = lit.struct.extract %s[b] : i32 from !lit.struct<@S>
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.trait.decl @T {
}
brox.func @f(%s: !lit.struct<@S>) {
  // expected-error @+1 {{'lit.struct.extract' op cannot extract value of type 'i64' from struct field "a" which has type 'i32'}}
  %0 = lit.struct.extract %s[a] : i64 from !lit.struct<@S>
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.trait.decl @T {
}
brox.func @f(%m: !lit.struct<@Missing>) {
  // expected-error @+1 {{'lit.struct.extract' op struct @Missing cannot be found}}
  %0 = lit.struct.extract %m[a] : i32 from !lit.struct<@Missing>
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.trait.decl @T {
}
brox.func @f(%t: !lit.struct<@T>) {
  // expected-error @+1 {{'lit.struct.extract' op struct @T cannot be found}}
  %0 = lit.struct.extract %t[a] : i32 from !lit.struct<@T>
  brox.return
}

// -----

// The field's type is the one the struct type gives its parameter.
lit.struct.decl @P<T: !brox.type> {
  lit.struct.field x : !brox.param<T>
}
brox.func @f(%p: !lit.struct<@P<:!brox.type i32>>, %v: i32, %w: f32) {
  %0 = lit.struct.extract %p[x] : i32 from !lit.struct<@P<:!brox.type i32>>
  %1 = lit.struct.insert %v, %p[x] : i32 into !lit.struct<@P<:!brox.type i32>>
  // expected-error @+1 {{'lit.struct.extract' op cannot extract value of type 'f32' from struct field "x" which has type 'i32'}}
  %2 = lit.struct.extract %p[x] : f32 from !lit.struct<@P<:!brox.type i32>>
  brox.return
}

// -----

lit.struct.decl @P<T: !brox.type> {
  lit.struct.field x : !brox.param<T>
}
brox.func @f(%p: !lit.struct<@P<:!brox.type i32>>, %w: f32) {
  // expected-error @+1 {{'lit.struct.insert' op cannot insert value of type 'f32' into struct field "x" which expected 'i32'}}
  %3 = lit.struct.insert %w, %p[x] : f32 into !lit.struct<@P<:!brox.type i32>>
  brox.return
}

// -----

brox.func @f(%s: !lit.struct<@S>, %v: i32) {
  // expected-error @+1 {{'lit.struct.insert' op requires attribute 'field'}}
  %0 = "lit.struct.insert"(%v, %s) : (i32, !lit.struct<@S>) -> !lit.struct<@S>
  brox.return
}

// -----

brox.func @f(%s: !lit.struct<@S>, %v: i32) {
  // expected-error @+1 {{'lit.struct.insert' op failed to verify that all of {container, result} have same type}}
  %0 = "lit.struct.insert"(%v, %s) <{field = "a"}> : (i32, !lit.struct<@S>) -> !lit.struct<@R>
  brox.return
}

// -----

brox.func @f(%s: !lit.struct<@S>, %v: i32) {
  // expected-error @+1 {{'lit.struct.insert' op operand #1 must be Reference to a type declaration., but got 'i32'}}
  %0 = "lit.struct.insert"(%v, %v) <{field = "a"}> : (i32, i32) -> !lit.struct<@S>
  brox.return
}

// -----

brox.func @f(%s: !lit.struct<@S>, %v: i32) {
  // expected-error @+1 {{expected valid keyword}}
  %0 = lit.struct.insert %v, %s[] : i32 into !lit.struct<@S>
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.trait.decl @T {
}
brox.func @f(%s: !lit.struct<@S>, %v: i32) {
  // expected-error @+1 {{'lit.struct.insert' op struct @S has no field named "b"}}
  %0 = lit.struct.insert %v, %s[b] : i32 into !lit.struct<@S>
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.trait.decl @T {
}
brox.func @f(%m: !lit.struct<@Missing>, %v: i32) {
  // expected-error @+1 {{'lit.struct.insert' op expected to find a struct decl for '!lit.struct<@Missing>'}}
  %0 = lit.struct.insert %v, %m[a] : i32 into !lit.struct<@Missing>
  brox.return
}

// -----

lit.struct.decl @S {
  lit.struct.field a : i32
}
lit.trait.decl @T {
}
brox.func @f(%t: !lit.struct<@T>, %v: i32) {
  // expected-error @+1 {{'lit.struct.insert' op expected to find a struct decl for '!lit.struct<@T>'}}
  %0 = lit.struct.insert %v, %t[a] : i32 into !lit.struct<@T>
  brox.return
}
