//===- BROXOpsSupport.cpp - Helpers of the brox operations ----------------===//

#include "BROXOpsSupport.h"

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
