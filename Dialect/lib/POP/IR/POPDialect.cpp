//===- POPDialect.cpp - The pop dialect object ---------------------------===//
//
// The dialect object: it registers the attributes, then the types with their
// short keywords in the core dialect, then the operations and the bytecode
// interface. Folded values become constants of the core dialect.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"
#include "POPDialectBytecode.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "mlir/IR/DialectImplementation.h"

using namespace Q::BROX::POP;

#include "Dialect/POP/IR/POPDialect.cpp.inc"

void POPDialect::initialize() {
  registerAttributes();
  registerTypes();
  registerOperations();
  addInterfaces<POPDialectBytecodeInterface>();
}

mlir::Operation *POPDialect::materializeConstant(mlir::OpBuilder &builder,
                                                 mlir::Attribute value,
                                                 mlir::Type type,
                                                 mlir::Location loc) {
  // The constant's value must have its result's type, else it does not
  // verify.
  auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(value);
  if (!typed || typed.getType() != type)
    return nullptr;
  return ParamConstantOp::create(builder, loc, type, typed);
}
