//===- BROXComptimeFlowOps.cpp - Compile-time control flow ----------------===//
//
// Compile-time if and loops with their terminators.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
