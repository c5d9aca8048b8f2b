//===- LITOps.cpp - Registration of the lit operations --------------------===//
//
// The generated part of the operation classes and their registration with
// the dialect. Each family's hand-written part has a file of its own.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "Dialect/BROX/IR/BROXTypedAttrOf.h"
#include "LITOpsSyntax.h"
#include "LITPackOpsSyntax.h"

#define GET_OP_CLASSES
#include "Dialect/LIT/IR/LITOps.cpp.inc"

void Q::BROX::LIT::LITDialect::registerOperations() {
  addOperations<
#define GET_OP_LIST
#include "Dialect/LIT/IR/LITOps.cpp.inc"
      >();
}
