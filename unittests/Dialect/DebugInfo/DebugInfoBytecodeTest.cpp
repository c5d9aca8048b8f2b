//===- DebugInfoBytecodeTest.cpp ------------------------------------------===//
//
// The dialect's entries are checked byte by byte through a small writer and
// a reader over tables, and whole files through MLIR's own bytecode writer
// and reader.
//
//===----------------------------------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/OperationSupport.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/BinaryFormat/Dwarf.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include "TestUtils/DialectBytecodeSweeps.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

using namespace Q::Testing;

/// Entries hold optional attributes; strings are attributes, and nothing
/// else is signed, wide or a blob.
class EntryWriter : public TableBytecodeWriter {
public:
  // With this option on, an optional attribute takes a single slot that holds 0 when it is absent
  // and its table index plus one when present.
  EntryWriter() : TableBytecodeWriter({.optionalAttributes = true}) {}
};

using EntryReader = TableBytecodeReader;

// Declared ahead of its definition because the fixture alias below takes it as a template
// argument. It receives a context, since attributes belong to the one they were built in and may
// not be mixed.
std::vector<Attribute> buildEncodable(MLIRContext &ctx);

using DebugInfoBytecodeTest =
    DialectBytecodeTest<DebugInfoDialect, EntryWriter, buildEncodable>;

/// Every class of the two tables, with all fields, empty lists and absent
/// optional fields, built in `ctx`. Types are held as type attributes.
std::vector<Attribute> buildEncodable(MLIRContext &ctx) {
  Builder b(&ctx);
  Type i32 = b.getI32Type();
  StringAttr name = b.getStringAttr("x");
  DIBasicType int64 = DIBasicSIntType::get(&ctx, "Int64", 64, 64);
  // The largest size and alignment the fields can hold, to show that neither is cut short on the
  // way through.
  DIBasicType odd = DIBasicType::get(&ctx, b.getStringAttr("Odd"),
                                     std::numeric_limits<uint64_t>::max(),
                                     std::numeric_limits<uint32_t>::max(), 250);
  DIFileAttr file = DIFileAttr::get(&ctx, "a.zn", "/src");
  // Mixes a debug info type with a wrapped IR type among the arguments, and uses the largest value
  // for the leading number.
  auto subroutine =
      DISubroutineType::get(&ctx, std::numeric_limits<uint32_t>::max(),
                            {int64, DIUnresolvedMLIRType::get(i32)}, {int64});
  auto emptySubroutine = DISubroutineType::get(&ctx, {}, {});
  SourceNameAttr module =
      SourceNameAttr::get(b.getStringAttr("m"), SourceNameKind::module, {});
  SourceNameAttr plain =
      SourceNameAttr::get(b.getStringAttr(""), SourceNameKind::unknown, {});
  // Fills every list, with lengths 2, 1, 2 and 1, and in one of them the order plain, module. A
  // reader that swapped neighbouring lists or reversed an order would give another attribute.
  SourceNameAttr full =
      SourceNameAttr::get(b.getStringAttr("f"), {plain, module}, {module},
                          {b.getStringAttr("3"), b.getStringAttr("-1")}, module,
                          SourceNameKind::fn, {plain});
  // Each of the last three arguments differs from what the other compile unit in the list has or
  // defaults to, so a dropped field shows.
  auto unit = DICompileUnitAttr::get(
      &ctx, llvm::dwarf::DW_LANG_C99, file, b.getStringAttr("kelvo"), true,
      EmissionKind::DebugDirectivesOnly, NameTableKind::Apple);
  // The smallest subprogram: every optional field is null and every number is 0. Only the source
  // name and the type are required.
  auto bare = DISubprogramAttr::get(&ctx, {}, {}, plain, {}, {}, 0, 0,
                                    SubprogramFlags::None, emptySubroutine);
  // 3071 is 4095 minus 1024, that is, the low twelve bits without the one worth 1024. That bit is
  // no flag, and MalformedEntriesAreErrors expects it to be refused.
  auto subprogram =
      DISubprogramAttr::get(unit, file, full, b.getStringAttr("f_1"), file,
                            std::numeric_limits<uint32_t>::max(), 4,
                            SubprogramFlags(3071), subroutine);
  auto block = DILexicalBlockAttr::get(bare, file, 1,
                                       std::numeric_limits<uint32_t>::max());
  auto member = DIMemberType::get("m", int64);
  // The pairs here keep near neighbours apart: a block in a subprogram and one in another block, a
  // variable with a file and one without, a pointer in address space 0 and one with no address
  // space. The largest address space needs 33 bits once its presence bit is added. The vector has
  // no name, because a named one has no entry.
  return {
      module,
      plain,
      full,
      unit,
      DICompileUnitAttr::get(llvm::dwarf::DW_LANG_C, file, "", false,
                             EmissionKind::None),
      file,
      DIFileAttr::get(&ctx, "", ""),
      block,
      DILexicalBlockAttr::get(block, file, 0, 0),
      DILocalVariableAttr::get(block, name, file, 7, 2, 64, int64, DIFlags(65)),
      DILocalVariableAttr::get(bare, name, {}, 0, 0, 0, odd, DIFlags()),
      bare,
      subprogram,
      TypeAttr::get(DIArrayType::get(int64, 4)),
      TypeAttr::get(
          DIArrayType::get(DIStructType::get(b.getStringAttr("S"), {}), 0)),
      TypeAttr::get(int64),
      TypeAttr::get(odd),
      TypeAttr::get(member),
      TypeAttr::get(DIPointerType::get(int64, 64, 64, 0u)),
      TypeAttr::get(DIPointerType::get(int64, 32, 16, std::nullopt)),
      TypeAttr::get(DIPointerType::get(DIUnresolvedMLIRType::get(i32),
                                       std::numeric_limits<uint32_t>::max(), 8,
                                       std::numeric_limits<uint32_t>::max())),
      TypeAttr::get(DIStructType::get(
          b.getStringAttr("Pair"),
          {member,
           DIMemberType::get("n", DIBasicUIntType::get(&ctx, "UInt8", 8, 8))})),
      TypeAttr::get(subroutine),
      TypeAttr::get(emptySubroutine),
      TypeAttr::get(DIUnresolvedMLIRType::get(RankedTensorType::get({2}, i32))),
      TypeAttr::get(DIUnspecifiedType::get(&ctx, "")),
      TypeAttr::get(DIVectorType::get(int64, 8)),
  };
}

