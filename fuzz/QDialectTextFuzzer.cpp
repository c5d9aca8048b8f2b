//===- QDialectTextFuzzer.cpp - Q attributes and types as text ------------===//
//
// The first byte chooses an attribute or a type; the rest is its text after
// the dialect's prefix, so that every input reaches the dialect's parsers.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/Q/IR/QDialect.h"

#include "mlir/AsmParser/AsmParser.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(
      [](mlir::MLIRContext &context) { context.loadDialect<QDialect>(); });
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  bool isType = data[0] & 1;
  std::string text =
      (isType ? "!Q." : "#Q.") + Fuzz::asText(data + 1, size - 1).str();
  if (isType)
    (void)mlir::parseType(text, &context);
  else
    (void)mlir::parseAttribute(text, &context);
  return 0;
}
