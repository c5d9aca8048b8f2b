//===- EntryTables.h - Shared body of the entry fuzz targets ---*- C++ -*-===//
//
// The bytecode-entry targets read one attribute or type entry of a dialect
// through its interface, by a reader over fixed tables: an entry refers to
// attribute i or type i of the tables. Each target lists what its tables
// hold; the rest is the same for every dialect.
//
//===----------------------------------------------------------------------===//

#ifndef FUZZ_ENTRYTABLES_H
#define FUZZ_ENTRYTABLES_H

#include "FuzzSupport.h"

#include "TestUtils/TableBytecodeReader.h"

#include "BROX/ToolCommon/InitAllDialects.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Attributes.h"
#include "mlir/IR/Types.h"
#include "llvm/Support/ErrorHandling.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Q::Fuzz {

/// The values an entry may refer to, filled once per context.
struct EntryTables {
  mlir::MLIRContext *context = nullptr;
  std::vector<mlir::Attribute> attributes;
  std::vector<mlir::Type> types;

  /// Appends the value `text` spells; a text that does not read is the
  /// target's own fault and stops the process.
  void attr(const char *text) {
    mlir::Attribute parsed = mlir::parseAttribute(text, context);
    if (!parsed)
      llvm::report_fatal_error(llvm::Twine("fuzz table entry: ") + text);
    attributes.push_back(parsed);
  }
  void attr(mlir::Attribute value) { attributes.push_back(value); }
  void type(const char *text) {
    mlir::Type parsed = mlir::parseType(text, context);
    if (!parsed)
      llvm::report_fatal_error(llvm::Twine("fuzz table entry: ") + text);
    types.push_back(parsed);
  }
};

/// The whole of an entry target: `data` read as one entry of `DialectT`'s
/// encoding (the first byte chooses an attribute or a type), in a context
/// that holds every dialect, over the tables `fill` makes.
template <typename DialectT>
int readDialectEntry(const uint8_t *data, size_t size,
                     void (*fill)(EntryTables &)) {
  static RecycledContext contexts([](mlir::MLIRContext &context) {
    mlir::DialectRegistry registry;
    registerAllBROXDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  });
  static EntryTables tables;
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  if (tables.context != &context) {
    tables = EntryTables{&context, {}, {}};
    fill(tables);
  }
  Testing::readEntryFromInput(context.getLoadedDialect<DialectT>(),
                              llvm::ArrayRef<uint8_t>(data, size),
                              tables.attributes, tables.types);
  return 0;
}

} // namespace Q::Fuzz

#endif // FUZZ_ENTRYTABLES_H
