//===- BROXBytecodeTest.cpp -----------------------------------------------===//
//
// The core attributes' and types' bytecode entries, byte by byte through
// the table writer and reader, and whole files through MLIR's own writer
// and reader, with the damage sweeps of a reader of stored input.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/StringExtras.h"

#include "TestUtils/DialectBytecodeSweeps.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

using namespace Q::Testing;

/// SIMD constants hold integers of any width, in MLIR's encoding: one byte
/// up to 8 bits, a zigzag varint of the unsigned value up to 64, else a
/// count of active words and one zigzag varint per word.
class EntryWriter : public TableBytecodeWriter {
public:
  // Two fields need these options: the constraint's message may be absent, and the pointer's
  // nonnull flag is stored as a raw byte, 0x01 or 0x00, where a varint would give 0x03 or 0x01.
  EntryWriter()
      : TableBytecodeWriter({.optionalAttributes = true, .flagBytes = true}) {}

  // The bytes must match those of MLIR's own writer exactly: DamagedEntriesInFilesAreErrors
  // searches a real file for the bytes produced here and finds nothing if the two differ.
  void writeAPIntWithKnownWidth(const llvm::APInt &value) override {
    unsigned width = value.getBitWidth();
    if (width <= 8)
      return TableBytecodeWriter::writeAPIntWithKnownWidth(value);
    if (width <= 64) {
      // The value is zero-extended first, so a negative number narrower than 64 bits is stored as
      // a large positive one: -1 in 16 bits is 0xFFFF, zigzag makes it 0x1FFFE, and the varint
      // takes three bytes. Sign extension would give zigzag 1 and a single byte. At 64 bits the
      // cast keeps the bit pattern, so -1 does become 1.
      appendVarInt(bytes, zigzag(int64_t(value.getZExtValue())));
      return;
    }
    // Leading zero words are dropped, so the count depends on the value and not only on the width.
    // In 128 bits, 1 has one active word and 2^64 + 1 has two, while -1 fills both words. Zero
    // still counts as one word in APInt, so the count is at least 1.
    unsigned words = value.getActiveWords();
    appendVarInt(bytes, words);
    for (unsigned i = 0; i < words; ++i)
      appendVarInt(bytes, zigzag(int64_t(value.getRawData()[i])));
  }
};

// Declared ahead of its body because the fixture alias below takes the function as a template
// argument.
std::vector<Attribute> buildEncodable(MLIRContext &ctx);

using BROXBytecodeTest =
    DialectBytecodeTest<BROXDialect, EntryWriter, buildEncodable>;

