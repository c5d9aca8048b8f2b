//===- LazyClang.cpp - clang's target information, loaded on first use ----===//
//
// kelvo defines the functions that ask clang's target information itself,
// so that neither they nor libclang-cpp are linked into the program: the
// first call opens the module that holds them (ClangModule.cpp) and every
// call goes on to the module's function. When the module cannot be opened,
// each function fails as it does for a target clang cannot create, saying
// why.
//
// The default features of a CPU, which every session asks for the host,
// come from the answers kept below the cache folder (FeatureStore.h) when
// the module and the clang library that gave them are unchanged, so that a
// start with a warm cache opens neither.
//
//===----------------------------------------------------------------------===//

#include "KelvoClangModule.h"
#include "KelvoModules.h"

#include "Support/Config.h"
#include "Support/MArchTarget/FeatureStore.h"

#include "clang/Basic/TargetOptions.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <dlfcn.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

struct LoadedClang {
  const KelvoClangFunctions *functions = nullptr;
  std::string path;
  /// Why the module could not be had; empty when it was.
  std::string failure;
};

/// The module's path, found once: it is part of every question asked.
const std::string &clangModulePath() {
  static const std::string path = kelvo::getModulePath(KELVO_CLANG_MODULE_NAME);
  return path;
}

const LoadedClang &clangModule() {
  static const LoadedClang loaded = [] {
    LoadedClang result;
    result.path = clangModulePath();
    void *module = ::dlopen(result.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char *reason = ::dlerror();
      result.failure = std::string("cannot load clang's target information: ") +
                       (reason ? reason : result.path.c_str());
      return result;
    }
    result.functions = static_cast<const KelvoClangFunctions *>(
        ::dlsym(module, "kelvo_clang_functions"));
    if (!result.functions)
      result.failure = "the module '" + result.path + "' has no functions";
    return result;
  }();
  return loaded;
}

/// The folder of the stored answers, beside the transform caches; nothing
/// when no cache folder is configured or none exists yet. An answer never
/// makes the cache folder itself: for a process without a folder of its
/// user's the search names the one all users share, and asking for a
/// processor's features must not create that.
std::optional<std::string> featureStoreFolder() {
  Q::ErrorOr<Q::Config> config = Q::Config::open();
  if (!config)
    return std::nullopt;
  Q::ErrorOr<std::string> cache =
      config->getVantrelCacheFolderPath(/*create=*/false);
  if (!cache || !llvm::sys::fs::is_directory(*cache))
    return std::nullopt;
  llvm::SmallString<256> folder(*cache);
  llvm::sys::path::append(folder, ".zarn_cache", "target-features");
  return std::string(folder);
}

/// What decides which clang library the module's loading binds, beyond the
/// files the answer names: the module's own path and the loader's search
/// path. Another value is another question.
std::string loaderContext() {
  const char *searchPath = std::getenv("LD_LIBRARY_PATH");
  return "module=" + clangModulePath() +
         "\nLD_LIBRARY_PATH=" + (searchPath ? searchPath : "");
}

Q::ErrorOr<Q::ComputedFeatures> askClang(llvm::StringRef triple,
                                         llvm::StringRef cpu) {
  const LoadedClang &loaded = clangModule();
  if (!loaded.functions)
    return Q::Error("failed to create target info: " + loaded.failure);
  auto options = std::make_shared<clang::TargetOptions>();
  options->Triple = triple.str();
  options->CPU = cpu.str();
  Q::ErrorOr<std::vector<std::string>> features =
      loaded.functions->getFeaturesFromClang(options, cpu);
  if (!features)
    return features.takeError();
  return Q::ComputedFeatures{
      features.takeValue(),
      {loaded.path, loaded.functions->clangLibraryPath()}};
}

} // namespace

Q::ErrorOr<std::vector<std::string>> Q::getFeatures(llvm::StringRef triple,
                                                    llvm::StringRef cpu) {
  auto compute = [&] { return askClang(triple, cpu); };
  std::optional<std::string> folder = featureStoreFolder();
  if (!folder) {
    ErrorOr<ComputedFeatures> computed = compute();
    if (!computed)
      return computed.takeError();
    return std::move(computed->features);
  }
  return getStoredOrComputedFeatures(
      *folder, {triple.str(), cpu.str(), loaderContext()}, compute);
}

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
