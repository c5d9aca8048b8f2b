//===- DebugInfoEnums.cpp - Enumerations of debug scopes ------------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoEnums.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSwitch.h"

#include "Support/DebugInfoDialect/IR/DebugInfoEnums.cpp.inc"