/// Every coded kind, in the texts of the round-trip fixture
/// test/Dialect/BROX/bytecode.mlir, and the stored forms that text
/// cannot spell because parsing normalises them. Types are held as type
/// attributes.
std::vector<Attribute> buildEncodable(MLIRContext &ctx) {
  // The first character decides how a text is parsed: '!' as a type, anything else as an
  // attribute. Only kinds with a bytecode code belong here, because
  // FilesRoundTripIntoAFreshContext requires that no "#brox" or "!brox" text ends up in the file,
  // and a kind without a code is stored as text.
  static const char *const texts[] = {
      R"(#brox<cmp_pred eq>)",
      R"(#brox<exprs[1 : i32]>)",
      R"(#brox<param.decl N : index>)",
      R"(#brox<param.decls[#brox<param.decl N : index>]>)",
      R"(#brox<fn_gen_builder.param.decl T : !brox.type>)",
      R"(#brox<fn_gen_builder.param.decl.ref <"T", !brox.type>>)",
      R"(#brox<fn_gen_builder.param.decls[]>)",
      R"(#brox.param_list<1> : !brox.param_list<index>)",
      R"(#brox.param_list.reduce<0 : index, #brox.unknown : !brox.param_list<index>, #brox.unknown : !brox.generator<<index, param_list<index>, index>index>> : index)",
      R"(#brox.param_list.tabulate<2 : index, #brox.unknown : !brox.generator<<index>index>> : !brox.param_list<index>)",
      R"(#brox.param_list.size<:param_list<index> #brox.unknown : !brox.param_list<index>> : index)",
      R"(#brox.param_list.get<:param_list<index> #brox.unknown : !brox.param_list<index>, 0> : index)",
      R"(#brox.param_list.concat<#brox.unknown : !brox.param_list<!brox.param_list<index>>> : !brox.param_list<index>)",
      R"(#brox.unknown : index)",
      R"(#brox.singleton : index)",
      R"(#brox.unbound : index)",
      R"(#brox.none : !brox.none)",
      R"(#brox.param.decl.ref<"N"> : index)",
      R"(#brox.param.index.ref<0, 1> : index)",
      R"(#brox.type<i32, i32> : !brox.type)",
      R"(#brox.type_conforms_to_trait<#brox.unknown : !brox.type, #brox.unknown : !brox.type> : !brox.scalar<bool>)",
      R"(#brox.upcast<#brox.unknown : !brox.type> : !brox.type)",
      R"(#brox.downcast<#brox.unknown : !brox.type> : !brox.type)",
      R"(#brox.extension<#brox.unknown : !brox.type, [#brox.unknown : !brox.type]> : !brox.type)",
      R"(#brox.trait_symbol<@Copyable>)",
      R"(#brox<trait_symbols[<@Copyable>]>)",
      R"(#brox.get_witness<T, @Copyable, "copy"> : index)",
      R"(#brox.compile_offload_closure<#brox.unknown : !brox.target, #brox.unknown : i1> : !brox.string)",
      R"(#brox.get_linkage_name<#brox.unknown : !brox.target, #brox.unknown : i1> : !brox.string)",
      R"(#brox.linkage_name<"f" : !brox.string, true> : !brox.string)",
      R"(#brox.get_source_name<#brox.unknown : i1> : !brox.string)",
      R"(#brox.get_function_parameter_count<#brox.unknown : i1> : index)",
      R"(#brox.get_function_parameter_names<#brox.unknown : i1> : !brox.param_list<!brox.string>)",
      R"(#brox.get_function_is_raising<#brox.unknown : i1> : i1)",
      R"(#brox.compile_assembly<#brox.unknown : !brox.target, =asm, #brox.unknown : !brox.string, false, :i1 #brox.unknown> : !brox.string)",
      R"(#brox.get_type_name<#brox.unknown : !brox.type, #brox.unknown : i1> : !brox.string)",
      R"(#brox.struct_field_types<#brox.unknown : !brox.type> : !brox.param_list<!brox.type>)",
      R"(#brox.struct_field_names<#brox.unknown : !brox.type> : !brox.param_list<!brox.string>)",
      R"(#brox.struct_field_index_by_name<#brox.unknown : !brox.type, #brox.unknown : !brox.string> : index)",
      R"(#brox.struct_field_type_by_name<#brox.unknown : !brox.type, #brox.unknown : !brox.string> : !brox.type)",
      R"(#brox.struct_field_offset_by_index<#brox.unknown : !brox.type, 0 : index, #brox.unknown : !brox.target> : index)",
      R"(#brox.struct_field_offset_by_name<#brox.unknown : !brox.type, #brox.unknown : !brox.string, #brox.unknown : !brox.target> : index)",
      R"(#brox.is_struct_type<#brox.unknown : !brox.type> : i1)",
      R"(#brox.fn_type_is_cabi<#brox.unknown : !brox.type> : i1)",
      R"(#brox.get_base_type_name<#brox.unknown : !brox.type> : !brox.string)",
      R"(#brox.bind_params<:!brox.generator<<index, index>index> g, 1> : !brox.generator<<index>index>)",
      R"(#brox.genref<@S> : !brox.type)",
      R"(#brox.instref<@S> : !brox.type)",
      R"(#brox.dtype.constant<si32> : !brox.dtype)",
      R"(#brox.symbol.constant<@f> : !brox.generator<() -> ()>)",
      R"(#brox.func_ptr_bitcast<#brox.symbol.constant<@f> : !brox.generator<() -> ()>> : !brox.generator<() -> ()>)",
      R"(#brox.gen<1> : !brox.generator<<>index>)",
      R"(#brox.target<#Q.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", features = "", data_layout = "e", index_bit_width = 64>> : !brox.target)",
      R"(#brox.struct_def.field<"x" : #brox.unknown : !brox.type>)",
      R"(#brox.struct<1> : !brox.struct<(index)>)",
      R"(#brox.struct.extract<:!brox.type #brox.unknown, 0> : index)",
      R"(#brox.variant<1, 0> : !brox.variant<index>)",
      R"(#brox.env<{}>)",
      R"(#brox.param.expr<add, #brox.param.decl.ref<"N"> : !brox.scalar<index>, #brox.unknown : !brox.scalar<index>> : !brox.scalar<index>)",
      R"(#brox.param.identical<#brox.unknown : index, 1 : index> : !brox.scalar<bool>)",
      R"(#brox.param.mlir_op<"pop.add", {}> : !brox.generator<() -> i32>)",
      R"(#brox<decorators[]>)",
      R"(#brox.preserved<unit>)",
      R"(#brox.export<exported>)",
      R"(#brox<link.dependencies[@lib]>)",
      R"(#brox<tailkind musttail>)",
      R"(#brox.closure_method<call>)",
      R"(#brox.closure.symbol<@f, "g", #brox.closure_method<call>> : !brox.generator<() -> ()>)",
      R"(#brox.func.symbol<@f> : !brox.func<() -> ()>)",
      R"(#brox<deferred unit>)",
      R"(#brox<attr_ctor_deferred("a")>)",
      R"(#brox<to_string_deferred(unit)>)",
      R"(#brox.constraint<#brox.unknown : !brox.scalar<bool>, loc("x.zarn":1:2)>)",
      R"(#brox.constraint<#brox.unknown : !brox.scalar<bool>, loc("x.zarn":1:2), "never">)",
      R"(#brox.pog_metadata<"x", pos_or_kw, not_vararg>)",
      R"(#brox.fn_metadata<[read], "throws">)",
      R"(#brox.pog_list<[<"xs", pos_or_kw, pos_vararg>], read>)",
      R"(#brox.llvm.bitcode.lib<used = true, library = "lib.bc">)",
      R"(#brox<llvm.bitcode.libs[#brox.llvm.bitcode.lib<used = true, library = "lib.bc">]>)",
      R"(#brox<sugar alias, index, 1, 1>)",
      R"(#brox.cast_from_builtin<#brox.unknown : index> : !brox.scalar<index>)",
      R"(#brox.cast_to_builtin<#brox.unknown : !brox.scalar<index>> : index)",
      R"(#brox.simd<7> : !brox.scalar<si32>)",
      R"(#brox.simd_splat<#brox.unknown : !brox.scalar<si32>> : !brox.simd<4, si32>)",
      R"(!brox.param<:index N>)",
      R"(!brox.typevalue<#brox.unknown : !brox.type>)",
      R"(!brox.type)",
      R"(!brox.non_struct_type)",
      R"(!brox.dtype)",
      R"(!brox.string)",
      R"(!brox.generator<<index>index>)",
      R"(!brox.func<(index) -> i1>)",
      R"(!brox.func.literal<:!brox.func<() -> ()> #brox.func.symbol<@f>>)",
      R"(!brox.pointer<i8, nonnull>)",
      R"(!brox.param_list<index>)",
      R"(!brox.none)",
      R"(!brox.target)",
      R"(!brox.build_info)",
      R"(!brox.struct<#brox.unknown : !brox.param_list<!brox.type>>)",
      R"(!brox.struct_inst<"S"[T]<:!brox.type #brox.unknown>(x: #brox.unknown : !brox.type)>)",
      R"(!brox.variant<[#brox.unknown : !brox.param_list<!brox.type>]>)",
      R"(!brox.deferred)",
      R"(!brox.deferred_type<unit>)",
      R"(!brox.never)",
      R"(!brox.simd<4, f32>)",
      R"(!brox.scalar<f32>)",
      R"(#brox.dtype.constant<index> : !brox.dtype)",
      R"(#brox.dtype.constant<bool> : !brox.dtype)",
      R"(#brox.dtype.constant<f16> : !brox.dtype)",
      R"(#brox.simd<1, 18446744073709551617, -1, 0> : !brox.simd<4, si128>)",
      R"(#brox.simd<-1, 127> : !brox.simd<2, si8>)",
      R"(#brox<simd true> : !brox.simd<3, bool>)",
      R"(#brox.simd<"1.5", "-0.0"> : !brox.simd<2, f16>)",
      R"(#brox<simd <-9223372036854775808, 9223372036854775807>> : !brox.simd<2, index>)",
      R"(#brox<simd <>> : !brox.simd<0, ui32>)",
      R"(#brox.simd<0, 18446744073709551615> : !brox.simd<2, address>)",
      R"(#brox<simd 18446744073709551615> : !brox.simd<1, uindex>)",
      R"(!brox.pointer<i8>)",
      R"(!brox.generator<<>index>)",
      R"(#brox.struct.extract<:!brox.struct<(index, i32)> {1, 7}, #brox.unknown : index> : i32)",
      R"(!brox.param<:index sugar_member_alias(i32, "len", n)>)",
      R"(#brox<exprs[]>)",
      R"(#brox<link.dependencies[]>)",
      R"(#brox.param.expr<mul, #brox.param.decl.ref<"N"> : index, #brox.param.decl.ref<"M"> : index> : index)",
  };
  std::vector<Attribute> built;
  // The order of the result is fixed by the order of the texts. The file test builds the list once
  // per context and matches the two by position, so both builds have to give the same sequence.
  for (const char *text : texts) {
    Attribute attr;
    if (text[0] == '!') {
      if (Type type = parseType(text, &ctx))
        attr = TypeAttr::get(type);
    } else {
      attr = parseAttribute(text, &ctx);
    }
    // A text that fails to parse is reported and left out, and the loop goes on to show the other
    // failures. The ASSERT macros cannot be used here, since they return void and this function
    // returns a vector.
    EXPECT_TRUE(attr) << text;
    if (attr)
      built.push_back(attr);
  }

  Builder b(&ctx);
  // These operands are parsed from text, as they can be spelled; only the wrappers built from them
  // below cannot. The cast needs a non-null attribute, so a text that stops parsing ends the test
  // here.
  auto typeValue = cast<TypedAttr>(
      parseAttribute("#brox.type<i32, i32> : !brox.type", &ctx));
  auto otherRepresentation = cast<TypedAttr>(
      parseAttribute("#brox.type<i64, i32> : !brox.type", &ctx));
  auto constantStruct = cast<TypedAttr>(
      parseAttribute("#brox.struct<1, 7> : !brox.struct<(index, i32)>", &ctx));
  // getFromBytecode builds the stored form as it is, without the normalising done on parsing.
  // These three entries must stay last and in this order, because WrappedFormsReadBackUnchanged
  // finds them by counting back from the end of the list.
  built.push_back(TypeAttr::get(TypeValueType::getFromBytecode(typeValue)));
  built.push_back(
      TypeAttr::get(ParamType::getFromBytecode(otherRepresentation)));
  // Element 1 of {1, 7} is the i32 value 7, hence the i32 result type. The entry has to remain an
  // extraction and not turn into that 7, which the wrapped-forms test checks.
  built.push_back(StructExtractAttr::getFromBytecode(
      constantStruct, b.getIndexAttr(1), b.getI32Type()));
  return built;
}

