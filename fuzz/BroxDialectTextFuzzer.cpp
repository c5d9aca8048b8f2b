//===- BroxDialectTextFuzzer.cpp - brox attributes and types as text ------===//
//
// The first byte chooses an attribute ("#brox") or a type ("!brox"); the
// rest is the text after the prefix (".mnemonic..." or "<mnemonic...>"), so
// that every input reaches the dialect's dispatch. What parses is printed,
// and the printed text must read back and print the same again (builtin
// locations nested inside normalise on the first print, so the text, not
// the object, is compared).
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/InitAllDialects.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

template <typename T> static std::string print(T value) {
  std::string text;
  llvm::raw_string_ostream(text) << value;
  return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    mlir::DialectRegistry registry;
    registerAllDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  });
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  // Errors are expected; only crashes and hangs are findings.
  mlir::ScopedDiagnosticHandler quiet(
      &context, [](mlir::Diagnostic &) { return mlir::success(); });
  bool isType = data[0] & 1;
  std::string text =
      (isType ? "!brox" : "#brox") + Fuzz::asText(data + 1, size - 1).str();
  if (isType) {
    if (mlir::Type type = mlir::parseType(text, &context)) {
      std::string printed = print(type);
      mlir::Type again = mlir::parseType(printed, &context);
      if (!again || print(again) != printed)
        llvm::report_fatal_error("brox type does not read back as printed");
    }
    return 0;
  }
  if (mlir::Attribute attr = mlir::parseAttribute(text, &context)) {
    std::string printed = print(attr);
    // MLIR reads an empty file name of a line-and-column location back as
    // the buffer's name ("-"), so such a location never reads back as
    // printed, whoever holds it.
    if (llvm::StringRef(printed).contains("loc(\"\":"))
      return 0;
    mlir::Attribute again = mlir::parseAttribute(printed, &context);
    if (!again || print(again) != printed)
      llvm::report_fatal_error("brox attribute does not read back as printed");
  }
  return 0;
}
