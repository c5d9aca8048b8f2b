//===- POPDialect.cpp - The pop dialect object ---------------------------===//
//
// The dialect object: it registers the attributes, then the types with their
// short keywords in the core dialect, then the bytecode interface.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPDialect.h"
#include "POPDialectBytecode.h"

#include "mlir/IR/DialectImplementation.h"

using namespace Q::BROX::POP;

#include "Dialect/POP/IR/POPDialect.cpp.inc"

void POPDialect::initialize() {
  registerAttributes();
  registerTypes();
  addInterfaces<POPDialectBytecodeInterface>();
}