// Runs the type-parameterised tests of DialectBytecodeSweeps with this fixture as their type. The
// fixture carries the dialect, the writer and the list of entries in its template arguments.
INSTANTIATE_TYPED_TEST_SUITE_P(BROXDialect, DialectBytecodeSweeps,
                               BROXBytecodeTest);

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

TEST_F(BROXBytecodeTest, EntriesHaveTheStoredLayout) {
  // In the expected bytes a one-byte varint is twice the value plus one, so 0x19 is code 12 and
  // 0x01 is zero. A reference is the varint of an index into the attribute or type list given
  // after the bytes: in the constraint's {0x01, 0x01, 0x03, 0x01} the code 0 is followed by
  // attribute 0, attribute 1 and a zero for the absent message.
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type index = b.getIndexType();
  Type i8 = b.getI8Type();
  auto none = parseAttr("#brox.none : !brox.none");
  // As a constant, a dtype is stored as a raw byte and not as a varint, so the 0x03 expected below
  // is dtype 3 itself. Within a SIMD entry the same dtype is a varint and reads 0x07, as the
  // malformed index payload further down shows.
  auto indexDType = parseAttr("#brox.dtype.constant<index> : !brox.dtype");
  auto constraintAttr = cast<ConstraintAttr>(parseAttr(
      "#brox.constraint<#brox.unknown : !brox.scalar<bool>, loc(\"x\":1:2)>"));
  // The two values take one and two active words. The payload of 1 is thus count 0x03 and word
  // 0x05 (zigzag 2), and that of 2^64 + 1 is count 0x05 followed by the word 0x05 twice.
  auto wide = parseAttr("#brox.simd<1, 18446744073709551617> : !brox.simd<2, "
                        "si128>");
  // Eight-bit payloads are raw bytes with no zigzag and no varint, so -1 is 0xFF and 127 is 0x7F.
  auto narrow = parseAttr("#brox.simd<-1, 127> : !brox.simd<2, si8>");
  Type wideType = cast<TypedAttr>(wide).getType();
  auto minusOne16 = parseAttr("#brox.simd<-1> : !brox.simd<1, si16>");
  Type narrowType = cast<TypedAttr>(narrow).getType();
  Type nonNull = parseType("!brox.pointer<i8, nonnull>");
  Type nullable = parseType("!brox.pointer<i8>");
  // Taken from the type itself, so that the attribute list holds exactly what the entry refers to.
  // Both pointer layouts use it, which also requires the nullable pointer to have the same address
  // space.
  Attribute zero = cast<PointerType>(nonNull).getAddressSpace();
  Type generator = parseType("!brox.generator<<>index>");
  // Its code byte 0x27 is also the one of a dtype constant. Attributes and types number their
  // codes separately, so a byte has a meaning only once it is known which of the two is being
  // read.
  Type never = parseType("!brox.never");
  auto emptyExprs = parseAttr("#brox<exprs[]>");
  // With no values the entry is the code, the symbol reference, a zero count and the type
  // reference, all three after the code being 0x01.
  auto genref = parseAttr("#brox.genref<@S> : !brox.type");
  // si128 is dtype 143, a two-byte varint; si8 is 135.
  Bytes si128 = varInt(143), si8 = varInt(135);

  // Each row gives a label, the attribute, its full bytes, and then the attributes and types the
  // references point to, in index order. A change to any of these bytes changes the stored format,
  // and files already written would no longer read the same.
  expectLayouts({
      {"none is its code alone", none, {0x19}},
      {"index dtype constant is the code and one byte",
       indexDType,
       {0x27, 0x03}},
      {"constraint without a message",
       constraintAttr,
       {0x01, 0x01, 0x03, 0x01},
       {constraintAttr.getProposition(), constraintAttr.getLoc()}},
      {"empty list", emptyExprs, {0x03, 0x01}},
      {"genref with no values",
       genref,
       {0x23, 0x01, 0x01, 0x01},
       {cast<TypeGeneratorRefAttr>(genref).getSymbol()},
       {b.getType<TypeType>()}},
      // Payloads of 128 bits: the count of active words, then the words.
      {"wide SIMD payloads",
       wide,
       concat({{0x8D},
               varInt(2),
               si128,
               varInt(128),
               {0x03, 0x05},
               si128,
               varInt(128),
               {0x05, 0x05, 0x05},
               {0x01}}),
       {},
       {wideType}},
      {"narrow SIMD payloads",
       narrow,
       concat({{0x8D},
               varInt(2),
               si8,
               varInt(8),
               {0xFF},
               si8,
               varInt(8),
               {0x7F},
               {0x01}}),
       {},
       {narrowType}},
      // Up to 64 bits a payload is the varint of its unsigned value.
      {"16-bit SIMD payload",
       minusOne16,
       concat({{0x8D, 0x03},
               varInt(137),
               varInt(16),
               varInt(zigzag(0xFFFF)),
               {0x01}}),
       {},
       {cast<TypedAttr>(minusOne16).getType()}},
      {"never type is its code alone", TypeAttr::get(never), {0x27}},
      {"non-null pointer ends in 1",
       TypeAttr::get(nonNull),
       {0x13, 0x01, 0x01, 0x01},
       {zero},
       {i8}},
      {"nullable pointer ends in 0",
       TypeAttr::get(nullable),
       {0x13, 0x01, 0x01, 0x00},
       {zero},
       {i8}},
      {"generator without inputs or lists",
       TypeAttr::get(generator),
       {0x0D, 0x01, 0x01, 0x01},
       {},
       {index}},
  });
}

