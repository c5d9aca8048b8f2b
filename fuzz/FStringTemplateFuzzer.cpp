//===- FStringTemplateFuzzer.cpp - Operations from f-string templates -----===//
//
// The input is a template, lowered into a function of three operands of
// different types. A failure must leave the function as it was and say why,
// ending with the template; a success must insert exactly one operation,
// not a terminator, that verifies and uses no value of the wrapper.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/ToolCommon/FStringMLIROp.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/ErrorHandling.h"

#include <string>

using namespace mlir;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  MLIRContext &context =
      Q::Fuzz::contextWithRegistry<Q::registerAllBROXDialects>();
  // Nothing of the template may reach the context's handlers.
  ScopedDiagnosticHandler leak(&context, [](Diagnostic &diag) {
    llvm::errs() << diag << "\n";
    llvm::report_fatal_error("a diagnostic of the template escaped");
    return success();
  });
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      "brox.func @f(%a: index, %b: i64, %c: !llvm.ptr) {\n  brox.return\n}",
      &context);
  if (!module)
    llvm::report_fatal_error("the host function does not parse");
  auto func = cast<Q::BROX::FuncOp>(module->getBody()->front());
  Block &entry = func.getBodyRegion().front();
  OpBuilder builder(entry.getTerminator());

  llvm::StringRef text = Q::Fuzz::asText(data, size);
  std::string error;
  Operation *op = Q::BROX::lowerFStringMLIROp(
      builder, func.getLoc(), text, entry.getArguments(), TypeRange(), error);
  if (!op) {
    if (entry.getOperations().size() != 1)
      llvm::report_fatal_error("a failed lowering changed the block");
    if (!llvm::StringRef(error).contains(("in f-string `" + text + "`").str()))
      llvm::report_fatal_error("the error does not name the template");
    return 0;
  }
  if (entry.getOperations().size() != 2 || op != &entry.front() ||
      op->hasTrait<OpTrait::IsTerminator>())
    llvm::report_fatal_error("the lowering did not insert one operation");
  if (failed(verify(op)))
    llvm::report_fatal_error("the inserted operation does not verify");
  op->walk([&](Operation *nested) {
    for (Value operand : nested->getOperands())
      if (operand.getParentRegion() != &func.getBodyRegion() &&
          !op->isAncestor(operand.getParentRegion()->getParentOp()))
        llvm::report_fatal_error("the operation uses a value of the wrapper");
  });
  return 0;
}