// Runs the shared sweeps over the samples from buildEncodable. A new class with an entry should be
// added to that list, which is enough to have the sweeps cover it.
INSTANTIATE_TYPED_TEST_SUITE_P(DebugInfo, DialectBytecodeSweeps,
                               DebugInfoBytecodeTest);

//===----------------------------------------------------------------------===//
// Entries
//===----------------------------------------------------------------------===//

TEST_F(DebugInfoBytecodeTest, EntriesHaveTheStoredLayout) {
  // The bytes below are MLIR varints. A value under 128 takes one byte, the value shifted left by
  // one with the low bit set: 12 is 0x19 and 64 is 0x81. The column 200 needs two: 200 * 4 + 2 is
  // 0x0322, stored low byte first as 0x22, 0x03. The first byte of an entry is its code, and the
  // lists after the bytes are the attributes and types that its indices refer to.
  MLIRContext &ctx = context;
  Builder b(&ctx);
  StringAttr x = b.getStringAttr("x"), a = b.getStringAttr("a.zn"),
             src = b.getStringAttr("/src");
  DIFileAttr file = DIFileAttr::get(&ctx, a, src);
  DIBasicType int64 = DIBasicSIntType::get(&ctx, "Int64", 64, 64);
  // Built without the leading number, which then defaults to 1; that is the 0x03 after the code in
  // the subroutine's entry. The two list counts, 0 and 1, follow it.
  auto subroutine = DISubroutineType::get(&ctx, {}, {int64});
  SourceNameAttr f = SourceNameAttr::get(x, SourceNameKind::fn, {});
  // All nine bytes after this subprogram's code are 0x01, but they mean different things: an
  // absent optional field, index 0 for the name and the type, or the number 0. The subprogram with
  // every field separates them. There 0x05 is 2, which in the optional scope slot means index 1,
  // the file, and in the required name slot means index 2, the source name.
  auto bare = DISubprogramAttr::get(&ctx, {}, {}, f, {}, {}, 0, 0,
                                    SubprogramFlags::None, subroutine);

  // The optional-attribute slots below are the table reader's convention
  // (index plus one); MLIR's own writer flags the index instead.
  expectLayouts({
      {"source name", f, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x09, 0x01}, {x}},
      {"file", file, {0x05, 0x01, 0x03}, {a, src}},
      {"compile unit",
       DICompileUnitAttr::get(llvm::dwarf::DW_LANG_C99, file, "x", true,
                              EmissionKind::Full, NameTableKind::GNU),
       {0x03, 0x19, 0x01, 0x03, 0x01, 0x03, 0x03},
       {file, x}},
      {"lexical block",
       DILexicalBlockAttr::get(bare, file, 3, 200),
       {0x07, 0x01, 0x03, 0x07, 0x22, 0x03},
       {bare, file}},
      // No file: a 0 in its slot (a varint, the byte 0x01).
      {"local variable without a file",
       DILocalVariableAttr::get(bare, x, {}, 7, 1, 0, int64,
                                DIFlags::Artificial),
       {0x09, 0x01, 0x03, 0x01, 0x0F, 0x03, 0x01, 0x01, 0x81},
       {bare, x},
       {int64}},
      {"local variable with a file",
       DILocalVariableAttr::get(bare, x, file, 0, 0, 0, int64, DIFlags()),
       {0x09, 0x01, 0x03, 0x07, 0x01, 0x01, 0x01, 0x01, 0x01},
       {bare, x, file},
       {int64}},
      {"subprogram without optional fields",
       bare,
       {0x0B, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
       {f},
       {subroutine}},
      {"subprogram with every field",
       DISubprogramAttr::get(
           DICompileUnitAttr::get(llvm::dwarf::DW_LANG_C99, file, "x", true,
                                  EmissionKind::Full),
           file, f, x, file, 1, 2, SubprogramFlags::Definition, subroutine),
       {0x0B, 0x03, 0x05, 0x05, 0x09, 0x05, 0x03, 0x05, 0x11, 0x01},
       {DICompileUnitAttr::get(llvm::dwarf::DW_LANG_C99, file, "x", true,
                               EmissionKind::Full),
        file, f, x},
       {subroutine}},
  });

  // Cases hold attributes, so types are wrapped. Type codes are numbered apart from attribute
  // codes, which is why array and source name both start with 0x01. A pointer's address space is
  // shifted left with a presence bit before it becomes a varint: absent is 0 and gives 0x01, space
  // 0 is 1 and gives 0x03, space 1 is 3 and gives 0x07.
  auto type = [](Type type) -> Attribute { return TypeAttr::get(type); };
  expectLayouts({
      {"array",
       type(DIArrayType::get(int64, 3)),
       {0x01, 0x01, 0x07},
       {},
       {int64}},
      {"basic",
       type(int64),
       {0x03, 0x01, 0x81, 0x81, 0x0B},
       {b.getStringAttr("Int64")}},
      {"member",
       type(DIMemberType::get("x", int64)),
       {0x05, 0x01, 0x01},
       {x},
       {int64}},
      // Address space 0 is present: the flagged varint 1.
      {"pointer in address space 0",
       type(DIPointerType::get(int64, 64, 64, 0u)),
       {0x07, 0x01, 0x81, 0x81, 0x03},
       {},
       {int64}},
      {"pointer in address space 1",
       type(DIPointerType::get(int64, 64, 64, 1u)),
       {0x07, 0x01, 0x81, 0x81, 0x07},
       {},
       {int64}},
      {"pointer without an address space",
       type(DIPointerType::get(int64, 64, 64, std::nullopt)),
       {0x07, 0x01, 0x81, 0x81, 0x01},
       {},
       {int64}},
      {"struct",
       type(DIStructType::get(x, {DIMemberType::get("x", int64)})),
       {0x09, 0x01, 0x03, 0x01},
       {x},
       {DIMemberType::get("x", int64)}},
      {"subroutine",
       type(subroutine),
       {0x0B, 0x03, 0x01, 0x03, 0x01},
       {},
       {int64}},
      {"unresolved",
       type(DIUnresolvedMLIRType::get(b.getI32Type())),
       {0x0D, 0x01},
       {},
       {b.getI32Type()}},
      {"unspecified", type(DIUnspecifiedType::get(x)), {0x0F, 0x01}, {x}},
      {"vector",
       type(DIVectorType::get(int64, 4)),
       {0x11, 0x01, 0x09},
       {},
       {int64}},
  });
}