TEST_F(BROXBytecodeTest, KindsWithoutACodeAreLeftToText) {
  // Giving one of these kinds a code makes its check fail here; the text then belongs in
  // buildEncodable, where the other tests pick it up.
  for (StringRef text :
       {"#brox.trait_ref<[@Copyable]> : !brox.type",
        "#brox.is_refined_type<#brox.unknown : !brox.type, #brox.unknown : "
        "!brox.type> : !brox.scalar<bool>"})
    expectNoEntry(parseAttr(text));
  // Types are checked through a type attribute, just as buildEncodable holds them.
  expectNoEntry(TypeAttr::get(parseType(
      "!brox.func_gen_type_builder<#brox.unknown : !brox.non_struct_type, "
      "#brox.unknown : !brox.param_list<!brox.type>, #brox.unknown : "
      "!brox.type, #brox.unknown : !brox.non_struct_type>")));
}

// A name the front end leaves empty would not print back, so no entry with
// one reads back; the kinds without an entry refuse one in the text.
TEST_F(BROXBytecodeTest, EmptySymbolNamesAreRefused) {
  // The name emptied marks the position under test. It stands as the root of a reference, as the
  // last part of a nested one such as @std::@emptied, and as the second item of a list after the
  // valid @lib, so checking only the root or the first item would not be enough.
  for (StringRef text :
       {"#brox.trait_symbol<@emptied>", "#brox.trait_symbol<@std::@emptied>",
        "#brox.genref<@emptied> : !brox.type",
        "#brox.instref<@S::@emptied> : !brox.type",
        "#brox.symbol.constant<@emptied> : !brox.generator<() -> ()>",
        "#brox.func.symbol<@emptied> : !brox.func<() -> ()>",
        "#brox.closure.symbol<@emptied, \"g\", #brox.closure_method<call>> "
        ": !brox.generator<() -> ()>",
        "#brox<link.dependencies[@lib, @emptied]>"})
    expectEmptiedNameRefused(parseAttr(text));
}

