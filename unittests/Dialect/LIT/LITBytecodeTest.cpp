//===- LITBytecodeTest.cpp ------------------------------------------------===//
//
// The dialect's entries byte by byte through the table writer and reader,
// and whole files through MLIR's own writer and reader, with the damage
// sweeps and a table of corrupted fields.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/Parser/Parser.h"

#include "TestUtils/DialectBytecodeSweeps.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Checks the bytecode form of the LIT dialect's attributes and types, both as single entries of
// known bytes and, for an empty symbol name, as a whole file written in one context and read in
// another. Small helpers build values from text or from a type, and buildEncodable gathers them
// into the sample list on which the shared sweeps run. Hand-written tables then pin exact bytes,
// or pair damaged bytes with the message the reader must give. A new kind with a code therefore
// needs a sample in the list and a higher count in the call to unknownCodes.
class EntryWriter : public TableBytecodeWriter {
public:
  // Both settings show up in the expected bytes below. An absent location is stored as the byte
  // 0x01, which is a varint of zero, while a flag is one raw byte, 0x00 or 0x01, and not a varint.
  EntryWriter()
      : TableBytecodeWriter({.optionalAttributes = true, .flagBytes = true}) {}
};

// Declared ahead of its definition because the fixture alias takes the function itself as a
// template argument, while the body needs the helpers that follow.
std::vector<Attribute> buildEncodable(MLIRContext &ctx);

using LITBytecodeTest =
    DialectBytecodeTest<LIT::LITDialect, EntryWriter, buildEncodable>;

// EXPECT is used rather than ASSERT because a fatal gtest assertion can only stand in a function
// returning void. A text that does not parse therefore marks the test as failed and still returns
// a null attribute to the caller.
Attribute parse(MLIRContext &ctx, llvm::StringRef text) {
  Attribute attr = parseAttribute(text, &ctx);
  EXPECT_TRUE(attr) << text.str();
  return attr;
}

// Lets the null of a failed parse through, so that the failure already recorded is what gets
// reported. An attribute that parses but carries no type still stops at the cast.
TypedAttr typed(MLIRContext &ctx, llvm::StringRef text) {
  return llvm::cast_if_present<TypedAttr>(parse(ctx, text));
}

Type type(MLIRContext &ctx, llvm::StringRef text) {
  Type parsed = parseType(text, &ctx);
  EXPECT_TRUE(parsed) << text.str();
  return parsed;
}

LIT::OriginType originType(MLIRContext &ctx, bool isMutable) {
  return LIT::OriginType::get(&ctx, isMutable);
}

// Gives a value of whatever type a test needs, without declaring the parameter anywhere. With an
// origin type it passes as an origin, with a set type as an origin set, and different names give
// different attributes.
TypedAttr param(MLIRContext &ctx, llvm::StringRef name, Type of) {
  return Q::BROX::ParamDeclRefAttr::get(StringAttr::get(&ctx, name), of);
}

LIT::StructType structP(MLIRContext &ctx) {
  return LIT::StructType::get(SymbolRefAttr::get(&ctx, "P"), {},
                              LIT::TypeSignatureType::get(&ctx));
}

