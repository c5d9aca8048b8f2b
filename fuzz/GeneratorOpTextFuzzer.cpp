//===- GeneratorOpTextFuzzer.cpp - generator operations as text -----------===//
//
// The input is an operation's text after "brox."; the first byte places it
// at module level (generators) or in a function body (region parameter
// declarations). Every input reaches the declaration parsers and, when it
// reads, the verifiers; a module that verifies must print a text that reads
// back and prints the same again.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/InitAllDialects.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/ErrorHandling.h"

#include <string>

using namespace Q;

static std::string printedModule(mlir::ModuleOp module) {
  std::string text;
  llvm::raw_string_ostream os(text);
  module.print(os);
  return text;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  mlir::MLIRContext &context = Fuzz::contextWithRegistry<registerAllDialects>();
  std::string op = "brox." + Fuzz::asText(data + 1, size - 1).str();
  std::string text = (data[0] & 1)
                         ? "func.func @f(%v: i32) {\n" + op + "\nreturn\n}\n"
                         : op + "\n";
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (!module || failed(mlir::verify(*module)))
    return 0;
  std::string printed = printedModule(*module);
  mlir::OwningOpRef<mlir::ModuleOp> reread =
      mlir::parseSourceString<mlir::ModuleOp>(printed, &context);
  if (!reread || printedModule(*reread) != printed)
    llvm::report_fatal_error("generator operation does not read back as "
                             "printed");
  return 0;
}
