// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-op-generic %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// SIMD structs over a known dtype and width are aliased by them.
// CHECK-DAG: !Int = !lit.struct<#SIMD <:!lit.struct<@DType> {:dtype index}, :!lit.struct<@Width> {1}>>
// CHECK-DAG: !SIMD_f32_4 = !lit.struct<#SIMD <:!lit.struct<@DType> {:dtype f32}, :!lit.struct<@Width> {4}>>
// CHECK-DAG: !Scalar_si8 = !lit.struct<#SIMD <:!lit.struct<@DType> {:dtype si8}, :!lit.struct<@Width> {1}>>

// Struct values in attribute syntax: fields with their types unless index.
// CHECK-LABEL: "test.values"
// CHECK-SAME: a = #lit.struct<{}> : !lit.struct<@P>
// CHECK-SAME: b = #lit.struct<{x = 1, y: i32 = 2}> : !lit.struct<@P>
// CHECK-SAME: c = #lit.struct<{"a b" = 1}> : !lit.struct<@P>
"test.values"() {a = #lit.struct<{}> : !lit.struct<@P>,
  b = #lit.struct<{x = 1, y: i32 = 2}> : !lit.struct<@P>,
  c = #lit.struct<{"a b" = 1}> : !lit.struct<@P>} : () -> ()

// Extraction folds from a literal with the field, and stays an extraction
// otherwise; a field of another type is not folded.
// CHECK-LABEL: "test.extract"
// CHECK-SAME: a = 2 : i32
// CHECK-SAME: b = #lit.struct.extract<:!lit.struct<@P> {x = 1}, "z"> : index
// CHECK-SAME: c = #lit.struct.extract<:!lit.struct<@P> {x = 1}, "x"> : i64
// CHECK-SAME: d = #lit.struct.extract<:!lit.struct<@P> S, "x"> : index
// CHECK-SAME: e = #brox.unknown : i32
"test.extract"() {
  a = #lit.struct.extract<:!lit.struct<@P> {x = 1, y: i32 = 2}, "y"> : i32,
  b = #lit.struct.extract<:!lit.struct<@P> {x = 1}, "z"> : index,
  c = #lit.struct.extract<:!lit.struct<@P> {x = 1}, "x"> : i64,
  d = #lit.struct.extract<:!lit.struct<@P> S, "x"> : index,
  e = #lit.struct.extract<:!lit.struct<@P> #brox.unknown : !lit.struct<@P>, "x"> : i32} : () -> ()

// A one-field struct of that very field of a value of the type is the
// value; the value syntax writes a lone "_mlir_value" field bare.
// CHECK-LABEL: "test.one_field"
// CHECK-SAME: a = !lit.struct<@Q<:!lit.struct<@P> S>>
// CHECK-SAME: b = !lit.struct<@Q<:!lit.struct<@P> {N}>>
// CHECK-SAME: c = !lit.struct<@Q<:!lit.struct<@P> {:i32 7}>>
"test.one_field"() {
  a = !lit.struct<@Q<:!lit.struct<@P> {x = #lit.struct.extract<:!lit.struct<@P> S, "x"> : index}>>,
  b = !lit.struct<@Q<:!lit.struct<@P> {N}>>,
  c = !lit.struct<@Q<:!lit.struct<@P> {:i32 7}>>} : () -> ()

// A width that is not a constant gives no alias.
// CHECK-LABEL: "test.simd"
// CHECK-SAME: a = !Int, b = !SIMD_f32_4, c = !Scalar_si8
// CHECK-SAME: d = !lit.struct<#SIMD <:!lit.struct<@DType> {:dtype f32}, :!lit.struct<@Width> {W}>>
"test.simd"() {a = !lit.struct<@"std.SIMD" <:!lit.struct<@DType> {:!brox.dtype index}, :!lit.struct<@Width> {1}>>,
  b = !lit.struct<@"std.SIMD" <:!lit.struct<@DType> {:!brox.dtype f32}, :!lit.struct<@Width> {4}>>,
  c = !lit.struct<@"std.SIMD" <:!lit.struct<@DType> {:!brox.dtype si8}, :!lit.struct<@Width> {1}>>,
  d = !lit.struct<@"std.SIMD" <:!lit.struct<@DType> {:!brox.dtype f32}, :!lit.struct<@Width> {W}>>} : () -> ()