/// One entry of every kind with a code, the wrapped kinds in shapes their
/// ordinary builders would change; types as type attributes.
std::vector<Attribute> buildEncodable(MLIRContext &ctx) {
  Builder b(&ctx);
  LIT::OriginType mut = originType(ctx, true), imm = originType(ctx, false);
  TypedAttr a = param(ctx, "a", mut), c = param(ctx, "c", mut);
  TypedAttr set = param(ctx, "S", LIT::OriginSetType::get(&ctx));
  // The two integers are copied into heap storage, so the temporary array may die at the end of
  // the statement. They fill the tensor<2xi32> exactly, and ownership of the blob then moves into
  // the resource.
  auto blob = HeapAsmResourceBlob::allocateAndCopyInferAlign(
      llvm::ArrayRef<int32_t>{1, 2});
  auto resource = DenseResourceElementsAttr::get(
      RankedTensorType::get({2}, b.getI32Type()), "blob", std::move(blob));
  // The kinds stand in the order of their codes, from 0 for the resource array to 29 for the
  // import path; keeping that order makes a gap easy to spot. A kind with an optional or variable
  // part appears more than once, for instance a doc string with and without its location. The
  // getFromBytecode calls take the operands as given, which is how a union of no members or a set
  // in the order c, a gets into the list.
  std::vector<Attribute> out = {
      LIT::DenseResourceElementsArrayAttr::get(&ctx, {}),
      LIT::DenseResourceElementsArrayAttr::get(&ctx, {resource}),
      LIT::SymbolAttr::get(SymbolRefAttr::get(&ctx, "f")),
      LIT::EllipsisAttr::get(&ctx),
      LIT::FnMetaOriginDataAttr::get(&ctx, 0, {}),
      LIT::FnMetaOriginDataAttr::get(
          &ctx, 2,
          LIT::OriginSetAttr::get(&ctx, {LIT::AnyOriginAttr::get(&ctx, true)}),
          false, true),
      parse(ctx, "#lit.doc.string<\"d\">"),
      parse(ctx, "#lit.doc.string<\"d\", loc(\"f.zarn\":1:2)>"),
      parse(ctx, "#lit<unbound_mlir_operation \"arith.constant\" {value = 1 "
                 ": i32}>"),
      parse(ctx, "#lit.unpacked<:i32 5, kw>"),
      parse(ctx, "#lit.unpacked<7, pos> : i64"),
      LIT::ModuleAttr::get(
          LIT::ModuleType::get(SymbolRefAttr::get(&ctx, "math"))),
      LIT::AnyOriginAttr::get(&ctx, true),
      LIT::OriginEqAttr::getUniqued(a, c),
      LIT::OriginUnionAttr::getFromBytecode({}, mut),
      // Out of order and with a duplicate: kept as stored.
      LIT::OriginUnionAttr::getFromBytecode({c, a, a}, mut),
      LIT::OriginMutCastAttr::getFromBytecode(a, imm),
      LIT::OriginFieldAttr::getFromBytecode(a, b.getStringAttr("x"), mut),
      LIT::ImplicitOriginRefAttr::get(&ctx, 1, 2, mut),
      LIT::OriginSetAttr::getFromBytecode({}, LIT::OriginSetType::get(&ctx)),
      LIT::OriginSetAttr::getFromBytecode({c, a},
                                          LIT::OriginSetType::get(&ctx)),
      LIT::OriginSetUnionAttr::getFromBytecode(set, imm),
      LIT::UnresolvedAliasValueAttr::get(b.getI32Type()),
      LIT::LITStructAttr::getUniqued(
          {{b.getStringAttr("x"), b.getIndexAttr(1)},
           {b.getStringAttr("y"), b.getI32IntegerAttr(2)}},
          structP(ctx)),
      LIT::StructExtractAttr::getFromBytecode(param(ctx, "s", structP(ctx)),
                                              b.getStringAttr("x"),
                                              b.getIndexType()),
      parse(ctx, "#lit.ref.pack<> : !lit.ref.pack<:param_list<type> [], imm "
                 "*\"a\">"),
      parse(ctx, "#lit.ref.pack<store_to_mem(1), store_to_mem(2)> : "
                 "!lit.ref.pack<:param_list<type> [i32, i64], mut *\"a\">"),
      LIT::TypeConventionAttr::get(&ctx, LIT::TypeConvention::unspecified),
      LIT::VarDeclKindAttr::get(&ctx, LIT::VarDeclKind::initoutarg),
      parse(ctx, "#lit.deprecation<\"use g\">"),
      parse(ctx, "#lit.deprecation<\"use g\", \"g\">"),
      parse(ctx, "#lit.unavailable<\"gone\">"),
      parse(ctx, "#lit.unavailable<\"gone\", \"h\">"),
      LIT::ComptimeOriginAttr::get(&ctx, imm),
      LIT::StaticOriginAttr::get(&ctx, imm),
      LIT::InteriorOriginAttr::getFromBytecode(
          a, typed(ctx, "\"buf\" : !brox.string"), mut),
      LIT::OriginSubtreeAttr::getFromBytecode(a, mut),
      LIT::ImplicitConversionKindAttr::get(
          &ctx, LIT::ImplicitConversionKind::deprecated),
      LIT::ImportPathAttr::get(&ctx, 2, llvm::ArrayRef<StringAttr>()),
      LIT::ImportPathAttr::get(&ctx, 0,
                               llvm::ArrayRef<llvm::StringRef>{"std", "os"}),
  };
  // These 18 texts cover 17 kinds, since the type signature comes both empty and with a parameter.
  // Types need the TypeAttr wrapper below because the list holds attributes.
  const char *types[] = {
      "!lit.typecheckerror",
      "!lit.unresolved",
      "!lit.ellipsis",
      "!lit.type_signature<>",
      "!lit.type_signature<\"n\": index, |>",
      "!lit.struct<@P>",
      "!lit.trait<@A, @B where #brox.constraint<N, loc(\"t.zarn\":1:2)>>",
      "!lit.meta<i32>",
      "!lit.origin<true>",
      "!lit.origin.set",
      "!lit.ref<!lit.ref<i8, imm *\"a\">, imm *\"b\", 2>",
      "!lit.ref.pack<:param_list<type> Ts, mut *\"a\", 1>",
      "!lit.replresultref<i64>",
      "!lit.magic.__mlir_attr",
      "!lit.magic.__mlir_op",
      "!lit.magic.__mlir_type",
      "!lit.magic.__mlir_deferred_attr",
      "!lit.name_lookup_arg_wildcard",
  };
  for (const char *text : types)
    out.push_back(TypeAttr::get(type(ctx, text)));
  return out;
}

