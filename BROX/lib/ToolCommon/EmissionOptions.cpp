//===- EmissionOptions.cpp - Per-request settings of a nested compilation -===//

#include "BROX/ToolCommon/EmissionOptions.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/CommandLine.h"

using namespace llvm;

namespace Q::BROX {

namespace {

std::mutex &getEmissionOptionsMutex() {
  static std::mutex mutex;
  return mutex;
}

/// Set while this thread holds the emission options.
thread_local bool holdsEmissionOptions = false;

StringRef itemName(StringRef item) { return item.split('=').first; }

/// Sets the LLVM option `item` names to its value, or resets it to its
/// default.
ErrorOrSuccess setEmissionOptions(DenseMap<StringRef, cl::Option *> &table,
                                  StringRef item, bool reset) {
  if (!item.contains('='))
    return Error("emission option must be of the form `option=value`");
  auto [name, value] = item.split('=');
  auto it = table.find(name);
  // Options that name a file would let a request write where it likes.
  if (it == table.end() || !it->second || name.contains_insensitive("file") ||
      name.contains_insensitive("output"))
    return Error("emission option \"" + name + "\" is not found");
  cl::Option *option = it->second;
  if (reset) {
    option->reset();
    return SuccessType();
  }
  std::string normalized = value.str();
  if (value.equals_insensitive("true") || value.equals_insensitive("false"))
    normalized = value.lower();
  if (option->addOccurrence(0, name, normalized, /*MultiArg=*/false))
    return Error("invalid value \"" + value + "\" for emission option \"" +
                 name + "\"");
  return SuccessType();
}

} // namespace

SmallVector<StringRef, 4> splitEmissionOptions(StringRef options) {
  SmallVector<StringRef, 4> items;
  options.split(items, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  return items;
}

std::optional<std::string> splitFpModeEmissionOptions(StringRef options,
                                                      FpMode &fpMode,
                                                      std::string &rest) {
  SmallVector<StringRef, 4> kept;
  for (StringRef item : splitEmissionOptions(options)) {
    if (itemName(item) != "contract") {
      kept.push_back(item);
      continue;
    }
    auto [name, value] = item.split('=');
    if (!item.contains('=') || (value != "off" && value != "fast"))
      return item.str();
    fpMode = value == "fast" ? FpMode::ContractFast : FpMode::ContractOff;
  }
  rest = join(kept, ",");
  return std::nullopt;
}

void applyTargetABIEmissionOptions(ArrayRef<StringRef> items,
                                   std::string &targetAbi) {
  for (StringRef item : items)
    if (itemName(item) == "target-abi")
      targetAbi = item.split('=').second.str();
}

ScopedEmissionOptions::ScopedEmissionOptions()
    : lock(getEmissionOptionsMutex()) {
  holdsEmissionOptions = true;
}

ErrorOr<std::unique_ptr<ScopedEmissionOptions>>
ScopedEmissionOptions::apply(ArrayRef<StringRef> items) {
  // Waiting for the lock here would wait for ourselves; taking it again
  // would apply these options over the holder's.
  if (holdsEmissionOptions)
    return Error("emission options are applied on this thread already; run "
                 "the nested emission on a thread of its own");
  std::unique_ptr<ScopedEmissionOptions> scope(new ScopedEmissionOptions());
  DenseMap<StringRef, cl::Option *> &table =
      cl::getRegisteredOptions(cl::SubCommand::getTopLevel());
  for (StringRef item : items) {
    // A value LLVM refused may have changed the option already: the
    // failed item is reset with the others when `scope` goes.
    scope->applied.push_back(item.str());
    if (ErrorOrSuccess set = setEmissionOptions(table, item, false); !set)
      return set.takeError();
  }
  return std::move(scope);
}

ScopedEmissionOptions::~ScopedEmissionOptions() {
  DenseMap<StringRef, cl::Option *> &table =
      cl::getRegisteredOptions(cl::SubCommand::getTopLevel());
  for (const std::string &item : llvm::reverse(applied))
    (void)setEmissionOptions(table, item, true);
  holdsEmissionOptions = false;
}

} // namespace Q::BROX
