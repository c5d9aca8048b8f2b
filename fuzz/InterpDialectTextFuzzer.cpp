//===- InterpDialectTextFuzzer.cpp - interp attributes as text
//-------------===//
//
// The input is an attribute's text after "#interp" (either ".mnemonic..." or
// "<mnemonic...>"), so that every input reaches the dialect's parsers; what
// parses is printed again.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.loadDialect<InterpreterDialect>();
  });
  mlir::MLIRContext &context = contexts.get();
  std::string text = "#interp" + Fuzz::asText(data, size).str();
  if (mlir::Attribute attr = mlir::parseAttribute(text, &context)) {
    std::string printed;
    llvm::raw_string_ostream(printed) << attr;
  }
  return 0;
}
