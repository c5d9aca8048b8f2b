//===- BroxOpTextFuzzer.cpp - core operations as text ---------------------===//
//
// The input is a module's text with every dialect loaded. What parses and
// verifies is printed, read again and printed again: the two printed texts
// must be the same, so every custom form reads back what it wrote.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/HLCF/HLCFTestContext.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <string>

using namespace Q;

static std::string printModule(mlir::ModuleOp module) {
  std::string text;
  llvm::raw_string_ostream os(text);
  module->print(os);
  return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  mlir::MLIRContext &context = contexts.get();
  // MLIR's lexer stops at a terminating null: the input gets one.
  std::string text = Fuzz::asText(data, size).str();
  mlir::ParserConfig config(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (!module)
    return 0;
  std::string first = printModule(*module);
  mlir::OwningOpRef<mlir::ModuleOp> reread =
      mlir::parseSourceString<mlir::ModuleOp>(first, config);
  // A verified module whose printed form does not read back, or reads back
  // as another module, is a finding.
  if (!reread || printModule(*reread) != first)
    abort();
  return 0;
}
