//===- LazyClang.cpp - clang's target information, loaded on first use ----===//
//
// kelvo defines the functions that ask clang's target information itself,
// so that neither they nor libclang-cpp are linked into the program: the
// first call opens the module that holds them (ClangModule.cpp) and every
// call goes on to the module's function. When the module cannot be opened,
// each function fails as it does for a target clang cannot create, saying
// why.
//
//===----------------------------------------------------------------------===//

#include "KelvoClangModule.h"
#include "KelvoModules.h"

#include "llvm/Support/raw_ostream.h"

#include <dlfcn.h>

#include <string>

namespace {

struct LoadedClang {
  const KelvoClangFunctions *functions = nullptr;
  /// Why the module could not be had; empty when it was.
  std::string failure;
};

const LoadedClang &clangModule() {
  static const LoadedClang loaded = [] {
    LoadedClang result;
    std::string path = kelvo::getModulePath(KELVO_CLANG_MODULE_NAME);
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char *reason = ::dlerror();
      result.failure = std::string("cannot load clang's target information: ") +
                       (reason ? reason : path.c_str());
      return result;
    }
    result.functions = static_cast<const KelvoClangFunctions *>(
        ::dlsym(module, "kelvo_clang_functions"));
    if (!result.functions)
      result.failure = "the module '" + path + "' has no functions";
    return result;
  }();
  return loaded;
}

} // namespace

Q::ErrorOr<std::vector<std::string>>
Q::getFeaturesFromClang(const std::shared_ptr<clang::TargetOptions> &options,
                        llvm::StringRef cpu) {
  const LoadedClang &loaded = clangModule();
  if (!loaded.functions)
    return Error("failed to create target info: " + loaded.failure);
  return loaded.functions->getFeaturesFromClang(options, cpu);
}

bool Q::isClangFeatureName(const llvm::Triple &triple, llvm::StringRef name) {
  // Without the module there is nothing to check against, as for a target
  // clang has none for; the features of the target then fail to resolve.
  const LoadedClang &loaded = clangModule();
  return !loaded.functions ||
         loaded.functions->isClangFeatureName(triple, name);
}

int Q::printSupportedCpus(llvm::StringRef triple) {
  const LoadedClang &loaded = clangModule();
  if (!loaded.functions) {
    llvm::errs() << "error: " << loaded.failure << "\n";
    return 1;
  }
  return loaded.functions->printSupportedCpus(triple);
}