TEST_F(BROXBytecodeTest, WrappedFormsReadBackUnchanged) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  std::vector<Attribute> built = encodable(ctx);
  // The last three entries: a type value of its own representation, a
  // parameter wrapping a type value, an extraction from a constant struct.
  ASSERT_GE(built.size(), 3u);
  // The size check above must come first: size() is unsigned, so with fewer than three entries the
  // subtraction would wrap to a huge index.
  auto typeValue = cast<TypeAttr>(built[built.size() - 3]).getValue();
  auto param = cast<TypeAttr>(built[built.size() - 2]).getValue();
  Attribute extract = built.back();
  // These checks keep the test meaningful. Had one of the forms been simplified while it was
  // built, the round trip below would still succeed, but on a different kind.
  EXPECT_TRUE(isa<TypeValueType>(typeValue));
  EXPECT_TRUE(isa<ParamType>(param));
  EXPECT_TRUE(isa<StructExtractAttr>(extract));
  for (Attribute entry : {Attribute(TypeAttr::get(typeValue)),
                          Attribute(TypeAttr::get(param)), extract}) {
    SCOPED_TRACE(printed(entry));
    EntryWriter writer;
    ASSERT_TRUE(succeeded(writeEntry(entry, writer)));
    // The reader gets the writer's own lists, so each index leads back to the same attribute or
    // type. Attributes are unique within a context, so the comparison below is one of identity.
    TableBytecodeReader reader(&ctx, writer.bytes, writer.attributes,
                               writer.types);
    EXPECT_EQ(readEntry(reader, isa<TypeAttr>(entry)), entry);
  }
}

