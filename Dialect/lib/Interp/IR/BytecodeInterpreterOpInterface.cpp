//===- BytecodeInterpreterOpInterface.cpp - Compile-time op hooks ---------===//

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.h"

#include "Dialect/Interp/IR/BytecodeInterpreterOpInterface.cpp.inc"