// Runs every test of the shared sweep suite with this fixture as its type parameter, which is how
// the samples from buildEncodable reach them.
INSTANTIATE_TYPED_TEST_SUITE_P(LITDialect, DialectBytecodeSweeps,
                               LITBytecodeTest);

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

TEST_F(LITBytecodeTest, EntriesHaveTheStoredLayout) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  LIT::OriginType mut = originType(ctx, true);
  TypedAttr a = param(ctx, "a", mut), c = param(ctx, "c", mut);
  auto setType = LIT::OriginSetType::get(&ctx);
  TypedAttr emptySet = LIT::OriginSetAttr::get(&ctx, {});
  auto doc = b.getStringAttr("d");
  // Each row gives a name, the entry, its bytes, then the attributes and types that the bytes
  // refer to by index, each list counted from zero. A varint v below 128 is the single byte 2v+1.
  // The union of c, a, a reads 0x15 for code 10, 0x07 for three members, 0x01 for attribute 0,
  // 0x03 twice for attribute 1, and 0x01 for type 0. The repeated member is thus listed once but
  // referred to twice.
  expectLayouts({
      {"ellipsis", LIT::EllipsisAttr::get(&ctx), {0x05}},
      {"typecheckerror",
       TypeAttr::get(LIT::TypeCheckErrorType::get(&ctx)),
       {0x01}},
      // Code 3, the count 2, the captures, then both flags.
      {"fn_meta_origin_data",
       LIT::FnMetaOriginDataAttr::get(&ctx, 2, {}, true, false),
       {0x07, 0x05, 0x01, 0x01, 0x00},
       {emptySet}},
      // An absent location is the absent marker.
      {"doc string without location",
       LIT::DocStringAttr::get(doc, FileLineColLoc()),
       {0x09, 0x01, 0x01},
       {doc}},
      // Code 10, count 0, the origin type.
      {"empty union",
       LIT::OriginUnionAttr::getFromBytecode({}, mut),
       {0x15, 0x01, 0x01},
       {},
       {mut}},
      {"union as stored",
       LIT::OriginUnionAttr::getFromBytecode({c, a, a}, mut),
       {0x15, 0x07, 0x01, 0x03, 0x03, 0x01},
       {c, a},
       {mut}},
      // Code 17, count 2, name, value, name, value, the struct type.
      {"struct",
       LIT::LITStructAttr::getUniqued(
           {{b.getStringAttr("x"), b.getIndexAttr(1)},
            {b.getStringAttr("y"), b.getIndexAttr(2)}},
           structP(ctx)),
       {0x23, 0x05, 0x01, 0x03, 0x05, 0x07, 0x01},
       {b.getStringAttr("x"), b.getIndexAttr(1), b.getStringAttr("y"),
        b.getIndexAttr(2)},
       {structP(ctx)}},
      {"var.decl.kind initoutarg",
       LIT::VarDeclKindAttr::get(&ctx, LIT::VarDeclKind::initoutarg),
       {0x2B, 0x0F}},
      {"import path",
       LIT::ImportPathAttr::get(&ctx, 2, llvm::ArrayRef<StringAttr>{doc}),
       {0x3B, 0x05, 0x03, 0x01},
       {doc}},
      {"origin.set",
       LIT::OriginSetAttr::getFromBytecode({a}, setType),
       {0x1D, 0x03, 0x01, 0x01},
       {a},
       {setType}},
      {"name_lookup_arg_wildcard",
       TypeAttr::get(LIT::NameLookupArgWildcardType::get(&ctx)),
       {0x21}},
  });
}

