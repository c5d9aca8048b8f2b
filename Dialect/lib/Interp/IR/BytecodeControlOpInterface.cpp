//===- BytecodeControlOpInterface.cpp - Control the interpreter runs ------===//

#include "Dialect/Interp/IR/BytecodeControlOpInterface.h"

#include "Dialect/Interp/IR/BytecodeControlOpInterface.cpp.inc"
