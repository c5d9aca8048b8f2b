//===- Verification.cpp - Checks of single operations ---------------------===//

#include "BROX/TransformUtils/Verification.h"

#include "mlir/IR/Dialect.h"
#include "mlir/IR/Verifier.h"

using namespace mlir;

LogicalResult Q::verifyOperation(Operation *op, bool verifyRecursively) {
  std::optional<RegisteredOperationName> name = op->getRegisteredInfo();
  if (!name || op->getNumRegions() != 0 || op->getNumSuccessors() != 0)
    return verify(op, verifyRecursively);
  for (Value operand : op->getOperands())
    if (!operand)
      return op->emitError("null operand found");
  for (NamedAttribute attr : op->getDiscardableAttrs())
    if (Dialect *dialect = attr.getNameDialect())
      if (failed(dialect->verifyOperationAttribute(op, attr)))
        return failure();
  if (failed(name->verifyInvariants(op)))
    return failure();
  return name->verifyRegionInvariants(op);
}
