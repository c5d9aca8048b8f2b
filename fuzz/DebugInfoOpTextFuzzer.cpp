//===- DebugInfoOpTextFuzzer.cpp - debuginfo operations as text -----------===//
//
// The input is an operation's text after "debuginfo.", placed in a block with
// two values and then verified, so that every input reaches the operations'
// parsers and verifiers.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts([](mlir::MLIRContext &context) {
    context.loadDialect<DebugInfo::DebugInfoDialect>();
    context.allowUnregisteredDialects();
  });
  mlir::MLIRContext &context = contexts.get();
  std::string text =
      "\"test.op\"() ({\n^bb0(%v: i64, %p: !debuginfo.unspecified<\"p\">):\n"
      "debuginfo." +
      Fuzz::asText(data, size).str() + "\n}) : () -> ()\n";
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (module)
    (void)mlir::verify(*module);
  return 0;
}
