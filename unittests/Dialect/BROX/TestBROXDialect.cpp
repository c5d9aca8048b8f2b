//===- TestBROXDialect.cpp - The test_brox dialect defined ----------------===//
//
// Defined once here for every test binary that builds on it.
//
//===----------------------------------------------------------------------===//

#include "TestBROXDialect.h"

#include "TestBROXDialect.cpp.inc"
#define GET_OP_CLASSES
#include "TestBROXOps.cpp.inc"

void Q::BROX::testing::TestBROXDialect::initialize() {
  addOperations<
#define GET_OP_LIST
#include "TestBROXOps.cpp.inc"
      >();
}