TEST_F(BROXBytecodeTest, MalformedEntriesAreErrors) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type index = b.getIndexType(), i32 = b.getI32Type();
  // A unit attribute carries no type, which makes it a valid reference but not a valid element of
  // a list of typed attributes.
  Attribute unit = b.getUnitAttr();
  Attribute one = b.getIndexAttr(1);
  // This generator yields index and not a function, so it is a generator type but not the one a
  // symbol constant requires.
  Type plainGenerator = parseType("!brox.generator<<index>index>");
  // The row using this type stores a count of 1 and one payload of 1 (zigzag 2, byte 0x05). Each
  // field is valid by itself; only the comparison with the type's four elements fails.
  Type simd4 = parseType("!brox.simd<4, si32>");
  // The variant has a single member, at index 0. The row using it stores 2^32, which would become
  // the valid index 0 if it were cut to 32 bits before the range check.
  Type variant = parseType("!brox.variant<index>");
  Type funcType = parseType("!brox.func<() -> ()>");
  // A first byte of 0x00 says that eight raw bytes follow, so this is 2^64 - 1, the largest value
  // a varint can hold. As a list count it must fail on the missing data; making room for that many
  // elements up front would bring the process down.
  auto hugeVarInt = concat({{0x00}, Bytes(8, 0xFF)});
  // si32 is dtype 139.
  Bytes si32 = varInt(139);

  expectMalformedEntries(unknownCodes(83, 21));
  // Each row gives a label, whether the bytes are read as a type, the bytes, the exact error, and
  // the attributes and types referred to. Many rows stop right after the damaged field, so the
  // error has to come from that field and not from a later one. Numbers in messages are decoded
  // values: the tail kind byte 0x09 is 4, and the effects byte 0x81 is 64.
  expectMalformedEntries({
      {"huge list count", false, concat({{0x03}, hugeVarInt}),
       "unexpected end of data"},
      {"huge SIMD count", false, concat({{0x8D}, hugeVarInt}),
       "unexpected end of data"},
      {"list element not typed",
       false,
       {0x03, 0x03, 0x01},
       "expected mlir::TypedAttr, but got: unit",
       {unit}},
      {"param list of another type",
       false,
       {0x09, 0x01, 0x01},
       "expected Q::BROX::ParamListType, but got: 'index'",
       {},
       {index}},
      {"size typed other than index",
       false,
       {0x0F, 0x01, 0x01},
       "expected mlir::IndexType, but got: 'i32'",
       {one},
       {i32}},
      {"symbol constant of a generator over no function",
       false,
       {0x29, 0x01, 0x01, 0x01},
       "expected Q::BROX::FuncTypeGeneratorType, but got: "
       "'!brox.generator<<index>index>'",
       {FlatSymbolRefAttr::get(&ctx, "f")},
       {plainGenerator}},
      {"unknown dtype constant",
       false,
       {0x27, 0x05},
       "unknown dtype code 5 in bytecode; the file is damaged or from a newer "
       "compiler"},
      {"invalid dtype constant",
       false,
       {0x27, 0x00},
       "unknown dtype code 0 in bytecode; the file is damaged or from a newer "
       "compiler"},
      {"SIMD element of an unknown dtype", false,
       concat({{0x8D, 0x03}, varInt(200)}),
       "unknown dtype code 200 in bytecode; the file is damaged or from a "
       "newer compiler"},
      {"SIMD payload narrower than its dtype", false,
       concat({{0x8D, 0x03}, si32, varInt(16)}),
       "payload width 16 of a 'si32' element is not 32; the bytecode is "
       "damaged"},
      {"index payload not 64 bits", false,
       concat({{0x8D, 0x03, 0x07}, varInt(32)}),
       "payload width 32 of a 'index' element is not 64; the bytecode is "
       "damaged"},
      {"payload beyond its width", false,
       concat({{0x8D, 0x03}, varInt(137), varInt(16), varInt(zigzag(0x10000))}),
       "payload does not fit in 16 bits; the bytecode is damaged"},
      {"more words than the width holds", false,
       concat({{0x8D, 0x03}, varInt(143), varInt(128), varInt(3)}),
       "payload does not fit in 128 bits; the bytecode is damaged"},
      {"bits above a 4-bit payload", false,
       concat({{0x8D, 0x03}, varInt(132), varInt(4), {0x10}}),
       "payload does not fit in 4 bits; the bytecode is damaged"},
      {"bool payload 2", false,
       concat({{0x8D, 0x03}, varInt(1), varInt(8), {0x02}}),
       "bool payload 2 is not 0 or 1; the bytecode is damaged"},
      {"SIMD count other than the type's",
       false,
       concat({{0x8D, 0x03}, si32, varInt(32), {0x05, 0x01}}),
       "wrong number of elements, got 1 but expected 4",
       {},
       {simd4}},
      {"variant index beyond 32 bits",
       false,
       concat({{0x3B, 0x01}, varInt(uint64_t(1) << 32)}),
       "variant index 4294967296 is out of range; the bytecode is damaged",
       {one},
       {variant}},
      {"unknown comparison predicate", false, concat({{0x41}, varInt(1000)}),
       "invalid 'CmpPredicate' value 1000; the bytecode is damaged or from a "
       "newer compiler"},
      {"unknown tail kind",
       false,
       {0x4D, 0x09},
       "invalid 'TailKind' value 4; the bytecode is damaged or from a newer "
       "compiler"},
      {"enumerator beyond 32 bits", false, concat({{0x49}, hugeVarInt}),
       "invalid 'ExportKind' value 18446744073709551615; the bytecode is "
       "damaged or from a newer compiler"},
      {"unknown effect bits",
       false,
       {0x9B, 0x01, 0x81},
       "invalid 'FnEffects' value 64; the bytecode is damaged or from a newer "
       "compiler"},
      {"pointer flag byte 2",
       true,
       {0x13, 0x01, 0x01, 0x02},
       "invalid bool byte 2; expected 0 or 1",
       {b.getIndexAttr(0)},
       {b.getI8Type()}},
      {"function type over a builtin type",
       true,
       {0x0F, 0x01},
       "expected mlir::FunctionType, but got: '!brox.func<() -> ()>'",
       {},
       {funcType}},
  });
}

