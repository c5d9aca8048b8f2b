//===- SubcommandRegistry.cpp - Subcommands of a command-line tool --------===//

#include "IR/Driver/SubcommandRegistry.h"

#include "llvm/Support/raw_ostream.h"

#include <cassert>

using namespace Q;

// Maps subcommand names to callbacks and turns a failed lookup into an error with a spelling hint.
// `addCallback` fills the map and, in registration order, `names`; `getCallback` scans `names`
// only when the map has no match.
void SubcommandRegistry::addCallback(llvm::StringRef name,
                                     SubcommandCallback callback,
                                     std::optional<std::string> target) {
  assert(!callbacks.contains(name) && "subcommand already registered");
  assert(callback && "callback cannot be empty");
  auto [entry, inserted] =
      callbacks.try_emplace(name, std::move(callback), std::move(target));
  // With assertions off, a duplicate name keeps its first callback and is not listed twice.
  if (inserted)
    names.push_back(entry->getKey());
}

ErrorOr<SubcommandCallback>
SubcommandRegistry::getCallback(llvm::StringRef name) const {
  auto found = callbacks.find(name);
  if (found != callbacks.end()) {
    const auto &[callback, target] = found->second;
    // A target marks the command as deprecated, an empty one as having no replacement; the
    // callback is returned either way.
    if (target) {
      llvm::errs() << "warning: '" << name << "' is deprecated";
      if (!target->empty())
        llvm::errs() << "; use '" << *target << "' instead";
      llvm::errs() << "\n";
    }
    return SubcommandCallback(callback);
  }

  std::string message = ("no such command '" + name + "'").str();
  std::optional<llvm::StringRef> closest;
  unsigned closestDistance = 0;
  for (llvm::StringRef candidate : names) {
    unsigned distance = name.edit_distance(candidate,
                                           /*AllowReplacements=*/true);
    if (!closest || distance < closestDistance) {
      closest = candidate;
      closestDistance = distance;
    }
  }
  // At most two edits: `biuld` is two replacements from a registered `build`, so it gets the hint.
  if (closest && closestDistance < 3)
    message += (". Did you mean '" + *closest + "'?").str();
  return Error(message);
}
