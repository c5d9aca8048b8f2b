//===- BuildOptionIDs.h - Identifiers of build's options --------*- C++ -*-===//

#ifndef BROX_TOOLS_ZARN_BUILD_BUILDOPTIONIDS_H
#define BROX_TOOLS_ZARN_BUILD_BUILDOPTIONIDS_H

#include "llvm/Option/OptTable.h"

namespace Q::buildopt {
enum ID : unsigned {
  OPT_INVALID = 0,
#define OPTION(...) LLVM_MAKE_OPT_ID(__VA_ARGS__),
#include "BuildOptions.inc"
#undef OPTION
};
} // namespace Q::buildopt

#endif // BROX_TOOLS_ZARN_BUILD_BUILDOPTIONIDS_H
