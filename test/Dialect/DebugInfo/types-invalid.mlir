// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+1 {{unknown  type `ti` in dialect `debuginfo`}}
"test.op"() {t = !debuginfo.ti<i32>} : () -> ()

// -----

// expected-error@+1 {{unknown  type `Basic` in dialect `debuginfo`}}
"test.op"() {t = !debuginfo.Basic<i32>} : () -> ()

// -----

// expected-error@+1 {{expected valid keyword or string}}
"test.op"() {t = !debuginfo.basic<1 {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed}>} : () -> ()

// -----

// expected-error@+2 {{expected valid keyword}}
// expected-error@+1 {{expected a parameter name in struct}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, 1 = 8}>} : () -> ()

// -----

// expected-error@+1 {{duplicate or unknown struct parameter name: sizeInBits}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, sizeInBits = 8, encoding = DW_ATE_signed}>} : () -> ()

// -----

// expected-error@+1 {{duplicate or unknown struct parameter name: name}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, name = 1, alignInBits = 8, encoding = DW_ATE_signed}>} : () -> ()

// -----

// After the last key the group closes.
// expected-error@+1 {{expected '}'}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_signed, name = 1}>} : () -> ()

// -----

// A missing key fails at the expected ','.
// expected-error@+1 {{expected ','}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, alignInBits = 8}>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse DebugInfo_DIBasicType parameter 'sizeInBits' which is to be a `uint64_t`}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = x, alignInBits = 8, encoding = DW_ATE_signed}>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse DebugInfo_DIBasicType parameter 'alignInBits' which is to be a `uint32_t`}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, alignInBits = 4294967296, encoding = DW_ATE_signed}>} : () -> ()

// -----

// expected-error@+2 {{invalid debug info debug info encoding name: DW_ATE_nothing}}
// expected-error@+1 {{failed to parse DebugInfo_DIBasicType parameter 'encoding' which is to be a `unsigned`}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, alignInBits = 8, encoding = DW_ATE_nothing}>} : () -> ()

// -----

// expected-error@+2 {{expected valid keyword}}
// expected-error@+1 {{failed to parse DebugInfo_DIBasicType parameter 'encoding' which is to be a `unsigned`}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, alignInBits = 8, encoding = }>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse DebugInfo_DIBasicType parameter 'encoding' which is to be a `unsigned`}}
"test.op"() {t = !debuginfo.basic<b {sizeInBits = 8, alignInBits = 8, encoding = 4294967296}>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse DebugInfo_DIArrayType parameter 'elementCount' which is to be a `uint64_t`}}
"test.op"() {t = !debuginfo.array<x x i32>} : () -> ()

// -----

// expected-error@+1 {{expected 'x'}}
"test.op"() {t = !debuginfo.array<4xi32>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse DebugInfo_PointerType parameter 'sizeInBits' which is to be a `unsigned`}}
"test.op"() {t = !debuginfo.ptr<i32 {sizeInBits = -, alignInBits = 64}>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse DebugInfo_PointerType parameter 'alignInBits' which is to be a `unsigned`}}
"test.op"() {t = !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 4294967296}>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse DebugInfo_PointerType parameter 'addressSpace' which is to be a `std::optional<unsigned>`}}
"test.op"() {t = !debuginfo.ptr<i32 {sizeInBits = 64, alignInBits = 64, addressSpace = 4294967296}>} : () -> ()

// -----

// The pointer's keys come in a fixed order.
// expected-error@+1 {{expected 'sizeInBits'}}
"test.op"() {t = !debuginfo.ptr<i32 {alignInBits = 64, sizeInBits = 64}>} : () -> ()

// -----

// expected-error@+2 {{expected '<'}}
// expected-error@+1 {{failed to parse DebugInfo_DIStructType parameter 'members' which is to be a `::llvm::ArrayRef<DIMemberType>`}}
"test.op"() {t = !debuginfo.struct<S(a)>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of type specified: expected debuginfo.member, but found '!debuginfo.unspecified<"u">'}}
// expected-error@+1 {{failed to parse DebugInfo_DIStructType parameter 'members' which is to be a `::llvm::ArrayRef<DIMemberType>`}}
"test.op"() {t = !debuginfo.struct<S(!debuginfo.unspecified<"u">)>} : () -> ()

// -----

// expected-error@+2 {{invalid debug info debug info calling convention name: DW_CC_none}}
// expected-error@+1 {{failed to parse DebugInfo_DISubroutineType parameter 'callingConvention' which is to be a `unsigned`}}
"test.op"() {t = !debuginfo.subroutine<() -> (): DW_CC_none>} : () -> ()

// -----

// expected-error@+2 {{expected valid keyword}}
// expected-error@+1 {{failed to parse DebugInfo_DISubroutineType parameter 'callingConvention' which is to be a `unsigned`}}
"test.op"() {t = !debuginfo.subroutine<() -> (): >} : () -> ()

// -----

// expected-error@+1 {{expected '('}}
"test.op"() {t = !debuginfo.subroutine<i32 -> (): DW_CC_normal>} : () -> ()

