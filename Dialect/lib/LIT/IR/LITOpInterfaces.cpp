//===- LITOpInterfaces.cpp - Operation interfaces of lit ------------------===//
//
// The generated definitions of the declaration interfaces.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOpInterfaces.h"

#include "Dialect/LIT/IR/LITOpInterfaces.cpp.inc"
