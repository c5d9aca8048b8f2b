//===- BROXGeneratorOps.cpp - Generators ----------------------------------===//
//
// brox.generator, brox.extern.generator and brox.param.declare.region.
//
//===----------------------------------------------------------------------===//

#include "BROX/BROXDialect/BROXOps.h"

#include "BROXOpsSupport.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
