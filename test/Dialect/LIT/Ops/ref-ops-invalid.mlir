// Every parser and verifier message of the loads, stores, retyped
// references and pointer conversions.
// RUN: zarn-opt %s -split-input-file -verify-diagnostics -allow-unregistered-dialect

//===----------------------------------------------------------------------===//
// Derived types, compared as they are
//===----------------------------------------------------------------------===//

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.load' op failed to verify that reference element type}}
%v = "lit.ref.load"(%x) : (!lit.ref<i32, mut x_o>) -> i64

// -----

// Equal up to sugar is not the element type.
%x = "test.v"() : () -> !lit.ref<!brox.param<#brox<sugar alias, !brox.type, T, i32> : !brox.type>, mut x_o>
// expected-error @+1 {{'lit.ref.load' op failed to verify that reference element type}}
%v = "lit.ref.load"(%x) : (!lit.ref<!brox.param<#brox<sugar alias, !brox.type, T, i32> : !brox.type>, mut x_o>) -> i32

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.load.consume' op failed to verify that reference element type}}
%v = "lit.load.consume"(%x) : (!lit.ref<i32, mut x_o>) -> f32

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
%f = "test.v"() : () -> f32
// expected-error @+1 {{'lit.ref.store' op failed to verify that reference element type}}
"lit.ref.store"(%f, %x) : (f32, !lit.ref<i32, mut x_o>) -> ()

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.immut' op failed to verify that reference with mutability removed}}
%i = "lit.ref.immut"(%x) : (!lit.ref<i32, mut x_o>) -> !lit.ref<i32, mut x_o>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.to_pointer' op failed to verify that reference as pointer type}}
%p = "lit.ref.to_pointer"(%x) : (!lit.ref<i32, mut x_o>) -> !brox.pointer<i32, 1>

// -----

// The pointer of a reference is never a non-null one.
%p = "test.v"() : () -> !brox.pointer<i32, nonnull>
// expected-error @+1 {{'lit.ref.from_pointer' op failed to verify that reference as pointer type}}
%r = "lit.ref.from_pointer"(%p) : (!brox.pointer<i32, nonnull>) -> !lit.ref<i32, mut #lit.any.origin>

// -----

%p = "test.v"() : () -> !brox.pointer<i8>
// expected-error @+1 {{'lit.ref.from_pointer' op failed to verify that reference as pointer type}}
%r = "lit.ref.from_pointer"(%p) : (!brox.pointer<i8>) -> !lit.ref<i32, mut #lit.any.origin>

// -----

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'lit.ref.from_pointer.repl' op failed to verify that reference as pointer type}}
%r = "lit.ref.from_pointer.repl"(%p) <{name = "v"}> : (!brox.pointer<i32>) -> !lit.ref<i32, mut #lit.any.origin, 1>

// -----

//===----------------------------------------------------------------------===//
// Operand and result kinds
//===----------------------------------------------------------------------===//

%i = "test.v"() : () -> i32
// expected-error @+1 {{'lit.ref.load' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
%v = "lit.ref.load"(%i) : (i32) -> i32

// -----

%i = "test.v"() : () -> i32
// expected-error @+1 {{'lit.load.consume' op operand #0 must be pointer type that tracks an origin, but got 'i32'}}
%v = "lit.load.consume"(%i) : (i32) -> i32

// -----

%i = "test.v"() : () -> i32
// expected-error @+1 {{'lit.ref.store' op operand #1 must be pointer type that tracks an origin, but got 'i32'}}
"lit.ref.store"(%i, %i) : (i32, i32) -> ()

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.immut' op result #0 must be pointer type that tracks an origin, but got 'i32'}}
%i = "lit.ref.immut"(%x) : (!lit.ref<i32, mut x_o>) -> i32

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.upcast' op result #0 must be pointer type that tracks an origin, but got '!brox.pointer<i32>'}}
%u = "lit.ref.upcast"(%x) : (!lit.ref<i32, mut x_o>) -> !brox.pointer<i32>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.to_pointer' op result #0 must be parameterized pointer type, but got '!lit.ref<i32, mut x_o>'}}
%p = "lit.ref.to_pointer"(%x) : (!lit.ref<i32, mut x_o>) -> !lit.ref<i32, mut x_o>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.from_pointer' op operand #0 must be parameterized pointer type, but got '!lit.ref<i32, mut x_o>'}}
%r = "lit.ref.from_pointer"(%x) : (!lit.ref<i32, mut x_o>) -> !lit.ref<i32, mut x_o>

// -----

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'lit.ref.from_pointer.repl' op result #0 must be pointer type that tracks an origin, but got '!brox.pointer<i32>'}}
%r = "lit.ref.from_pointer.repl"(%p) <{name = "v"}> : (!brox.pointer<i32>) -> !brox.pointer<i32>

// -----

%i = "test.v"() : () -> i32
// expected-error @+1 {{'lit.ref.from_brox_ptr' op operand #0 must be parameterized pointer type, but got 'i32'}}
%r = "lit.ref.from_brox_ptr"(%i) : (i32) -> !lit.ref<i32, mut x_o>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.to_brox_ptr' op result #0 must be parameterized pointer type, but got 'i32'}}
%p = "lit.ref.to_brox_ptr"(%x) : (!lit.ref<i32, mut x_o>) -> i32

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.store' op expected 2 operands, but found 1}}
"lit.ref.store"(%x) : (!lit.ref<i32, mut x_o>) -> ()

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.load' op requires one result}}
"lit.ref.load"(%x) : (!lit.ref<i32, mut x_o>) -> ()

