//===- DebugInfoEnums.cpp - Enumerations of debug scopes ------------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoEnums.h"

#include "Support/DebugInfoDialect/IR/DebugInfoEnums.cpp.inc"