TEST_F(LITBytecodeTest, TypesWithoutACodeAreLeftToTheText) {
  // Without a code, the writer must decline the type and leave it to its textual form. The module
  // type is refused here even though ModuleAttr, which wraps one, is among the encodable samples.
  expectNoEntry(TypeAttr::get(
      LIT::ModuleType::get(SymbolRefAttr::get(&context, "math"))));
  expectNoEntry(TypeAttr::get(LIT::MagicMLIRDeferredTypeType::get(&context)));
}

// A name the front end leaves empty (completion's unnamed root) would not
// print back, so it does not read back either.
TEST_F(LITBytecodeTest, EmptySymbolNamesAreRefused) {
  // The three cases put the name in different places: as the whole reference, as the root above a
  // nested name, and as the nested name below a root. Checking the root alone would miss the last
  // one.
  expectEmptiedNameRefused(parse(context, "#lit<symbol@emptied>"));
  expectEmptiedNameRefused(parse(context, "#lit<symbol@emptied::@Int>"));
  expectEmptiedNameRefused(
      TypeAttr::get(type(context, "!lit.struct<@std::@emptied>")));
}

// Through MLIR's own reader, an empty name is the file's one error.
TEST_F(LITBytecodeTest, FilesWithAnEmptySymbolNameAreRefused) {
  // Built through the API with an empty root name, so the text parser has no part in this test.
  // Writing such a type has to work, as the refusal is expected from the reader.
  auto unnamed = LIT::StructType::get(SymbolRefAttr::get(&context, ""), {},
                                      LIT::TypeSignatureType::get(&context));
  mlir::OwningOpRef<mlir::Operation *> holder =
      makeHolder(context, {TypeAttr::get(unnamed)});
  std::string file = writeFile(holder.get());
  // Reading happens in a context of its own, so nothing the writing side has already created there
  // can help the reader along.
  std::unique_ptr<MLIRContext> fresh = makeContext();
  mlir::OwningOpRef<mlir::Operation *> read;
  std::vector<std::string> errors =
      collectErrors(*fresh, [&] { read = readFile(*fresh, file); });
  EXPECT_FALSE(read);
  // Fatal, since front() on an empty list would be undefined behaviour. It also catches a second
  // error piled on top of the first.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors.front(), "a symbol name cannot be empty; write at least "
                            "one character between the quotes after '@'");
}