TEST_F(DebugInfoBytecodeTest, OtherAttributesAndTypesAreLeftToTheTextualForm) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  DIBasicType int64 = DIBasicSIntType::get(&ctx, "Int64", 64, 64);
  DIExprAttr leaf = DIIRValueExprAttr::get(int64);
  auto pointer = DIPointerType::get(int64, 64, 64);
  // When a dialect declines to write an entry, MLIR's bytecode writer stores the printed form
  // instead. The explicit Attribute casts give the braced list one element type. The string at the
  // end belongs to the builtin dialect, so this one has to decline it as well.
  for (Attribute attribute :
       {Attribute(DICallLocAttr::get(&ctx, UnknownLoc::get(&ctx))),
        Attribute(leaf), Attribute(DIRefOfExprAttr::get(leaf, pointer)),
        Attribute(DIDerefExprAttr::get(DIIRValueExprAttr::get(pointer), int64)),
        Attribute(DIAggregatesIntoExprAttr::get(leaf, 1, b.getI32Type())),
        Attribute(b.getStringAttr("x"))})
    expectNoEntry(attribute);
  // The vector in the next list differs from the encodable one by its name alone, so whether a
  // type has an entry can depend on its contents and not just on its class.
  auto member = DIMemberType::get("a", int64);
  // A named vector would lose its name in its entry.
  for (Type type :
       {Type(DITargetIndependentPointerType::get(int64)),
        Type(DIVariantType::get(b.getStringAttr("V"), 64, 64, {member}, {})),
        Type(DIVectorType::get(int64, 4, b.getStringAttr("int4"))),
        Type(b.getI32Type())})
    expectNoEntry(TypeAttr::get(type));
}

