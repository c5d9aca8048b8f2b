// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error @below {{result type is not the element type of the operand DIPointerType}}
"test.a"() {a = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64}>> : i64} : () -> ()

// -----

// expected-error @below {{result type is not the element type of the operand DITargetIndependentPointerType}}
"test.a"() {a = #debuginfo.expr.deref<#debuginfo.expr.irvalue : !debuginfo.ti.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>> : !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>} : () -> ()

// -----

// An index past the last member is an error, not an out-of-range read.
// expected-error @below {{field index out of bounds for struct type: !debuginfo.struct<S(<a: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <b: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <c: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>}}
"test.a"() {a = #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>, 3> : !debuginfo.struct<S(<a: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <b: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <c: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>} : () -> ()

// -----

// expected-error @below {{operand type does not match struct field type at index 2}}
"test.a"() {a = #debuginfo.expr.agg<#debuginfo.expr.irvalue : !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>, 2> : !debuginfo.struct<S(<a: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <b: !debuginfo.basic<Int8 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>>, <c: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>)>} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse DebugInfo_DIDerefExprAttr parameter 'ptrExpr' which is to be a `DIExprAttr`}}
"test.a"() {a = #debuginfo.expr.deref<#debuginfo.file<"a" in "b">> : i32} : () -> ()

// -----

// expected-error @below {{invalid kind of attribute specified}}
// expected-error @below {{failed to parse DebugInfo_DIRefOfExprAttr parameter 'valueExpr' which is to be a `DIExprAttr`}}
"test.a"() {a = #debuginfo.expr.refof<1 : i32> : i32} : () -> ()

// -----

// expected-error @below {{expected attribute value}}
// expected-error @below {{failed to parse DebugInfo_DIAggregatesIntoExprAttr parameter 'fieldExpr' which is to be a `DIExprAttr`}}
"test.a"() {a = #debuginfo.expr.agg<, 1> : i32} : () -> ()

// -----

// expected-error @below {{expected integer value}}
// expected-error @below {{failed to parse DebugInfo_DIAggregatesIntoExprAttr parameter 'fieldIndex' which is to be a `unsigned`}}
"test.a"() {a = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32, x> : i32} : () -> ()

// -----

// expected-error @below {{expected ','}}
"test.a"() {a = #debuginfo.expr.agg<#debuginfo.expr.irvalue : i32> : i32} : () -> ()
