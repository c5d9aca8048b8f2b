//===- DebugInfoTextFuzzer.cpp - debuginfo types and operations as text ---===//
//
// The first byte chooses a debug type or a debuginfo operation; the rest is
// the type's text after "!debuginfo.", or an operation's after "debuginfo."
// inside a block with two values, which is then verified, so that every
// input reaches the type parsers, the operation parsers and the verifiers.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"

#include "mlir/AsmParser/AsmParser.h"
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
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = contexts.get();
  llvm::StringRef body = Fuzz::asText(data + 1, size - 1);
  if (data[0] & 1) {
    (void)mlir::parseType(("!debuginfo." + body).str(), &context);
    return 0;
  }
  std::string text =
      "\"test.op\"() ({\n^bb0(%v: i64, %p: !debuginfo.unspecified<\"p\">):\n"
      "debuginfo." +
      body.str() + "\n}) : () -> ()\n";
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (module)
    (void)mlir::verify(*module);
  return 0;
}
