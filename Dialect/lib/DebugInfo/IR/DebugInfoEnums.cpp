//===- DebugInfoEnums.cpp - Enumerations of debug scopes ------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoEnums.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"

#include "Dialect/DebugInfo/IR/DebugInfoEnums.cpp.inc"
