//===- BROXStructDeclOps.cpp - Struct declarations ------------------------===//
//
// Struct declarations, conformances and witness tables.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
