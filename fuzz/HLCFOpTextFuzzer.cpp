//===- HLCFOpTextFuzzer.cpp - hlcf operations as text ---------------------===//
//
// The input is an operation's text after "hlcf.", placed in a function body
// with a condition, an integer and an index value, then verified: every
// input reaches the operations' parsers, their verifiers and the
// control-flow verifier of the function.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Dialect/HLCF/HLCFTestContext.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"

#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(HLCF::Testing::setUpTestHLCFContext);
  mlir::MLIRContext &context = contexts.get();
  std::string text =
      "test_hlcf.func {\n"
      "%c = test_hlcf.constant #brox<simd true> : !brox.scalar<bool>\n"
      "%a = test_hlcf.constant 1 : i64\n"
      "%i = test_hlcf.constant 0 : index\n"
      "hlcf." +
      Fuzz::asText(data, size).str() + "\ntest_hlcf.return\n}\n";
  mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, config);
  if (module)
    (void)mlir::verify(*module);
  return 0;
}
