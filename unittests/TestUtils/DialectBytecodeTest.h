//===- DialectBytecodeTest.h - Testing a dialect's bytecode -----*- C++ -*-===//
//
// The fixture of the tests of a dialect's hand-written bytecode encoding:
// its entries byte by byte through the table writer and reader, and whole
// files through MLIR's own writer and reader, with the damage sweeps every
// reader of stored input gets.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_DIALECTBYTECODETEST_H
#define UNITTESTS_TESTUTILS_DIALECTBYTECODETEST_H

#include "IR/Support/BytecodeReading.h"

#include "TestUtils/DialectTestFixture.h"
#include "TestUtils/TableBytecodeReader.h"
#include "TestUtils/TableBytecodeWriter.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/MemoryBufferRef.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Q::Testing {

/// An entry and what the table writer makes of it.
struct EntryLayout {
  const char *name;
  /// A type attribute stands for its type.
  mlir::Attribute entry;
  Bytes expected;
  std::vector<mlir::Attribute> attributes = {};
  std::vector<mlir::Type> types = {};
};

/// Bytes that the dialect must refuse with exactly `error`, or, where
/// `error` is empty, read without one; read over the tables given.
struct MalformedEntry {
  const char *name;
  bool isType;
  Bytes bytes;
  std::string error;
  std::vector<mlir::Attribute> attributes = {};
  std::vector<mlir::Type> types = {};
  std::vector<std::string> strings = {};
};

/// `WriterT` is a TableBytecodeWriter made with what the dialect's entries
/// hold; `ReaderT` a TableBytecodeReader. `Encodable` builds entries of
/// every class, with the corner cases of each field, types held as type
/// attributes. Files hold operations of an unregistered test dialect.
template <typename DialectT, typename WriterT,
          std::vector<mlir::Attribute> (*Encodable)(mlir::MLIRContext &),
          typename ReaderT = TableBytecodeReader>
class DialectBytecodeTest : public DialectTestFixture {
public:
  static std::vector<mlir::Attribute> encodable(mlir::MLIRContext &ctx) {
    return Encodable(ctx);
  }

protected:
  DialectBytecodeTest() { context.allowUnregisteredDialects(); }

  /// A second context, to read into.
  static std::unique_ptr<mlir::MLIRContext> makeContext() {
    std::unique_ptr<mlir::MLIRContext> fresh = makeSystemContext();
    fresh->allowUnregisteredDialects();
    return fresh;
  }

  const mlir::BytecodeDialectInterface &getInterface() {
    const auto *interface =
        context.getLoadedDialect<DialectT>()
            ->template getRegisteredInterface<mlir::BytecodeDialectInterface>();
    EXPECT_NE(interface, nullptr);
    return *interface;
  }

  /// An operation holding `attributes` under the names a0, a1, ...
  static mlir::OwningOpRef<mlir::Operation *>
  makeHolder(mlir::MLIRContext &ctx,
             llvm::ArrayRef<mlir::Attribute> attributes) {
    llvm::SmallVector<mlir::NamedAttribute> named;
    for (auto [index, attribute] : llvm::enumerate(attributes))
      named.emplace_back(mlir::StringAttr::get(&ctx, "a" + llvm::Twine(index)),
                         attribute);
    mlir::OperationState state(mlir::UnknownLoc::get(&ctx), "test.holder");
    state.addAttributes(named);
    return mlir::Operation::create(state);
  }

