// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit<module>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #lit<module> : i32} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_SymbolAttr parameter 'value' which is to be a `SymbolRefAttr`}}
"test.op"() {a = #lit<symbol"foo">} : () -> ()

// -----

// expected-error @+1 {{expected 'pos'}}
"test.op"() {a = #lit.unpacked<:i32 5, named>} : () -> ()

// -----

// expected-error @+2 {{invalid kind of attribute specified}}
// expected-error @+1 {{failed to parse LIT_DenseResourceElementsArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<DenseResourceElementsAttr>`}}
"test.op"() {a = #lit<dense_resource_elements_array[1 : i32]>} : () -> ()

// -----

// expected-error @+1 {{expected a trailing type}}
"test.op"() {a = #lit.ref.pack<>} : () -> ()

// -----

// expected-error @+1 {{invalid kind of type specified}}
"test.op"() {a = #lit.ref.pack<> : !lit.ref<i32, imm *"a">} : () -> ()

// -----

// With no values, an unresolved pack is the verifier's message.
// expected-error @+1 {{pack attribute expected a variadic constant, but got}}
"test.op"() {a = #lit.ref.pack<> : !lit.ref.pack<:param_list<type> Ts, imm *"a">} : () -> ()

// -----

// With values, it is the reader's.
// expected-error @+1 {{lit.ref.pack attribute expected a variadic constant, but got}}
"test.op"() {a = #lit.ref.pack<store_to_mem(1)> : !lit.ref.pack<:param_list<type> Ts, imm *"a">} : () -> ()

// -----

// The reader takes as many values as there are element types.
// expected-error @+1 {{expected '>'}}
"test.op"() {a = #lit.ref.pack<store_to_mem(1), store_to_mem(2)> : !lit.ref.pack<:param_list<type> [i32], imm *"a">} : () -> ()

// -----

// expected-error @+1 {{expected ','}}
"test.op"() {a = #lit.ref.pack<store_to_mem(1)> : !lit.ref.pack<:param_list<type> [i32, i32], imm *"a">} : () -> ()

// -----

// expected-error @+1 {{pack attribute type requires 1 elements, but got 0}}
"test.op"() {a = #lit.ref.pack<> : !lit.ref.pack<:param_list<type> [i32], imm *"a">} : () -> ()

// -----

// A reference needs an origin.
// expected-error @+1 {{expected an origin}}
"test.op"() {a = !lit.ref<i32, 1 : i32>} : () -> ()

// -----

// expected-error @+1 {{reference pack needs a variadic of types}}
"test.op"() {a = !lit.ref.pack<:param_list<index> [1], imm *"a">} : () -> ()

// -----

// expected-error @+1 {{expected ','}}
"test.op"() {a = !lit.ref<i32>} : () -> ()
