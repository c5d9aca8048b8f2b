//===- BROXOps.cpp - Registration of the brox operations ------------------===//
//
// The generated part of the 42 operation classes and their registration
// with the dialect. Each family's hand-written part has a file of its own.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROX/BROXDialect/BROXSignatureSyntax.h"
#include "BROX/BROXDialect/BROXUtils.h"

#define GET_OP_CLASSES
#include "BROX/BROXDialect/BROXOps.cpp.inc"

void Q::BROX::BROXDialect::registerOperations() {
  addOperations<
#define GET_OP_LIST
#include "BROX/BROXDialect/BROXOps.cpp.inc"
      >();
}
