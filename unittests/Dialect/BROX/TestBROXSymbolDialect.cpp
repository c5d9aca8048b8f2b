//===- TestBROXSymbolDialect.cpp - The test_brox_sym dialect defined ------===//
//
// Defined once here for every test binary that builds on it.
//
//===----------------------------------------------------------------------===//

#include "TestBROXSymbolDialect.h"

#include "TestBROXSymbolDialect.cpp.inc"
#define GET_OP_CLASSES
#include "TestBROXSymbolOps.cpp.inc"

void Q::BROX::symtesting::TestBROXSymDialect::initialize() {
  addOperations<
#define GET_OP_LIST
#include "TestBROXSymbolOps.cpp.inc"
      >();
}