  static std::string writeFile(mlir::Operation *op) {
    std::string file;
    llvm::raw_string_ostream os(file);
    EXPECT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(op, os)));
    return file;
  }

  static mlir::OwningOpRef<mlir::Operation *> readFile(mlir::MLIRContext &ctx,
                                                       llvm::StringRef file) {
    mlir::ParserConfig config(&ctx);
    return readOpFromBytecodeFile(llvm::MemoryBufferRef(file, "test"), config);
  }

  /// Writes `entry` through the dialect; a type attribute stands for its
  /// type.
  mlir::LogicalResult writeEntry(mlir::Attribute entry, WriterT &writer) {
    if (auto type = llvm::dyn_cast<mlir::TypeAttr>(entry))
      return getInterface().writeType(type.getValue(), writer);
    return getInterface().writeAttribute(entry, writer);
  }

  /// Reads an attribute, or a type returned as a type attribute.
  mlir::Attribute readEntry(ReaderT &reader, bool isType) {
    if (!isType)
      return getInterface().readAttribute(reader);
    if (mlir::Type type = getInterface().readType(reader))
      return mlir::TypeAttr::get(type);
    return {};
  }

  /// The dialect has no entry for `entry`, which is left to the textual
  /// form: writing it fails and writes nothing.
  void expectNoEntry(mlir::Attribute entry) {
    SCOPED_TRACE(printed(entry));
    WriterT writer;
    EXPECT_TRUE(mlir::failed(writeEntry(entry, writer)));
    EXPECT_TRUE(writer.bytes.empty());
  }

  /// Writes `entry` and checks its bytes; the writer is returned for its
  /// tables.
  WriterT expectBytes(mlir::Attribute entry, const Bytes &expected) {
    WriterT writer;
    EXPECT_TRUE(mlir::succeeded(writeEntry(entry, writer)));
    EXPECT_EQ(llvm::toHex(writer.bytes), llvm::toHex(expected));
    return writer;
  }

  void expectLayouts(llvm::ArrayRef<EntryLayout> layouts) {
    for (const EntryLayout &layout : layouts) {
      SCOPED_TRACE(layout.name);
      WriterT writer = expectBytes(layout.entry, layout.expected);
      EXPECT_EQ(writer.attributes, layout.attributes);
      EXPECT_EQ(writer.types, layout.types);
    }
  }

  /// Writes `built`, reads it back whole, and checks that every shorter
  /// prefix of its entry fails with an error.
  void expectReadBackAndEveryTruncationFails(mlir::Attribute built) {
    SCOPED_TRACE(printed(built));
    WriterT writer;
    bool isType = llvm::isa<mlir::TypeAttr>(built);
    ASSERT_TRUE(mlir::succeeded(writeEntry(built, writer)));
    for (size_t size = 0; size <= writer.bytes.size(); ++size) {
      Bytes prefix(writer.bytes.begin(), writer.bytes.begin() + size);
      ReaderT reader(&context, prefix, writer.attributes, writer.types,
                     writer.strings);
      mlir::Attribute read;
      std::vector<std::string> errors =
          collectErrors(context, [&] { read = readEntry(reader, isType); });
      if (size < writer.bytes.size()) {
        EXPECT_FALSE(read) << "read from " << size << " bytes";
        EXPECT_FALSE(errors.empty()) << "no error for " << size << " bytes";
      } else {
        EXPECT_EQ(read, built);
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(reader.remaining(), 0u);
      }
    }
  }

  /// Reads one entry and checks that it fails with exactly `error`, or,
  /// when `error` is empty, that it reads without one.
  void expectReadError(ReaderT &reader, bool isType, llvm::StringRef error) {
    mlir::Attribute read;
    std::vector<std::string> errors =
        collectErrors(context, [&] { read = readEntry(reader, isType); });
    if (error.empty()) {
      EXPECT_TRUE(read);
      EXPECT_TRUE(errors.empty());
      return;
    }
    EXPECT_FALSE(read);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors.front(), error.str());
  }

  /// `written` with every name 'emptied' made empty, as the front end may
  /// build it (a type attribute stands for its type): its entry writes, but
  /// reading it fails with the one error of an empty symbol name.
  void expectEmptiedNameRefused(mlir::Attribute written) {
    SCOPED_TRACE(printed(written));
    mlir::AttrTypeReplacer replacer;
    replacer.addReplacement(
        [](mlir::StringAttr name) -> std::optional<mlir::Attribute> {
          if (name.getValue() != "emptied")
            return std::nullopt;
          return mlir::StringAttr::get(name.getContext(), "");
        });
    mlir::Attribute built = replacer.replace(written);
    ASSERT_NE(built, written) << "no name 'emptied'";
    WriterT writer;
    ASSERT_TRUE(mlir::succeeded(writeEntry(built, writer)));
    ReaderT reader(&context, writer.bytes, writer.attributes, writer.types,
                   writer.strings);
    expectReadError(reader, llvm::isa<mlir::TypeAttr>(built),
                    "a symbol name cannot be empty; write at least one "
                    "character between the quotes after '@'");
  }

  /// Entries whose code names no class: the first code past the
  /// dialect's attribute codes, the largest code, and the first code past
  /// its type codes where it reads types.
  static std::vector<MalformedEntry>
  unknownCodes(uint64_t numAttributeCodes,
               std::optional<uint64_t> numTypeCodes) {
    auto error = [](uint64_t code) {
      return "unknown attribute code: " + std::to_string(code);
    };
    std::vector<MalformedEntry> entries = {
        {"first attribute code past the classes", false,
         varInt(numAttributeCodes), error(numAttributeCodes)},
        {"largest attribute code", false, varInt(UINT64_MAX),
         error(UINT64_MAX)}};
    if (numTypeCodes)
      entries.push_back({"first type code past the classes", true,
                         varInt(*numTypeCodes), error(*numTypeCodes)});
    return entries;
  }

  void expectMalformedEntries(llvm::ArrayRef<MalformedEntry> entries) {
    for (const MalformedEntry &entry : entries) {
      SCOPED_TRACE(entry.name);
      ReaderT reader(&context, entry.bytes, entry.attributes, entry.types,
                     entry.strings);
      expectReadError(reader, entry.isType, entry.error);
    }
  }

  /// Every truncation of `file` fails to read, with an error.
  void expectEveryFileTruncationFails(llvm::StringRef file) {
    for (size_t size = 0; size < file.size(); ++size) {
      mlir::OwningOpRef<mlir::Operation *> read;
      std::vector<std::string> errors = collectErrors(
          context, [&] { read = readFile(context, file.take_front(size)); });
      EXPECT_FALSE(read) << "read from " << size << " bytes";
      EXPECT_FALSE(errors.empty()) << "no error for " << size << " bytes";
    }
  }

  /// `file` with the bytes at `offset` replaced fails to read, and `error`
  /// is the first error.
  void expectDamagedFileError(const std::string &file, size_t offset,
                              const Bytes &replacement,
                              const std::string &error) {
    std::string damaged = file;
    ASSERT_LE(offset + replacement.size(), damaged.size());
    damaged.replace(offset, replacement.size(),
                    std::string(replacement.begin(), replacement.end()));
    mlir::OwningOpRef<mlir::Operation *> read;
    std::vector<std::string> errors =
        collectErrors(context, [&] { read = readFile(context, damaged); });
    EXPECT_FALSE(read);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), error);
  }
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_DIALECTBYTECODETEST_H