// -----

//===----------------------------------------------------------------------===//
// Upcasts
//===----------------------------------------------------------------------===//

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.upcast' op element type mismatch: source has 'i32' but result has 'i64'}}
%u = lit.ref.upcast %x : <i32, mut x_o> -> <i64, mut x_o>

// -----

// The address spaces differ although the origins agree.
%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{'lit.ref.upcast' op address space mismatch: source has 0 : index but result has 1 : index}}
%u = lit.ref.upcast %x : <i32, mut x_o> -> <i32, mut x_o, 1>

// -----

// The result leaves the source origin out.
%x = "test.v"() : () -> !lit.ref<i32, mut {a_o, b_o}>
// expected-error @+1 {{'lit.ref.upcast' op result origin is not an upcast of the source origin: #lit<origin.union <:origin<true> a_o, :origin<true> b_o>> : !lit.origin<true> is not covered by #brox.param.decl.ref<"a_o"> : !lit.origin<true>}}
%u = lit.ref.upcast %x : <i32, mut {a_o, b_o}> -> <i32, mut a_o>

// -----

// The any-origin may become any origin, but not a mutable one from a read
// only reference.
%x = "test.v"() : () -> !lit.ref<i32, imm #lit.any.origin>
// expected-error @+1 {{'lit.ref.upcast' op result origin is not an upcast of the source origin: #lit.any.origin : !lit.origin<false> is not covered by #brox.param.decl.ref<"x_o"> : !lit.origin<true>}}
%u = lit.ref.upcast %x : <i32, imm #lit.any.origin> -> <i32, mut x_o>

// -----

// A mutable origin of the same name is another origin than an immutable
// one: the source, cast to the result's mutability, is not among it.
%x = "test.v"() : () -> !lit.ref<i32, imm x_o>
// expected-error @+1 {{'lit.ref.upcast' op result origin is not an upcast of the source origin: #brox.param.decl.ref<"x_o"> : !lit.origin<false> is not covered by #brox.param.decl.ref<"x_o"> : !lit.origin<true>}}
%u = lit.ref.upcast %x : <i32, imm x_o> -> <i32, mut x_o>

// -----

//===----------------------------------------------------------------------===//
// Core pointer conversions
//===----------------------------------------------------------------------===//

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'lit.ref.from_brox_ptr' op address space mismatch: pointer has address space 0 : index but result has 1 : index}}
%r = lit.ref.from_brox_ptr %p : <i32> -> <i32, mut x_o, 1>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o, 2>
// expected-error @+1 {{'lit.ref.to_brox_ptr' op address space mismatch: ref has address space 2 : index but result has 0 : index}}
%p = lit.ref.to_brox_ptr %x : <i32, mut x_o, 2> -> <i32>

// -----

//===----------------------------------------------------------------------===//
// Properties
//===----------------------------------------------------------------------===//

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'lit.ref.from_pointer.repl' op requires attribute 'name'}}
%r = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin>

// -----

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'lit.ref.from_pointer.repl' op attribute 'name' failed to satisfy constraint: string attribute}}
%r = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = 1}

// -----

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{Invalid attribute `name` in property conversion: 1 : i64}}
%r = "lit.ref.from_pointer.repl"(%p) <{name = 1}> : (!brox.pointer<i32>) -> !lit.ref<i32, mut #lit.any.origin>

// -----

// The dictionary of the text is checked in the order of the names.
%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{'lit.ref.from_pointer' op attribute 'endUninit' failed to satisfy constraint: unit attribute}}
%r = lit.ref.from_pointer %p : <i32, mut #lit.any.origin> {endUninit = 2, startUninit = 1}

// -----

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{Invalid attribute `endUninit` in property conversion: 2 : i64}}
%r = "lit.ref.from_pointer"(%p) <{endUninit = 2}> : (!brox.pointer<i32>) -> !lit.ref<i32, mut #lit.any.origin>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{invalid properties {a = 1 : i64} for op lit.ref.load: this operation does not support properties}}
%v = "lit.ref.load"(%x) <{a = 1}> : (!lit.ref<i32, mut x_o>) -> i32

// -----

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{expected ':'}}
%r = lit.ref.from_pointer %p end_uninit start_uninit : <i32, mut #lit.any.origin>

// -----

%i = "test.v"() : () -> i32
// expected-error @+1 {{'ref' must be pointer type that tracks an origin, but got 'i32'}}
%v = lit.load.consume %i : i32

// -----

// A move writes its type in full.
%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{expected non-function type}}
%v = lit.load.consume %x : <i32, mut x_o>

// -----

%i = "test.v"() : () -> i32
// expected-error @+1 {{invalid kind of type specified: expected lit.ref, but found '!brox.scalar<index>'}}
%v = lit.ref.load %i : !brox.scalar<index>

// -----

%p = "test.v"() : () -> !brox.pointer<i32>
// expected-error @+1 {{invalid kind of type specified: expected brox.pointer, but found '!lit.ref<i32, mut x_o>'}}
%r = lit.ref.from_brox_ptr %p : !lit.ref<i32, mut x_o> -> <i32, mut x_o>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{invalid kind of type specified: expected lit.ref, but found '!brox.pointer<i32>'}}
%p = lit.ref.to_pointer %x : !brox.pointer<i32>

// -----

%x = "test.v"() : () -> !lit.ref<i32, mut x_o>
// expected-error @+1 {{expected '->'}}
%u = lit.ref.upcast %x : <i32, mut x_o>
