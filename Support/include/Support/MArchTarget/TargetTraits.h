//===- TargetTraits.h - What the compiler knows of each target --*- C++ -*-===//
//
// Every target the compiler can generate code for is described by a traits
// object, registered at load time in the process-wide registry that maps a
// triple to its traits. Accelerator targets need the QEL platform package.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_MARCHTARGET_TARGETTRAITS_H
#define SUPPORT_MARCHTARGET_TARGETTRAITS_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/TargetParser/Triple.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Q {
namespace BROX {

class TargetTraits {
public:
  virtual ~TargetTraits();

  virtual llvm::StringRef name() const = 0;
  virtual bool matches(const llvm::Triple &triple) const = 0;
  /// The traits that handle `triple`: this object when it matches, else null.
  /// A target may answer with other traits that describe the triple better.
  virtual const TargetTraits *resolve(const llvm::Triple &triple) const;
  virtual bool isGPU() const { return false; }
  virtual std::string defaultCPU(const llvm::Triple &triple) const {
    return "";
  }
  virtual bool emitsOffloadObjectFile() const { return true; }
  virtual std::optional<unsigned> requiredStackAllocationAddressSpace() const {
    return std::nullopt;
  }
  virtual std::string codegenTriple(llvm::StringRef triple) const {
    return triple.str();
  }
  virtual std::optional<unsigned> forcedBitcodeVersion() const {
    return std::nullopt;
  }
  virtual llvm::StringRef getAsmExtension() const = 0;
  virtual llvm::StringRef getLLVMExtension() const = 0;
  virtual llvm::StringRef getObjectExtension() const = 0;
  virtual llvm::StringRef acceleratorSectionTitle() const { return ""; }
  /// (architecture name, description) pairs.
  virtual std::vector<std::pair<std::string, std::string>>
  supportedAcceleratorArchs() const {
    return {};
  }
  /// The host CPU families are base targets; the rest are accelerators.
  virtual bool isBaseTarget() const = 0;
};

/// The CPU families the compiler runs on and generates code for.
class HostTraits final : public TargetTraits {
public:
  static const HostTraits &get();

  llvm::StringRef name() const override { return "host"; }
  bool matches(const llvm::Triple &triple) const override;
  std::string defaultCPU(const llvm::Triple &triple) const override;
  llvm::StringRef getAsmExtension() const override { return ".s"; }
  llvm::StringRef getLLVMExtension() const override { return ".ll"; }
  llvm::StringRef getObjectExtension() const override { return ".o"; }
  bool isBaseTarget() const override { return true; }
};

class TargetTraitsRegistry {
public:
  static TargetTraitsRegistry &get();

  /// Registers `traits`; look-ups ask targets in the order they were added.
  /// Only during load-time initialisation: the registry is not locked.
  void add(std::unique_ptr<TargetTraits> traits);

  /// The traits for `triple`, or why there are none.
  ErrorOr<const TargetTraits &> lookup(const llvm::Triple &triple) const;

  /// Every registered target, in registration order.
  llvm::ArrayRef<std::unique_ptr<TargetTraits>> getTargets() const {
    return targets;
  }

private:
  std::vector<std::unique_ptr<TargetTraits>> targets;
};

/// The first answer of `entries` (in order) to `resolve(triple)`: an entry
/// that answers with another object ends the search with it, one that
/// answers with itself wins unless an earlier one did. Null when none
/// answers. Shared by the registries of traits and of back ends.
template <typename Range>
auto resolveInRegistrationOrder(const Range &entries,
                                const llvm::Triple &triple)
    -> decltype((*std::begin(entries))->resolve(triple)) {
  decltype((*std::begin(entries))->resolve(triple)) chosen = nullptr;
  for (const auto &entry : entries) {
    auto answer = entry->resolve(triple);
    if (!answer)
      continue;
    if (answer != &*entry)
      return answer;
    if (!chosen)
      chosen = answer;
  }
  return chosen;
}

/// Fails when `required` is set and QEL is not installed.
ErrorOrSuccess requireQelForAccelerator(bool required);

/// The lookup every registry of per-target objects shares: the entry
/// `resolveInRegistrationOrder` chooses, an error naming the triple when
/// none answers, and QEL required for an entry that is no base target.
template <typename Range>
auto lookupInRegistrationOrder(const Range &entries, const llvm::Triple &triple)
    -> ErrorOr<decltype(resolveInRegistrationOrder(entries, triple))> {
  auto chosen = resolveInRegistrationOrder(entries, triple);
  if (!chosen)
    return Error("target '" + triple.str() +
                 "' is not supported by this build");
  if (ErrorOrSuccess qel = requireQelForAccelerator(!chosen->isBaseTarget());
      !qel)
    return qel.takeError();
  return chosen;
}

/// Stops the process when an accelerator is requested and QEL is not
/// installed.
void requireQelForAcceleratorRequest(llvm::StringRef accelerator);

} // namespace BROX

/// Registers LLVM's code-generation options, less those that the compiler
/// defines itself ("march", "mcpu", "mattr", "large-data-threshold",
/// "relocation-model"). Runs once per process.
void registerCommandFlags();

} // namespace Q

#endif // SUPPORT_MARCHTARGET_TARGETTRAITS_H
