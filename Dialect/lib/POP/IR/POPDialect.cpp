//===- POPDialect.cpp - The pop dialect object ---------------------------===//
//
// The dialect object: it registers the attributes, then the types with their
// short keywords in the core dialect, then the operations and the bytecode
// interface. Folded values become constants of the core dialect.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"
#include "POPDialectBytecode.h"

#include "Dialect/BROX/IR/BROXDialect.h"

#include "mlir/IR/DialectImplementation.h"

using namespace Q::BROX::POP;

#include "Dialect/POP/IR/POPDialect.cpp.inc"

void POPDialect::initialize() {
  registerAttributes();
  registerTypes();
  registerOperations();
  addPOPBytecodeInterface(*this);
}

mlir::Operation *POPDialect::materializeConstant(mlir::OpBuilder &builder,
                                                 mlir::Attribute value,
                                                 mlir::Type type,
                                                 mlir::Location loc) {
  // The core dialect's constants are the dialect's: the same rule makes
  // them, and refuses a value of another type than the constant's.
  return getContext()->getOrLoadDialect<BROXDialect>()->materializeConstant(
      builder, value, type, loc);
}
