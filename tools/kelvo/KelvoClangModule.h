//===- KelvoClangModule.h - What the clang module holds ---------*- C++ -*-===//
//
// The table of the clang module's functions (ClangModule.cpp), apart from
// the other modules' so that only its two users see clang's headers.
//
//===----------------------------------------------------------------------===//

#ifndef KELVO_KELVOCLANGMODULE_H
#define KELVO_KELVOCLANGMODULE_H

#include "BROX/ZarnDriver/TargetListings.h"
#include "Support/MArchTarget/TargetInfo.h"

/// The clang module's own functions, which kelvo's functions of the same
/// names pass every call on to.
struct KelvoClangFunctions {
  decltype(&Q::getFeaturesFromClang) getFeaturesFromClang;
  decltype(&Q::isClangFeatureName) isClangFeatureName;
  decltype(&Q::printSupportedCpus) printSupportedCpus;
  /// The path of the clang library that the module's functions call, as the
  /// loader found it; empty when it cannot be told.
  const char *(*clangLibraryPath)();
};

#endif // KELVO_KELVOCLANGMODULE_H
