//===- SubcommandRegistry.h - Subcommands of a command-line tool -*- C++
//-*-===//

#ifndef SUPPORT_DRIVER_SUBCOMMANDREGISTRY_H
#define SUPPORT_DRIVER_SUBCOMMANDREGISTRY_H

#include "IR/Driver/State.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace Q {

/// Runs a subcommand; returns the process's exit code.
using SubcommandCallback = std::function<int(const State &)>;

/// Maps subcommand names (exact, case-sensitive) to their callbacks. Names
/// are kept in registration order, which decides between equally close
/// suggestions for a mistyped name.
class SubcommandRegistry {
public:
  /// Registers `name`; with a `target`, `name` is a deprecated alias and
  /// `target` names the subcommand that replaces it.
  void addCallback(llvm::StringRef name, SubcommandCallback callback,
                   std::optional<std::string> target = std::nullopt);

  /// The callback of `name`. A deprecated alias warns on the standard error
  /// stream; an unknown name fails, suggesting a close registered name.
  ErrorOr<SubcommandCallback> getCallback(llvm::StringRef name) const;

private:
  llvm::StringMap<std::pair<SubcommandCallback, std::optional<std::string>>>
      callbacks;
  /// The keys of `callbacks` in registration order.
  llvm::SmallVector<llvm::StringRef> names;
};

} // namespace Q

#endif // SUPPORT_DRIVER_SUBCOMMANDREGISTRY_H