// Every byte of every entry replaced by values that damage its field in
// different ways: a read either builds an attribute without a word, or
// fails with an error; it never stops the process, and never fails
// silently.
TEST_F(BROXBytecodeTest, EveryCorruptedByteReadsOrFailsWithAnError) {
  MLIRContext &ctx = context;
  // Only the entry's bytes are damaged; the lists behind its references stay whole. A changed
  // index therefore leads to another existing entry, possibly of the wrong kind, or past the end
  // of the list.
  for (Attribute built : encodable(ctx)) {
    SCOPED_TRACE(printed(built));
    EntryWriter writer;
    bool isType = isa<TypeAttr>(built);
    ASSERT_TRUE(succeeded(writeEntry(built, writer)));
    for (size_t at = 0; at < writer.bytes.size(); ++at) {
      uint8_t original = writer.bytes[at];
      // The low bits of a varint's first byte give its length, so 0x00, 0x80 and 0x02 claim nine,
      // eight and two bytes and swallow the fields that follow. The values 0x01, 0x05, 0x7F and
      // 0xFF are the small numbers 0, 2, 63 and 127. The last two change a one-byte varint by one,
      // toward a neighbouring code or index; the addition wraps, so 0xFF becomes 0x01. Where the
      // damage equals the original byte, the read just succeeds.
      for (uint8_t damage :
           {uint8_t(0x00), uint8_t(0x01), uint8_t(0x02), uint8_t(0x05),
            uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF),
            uint8_t(original ^ 0x02), uint8_t(original + 2)}) {
        Bytes damaged = writer.bytes;
        damaged[at] = damage;
        TableBytecodeReader reader(&ctx, damaged, writer.attributes,
                                   writer.types);
        Attribute read;
        std::vector<std::string> errors =
            collectErrors(ctx, [&] { read = readEntry(reader, isType); });
        // Passes when exactly one of the two holds: an attribute was built, or an error was
        // reported. It fails for a null result without an error and also for an attribute that
        // came with one.
        EXPECT_NE(bool(read), !errors.empty())
            << "byte " << at << " set to " << int(damage);
      }
    }
  }
}

/// Resolves every type reference to the entry being read, as a damaged
/// file whose entry refers to itself would: MLIR reads references on
/// demand, inside the entry's own read.
class SelfReferringReader : public TableBytecodeReader {
public:
  // The entry and the interface are kept by reference and must outlive the reader and all the
  // readers nested in it.
  SelfReferringReader(MLIRContext *ctx, const Bytes &entry,
                      const BytecodeDialectInterface &interface)
      : TableBytecodeReader(ctx, entry), entry(entry), interface(interface) {}

  LogicalResult readType(Type &result) override {
    uint64_t index;
    // The index is read to move past it, as a real reader would, but its value is ignored: each
    // index means this same entry.
    if (failed(readVarInt(index)))
      return failure();
    // A new reader starts again at the entry's first byte, so each reference goes one level deeper
    // on the call stack. Nothing here ends the recursion; the depth limit in the dialect's own
    // reading has to.
    SelfReferringReader inner(getContext(), entry, interface);
    result = interface.readType(inner);
    // A null type becomes a plain failure with no message of its own. The error from the deepest
    // level thus stays the only one while the calls unwind, and the test counts on exactly one.
    return success(bool(result));
  }

private:
  const Bytes &entry;
  const BytecodeDialectInterface &interface;
};

TEST_F(BROXBytecodeTest, AnEntryContainingItselfIsAnError) {
  MLIRContext &ctx = context;
  // A parameter list type of itself, and a pointer to itself.
  for (const Bytes &entry :
       {Bytes{0x15, 0x01}, Bytes{0x13, 0x01, 0x01, 0x00}}) {
    // No lists are passed, since type references are answered by the override and not looked up.
    SelfReferringReader reader(&ctx, entry, getInterface());
    Type read;
    std::vector<std::string> errors =
        collectErrors(ctx, [&] { read = getInterface().readType(reader); });
    EXPECT_FALSE(read);
    // Stops the test if the list is empty, as front() below needs an element. A count above one
    // would mean that outer levels report the failure again.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(),
              "attributes and types nest more than 512 deep; the "
              "bytecode is damaged, an entry may refer to itself");
  }
}

/// Fails every type reference without an error, as MLIR's reader does when
/// it defers a reference nested too deeply to be read later.
class DeferringReader : public TableBytecodeReader {
public:
  using TableBytecodeReader::TableBytecodeReader;

  LogicalResult readType(Type &result) override {
    // The index is still read, so that an entry cut short fails in readVarInt, and only a
    // well-formed reference fails silently.
    uint64_t index;
    if (failed(readVarInt(index)))
      return failure();
    return failure();
  }
};

