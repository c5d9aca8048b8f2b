//===- BROXCallOps.cpp - Calls and callee queries -------------------------===//
//
// The call operations and the compile-time queries over callees.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
