// RUN: zarn-opt -allow-unregistered-dialect -mlir-print-local-scope %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect -mlir-print-local-scope | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s --check-prefix=ALIAS

// Every debug type prints back as it was read; ordinary IR types in a type
// slot become unresolved wrappers and print as themselves.

// CHECK-LABEL: "test.basic"
// CHECK-SAME: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>
// CHECK-SAME: !debuginfo.basic<Bool {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_boolean}>
// CHECK-SAME: !debuginfo.basic<"two words" {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_float}>
// CHECK-SAME: !debuginfo.basic<"" {sizeInBits = 0, alignInBits = 0, encoding = DW_ATE_unsigned}>
"test.basic"() {
  a = !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>,
  // The keys come in any order.
  b = !debuginfo.basic<Bool {encoding = DW_ATE_boolean, alignInBits = 8, sizeInBits = 8}>,
  c = !debuginfo.basic<"two words" {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_float}>,
  d = !debuginfo.basic<"" {sizeInBits = 0, alignInBits = 0, encoding = DW_ATE_unsigned}>
} : () -> ()

// Codes without a DWARF name print as numbers and read back.
// CHECK-LABEL: "test.codes"
// CHECK-SAME: a = !debuginfo.basic<Odd {sizeInBits = 8, alignInBits = 8, encoding = 250}>
// CHECK-SAME: b = !debuginfo.basic<Zero {sizeInBits = 8, alignInBits = 8, encoding = 0}>
// CHECK-SAME: c = !debuginfo.basic<Signed {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>
// CHECK-SAME: d = !debuginfo.subroutine<() -> (): 4294967295>
// CHECK-SAME: e = !debuginfo.subroutine<() -> (): DW_CC_pass_by_value>
"test.codes"() {
  a = !debuginfo.basic<Odd {sizeInBits = 8, alignInBits = 8, encoding = 250}>,
  b = !debuginfo.basic<Zero {sizeInBits = 8, alignInBits = 8, encoding = 0}>,
  c = !debuginfo.basic<Signed {sizeInBits = 8, alignInBits = 8, encoding = 5}>,
  d = !debuginfo.subroutine<() -> (): 4294967295>,
  e = !debuginfo.subroutine<() -> (): 5>
} : () -> ()

// CHECK-LABEL: "test.pointers"
// CHECK-SAME: a = !debuginfo.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64, addressSpace = 1}>
// CHECK-SAME: b = !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64}>
// CHECK-SAME: c = !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64}>
// CHECK-SAME: d = !debuginfo.ptr<i32 {sizeInBits = 32, alignInBits = 16, addressSpace = 0}>
// CHECK-SAME: e = !debuginfo.ti.ptr<!debuginfo.unspecified<"opaque">>
"test.pointers"() {
  a = !debuginfo.ptr<!debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}> {sizeInBits = 64, alignInBits = 64, addressSpace = 1}>,
  b = !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64}>,
  // An equals sign followed by the closing brace is no address space.
  c = !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64, addressSpace = }>,
  d = !debuginfo.ptr<i32 {sizeInBits = 32, alignInBits = 16, addressSpace = 0}>,
  e = !debuginfo.ti.ptr<!debuginfo.unspecified<"opaque">>
} : () -> ()

