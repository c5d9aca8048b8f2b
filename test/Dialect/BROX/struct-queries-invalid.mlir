// Query texts that do not read: a missing or wrong result type, a missing
// operand, and an offset query whose target is not a target.
// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// expected-error @below {{invalid kind of type specified}}
"test.op"() {q = #brox.struct_field_types<#brox.unknown : !brox.type> : index} : () -> ()

// -----

// expected-error @below {{expected a trailing type}}
"test.op"() {q = #brox.is_struct_type<#brox.unknown : !brox.type>} : () -> ()

// -----

// expected-error @below {{invalid kind of type specified}}
"test.op"() {q = #brox.struct_field_index_by_name<#brox.unknown : !brox.type, "a" : !brox.string> : i64} : () -> ()

// -----

// expected-error @below {{target operand must be of `!brox.target` type}}
"test.op"() {q = #brox.struct_field_offset_by_index<#brox.unknown : !brox.type, 1 : index, 3 : index>} : () -> ()

// -----

// expected-error @below {{target operand must be of `!brox.target` type}}
"test.op"() {q = #brox.struct_field_offset_by_name<#brox.unknown : !brox.type, "a" : !brox.string, 3 : index>} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_StructFieldIndexByNameAttr parameter 'fieldName' which is to be a `TypedAttr`}}
"test.op"() {q = #brox.struct_field_index_by_name<#brox.unknown : !brox.type, > : index} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_StructFieldTypeByNameAttr parameter 'fieldName' which is to be a `TypedAttr`}}
"test.op"() {q = #brox.struct_field_type_by_name<#brox.unknown : !brox.type, > : !brox.type} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_StructFieldOffsetByIndexAttr parameter 'fieldIndex' which is to be a `TypedAttr`}}
"test.op"() {q = #brox.struct_field_offset_by_index<#brox.unknown : !brox.type, , #brox.unknown : !brox.target>} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_StructFieldOffsetByIndexAttr parameter 'target' which is to be a `TypedAttr`}}
"test.op"() {q = #brox.struct_field_offset_by_index<#brox.unknown : !brox.type, 1 : index, >} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_StructFieldOffsetByNameAttr parameter 'fieldName' which is to be a `TypedAttr`}}
"test.op"() {q = #brox.struct_field_offset_by_name<#brox.unknown : !brox.type, , #brox.unknown : !brox.target>} : () -> ()

// -----

// expected-error @below {{failed to parse BROX_StructFieldOffsetByNameAttr parameter 'target' which is to be a `TypedAttr`}}
"test.op"() {q = #brox.struct_field_offset_by_name<#brox.unknown : !brox.type, "a" : !brox.string, >} : () -> ()

// -----

// The offset queries are of index type; another written type is refused.
// expected-error @below {{attribute type different than expected: expected 'i32', but got 'index'}}
"test.op"() {q = #brox.struct_field_offset_by_index<#brox.unknown : !brox.type, 1 : index, #brox.unknown : !brox.target> : i32} : () -> ()
