//===- DebugInfoOps.cpp - Debug-info operations ---------------------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace Q::DebugInfo;

#define GET_OP_CLASSES
#include "Support/DebugInfoDialect/IR/DebugInfoOps.cpp.inc"
