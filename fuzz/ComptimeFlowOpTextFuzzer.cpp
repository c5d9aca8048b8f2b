//===- ComptimeFlowOpTextFuzzer.cpp - Compile-time if and loop as text ----===//
//
// The input is an operation's text after "brox.param.", placed in a
// function body with an i32 and an index value, then verified and, when it
// verifies, printed: every input reaches the custom parsers of the
// compile-time if, loop and their terminators, their verifiers, the
// control-flow verifier of the function and the printers.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/HLCFDialect/HLCFTestContext.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  mlir::MLIRContext &context = contexts.get();
  std::string text = "test_hlcf.func {\n"
                     "%a = test_hlcf.constant 1 : i32\n"
                     "%i = test_hlcf.constant 0 : index\n"
                     "brox.param." +
                     Fuzz::asText(data, size).str() +
                     "\ntest_hlcf.return\n}\n";
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (module && mlir::succeeded(mlir::verify(*module)))
    module->print(llvm::nulls());
  return 0;
}
