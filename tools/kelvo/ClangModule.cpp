//===- ClangModule.cpp - clang's target information as a module ----------===//
//
// Only a few questions about targets need clang's target information, and
// loading libclang-cpp costs every start of kelvo more than any library but
// LLVM's, while the runs that answer without a compiler (`--version`,
// `--help`) ask none of them. This module holds the functions
// that ask clang and links it; kelvo opens it on the first question
// (LazyClang.cpp). It binds its own functions to themselves, so that the
// table below names the module's functions and not kelvo's.
//
//===----------------------------------------------------------------------===//

#include "KelvoClangModule.h"
#include "KelvoModules.h"

#include "clang/Basic/TargetInfo.h"

#include <dlfcn.h>

namespace {

const char *clangLibraryPath() {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void *>(&clang::TargetInfo::CreateTargetInfo),
               &info) == 0 ||
      !info.dli_fname)
    return "";
  return info.dli_fname;
}

} // namespace

extern "C" const KelvoClangFunctions kelvo_clang_functions = {
    &Q::getFeaturesFromClang, &Q::isClangFeatureName, &Q::printSupportedCpus,
    &clangLibraryPath};
