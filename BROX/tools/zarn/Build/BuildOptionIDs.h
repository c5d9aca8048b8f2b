//===- BuildOptionIDs.h - Identifiers of build's options --------*- C++ -*-===//

#ifndef BROX_TOOLS_ZARN_BUILD_BUILDOPTIONIDS_H
#define BROX_TOOLS_ZARN_BUILD_BUILDOPTIONIDS_H

#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"

namespace Q::buildopt {
enum ID : unsigned {
  OPT_INVALID = 0,
#define OPTION(...) LLVM_MAKE_OPT_ID(__VA_ARGS__),
#include "BuildOptions.inc"
#undef OPTION
};

/// The input file as written on the command line, empty when there is none.
inline llvm::StringRef getInputPath(const llvm::opt::InputArgList &args) {
  if (const llvm::opt::Arg *input = args.getLastArg(OPT_INPUT))
    return input->getValue();
  return "";
}
} // namespace Q::buildopt

#endif // BROX_TOOLS_ZARN_BUILD_BUILDOPTIONIDS_H
