//===- DebugInfoTextFuzzer.cpp - debuginfo attributes and types as text ---===//
//
// The first byte chooses an attribute or a type; the rest is its text after
// the dialect's prefix, so that every input reaches the dialect's parsers.
// What parses is printed too: the printers must take whatever the parsers
// build.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.loadDialect<DebugInfo::DebugInfoDialect>();
  });
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  bool isType = data[0] & 1;
  std::string text = (isType ? "!debuginfo." : "#debuginfo.") +
                     Fuzz::asText(data + 1, size - 1).str();
  std::string printed;
  llvm::raw_string_ostream os(printed);
  if (isType) {
    if (mlir::Type type = mlir::parseType(text, &context))
      os << type;
  } else if (mlir::Attribute attr = mlir::parseAttribute(text, &context)) {
    os << attr;
  }
  return 0;
}
