//===- BROXOpsSupport.cpp - Helpers of the brox operations ----------------===//

#include "BROXOpsSupport.h"

#include "BROX/BROXDialect/BROXSignatureSyntax.h"
#include "BROX/BROXDialect/BROXTypes.h"

using namespace Q;

ErrorTree BROX::detail::opError(mlir::Operation *op,
                                const llvm::Twine &message) {
  return ErrorTree(op->getLoc(), Error(message));
}

ErrorTreeOrSuccess
BROX::detail::cannotInterpretInConcreteCode(mlir::Operation *op) {
  return opError(op, "cannot interpret " + op->getName().getStringRef() +
                         " in concrete code");
}

void BROX::detail::printParametricCalleeOfOp(mlir::AsmPrinter &printer,
                                             mlir::TypedAttr callee) {
  // Only an op that fails verification lacks its callee; it prints anyway.
  if (!callee) {
    printer << "[<<missing callee>>]";
    return;
  }
  auto generator = llvm::dyn_cast<GeneratorType>(callee.getType());
  bool endsInAttribute = generator && generator.getParamListAttrs();
  if (auto body = generator
                      ? llvm::dyn_cast_if_present<FuncType>(generator.getBody())
                      : FuncType())
    endsInAttribute |=
        !body.getArgListAttrs().getPogs().empty() || body.getMetadata();
  if (!endsInAttribute)
    return printParametricCallee(printer, callee);
  printer << '[';
  printer.printType(callee.getType());
  printer << ": ";
  printParamValue(printer, callee);
  printer << ']';
}