// -----

// expected-error@+2 {{expected non-function type}}
// expected-error@+1 {{failed to parse DebugInfo_DIUnresolvedMLIRType parameter 'type' which is to be a `Type`}}
"test.op"() {t = !debuginfo.unresolved<>} : () -> ()

// -----

// expected-error@+1 {{should not wrap unresolved type in another: '!debuginfo.unresolved<i32>'}}
"test.op"() {t = !debuginfo.unresolved<!debuginfo.unresolved<i32>>} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse DebugInfo_DIUnspecifiedType parameter 'name' which is to be a `StringAttr`}}
"test.op"() {t = !debuginfo.unspecified<>} : () -> ()

// -----

// expected-error@+2 {{invalid kind of attribute specified}}
// expected-error@+1 {{failed to parse DebugInfo_DIUnspecifiedType parameter 'name' which is to be a `StringAttr`}}
"test.op"() {t = !debuginfo.unspecified<1>} : () -> ()

// -----

// expected-error@+2 {{expected '<'}}
// expected-error@+1 {{failed to parse DebugInfo_DIVariantType parameter 'variants' which is to be a `::llvm::ArrayRef<DIMemberType>`}}
"test.op"() {t = !debuginfo.variant<V(a) {sizeInBits = 8, alignInBits = 8}>} : () -> ()

// -----

// expected-error@+2 {{expected '<'}}
// expected-error@+1 {{failed to parse DebugInfo_DIVariantType parameter 'discriminatorRef' which is to be a `DIMemberType`}}
"test.op"() {t = !debuginfo.variant<V(), tag {sizeInBits = 8, alignInBits = 8}>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse DebugInfo_DIVariantType parameter 'sizeInBits' which is to be a `uint64_t`}}
"test.op"() {t = !debuginfo.variant<V() {sizeInBits = z, alignInBits = 8}>} : () -> ()

// -----

// expected-error@+2 {{integer value too large}}
// expected-error@+1 {{failed to parse DebugInfo_DIVariantType parameter 'alignInBits' which is to be a `uint32_t`}}
"test.op"() {t = !debuginfo.variant<V() {sizeInBits = 8, alignInBits = 4294967296}>} : () -> ()

// -----

// expected-error@+2 {{expected integer value}}
// expected-error@+1 {{failed to parse DebugInfo_DIVectorType parameter 'elementCount' which is to be a `uint64_t`}}
"test.op"() {t = !debuginfo.vector<x x i32>} : () -> ()

// -----

// expected-error@+2 {{expected attribute value}}
// expected-error@+1 {{failed to parse DebugInfo_DIVectorType parameter 'name' which is to be a `StringAttr`}}
"test.op"() {t = !debuginfo.vector<4 x i32 {name = }>} : () -> ()

// -----

// expected-error@+1 {{duplicate or unknown struct parameter name: name}}
"test.op"() {t = !debuginfo.vector<4 x i32 {name = "a", name = "b"}>} : () -> ()

// -----

// expected-error@+2 {{expected valid keyword}}
// expected-error@+1 {{expected a parameter name in struct}}
"test.op"() {t = !debuginfo.vector<4 x i32 {name = "a", }>} : () -> ()

// -----

// Sizes that do not fit in 64 bits are refused, never wrapped.
// expected-error@+1 {{size in bits of 'debuginfo.array' overflows 64 bits: 1152921504606846976 elements of 32 bits; use fewer or smaller elements}}
"test.op"() {t = !debuginfo.array<1152921504606846976 x !debuginfo.basic<I {sizeInBits = 32, alignInBits = 32, encoding = DW_ATE_signed}>>} : () -> ()

// -----

// expected-error@+1 {{size in bits of 'debuginfo.vector' overflows 64 bits: 3 elements of 9223372036854775807 bits; use fewer or smaller elements}}
"test.op"() {t = !debuginfo.vector<3 x !debuginfo.basic<I {sizeInBits = 9223372036854775807, alignInBits = 1, encoding = DW_ATE_signed}>>} : () -> ()

// -----

// expected-error@+1 {{size in bits of 'debuginfo.struct' 'S' overflows 64 bits; use fewer or smaller members}}
"test.op"() {t = !debuginfo.struct<S(<a: !debuginfo.basic<I {sizeInBits = 9223372036854775808, alignInBits = 8, encoding = DW_ATE_signed}>>, <b: !debuginfo.basic<I {sizeInBits = 9223372036854775808, alignInBits = 8, encoding = DW_ATE_signed}>>)>} : () -> ()

// -----

// The rounding up to the member's alignment overflows as well.
// expected-error@+1 {{size in bits of 'debuginfo.struct' 'S' overflows 64 bits; use fewer or smaller members}}
"test.op"() {t = !debuginfo.struct<S(<a: !debuginfo.basic<I {sizeInBits = 18446744073709551609, alignInBits = 8, encoding = DW_ATE_signed}>>, <b: !debuginfo.basic<J {sizeInBits = 0, alignInBits = 16, encoding = DW_ATE_signed}>>)>} : () -> ()
