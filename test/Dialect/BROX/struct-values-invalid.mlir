// Struct and variant values whose parts do not fit their type are refused
// when read.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// Each field is read against its element type, so a value of another type
// is refused before the struct is built.
// expected-error @below {{attribute type different than expected: expected 'i8', but got 'i32'}}
"test.op"() {v = #brox.struct<7, #brox.unknown : i32> : !brox.struct<(i32, i8)>} : () -> ()

// -----

// expected-error @below {{struct attribute type requires 2 elements but value has 0}}
"test.op"() {v = #brox.struct<> : !brox.struct<(i32, i8)>} : () -> ()

// -----

// Fewer values than fields stop at the missing comma.
// expected-error @below {{expected ','}}
"test.op"() {v = #brox.struct<7> : !brox.struct<(i32, i8)>} : () -> ()

// -----

// expected-error @below {{cannot parse elements of parametric struct}}
"test.op"() {v = #brox.struct<7> : !brox.struct<#brox.unknown : !brox.param_list<!brox.type>>} : () -> ()

// -----

// expected-error @below {{expected a trailing type}}
"test.op"() {v = #brox.struct<7>} : () -> ()

// -----

// expected-error @below {{invalid kind of type specified}}
"test.op"() {v = #brox.variant<7, 0> : !brox.struct<(index)>} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_VariantAttr parameter 'index' which is to be a `unsigned`}}
"test.op"() {v = #brox.variant<7, x> : !brox.variant<index>} : () -> ()

// -----

// expected-error @below {{cannot verify struct attribute with parametric type}}
"test.op"() {v = #brox.struct<> : !brox.struct<#brox.unknown : !brox.param_list<!brox.type>>} : () -> ()

// -----

// expected-error @below {{variant index 2 is out of bounds}}
"test.op"() {v = #brox.variant<:i32 7, 2> : !brox.variant<i8, i32>} : () -> ()

// -----

// expected-error @below {{variant attribute value type i32 does not match type at index 0 which is i8}}
"test.op"() {v = #brox.variant<:i32 7, 0> : !brox.variant<i8, i32>} : () -> ()

// -----

// expected-error @below {{cannot verify variant attribute with non-concrete type}}
"test.op"() {v = #brox.variant<:i32 7, 0> : !brox.variant<[#brox.unknown : !brox.param_list<!brox.type>]>} : () -> ()

// -----

// The text reads only i1 flags and index alignments; the checks of other
// types are exercised where types are built directly.

// expected-error @below {{packs must not be memory-only}}
"test.op"() {t = !brox.struct<() memoryOnly isParamPack>} : () -> ()

// -----

// expected-error @below {{expected an operand of variadic or type type, but got index}}
"test.op"() {t = !brox.struct<:index 3>} : () -> ()

// -----

// expected-error @below {{variant index 5 is out of bounds}}
"test.op"() {v = #brox.struct.extract<:!brox.variant<i8, i32> {:i32 7, 5}, #brox.unknown : index> : i32} : () -> ()

// -----

// expected-error @below {{variant attribute value type i64 does not match type at index 1 which is i32}}
"test.op"() {v = #brox.struct.extract<:!brox.variant<i8, i32> {:i64 7, 1}, #brox.unknown : index> : i32} : () -> ()

// -----

// expected-error @below {{expected integer value}}
"test.op"() {v = #brox.struct.extract<:!brox.variant<i8, i32> {:i32 7, }, #brox.unknown : index> : i32} : () -> ()

// -----

// expected-error @below {{cannot parse elements of parametric struct}}
"test.op"() {v = #brox.struct.extract<:!brox.struct<#brox.unknown : !brox.param_list<!brox.type>> {1}, #brox.unknown : index> : i32} : () -> ()

// -----

// expected-error @below {{cannot verify variant attribute with non-concrete type}}
"test.op"() {v = #brox.struct.extract<:!brox.variant<[#brox.unknown : !brox.param_list<!brox.type>]> {1, 0}, #brox.unknown : index> : i32} : () -> ()

// -----

// expected-error @below {{parameter name and parameter value length mismatch. Expected 2, got 1}}
"test.op"() {t = !brox.struct_inst<"S"[p, q]<1>>} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_StructInstanceType parameter 'name' which is to be a `StringAttr`}}
"test.op"() {t = !brox.struct_inst<[p]<1>>} : () -> ()

// -----

// An empty parameter list is not written with brackets.
// expected-error @below {{expected}}
"test.op"() {t = !brox.struct_inst<"S"[]>} : () -> ()