TEST_F(DebugInfoBytecodeTest, MalformedEntriesAreErrors) {
  MLIRContext &ctx = context;
  Builder b(&ctx);
  Type i32 = b.getI32Type();
  StringAttr x = b.getStringAttr("x");
  // An integer attribute to put where a string is required. It lies within the table, so the class
  // check has to catch it rather than the index check.
  Attribute one = b.getI32IntegerAttr(1);
  DIFileAttr file = DIFileAttr::get(&ctx, "a.zn", "/src");
  DIBasicType int64 = DIBasicSIntType::get(&ctx, "Int64", 64, 64);
  auto subroutine = DISubroutineType::get(&ctx, {}, {});
  SourceNameAttr f = SourceNameAttr::get(x, SourceNameKind::fn, {});
  auto bare = DISubprogramAttr::get(&ctx, {}, {}, f, {}, {}, 0, 0,
                                    SubprogramFlags::None, subroutine);
  // A first byte of 0x00 announces eight more bytes of value, so this is the largest 64-bit
  // number. Used as a list count, it has to end in a read error and not in an attempt to reserve
  // that many elements.
  Bytes hugeVarInt = concat({{0x00}, Bytes(8, 0xFF)});
  // The smallest value that no longer fits in 32 bits. Cutting it down would give 0, a plausible
  // number, so the reader must refuse it.
  Bytes beyond32 = varInt(uint64_t(1) << 32);
  // A source name's fields up to its kind, then its empty decorators.
  auto sourceName = [](Bytes kind) {
    return concat({{0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, kind, {0x01}});
  };
  // isOptimized is one raw byte and not a varint: true is 0x01 here, while the varint 1 would be
  // 0x03. The other two arguments are varints, so the 0x09 passed in the rows below means 4.
  auto compileUnit = [](uint8_t isOptimized, Bytes emission, Bytes table) {
    return concat({{0x03, 0x19, 0x01, 0x03, isOptimized}, emission, table});
  };
  // A local variable with `line` and `flags` as given.
  auto variable = [](Bytes line, Bytes flags) {
    // After the line come an argument number and an alignment of 0 and type index 0, and then the
    // flags. The fixed 0x01 before the line says that there is no file.
    return concat({{0x09, 0x01, 0x03, 0x01}, line, {0x01, 0x01, 0x01}, flags});
  };
  auto subprogram = [](Bytes flags) {
    // The seven 0x01 bytes after the code cover the fields from the compile unit to the scope
    // line, and the last byte is the type index.
    return concat(
        {{0x0B, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01}, flags, {0x01}});
  };
  // Takes the address space as stored, presence bit included. 0x05 is the value 2, nonzero with
  // that bit clear, which no writer produces. (1 << 33) | 1 has the bit set, but shifting it out
  // leaves 2^32.
  auto pointer = [](Bytes addressSpace) {
    return concat({{0x07, 0x01, 0x81, 0x81}, addressSpace});
  };

  // Attribute codes 0 to 5 and type codes 0 to 8 are in use, so 6 and 9 are the first unknown
  // ones. Adding an entry class means raising the matching number.
  expectMalformedEntries(unknownCodes(6, 9));
  // The flag after each name selects the table: false reads an attribute, true a type. Reading
  // stops at the first bad field, so several rows end right there; the subprogram scoped by a
  // source name has just three bytes. The overflow rows use 2^60 elements of 64 bits, which is
  // 2^66 bits and beyond a 64-bit size.
  expectMalformedEntries({
      {"local variable scoped by a file",
       false,
       {0x09, 0x01, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
       "expected Q::DebugInfo::DILocalScopeAttr, but got: " + printed(file),
       {file, x},
       {int64}},
      {"file named by an integer",
       false,
       {0x05, 0x01, 0x03},
       "expected mlir::StringAttr, but got: 1 : i32",
       {one, x}},
      {"compile unit without a file",
       false,
       compileUnit(0, {0x03}, {0x01}),
       "expected Q::DebugInfo::DIFileAttr, but got: \"x\"",
       {x}},
      {"variable of an IR type",
       false,
       variable({0x01}, {0x01}),
       "expected Q::DebugInfo::DIType, but got: 'i32'",
       {bare, x},
       {i32}},
      {"subprogram of a basic type",
       false,
       subprogram({0x01}),
       "expected Q::DebugInfo::DISubroutineType, but got: '" +
           printed(Type(int64)) + "'",
       {f},
       {int64}},
      {"subprogram scoped by a source name",
       false,
       {0x0B, 0x01, 0x03},
       "expected Q::DebugInfo::DIScopeAttr, but got: " + printed(f),
       {f}},
      {"source name kind 5",
       false,
       sourceName({0x0B}),
       "invalid 'SourceNameKind' value 5; no case has it, the file is damaged",
       {x}},
      {"source name kind beyond 32 bits",
       false,
       sourceName(beyond32),
       "invalid 'SourceNameKind' value 4294967296; no case has it, the file is "
       "damaged",
       {x}},
      {"source name parent of another class",
       false,
       {0x01, 0x01, 0x01, 0x01, 0x01, 0x03},
       "expected Q::DebugInfo::SourceNameAttr, but got: \"x\"",
       {x}},
      {"parameter value not a string",
       false,
       {0x01, 0x01, 0x01, 0x01, 0x03, 0x03},
       "expected mlir::StringAttr, but got: 1 : i32",
       {x, one}},
      {"huge list count",
       false,
       concat({{0x01, 0x01}, hugeVarInt}),
       "unexpected end of data",
       {x}},
      {"bool byte 2",
       false,
       compileUnit(2, {0x03}, {0x01}),
       "invalid 'isOptimized' value 2; expected 0 or 1, the file is damaged",
       {file, x}},
      {"emission kind 4",
       false,
       compileUnit(1, {0x09}, {0x01}),
       "invalid 'EmissionKind' value 4; no case has it, the file is damaged",
       {file, x}},
      {"name table kind 4",
       false,
       compileUnit(1, {0x03}, {0x09}),
       "invalid 'NameTableKind' value 4; no case has it, the file is damaged",
       {file, x}},
      {"language beyond 32 bits",
       false,
       concat({{0x03}, beyond32, {0x01, 0x03, 0x01, 0x03, 0x01}}),
       "invalid 'sourceLanguage' value 4294967296; it does not fit in 32 "
       "bits, the file is damaged",
       {file, x}},
      {"line beyond 32 bits",
       false,
       variable(beyond32, {0x01}),
       "invalid 'line' value 4294967296; it does not fit in 32 bits, the "
       "file is damaged",
       {bare, x},
       {int64}},
      {"variable flag bit 1",
       false,
       variable({0x01}, varInt(2)),
       "invalid 'DIFlags' value 2; it sets bits that are no flag, the file "
       "is damaged",
       {bare, x},
       {int64}},
      {"variable flags beyond 32 bits",
       false,
       variable({0x01}, beyond32),
       "invalid 'DIFlags' value 4294967296; it does not fit in 32 bits, the "
       "file is damaged",
       {bare, x},
       {int64}},
      {"subprogram flag 1024",
       false,
       subprogram(varInt(1024)),
       "invalid 'SubprogramFlags' value 1024; it sets bits that are no flag, "
       "the file is damaged",
       {f},
       {subroutine}},
      {"lexical block column beyond 32 bits",
       false,
       concat({{0x07, 0x01, 0x03, 0x03}, beyond32}),
       "invalid 'column' value 4294967296; it does not fit in 32 bits, the "
       "file is damaged",
       {bare, file}},
      {"address space without its presence bit",
       true,
       pointer({0x05}),
       "invalid 'addressSpace' entry 2; expected 0 or a 32-bit value with the "
       "presence bit, the file is damaged",
       {},
       {int64}},
      {"address space beyond 32 bits",
       true,
       pointer(varInt((uint64_t(1) << 33) | 1)),
       "invalid 'addressSpace' entry 8589934593; expected 0 or a 32-bit value "
       "with the presence bit, the file is damaged",
       {},
       {int64}},
      {"pointer size beyond 32 bits",
       true,
       concat({{0x07, 0x01}, beyond32, {0x81, 0x01}}),
       "invalid 'sizeInBits' value 4294967296; it does not fit in 32 bits, "
       "the file is damaged",
       {},
       {int64}},
      {"basic encoding beyond 32 bits",
       true,
       concat({{0x03, 0x01, 0x81, 0x81}, beyond32}),
       "invalid 'encoding' value 4294967296; it does not fit in 32 bits, the "
       "file is damaged",
       {x}},
      {"struct member of another class",
       true,
       {0x09, 0x01, 0x03, 0x01},
       "expected Q::DebugInfo::DIMemberType, but got: '" +
           printed(Type(int64)) + "'",
       {x},
       {int64}},
      {"subroutine argument of an IR type",
       true,
       {0x0B, 0x03, 0x03, 0x01},
       "expected Q::DebugInfo::DIType, but got: 'i32'",
       {},
       {i32}},
      {"array whose size overflows",
       true,
       concat({{0x01, 0x01}, varInt(uint64_t(1) << 60)}),
       "size in bits of 'debuginfo.array' overflows 64 bits: "
       "1152921504606846976 elements of 64 bits; use fewer or smaller "
       "elements",
       {},
       {int64}},
      {"vector whose size overflows",
       true,
       concat({{0x11, 0x01}, varInt(uint64_t(1) << 60)}),
       "size in bits of 'debuginfo.vector' overflows 64 bits: "
       "1152921504606846976 elements of 64 bits; use fewer or smaller "
       "elements",
       {},
       {int64}},
      {"unresolved wrapper of a wrapper",
       true,
       {0x0D, 0x01},
       "",
       {},
       {DIUnresolvedMLIRType::get(i32)}},
  });
}

// A wrapper handed to the unresolved type's builder comes back unchanged.
TEST_F(DebugInfoBytecodeTest, UnresolvedWrappersAreNotNested) {
  MLIRContext &ctx = context;
  auto wrapper = DIUnresolvedMLIRType::get(IntegerType::get(&ctx, 32));
  Bytes bytes = {0x0D, 0x01};
  // The bytes are code 6 and type index 0, and the type at that index is already a wrapper.
  EntryReader reader(&ctx, bytes, {}, {wrapper});
  EXPECT_EQ(getInterface().readType(reader), Type(wrapper));
}

//===----------------------------------------------------------------------===//
// Files
//===----------------------------------------------------------------------===//

TEST_F(DebugInfoBytecodeTest, FilesRoundTripIntoAFreshContext) {
  std::vector<Attribute> built = encodable(context);
  // The classes stored as text come back too.
  Builder b(&context);
  DIBasicType int64 = DIBasicSIntType::get(&context, "Int64", 64, 64);
  // From here on come classes that expectNoEntry covers above. They reach the file as text, so one
  // file mixes both forms.
  built.push_back(DICallLocAttr::get(
      &context, FileLineColLoc::get(&context, "a.zn", 3, 4)));
  built.push_back(DIAggregatesIntoExprAttr::get(
      DIDerefExprAttr::get(
          DIIRValueExprAttr::get(DIPointerType::get(int64, 64, 64)), int64),
      0, b.getI32Type()));
  // The name check at the end finds this vector as the last but one, so exactly one attribute may
  // be added after it.
  built.push_back(
      TypeAttr::get(DIVectorType::get(int64, 4, b.getStringAttr("int4"))));
  built.push_back(TypeAttr::get(DITargetIndependentPointerType::get(int64)));
  OwningOpRef<Operation *> holder = makeHolder(context, built);
  std::string file = writeFile(*holder);

  // Declared before the operation read into it, so that the context outlives the operation.
  std::unique_ptr<MLIRContext> fresh = makeContext();
  OwningOpRef<Operation *> read = readFile(*fresh, file);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->getAttrs().size(), built.size());
  // Attributes from two contexts are different objects even when they mean the same, so their
  // printed forms are compared. The holder names its attributes a0, a1 and so on, in the order of
  // `built`.
  for (auto [index, attribute] : llvm::enumerate(built))
    EXPECT_EQ(printed(read->getAttr(("a" + Twine(index)).str())),
              printed(attribute))
        << "a" << index;
  // The named vector kept its name.
  auto vector = cast<DIVectorType>(
      cast<TypeAttr>(read->getAttr(("a" + Twine(built.size() - 2)).str()))
          .getValue());
  // A null name must end the test here, since the next line reads its value.
  ASSERT_TRUE(vector.getName());
  EXPECT_EQ(vector.getName().getValue(), "int4");
}

TEST_F(DebugInfoBytecodeTest, DamagedFieldsInFilesAreErrors) {
  MLIRContext &ctx = context;
  // A distinctive line number locates the variable's flags in the file: the
  // line, then the argument number and alignment (one byte each), then the
  // type reference (one byte in this small file), then the flags.
  uint32_t line = 0x2BCDEF;
  DIBasicType int64 = DIBasicSIntType::get(&ctx, "Int64", 64, 64);
  auto subroutine = DISubroutineType::get(&ctx, {}, {});
  SourceNameAttr f =
      SourceNameAttr::get(StringAttr::get(&ctx, "f"), SourceNameKind::fn, {});
  auto bare = DISubprogramAttr::get(&ctx, {}, {}, f, {}, {}, 0, 0,
                                    SubprogramFlags::None, subroutine);
  // With no file and small numbers, the fields between the line and the flags take one byte each,
  // which the offset below counts on. The flag is Artificial, the value 64.
  auto variable = DILocalVariableAttr::get(bare, "x", {}, line, 0, 0, int64,
                                           DIFlags::Artificial);
  OwningOpRef<Operation *> holder = makeHolder(ctx, {variable});
  std::string file = writeFile(*holder);

  // The line needs 22 bits, so its varint is the four bytes F8 DE BC 02, long enough to stand out
  // in a small file.
  Bytes lineBytes = varInt(line);
  std::string lineText(lineBytes.begin(), lineBytes.end());
  // A second match would make the offset ambiguous, and the damage could land in an unrelated
  // place.
  ASSERT_EQ(StringRef(file).count(lineText), 1u);
  // Skips the line itself and then three bytes: argument number, alignment and type reference.
  size_t flags = file.find(lineText) + lineText.size() + 3;
  // Confirms that the byte found is 0x81, the varint of 64, before it is damaged. If the layout
  // shifts, the test stops here instead of failing with a puzzling message.
  ASSERT_EQ(uint8_t(file[flags]), varInt(64).front());

  // 2 is also a one-byte varint, 0x05, so the damaged file keeps its length and the flag value is
  // the only thing wrong with it.
  expectDamagedFileError(file, flags, varInt(2),
                         "invalid 'DIFlags' value 2; it sets bits that are no "
                         "flag, the file is damaged");
}

} // namespace