// CHECK-LABEL: "test.aggregates"
// CHECK-SAME: a = !debuginfo.struct<Pair(<a: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>, <"b c": i8>)>
// CHECK-SAME: b = !debuginfo.struct<""()>
// CHECK-SAME: c = !debuginfo.struct<"Pair[Int]"(<x: f32>)>
// CHECK-SAME: d = !debuginfo.variant<V(<a: i32>, <b: i64>), <tag: i8> {sizeInBits = 128, alignInBits = 64}>
// CHECK-SAME: e = !debuginfo.variant<E() {sizeInBits = 0, alignInBits = 8}>
// CHECK-SAME: f = !debuginfo.array<4 x !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>>
// CHECK-SAME: g = !debuginfo.array<0 x !debuginfo.struct<S()>>
// CHECK-SAME: h = !debuginfo.vector<4 x i32>
// CHECK-SAME: i = !debuginfo.vector<4 x i32>
// CHECK-SAME: j = !debuginfo.vector<8 x f16 {name = "half8"}>
// CHECK-SAME: k = !debuginfo.member<m: !debuginfo.unspecified<"u">>
"test.aggregates"() {
  // A member written as a full type is accepted too.
  a = !debuginfo.struct<Pair(<a: !debuginfo.basic<Int64 {sizeInBits = 64, alignInBits = 64, encoding = DW_ATE_signed}>>, !debuginfo.member<"b c": i8>)>,
  b = !debuginfo.struct<""()>,
  c = !debuginfo.struct<"Pair[Int]"(<x: f32>)>,
  d = !debuginfo.variant<V(<a: i32>, <b: i64>), <tag: i8> {sizeInBits = 128, alignInBits = 64}>,
  e = !debuginfo.variant<E() {alignInBits = 8, sizeInBits = 0}>,
  f = !debuginfo.array<4 x !debuginfo.basic<Int32 {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>>,
  g = !debuginfo.array<0 x !debuginfo.struct<S()>>,
  h = !debuginfo.vector<4 x i32>,
  // Empty braces are a vector without a name.
  i = !debuginfo.vector<4 x i32 {}>,
  j = !debuginfo.vector<8 x f16 {name = "half8"}>,
  k = !debuginfo.member<m: !debuginfo.unspecified<"u">>
} : () -> ()

// CHECK-LABEL: "test.subroutines"
// CHECK-SAME: a = !debuginfo.subroutine<() -> (): DW_CC_normal>
// CHECK-SAME: b = !debuginfo.subroutine<(i32, !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>) -> (f64): DW_CC_LLVM_Swift>
"test.subroutines"() {
  a = !debuginfo.subroutine<() -> (): DW_CC_normal>,
  b = !debuginfo.subroutine<(i32, !debuginfo.ptr<i8 {sizeInBits = 64, alignInBits = 64}>) -> (f64): DW_CC_LLVM_Swift>
} : () -> ()

// A slot written as an explicit wrapper is the same wrapper as the plain IR
// type; a wrapper of a debug type keeps its form so that it stays a wrapper.
// CHECK-LABEL: "test.unresolved"
// CHECK-SAME: a = !debuginfo.array<2 x i32>, b = !debuginfo.array<2 x i32>
// CHECK-SAME: c = !debuginfo.unresolved<tensor<?xf32>>
// CHECK-SAME: d = !debuginfo.unresolved<!debuginfo.unspecified<"x">>
// CHECK-SAME: e = !debuginfo.array<2 x !debuginfo.unresolved<!debuginfo.unspecified<"x">>>
"test.unresolved"() {
  a = !debuginfo.array<2 x i32>,
  b = !debuginfo.array<2 x !debuginfo.unresolved<i32>>,
  c = !debuginfo.unresolved<tensor<?xf32>>,
  d = !debuginfo.unresolved<!debuginfo.unspecified<"x">>,
  e = !debuginfo.array<2 x !debuginfo.unresolved<!debuginfo.unspecified<"x">>>
} : () -> ()

// Printed with aliases, members in lists and slots refer to them.
// ALIAS-DAG: !{{basic[0-9]*}} = !debuginfo.basic<Int64 {sizeInBits = 64
// ALIAS-DAG: !{{ptr[0-9]*}} = !debuginfo.ptr<!{{basic[0-9]*}} {sizeInBits = 64, alignInBits = 64, addressSpace = 1}>
// ALIAS-DAG: !{{member[0-9]*}} = !debuginfo.member<x: f32>
// ALIAS-DAG: !{{struct[0-9]*}} = !debuginfo.struct<"Pair[Int]"(!{{member[0-9]*}})>
// ALIAS-DAG: !{{variant[0-9]*}} = !debuginfo.variant<V(!{{member[0-9]*}}, !{{member[0-9]*}}), !{{member[0-9]*}} {sizeInBits = 128, alignInBits = 64}>
// ALIAS-DAG: !{{array[0-9]*}} = !debuginfo.array<2 x !{{unresolved[0-9]*}}>
