//===- BytecodeInterpreterOpInterface.cpp - Compile-time op hooks ---------===//

#include "BROX/Interpreter/BytecodeInterpreterOpInterface.h"

#include "BROX/Interpreter/BytecodeInterpreterOpInterface.cpp.inc"
