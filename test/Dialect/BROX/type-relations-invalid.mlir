// Every message of the placeholder, type-relation, cast and trait
// attributes' text.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.upcast<#brox.param.decl.ref<"T"> : !brox.type>} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse BROX_UpcastAttr parameter 'inputTypeValue' which is to be a `TypedAttr`}}
"test.op"() {a = #brox.upcast<T> : !brox.type} : () -> ()

// -----

// A list casts only to a list, and only to one.
// expected-error@+1 {{must be casting from a variadic type to a variadic type}}
"test.op"() {a = #brox.upcast<#brox.param.decl.ref<"Ts"> : !brox.param_list<!brox.type>> : !brox.type} : () -> ()

// -----

// expected-error@+1 {{must be casting from a variadic type to a variadic type}}
"test.op"() {a = #brox.upcast<#brox.param.decl.ref<"T"> : !brox.type> : !brox.param_list<!brox.type>} : () -> ()

// -----

// A list whose elements are lists casts to a list of scalars element by
// element, and fails as a whole.
// expected-error@+1 {{must be casting from a variadic type to a variadic type}}
"test.op"() {a = #brox.upcast<#brox.param_list<[1]> : !brox.param_list<!brox.param_list<index>>> : !brox.param_list<index>} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.downcast<T>} : () -> ()

// -----

// expected-error@+1 {{must be casting from a variadic type to a variadic type}}
"test.op"() {a = #brox.downcast<:param_list<!brox.type> Ts> : !brox.type} : () -> ()

// -----

// A symbol is a `lit` struct type once `lit` is loaded, which loading the
// core dialect does (BROXDialectTest holds the core dialect alone to "expected
// a BROX type"); what is no type at all is still refused.
// expected-error@+1 {{expected a BROX type}}
"test.op"() {a = #brox.downcast<:42 T> : !brox.type} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.extension<T, [U]>} : () -> ()

// -----

// expected-error@+1 {{expected '['}}
"test.op"() {a = #brox.extension<T, U> : !brox.type} : () -> ()

// -----

// expected-error@+1 {{expected ']'}}
"test.op"() {a = #brox.extension<T, [U V]> : !brox.type} : () -> ()

// -----

// expected-error@+1 {{expected ','}}
"test.op"() {a = #brox.type_conforms_to_trait<T>} : () -> ()

// -----

// expected-error@+1 {{expected '<'}}
"test.op"() {a = #brox.is_refined_type} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.get_witness<T, @Tr, "copy">} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse BROX_GetWitnessAttr parameter 'witnessName' which is to be a `StringAttr`}}
"test.op"() {a = #brox.get_witness<T, @Tr, copy> : index} : () -> ()

// -----

// expected-error@+1 {{invalid kind of attribute specified}}
"test.op"() {a = #brox.get_witness<T, "Tr", "copy"> : index} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_TraitSymbolArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<TraitSymbolAttr>`}}
"test.op"() {a = #brox<trait_symbols[#brox.unknown : index]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_TraitSymbolArrayAttr parameter 'value' which is to be a `::llvm::ArrayRef<TraitSymbolAttr>`}}
"test.op"() {a = #brox<trait_symbols[<"A">]>} : () -> ()

// -----

// expected-error@+1 {{expected ']'}}
"test.op"() {a = #brox<trait_symbols[<@A> <@B>]>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse BROX_TraitSymbolAttr parameter 'symbol' which is to be a `SymbolRefAttr`}}
"test.op"() {a = #brox.trait_symbol<"A">} : () -> ()

// -----

// expected-error@+1 {{expected a type value}}
"test.op"() {a = #brox.type<> : !brox.type} : () -> ()

// -----

// expected-error@+1 {{expected '>'}}
"test.op"() {a = #brox.type<i32, i64, i8> : !brox.type} : () -> ()

// -----

// In the shared value syntax too, a list casts only to a list; the cast is
// reported, not dropped.
// expected-error@+1 {{must be casting from a variadic type to a variadic type}}
"test.op"() {a = !brox.param<:non_struct_type upcast(:param_list<!brox.type> Ts)>} : () -> ()

// -----

// expected-error@+1 {{must be casting from a variadic type to a variadic type}}
"test.op"() {a = !brox.param<:param_list<!brox.type> downcast(:type T)>} : () -> ()
