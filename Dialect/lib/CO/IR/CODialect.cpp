//===- CODialect.cpp - The co dialect object ------------------------------===//
//
// The dialect object: it makes sure the core dialect is loaded, registers the
// type and the operations, then the fold and bytecode interfaces, and checks
// the numbers of suspension points.
//
//===----------------------------------------------------------------------===//

#include "Dialect/CO/IR/CODialect.h"

#include "CODialectBytecode.h"

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoInterfaces.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/Interfaces/FoldInterfaces.h"

using namespace mlir;
using namespace Q::BROX::CO;

#include "Dialect/CO/IR/CODialect.cpp.inc"

namespace {

struct CODialectFoldInterface : public DialectFoldInterface {
  using DialectFoldInterface::DialectFoldInterface;

  // Constants folded in a body that carries a debug subprogram or an inlined
  // call site stay in it, where their locations are scoped.
  bool shouldMaterializeInto(Region *region) const override {
    return Q::DebugInfo::shouldMaterializeConstantsInto(region);
  }
};

} // namespace

void CODialect::initialize() {
  // The core dialect may be loading this one as its dependency. Inlining a
  // body into a `co.execute` records the call site in `debuginfo` terms.
  getContext()->loadDialect<BROXDialect, DebugInfo::DebugInfoDialect>();
  registerTypes();
  registerOperations();
  addInterfaces<CODialectFoldInterface>();
  addInterfaces<CODialectBytecodeInterface>();
}

void CODialect::registerOperations() {
  addOperations<
#define GET_OP_LIST
#include "Dialect/CO/IR/COOps.cpp.inc"
      >();
}

LogicalResult CODialect::verifyOperationAttribute(Operation *op,
                                                  NamedAttribute attribute) {
  if (attribute.getName() != kResumeIndexAttrName)
    return success();
  if (!isa<SuspendOp>(op))
    return op->emitError("'")
           << kResumeIndexAttrName << "' is only allowed on 'co.suspend'";
  auto index = dyn_cast<IntegerAttr>(attribute.getValue());
  if (!index || !index.getType().isSignlessInteger(32) ||
      index.getValue().isZero())
    return op->emitError("'")
           << kResumeIndexAttrName
           << "' must be a 32-bit signless integer of at least 1, but got "
           << attribute.getValue();
  return success();
}