// Entries in a cycle are deferred again and again, and every read of one
// fails without an error; a long enough run of such failures ends the read
// with an error, and a later read starts afresh.
TEST_F(BROXBytecodeTest, EntriesDeferredWithoutEndAreAnError) {
  MLIRContext &ctx = context;
  // The first entry refers to nothing and so reads even with this reader; the second needs its
  // element type and so fails each time.
  Bytes never = {0x27}, listOfDeferred = {0x15, 0x01};
  // Each call makes a new reader and replaces the errors. The count of failures in a row must
  // therefore be kept outside the reader, or it would never grow past one.
  auto read = [&](const Bytes &entry, std::vector<std::string> &errors) {
    DeferringReader reader(&ctx, entry);
    Type type;
    errors =
        collectErrors(ctx, [&] { type = getInterface().readType(reader); });
    return type;
  };
  std::vector<std::string> errors;
  // Begins with a successful read, which shows that the reader itself works and that the run of
  // failures starts from nothing.
  ASSERT_TRUE(read(never, errors));
  // Makes 100000 failing reads, all of which must be silent; the read after the loop is number
  // 100001 and the first to report. Changing the limit in the dialect means changing this number
  // too. The ASSERTs stop at the first wrong read instead of repeating the message thousands of
  // times.
  for (int i = 0; i < 100000; ++i) {
    ASSERT_FALSE(read(listOfDeferred, errors));
    ASSERT_TRUE(errors.empty()) << "after " << i << " failures";
  }
  EXPECT_FALSE(read(listOfDeferred, errors));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), "attributes and types refer to each other in "
                            "a cycle; the bytecode is damaged");
  // The reported error ends the run, so a sound entry reads again afterwards and leaves no
  // message.
  EXPECT_TRUE(read(never, errors));
  EXPECT_TRUE(errors.empty());
}

//===----------------------------------------------------------------------===//
// Files
//===----------------------------------------------------------------------===//

TEST_F(BROXBytecodeTest, FilesRoundTripIntoAFreshContext) {
  OwningOpRef<Operation *> holder = makeHolder(context, encodable(context));
  std::string file = writeFile(*holder);

  // Must be declared before the operation read into it, so that it is destroyed after it: the
  // operation's attributes live in this context.
  std::unique_ptr<MLIRContext> fresh = makeContext();
  OwningOpRef<Operation *> read = readFile(*fresh, file);
  ASSERT_TRUE(read);
  // Attributes of different contexts are never equal, so the expected ones are built again in the
  // fresh context. This comes after the read, so that the reader works in a context where these
  // entries have not been built yet.
  std::vector<Attribute> expected = encodable(*fresh);
  // Checked before the loop, which looks attributes up by the position in their names, a0, a1 and
  // so on; a list of another length would pair the wrong ones.
  ASSERT_EQ(read->getAttrs().size(), expected.size());
  for (auto [i, attribute] : llvm::enumerate(expected))
    EXPECT_EQ(read->getAttr(("a" + Twine(i)).str()), attribute) << "a" << i;

  // No coded kind is stored as its text.
  EXPECT_EQ(StringRef(file).find("#brox"), StringRef::npos);
  // Types have their own prefix and need their own search. The prefix matters: the bare name brox
  // does occur in the file, as MLIR records the names of the dialects used.
  EXPECT_EQ(StringRef(file).find("!brox"), StringRef::npos);
}

TEST_F(BROXBytecodeTest, DamagedEntriesInFilesAreErrors) {
  MLIRContext &ctx = context;
  // A distinctive payload locates the SIMD entry in the file.
  Attribute simd =
      parseAttr("#brox.simd<81985529216486895> : !brox.simd<1, si64>");
  OwningOpRef<Operation *> holder = makeHolder(ctx, {simd});
  std::string file = writeFile(*holder);

  // The table writer predicts the bytes the file should contain. The payload fits in 64 bits, so
  // it takes the single-varint path of EntryWriter.
  EntryWriter writer;
  ASSERT_TRUE(succeeded(writeEntry(simd, writer)));
  // Everything but the type reference, which differs in the file.
  std::string entry(writer.bytes.begin(), writer.bytes.end() - 1);
  // There must be exactly one match. With none the offsets below would be meaningless, and with
  // several the damage might land in bytes that are not the entry.
  ASSERT_EQ(StringRef(file).count(entry), 1u);
  size_t at = file.find(entry);
  // The code and the count take a byte each, the dtype two, the width one.
  struct Case {
    const char *name;
    // Position in the whole file, not in the entry.
    size_t offset;
    Bytes replacement;
    std::string error;
  };
  // The offsets follow the entry's layout: code at 0, count at 1, dtype at 2 and 3, width at 4.
  // The new dtype and width are as long as the old ones, so the later fields stay in place. The
  // code 200 takes two bytes where the stored one takes one, which does no harm because reading
  // ends at the unknown code.
  std::vector<Case> cases = {
      {"unknown attribute code", at, varInt(200),
       "unknown attribute code: 200"},
      {"unknown dtype", at + 2, varInt(201),
       "unknown dtype code 201 in bytecode; the file is damaged or from a "
       "newer compiler"},
      {"payload width", at + 4, varInt(32),
       "payload width 32 of a 'si64' element is not 64; the bytecode is "
       "damaged"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    expectDamagedFileError(file, c.offset, c.replacement, c.error);
  }
}

} // namespace
