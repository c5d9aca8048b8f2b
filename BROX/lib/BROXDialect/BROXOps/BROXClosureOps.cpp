//===- BROXClosureOps.cpp - Closures and rebind ---------------------------===//
//
// Closures, register stubs, rebind and deferred operations.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
