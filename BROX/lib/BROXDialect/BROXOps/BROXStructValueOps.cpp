//===- BROXStructValueOps.cpp - Struct and variant values -----------------===//
//
// Struct and variant values.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
