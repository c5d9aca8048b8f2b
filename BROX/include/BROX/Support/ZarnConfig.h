//===- ZarnConfig.h - The compiler's view of the configuration --*- C++ -*-===//
//
// The compiler reads its tool paths, import paths, runtime library and link
// arguments from keys of the "zarn-qel" section. This view turns those keys
// into the values and argument lists its callers need, over a configuration
// it owns or one that the process context holds.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SUPPORT_ZARNCONFIG_H
#define BROX_SUPPORT_ZARNCONFIG_H

#include "Support/Config.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <string>
#include <variant>

namespace Q {
class Context;

namespace BROX {

class ZarnConfig {
public:
  /// A view that owns `config`.
  explicit ZarnConfig(Config config) : config(std::move(config)) {}

  /// A view owning the process configuration; opening errors pass through.
  static ErrorOr<ZarnConfig> open();

  /// A view borrowing the configuration of `context`, which must hold one
  /// and outlive the view.
  static ZarnConfig fromContext(RCRef<Context> context);

  /// Appends the comma-separated parser import paths, empty items dropped.
  void getParserImportPaths(llvm::SmallVectorImpl<std::string> &paths);

  /// The runtime library loaded by the JIT and linked into built programs.
  std::string getCompilerRTPath();
  /// The C compiler driver used for linking; empty when unset.
  std::string getLinkerDriver();
  std::string getLLDPath();

  /// Makes every later look-up of the linker path in the process give `path`.
  static void setLLDPathOverride(llvm::StringRef path);

  /// Appends the extra system libraries, when configured.
  void appendSystemLibraryLinkArgs(llvm::SmallVectorImpl<std::string> &args);

  /// Appends the runtime shared-library arguments (or a run-time search path
  /// for the package's lib folder), then the language-bindings library when
  /// it exists.
  void appendSharedLibraryLinkArgs(llvm::SmallVectorImpl<std::string> &args);

private:
  explicit ZarnConfig(Config *borrowed) : config(borrowed) {}

  Config &get() {
    if (Config **borrowed = std::get_if<Config *>(&config))
      return **borrowed;
    return std::get<Config>(config);
  }

  std::variant<Config, Config *> config;
};

} // namespace BROX
} // namespace Q

#endif // BROX_SUPPORT_ZARNCONFIG_H
