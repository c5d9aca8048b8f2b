//===- ZarnConfig.cpp - The compiler's view of the configuration ----------===//

#include "BROX/Support/ZarnConfig.h"
#include "Support/Context.h"

#include "llvm/Support/FileSystem.h"

using namespace Q;
using namespace Q::BROX;

// Gives the compiler typed access to the `zarn-qel` settings of a Config, which is either opened
// here or taken from a context. Most methods read one key, while the shared library arguments
// combine several keys with a check of the disk.
ErrorOr<ZarnConfig> ZarnConfig::open() {
  ErrorOr<Config> config = Config::open();
  if (!config)
    return config.takeError();
  return ZarnConfig(config.takeValue());
}

ZarnConfig ZarnConfig::fromContext(RCRef<Context> context) {
  Config *config = context->get<Config>();
  // The context must already hold a Config; the assertion tests this only in builds that keep
  // assertions.
  assert(config && "the context holds no configuration");
  return ZarnConfig(config);
}

void ZarnConfig::getParserImportPaths(
    llvm::SmallVectorImpl<std::string> &paths) {
  get().getValueAsList("zarn-qel.import_path", paths);
}

std::string ZarnConfig::getCompilerRTPath() {
  return get().getPath("zarn-qel.compilerrt_path", "lib/libtoskrt.so").str();
}

std::string ZarnConfig::getLinkerDriver() {
  return get().getValue("zarn-qel.linker_driver").str();
}

std::string ZarnConfig::getLLDPath() {
  return get().getPath("zarn-qel.lld_path", "bin/lld").str();
}

void ZarnConfig::setLLDPathOverride(llvm::StringRef path) {
  // Set through a static call on Config, not through this object's own configuration.
  Config::setGlobalValue("zarn-qel.lld_path", path);
}

void ZarnConfig::appendSystemLibraryLinkArgs(
    llvm::SmallVectorImpl<std::string> &args) {
  get().getValueAsList("zarn-qel.system_libs", args);
}

void ZarnConfig::appendSharedLibraryLinkArgs(
    llvm::SmallVectorImpl<std::string> &args) {
  Config &config = get();
  // A configured list replaces the rpath arguments, but the bindings library below is considered
  // either way.
  if (!config.getValue("zarn-qel.shared_libs").empty()) {
    config.getValueAsList("zarn-qel.shared_libs", args);
  } else {
    // An empty search-path entry would make the loader search the current
    // folder of the program's user.
    llvm::StringRef libFolder =
        config.getPath("zarn-qel.shared_libs_lib", "lib");
    if (!libFolder.empty()) {
      // Each `-Xlinker` forwards one word, so the folder needs its own to reach the linker as the
      // value of `-rpath`.
      args.append({"-Xlinker", "-rpath", "-Xlinker"});
      args.push_back(libFolder.str());
    }
  }
  std::string bindings =
      config.getPath("zarn-qel.shared_libs_kvb", "lib/libkorvobindings.so")
          .str();
  // A bindings library that is not on disk is left out of the link line.
  if (llvm::sys::fs::exists(bindings))
    args.push_back(std::move(bindings));
}