TEST_F(LITBytecodeTest, MalformedEntriesAreRefused) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  LIT::OriginType mut = originType(ctx, true), imm = originType(ctx, false);
  TypedAttr a = param(ctx, "a", mut), notOrigin = b.getIndexAttr(1);
  TypedAttr immA = param(ctx, "b", imm);
  Type setType = LIT::OriginSetType::get(&ctx);
  Type i32 = b.getI32Type();
  TypedAttr name = b.getStringAttr("n");
  auto packType = llvm::cast<LIT::RefPackType>(
      type(ctx, "!lit.ref.pack<:param_list<type> [i32], imm *\"a\">"));
  // The arguments are counts, one above the highest code in use: 0x3B decodes to attribute code 29
  // and 0x21 to type code 16. Left unchanged after a new code is added, they would claim a valid
  // code as unknown.
  std::vector<MalformedEntry> entries =
      unknownCodes(/*numAttributeCodes=*/30, /*numTypeCodes=*/17);
  // The bool tells a type entry from an attribute entry, and the operand lists follow the message.
  // Each row goes wrong in one respect, so that the message can be matched in full: 0x2B, 0x11 is
  // code 21 with kind 8, one past initoutarg at 7. The values of 2^32 guard the range check,
  // because cut to 32 bits they become 0; the import path would then look like level 0 without
  // components and fail with a different message. In the last row, one input type meets an empty
  // parameter list.
  std::vector<MalformedEntry> damaged = {
      {"type convention that names no case",
       false,
       {0x29, 0x09},
       "invalid lit.type_convention value: 4"},
      {"var.decl.kind that names no case",
       false,
       {0x2B, 0x11},
       "invalid lit.var.decl.kind value: 8"},
      {"implicit conversion of 2^32", false,
       concat({{0x39}, varInt(uint64_t(1) << 32)}),
       "enumerator of lit.implicit_conversion out of range: 4294967296"},
      {"relative level of 2^32", false,
       concat({{0x3B}, varInt(uint64_t(1) << 32), {0x01}}),
       "relative level of lit.import_path out of range: 4294967296"},
      {"import path neither relative nor with a component",
       false,
       {0x3B, 0x01, 0x01},
       "import path must be relative or have at least one component"},
      {"flag byte 2",
       false,
       {0x07, 0x01, 0x01, 0x02, 0x00},
       "invalid bool byte 2; expected 0 or 1",
       {LIT::OriginSetAttr::get(&ctx, {})}},
      {"captures that are no origin set",
       false,
       {0x07, 0x01, 0x01, 0x00, 0x00},
       "the captures of lit.fn_meta_origin_data must be an origin set, got a "
       "value of type 'index'",
       {notOrigin}},
      {"union member of another mutability",
       false,
       {0x15, 0x03, 0x01, 0x01},
       "a member of lit.origin.union has type '!lit.origin<false>' but the "
       "union has type '!lit.origin<true>'",
       {immA},
       {mut}},
      {"union of a type that is no origin type",
       false,
       {0x15, 0x01, 0x01},
       "expected Q::BROX::LIT::OriginType, but got: 'i32'",
       {},
       {i32}},
      {"cast of what is no origin",
       false,
       {0x17, 0x01, 0x01},
       "the operand of lit.origin.mutcast must be an origin, got a value of "
       "type 'index'",
       {notOrigin},
       {imm}},
      {"field of what is no origin",
       false,
       {0x19, 0x01, 0x03, 0x01},
       "the base of lit.origin.field must be an origin, got a value of type "
       "'index'",
       {notOrigin, name},
       {mut}},
      {"set member that is no origin",
       false,
       {0x1D, 0x03, 0x01, 0x01},
       "a member of lit.origin.set must be an origin, got a value of type "
       "'index'",
       {notOrigin},
       {setType}},
      {"set union of what is no set",
       false,
       {0x1F, 0x01, 0x01},
       "the value of lit.origin.set.union must be an origin set, got a value "
       "of type '!lit.origin<true>'",
       {a},
       {mut}},
      {"interior name that is no string",
       false,
       {0x35, 0x01, 0x03, 0x01},
       "the name of lit.interior.origin must be a string value, got a value "
       "of type 'index'",
       {a, notOrigin},
       {mut}},
      {"subtree of what is no origin",
       false,
       {0x37, 0x01, 0x01},
       "the base of lit.origin.subtree must be an origin, got a value of "
       "type 'index'",
       {notOrigin},
       {mut}},
      {"equality of what is no origin",
       false,
       {0x13, 0x01, 0x03},
       "the sides of lit.origin.eq must be origins, got a value of type "
       "'index'",
       {a, notOrigin}},
      {"reference pack of the wrong count",
       false,
       {0x27, 0x01, 0x01},
       "pack attribute type requires 1 elements, but got 0",
       {},
       {packType}},
      {"origin type of a mutability that is no bool",
       true,
       {0x0F, 0x01},
       "origin mutability must be a scalar<bool> value",
       {notOrigin}},
      {"signature with a list of another length",
       true,
       {0x07, 0x03, 0x01, 0x01},
       "number of parameters doesn't match number of input parameter types",
       {Q::BROX::PogListAttr::get(&ctx)},
       {i32}},
  };
  entries.insert(entries.end(), damaged.begin(), damaged.end());
  expectMalformedEntries(entries);
}

} // namespace
