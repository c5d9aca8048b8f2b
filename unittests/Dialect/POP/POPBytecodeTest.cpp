//===- POPBytecodeTest.cpp ------------------------------------------------===//
//
// The dialect's entries byte by byte through the table writer and reader,
// and whole files through MLIR's own writer and reader, with the damage
// sweeps and a table of corrupted fields.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/APInt.h"

#include "TestUtils/DialectBytecodeSweeps.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
namespace POP = Q::BROX::POP;

namespace {

/// Integer literals are written in the encoding of MLIR's writer of
/// integers of a known width: one byte up to 8 bits, a signed varint up to
/// 64, else the count of active words and each word.
class EntryWriter : public TableBytecodeWriter {
public:
  EntryWriter()
      : TableBytecodeWriter({.signedVarInts = true, .flagBytes = true}) {}

  // Only the bits are written here. In an int literal entry the width is a field of its own ahead
  // of them, so the reader picks the same branch from that width. The byte patterns in the layout
  // and malformed-entry tests depend on this encoding, so a change to a threshold or to the
  // extension breaks them.
  void writeAPIntWithKnownWidth(const llvm::APInt &value) override {
    unsigned width = value.getBitWidth();
    if (width <= 8) {
      // Zero extension keeps the bits above the width clear. The value -1 at width 1 is stored as
      // 0x01, not 0xFF, and -128 at width 8 as 0x80.
      bytes.push_back(uint8_t(value.getZExtValue()));
      return;
    }
    if (width <= 64) {
      // The sign bit of the value is not spread: -129 takes 9 bits with the pattern 0x17F, so the
      // signed varint carries 383. Only at the full 64 bits does the cast give a negative number,
      // as for -2^63.
      writeSignedVarInt(int64_t(value.getZExtValue()));
      return;
    }
    // Leading zero words are left out, so the count can be smaller than the width suggests. 2^128
    // - 1 has width 129 and occupies three words, but the top one holds just the clear sign bit,
    // so two are written. A negative value has its top bit set and keeps all its words.
    unsigned words = value.getActiveWords();
    writeVarInt(words);
    // Words go out from the least significant up. 2^64 has width 66 and is written as the count 2,
    // then the words 0 and 1.
    for (unsigned i = 0; i < words; ++i)
      writeSignedVarInt(int64_t(value.getRawData()[i]));
  }
};

// Declared ahead of its definition because the fixture alias below takes the function as a
// template argument.
std::vector<Attribute> buildEncodable(MLIRContext &ctx);

using POPBytecodeTest =
    DialectBytecodeTest<POP::POPDialect, EntryWriter, buildEncodable>;

// Parses one attribute in the given context. A text that does not parse is reported with its
// spelling, and the null attribute is still returned: the fatal ASSERT macros cannot be used in a
// function that returns a value.
Attribute parse(MLIRContext &ctx, llvm::StringRef text) {
  Attribute attr = parseAttribute(text, &ctx);
  EXPECT_TRUE(attr) << text.str();
  return attr;
}

// Builds an integer literal from decimal text, so values far beyond 64 bits, such as 2^128 - 1,
// can be given. The text must be a valid decimal number: the expectation does not stop the
// function, and the result is dereferenced right after it.
POP::IntLiteralAttr literal(MLIRContext &ctx, llvm::StringRef decimal) {
  Q::ErrorOr<Q::IPInt> value = Q::IPInt::fromString(decimal);
  EXPECT_TRUE(bool(value)) << decimal.str();
  return POP::IntLiteralAttr::get(&ctx, *value);
}

/// One entry of every kind with a code, with the corner cases of their
/// fields; types as type attributes.
std::vector<Attribute> buildEncodable(MLIRContext &ctx) {
  Builder b(&ctx);
  Type i32 = b.getI32Type(), index = b.getIndexType();
  std::vector<Attribute> out;
  // The values sit on both sides of each change of encoding. 127 and -128 are the last to fit 8
  // bits, while 128, -129 and 255 need 9 and move to a varint. -2^63 fits 64 bits, but 2^63 needs
  // 65 for its clear sign bit and moves to counted words. The last three, 2^64, -2^100 and 2^128 -
  // 1, need two words each.
  for (const char *value :
       {"0", "-1", "5", "127", "128", "-128", "-129", "255",
        "9223372036854775808", "-9223372036854775808", "18446744073709551616",
        "-1267650600228229401496703205376",
        "340282366920938463463374607431768211455"})
    out.push_back(literal(ctx, value));
  // An entry may span several string pieces, and only a comma ends it, so a dropped comma would
  // join two entries into one text that no longer parses. The float literal with the long
  // numerator is -(2^127 + 1) over 3: one below the 128-bit minimum, so its numerator has width
  // 129 and exercises the counted-words form inside a float literal.
  const char *texts[] = {
      "#pop<fmf nnan|ninf>",
      "#pop<fmf fast>",
      "#pop<global_alloc_addr_space gpu_shared>",
      "#pop<atomic_ordering seq_cst>",
      "#pop<bin_op min>",
      "#pop<int_literal.bin_kind pow>",
      "#pop<int_literal.cmp_pred ge>",
      "#pop<float_literal.special_values neg_inf>",
      "#pop<float_literal.bin_kind truediv>",
      "#pop<float_literal.cmp_pred ne>",
      "#pop.float_literal<1|10> : !pop.float_literal",
      "#pop.float_literal<-170141183460469231731687303715884105729|3> : "
      "!pop.float_literal",
      "#pop.float_literal<nan> : !pop.float_literal",
      "#pop.float_literal<0|1> : !pop.float_literal",
      "#pop.union<:scalar<si32> 5> : !pop.union<scalar<si32>, f32>",
      "#pop.union<7> : !pop.union<[Ts]>",
      "#pop.array<> : !pop.array<0, i32>",
      "#pop.array<1, 2, 3> : !pop.array<3, index>",
      "#pop.variadic_to_array<:param_list<index> V>",
      "#pop.int_literal_convert<N> : !brox.scalar<ui8>",
      "#pop.int_literal_bin<sub #brox.param.decl.ref<\"N\"> : "
      "!pop.int_literal, #pop.int_literal<4> : !pop.int_literal> : "
      "!pop.int_literal",
      "#pop.int_literal_cmp<lt N, 4> : i1",
      "#pop.float_literal_isa<nan F> : i1",
      "#pop.int_to_float_literal<N> : !pop.float_literal",
      "#pop.float_to_int_literal<F> : !pop.int_literal",
      "#pop.float_literal_bin<mul F, #pop.float_literal<1|5>> : "
      "!pop.float_literal",
      "#pop.float_literal_cmp<le F, #pop.float_literal<inf>> : i1",
      "#pop.float_literal_convert<F> : !brox.scalar<f32>",
      "#pop.string_size<S>",
      "#pop.string_concat<\"a\", S>",
      "#pop.cast<#brox.param.decl.ref<\"X\"> : !brox.scalar<si32>> : "
      "!brox.scalar<f32>",
      "#pop.dtype_to_ui8<D>",
      "#pop.dtype_from_ui8<#brox.param.decl.ref<\"U\"> : ui8>",
      "#pop.simd_neg<#brox.param.decl.ref<\"X\"> : !brox.scalar<si8>>",
      "#pop.simd_floor<#brox.param.decl.ref<\"X\"> : !brox.scalar<f32>>",
      "#pop.simd_ceil<#brox.param.decl.ref<\"X\"> : !brox.scalar<f32>>",
      "#pop.simd_trunc<#brox.param.decl.ref<\"X\"> : !brox.scalar<f32>>",
      "#pop.simd_abs<#brox<simd 4294967295> : !brox.scalar<index>>",
      "#pop.simd_round<#brox.param.decl.ref<\"X\"> : !brox.scalar<f32>>",
      "#pop.simd_sub<#brox.param.decl.ref<\"X\"> : !brox.scalar<ui8>, "
      "#brox<simd 1> : !brox.scalar<ui8>>",
      "#pop.simd_shl<#brox<simd 1> : !brox.scalar<si32>, #brox<simd 32> : "
      "!brox.scalar<ui32>>",
      "#pop.simd_shr<#brox<simd 4294967295> : !brox.scalar<index>, "
      "#brox<simd 1> : !brox.scalar<uindex>>",
      "#pop.simd_reduce_or<#brox.simd<\"1\", \"2\"> : !brox.simd<2, f32>> : "
      "!brox.scalar<f32>",
      "#pop.simd_reduce_and<#brox.param.decl.ref<\"V\"> : !brox.simd<4, ui8>> "
      ": !brox.scalar<ui8>",
  };
  for (const char *text : texts)
    out.push_back(parse(ctx, text));
  out.push_back(TypeAttr::get(POP::ArrayType::get(4, i32)));
  // A symbolic size and a nested element type in one entry: the outer size is the parameter N,
  // passed as a typed attribute instead of a number, and the element is itself an array type of
  // size 0.
  out.push_back(TypeAttr::get(POP::ArrayType::get(
      llvm::cast<TypedAttr>(parse(ctx, "#brox.param.decl.ref<\"N\"> : index")),
      POP::ArrayType::get(0, index))));
  // A union with no members is a valid type and has to survive the round trip as well as one with
  // two.
  out.push_back(TypeAttr::get(POP::UnionType::get(&ctx, ArrayRef<Type>{})));
  out.push_back(TypeAttr::get(POP::UnionType::get(&ctx, {i32, index})));
  out.push_back(TypeAttr::get(POP::IntLiteralType::get(&ctx)));
  out.push_back(TypeAttr::get(POP::FloatLiteralType::get(&ctx)));
  return out;
}

// Instantiates the shared typed suite for this fixture, which carries the dialect, the entry
// writer and the list of entries as its template arguments.
INSTANTIATE_TYPED_TEST_SUITE_P(POPDialect, DialectBytecodeSweeps,
                               POPBytecodeTest);

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

TEST_F(POPBytecodeTest, EntriesHaveTheStoredLayout) {
  // Each row gives a name, the attribute, its expected bytes, then the attributes and the types
  // the entry refers to. Small numbers are one-byte varints holding twice the value plus one, so
  // the leading 0x15 is code 10. A reference is an index into the row's lists in the same form:
  // 0x01 is the first element, 0x03 the second.
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type i32 = b.getI32Type();
  // A float literal stores its kind as a reference to a separate attribute, so the rows for float
  // literals need that kind attribute to list as a dependency.
  auto kind = [&](POP::FloatLiteralSpecialValues value) {
    return POP::FloatLiteralSpecialValuesAttr::get(&ctx, value);
  };
  auto normal = kind(POP::FloatLiteralSpecialValues::normal);
  auto nan = kind(POP::FloatLiteralSpecialValues::nan);
  // Used in two roles: as the type an empty array attribute refers to, and wrapped in a type
  // attribute as an entry in its own right.
  auto empty = POP::ArrayType::get(0, i32);
  // Width includes the sign bit: 5 is 0101, so width 4, while 0 and -1 both fit width 1. A float
  // literal's optional numerator is marked by twice its width plus one, and that marker is again a
  // varint: width 2 gives 5, stored as 0x0B. Marker 0, stored as 0x01, means no value, as in the
  // nan row. Types are numbered apart from attributes, so a leading 0x01 is atomic_ordering in one
  // row and the array type in another.
  expectLayouts({
      // Code 10, width 4, the four bits in one byte.
      {"int_literal 5", literal(ctx, "5"), {0x15, 0x09, 0x05}},
      {"int_literal 0", literal(ctx, "0"), {0x15, 0x03, 0x00}},
      {"int_literal -1", literal(ctx, "-1"), {0x15, 0x03, 0x01}},
      {"int_literal 127", literal(ctx, "127"), {0x15, 0x11, 0x7F}},
      {"int_literal -128", literal(ctx, "-128"), {0x15, 0x11, 0x80}},
      // Nine bits: a signed varint of the bits.
      {"int_literal 128", literal(ctx, "128"),
       concat({{0x15, 0x13}, varInt(zigzag(128))})},
      // 2^63 needs 65 bits: the count of active words, then each.
      {"int_literal 2^63", literal(ctx, "9223372036854775808"),
       concat({{0x15},
               varInt(65),
               varInt(1),
               varInt(zigzag(int64_t(uint64_t(1) << 63)))})},
      {"float_literal nan",
       POP::FloatLiteralAttr::get(&ctx, POP::FloatLiteralSpecialValues::nan),
       {0x17, 0x01, 0x01},
       {nan}},
      // A present numerator of width 2 is marked 5; the denominator 2 has
      // width 3.
      {"float_literal 1/2",
       POP::FloatLiteralAttr::get(&ctx, Q::IPRational(1, 2)),
       {0x17, 0x01, 0x0B, 0x01, 0x07, 0x02},
       {normal}},
      {"empty array",
       POP::ArrayAttr::get({}, empty),
       {0x09, 0x01, 0x01},
       {},
       {empty}},
      {"atomic_ordering seq_cst",
       POP::AtomicOrderingAttr::get(&ctx, POP::AtomicOrdering::seq_cst),
       {0x01, 0x0D}},
      {"bin_op xchg",
       POP::AtomicBinOpAttr::get(&ctx, POP::AtomicBinOp::xchg),
       {0x03, 0x01}},
      {"fmf fast", POP::FastmathFlagsAttr::get(&ctx, POP::FastmathFlags::fast),
       concat({{0x05}, varInt(127)})},
      {"int_literal.cmp_pred ge",
       POP::IntLiteralCmpPredAttr::get(&ctx, POP::IntLiteralCmpPred::ge),
       {0x0B, 0x0B}},
      {"int_literal.bin_kind pow",
       POP::IntLiteralBinKindAttr::get(&ctx, POP::IntLiteralBinKind::pow),
       {0x0D, 0x15}},
      {"float_literal.special_values nan", nan, {0x0F, 0x09}},
      {"float_literal.cmp_pred lt",
       POP::FloatLiteralCmpPredAttr::get(&ctx, POP::FloatLiteralCmpPred::lt),
       {0x11, 0x05}},
      {"float_literal.bin_kind floordiv",
       POP::FloatLiteralBinKindAttr::get(&ctx,
                                         POP::FloatLiteralBinKind::floordiv),
       {0x13, 0x09}},
      {"global_alloc_addr_space gpu_shared",
       POP::GlobalAllocAddressSpaceAttr::get(
           &ctx, POP::GlobalAllocAddressSpace::gpu_shared),
       {0x4D, 0x03}},
      {"array type",
       TypeAttr::get(empty),
       {0x01, 0x01, 0x01},
       {b.getIndexAttr(0)},
       {i32}},
      {"int_literal type",
       TypeAttr::get(POP::IntLiteralType::get(&ctx)),
       {0x05}},
      {"float_literal type",
       TypeAttr::get(POP::FloatLiteralType::get(&ctx)),
       {0x07}},
  });
}

TEST_F(POPBytecodeTest, MalformedEntriesAreRefused) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type i32 = b.getI32Type(), index = b.getIndexType();
  auto kind = [&](POP::FloatLiteralSpecialValues value) -> Attribute {
    return POP::FloatLiteralSpecialValuesAttr::get(&ctx, value);
  };
  // The two kinds drive opposite checks: a normal literal must carry a value, and a nan must not.
  Attribute normal = kind(POP::FloatLiteralSpecialValues::normal);
  Attribute nan = kind(POP::FloatLiteralSpecialValues::nan);
  // The sole member is i32, so an index value offered to this union is of no member type.
  auto unionI32 = POP::UnionType::get(&ctx, {i32});
  // An attribute that is valid in itself but has the int literal type, for places where an index
  // or a union is expected.
  Attribute five = literal(ctx, "5");
  // A well-formed index constant. It stands in most rows where an operand of the wrong type must
  // be refused, so the failure comes from the type check and not from a damaged operand.
  Attribute indexOne = b.getIndexAttr(1);
  // The counts are the numbers of codes in use: attributes run from 0 to 38, the last being
  // global_alloc_addr_space with lead byte 0x4D, and types from 0 to 3. They have to grow when the
  // dialect gains an entry kind.
  std::vector<MalformedEntry> entries =
      unknownCodes(/*numAttributeCodes=*/39, /*numTypeCodes=*/4);
  // Each row gives a name, whether the bytes are a type entry, the bytes, the expected message,
  // then the attributes and types referred to; an empty message means the entry must read. Bad
  // values lie just past a limit: seq_cst is 6, so 7 names no ordering, and 0x15 sets a fifth bit
  // under width 4. The rows with 2^32 expect the full number in the message, since cut to 32 bits
  // it would be 0. Width 8 with the value 5 is refused because 4 bits are enough, which leaves one
  // encoding per integer.
  std::vector<MalformedEntry> damaged = {
      {"ordering that names no case",
       false,
       {0x01, 0x0F},
       "invalid pop.atomic_ordering value: 7"},
      {"ordering of 2^32", false, concat({{0x01}, varInt(uint64_t(1) << 32)}),
       "enumerator of pop.atomic_ordering out of range: 4294967296"},
      {"flag bit above the seven flags", false, concat({{0x05}, varInt(128)}),
       "invalid pop.fmf value: 128"},
      {"address space that names no case",
       false,
       {0x4D, 0x05},
       "invalid pop.global_alloc_addr_space value: 2"},
      {"integer of width 0",
       false,
       {0x15, 0x01},
       "invalid integer literal width 0"},
      {"integer of width 2^32", false,
       concat({{0x15}, varInt(uint64_t(1) << 32)}),
       "invalid integer literal width 4294967296"},
      {"bits above the width",
       false,
       {0x15, 0x09, 0x15},
       "integer literal has bits above its width 4"},
      {"bits above a width of 9", false,
       concat({{0x15, 0x13}, varInt(zigzag(512))}),
       "integer literal has bits above its width 9"},
      {"width not the shortest",
       false,
       {0x15, 0x11, 0x05},
       "integer literal of width 8 is not in its shortest form"},
      {"width beyond the bytes that follow", false,
       concat({{0x15}, varInt(1000000), varInt(1), varInt(2)}),
       "integer literal of width 1000000 with 1 words"},
      {"normal float literal without a value",
       false,
       {0x17, 0x01, 0x01},
       "normal float literal without a value",
       {normal}},
      {"nan with a value",
       false,
       {0x17, 0x01, 0x07, 0x01},
       "float literal of a special kind with a value",
       {nan}},
      {"even optional marker",
       false,
       {0x17, 0x01, 0x05},
       "invalid optional integer marker 2",
       {normal}},
      {"zero denominator",
       false,
       {0x17, 0x01, 0x07, 0x01, 0x03, 0x00},
       "float literal with a zero denominator",
       {normal}},
      {"special value of another kind",
       false,
       {0x17, 0x01, 0x01},
       "expected Q::BROX::POP::FloatLiteralSpecialValuesAttr, but got: "
       "#pop<fmf none>",
       {POP::FastmathFlagsAttr::get(&ctx, POP::FastmathFlags::none)}},
      {"union of a non-union type",
       false,
       {0x07, 0x01, 0x01},
       "expected Q::BROX::POP::UnionType, but got: 'i32'",
       {five},
       {i32}},
      {"union value of no member type",
       false,
       {0x07, 0x01, 0x01},
       "value type 'index' is not a union element type of "
       "'!pop.union<i32>'",
       {indexOne},
       {unionI32}},
      {"array with fewer values than its size",
       false,
       {0x09, 0x03, 0x01, 0x01},
       "array attribute type requires 2 elements but value has 1",
       {indexOne},
       {POP::ArrayType::get(2, index)}},
      {"array element of another type",
       false,
       {0x09, 0x05, 0x01, 0x03, 0x01},
       "array element #1 has type '!pop.int_literal' but expected 'index'",
       {indexOne, five},
       {POP::ArrayType::get(2, index)}},
      {"array of a symbolic size",
       false,
       {0x09, 0x01, 0x01},
       "array attribute expected a concrete size",
       {},
       {POP::ArrayType::get(
           llvm::cast<TypedAttr>(parse(ctx, "#brox.param.decl.ref<\"N\"> : "
                                            "index")),
           i32)}},
      {"variadic view of an index",
       false,
       {0x35, 0x01},
       "expected a 'variadic' type for the input, got: 'index'",
       {indexOne}},
      {"integer operator of another kind",
       false,
       {0x39, 0x01, 0x01, 0x03},
       "expected Q::BROX::POP::IntLiteralBinKindAttr, but got: #pop<fmf none>",
       {five, POP::FastmathFlagsAttr::get(&ctx, POP::FastmathFlags::none)}},
      {"array type of an i32 size",
       true,
       {0x01, 0x01, 0x01},
       "expected size expression to be index type",
       {b.getI32IntegerAttr(4)},
       {i32}},
      {"array type of a negative size",
       true,
       {0x01, 0x01, 0x01},
       "expected non-negative array size",
       {b.getIndexAttr(-1)},
       {i32}},
      {"union type over a list of indices",
       true,
       {0x03, 0x01},
       "expected a variadic of types for the union members",
       {parse(ctx, "#brox.param.decl.ref<\"V\"> : !brox.param_list<index>")}},
      {"cast of a non-SIMD value",
       false,
       {0x1F, 0x01, 0x01},
       "Invalid cast operands: input and output must be SIMD types",
       {indexOne},
       {parseType("!brox.scalar<si32>")}},
      {"dtype from an index",
       false,
       {0x23, 0x01},
       "Input type 'index' is invalid: must be ui8",
       {indexOne}},
      {"dtype to ui8 of an index",
       false,
       {0x21, 0x01},
       "DType type 'index' is invalid",
       {indexOne}},
      {"string size of an index",
       false,
       {0x49, 0x01},
       "expected a string operand, got: 'index'",
       {indexOne}},
      {"negation of an index",
       false,
       {0x25, 0x01},
       "requires a SIMD-typed operand",
       {indexOne}},
      {"difference of two types",
       false,
       {0x19, 0x01, 0x03},
       "requires two equally-typed SIMD operands",
       {parse(ctx, "#brox<simd 1> : !brox.scalar<ui8>"),
        parse(ctx, "#brox<simd 1> : !brox.scalar<ui16>")}},
      {"reduction to two elements",
       false,
       {0x31, 0x01, 0x01},
       "requires the one-element SIMD type of the vector's dtype, got: "
       "'!brox.simd<2, ui8>'",
       {parse(ctx, "#brox.param.decl.ref<\"V\"> : !brox.simd<4, ui8>")},
       {parseType("!brox.simd<2, ui8>")}},
      {"reduction to a non-SIMD type",
       false,
       {0x31, 0x01, 0x01},
       "expected Q::BROX::SIMDType, but got: 'i32'",
       {parse(ctx, "#brox.param.decl.ref<\"V\"> : !brox.simd<4, ui8>")},
       {i32}},
      // Well-formed neighbours of the cases above read.
      {"largest ordering", false, {0x01, 0x0D}, ""},
      {"all flags", false, concat({{0x05}, varInt(127)}), ""},
      {"empty union type",
       true,
       {0x03, 0x01},
       "",
       {llvm::cast<POP::UnionType>(POP::UnionType::get(&ctx, ArrayRef<Type>{}))
            .getVariadic()}},
  };
  // The unknown codes and the damaged fields go through one check, so both are held to the same
  // kind of exact message.
  entries.insert(entries.end(), damaged.begin(), damaged.end());
  expectMalformedEntries(entries);
}

