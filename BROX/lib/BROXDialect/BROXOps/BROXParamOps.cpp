//===- BROXParamOps.cpp - Parameter values --------------------------------===//
//
// Parameter values: constants, declarations, applications and assertions.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