//===----------------------------------------------------------------------===//
// Files
//===----------------------------------------------------------------------===//

TEST_F(POPBytecodeTest, FilesReadBackWithoutTheDialectText) {
  // The same list that feeds the sweeps is used, so a kind added to buildEncodable is also checked
  // in a whole file.
  std::vector<Attribute> attrs = buildEncodable(context);
  // Attributes cannot be written to a file by themselves, so one operation carries them all.
  OwningOpRef<Operation *> holder = makeHolder(context, attrs);
  std::string file = writeFile(*holder);
  // Every kind has an entry: no attribute is stored as its text.
  EXPECT_EQ(file.find("#pop"), std::string::npos);
  // Attributes and types print with different prefixes, so each needs its own search.
  EXPECT_EQ(file.find("!pop"), std::string::npos);
  // Attributes are uniqued per context, so in a new context each one has to be rebuilt from the
  // bytes. The context is declared before the operation read into it and is therefore destroyed
  // after it.
  std::unique_ptr<MLIRContext> fresh = makeContext();
  OwningOpRef<Operation *> read = readFile(*fresh, file);
  // Fatal, because the printing below dereferences the operation.
  ASSERT_TRUE(read);
  auto text = [](Operation *op) {
    std::string out;
    llvm::raw_string_ostream os(out);
    op->print(os);
    return out;
  };
  // The two sides live in different contexts, where equal attributes are still distinct objects,
  // so the printed forms are compared instead.
  EXPECT_EQ(text(read.get()), text(holder.get()));
}

} // namespace
