//===- TargetTraits.cpp - What the compiler knows of each target ----------===//
//
// The host traits live in this file with the registry so that whatever uses
// the registry also links the initialiser that registers them.
//
//===----------------------------------------------------------------------===//

#include "Support/MArchTarget/TargetTraits.h"
#include "Support/Config.h"

#include "llvm/CodeGen/CommandFlags.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/TargetParser/ARMTargetParser.h"

using namespace Q;
using namespace Q::BROX;

static constexpr const char *kNeedsQel =
    "please install QEL for accelerator support";

TargetTraits::~TargetTraits() = default;

const TargetTraits *TargetTraits::resolve(const llvm::Triple &triple) const {
  return matches(triple) ? this : nullptr;
}

const HostTraits &HostTraits::get() {
  static const HostTraits traits;
  return traits;
}

bool HostTraits::matches(const llvm::Triple &triple) const {
  switch (triple.getArch()) {
  case llvm::Triple::arm:
  case llvm::Triple::armeb:
  case llvm::Triple::aarch64:
  case llvm::Triple::aarch64_be:
  case llvm::Triple::aarch64_32:
  case llvm::Triple::riscv32:
  case llvm::Triple::riscv64:
  case llvm::Triple::riscv32be:
  case llvm::Triple::riscv64be:
  case llvm::Triple::x86:
  case llvm::Triple::x86_64:
    return true;
  default:
    return false;
  }
}

std::string HostTraits::defaultCPU(const llvm::Triple &triple) const {
  if (!triple.isARM())
    return "";
  return llvm::ARM::getARMCPUForArch(triple, triple.getArchName()).str();
}

static llvm::ManagedStatic<TargetTraitsRegistry> registry;

TargetTraitsRegistry &TargetTraitsRegistry::get() { return *registry; }

void TargetTraitsRegistry::add(std::unique_ptr<TargetTraits> traits) {
  targets.push_back(std::move(traits));
}

/// Whether QEL is installed, asked once for every requirement check.
static bool isQelInstalledOnce() {
  static const bool installed = isQelInstalled();
  return installed;
}

ErrorOr<const TargetTraits &>
TargetTraitsRegistry::lookup(const llvm::Triple &triple) const {
  ErrorOr<const TargetTraits *> chosen =
      lookupInRegistrationOrder(targets, triple);
  if (!chosen)
    return chosen.takeError();
  return **chosen;
}

ErrorOrSuccess Q::BROX::requireQelForAccelerator(bool required) {
  if (required && !isQelInstalledOnce())
    return Error(kNeedsQel);
  return SuccessType();
}

void Q::BROX::requireQelForAcceleratorRequest(llvm::StringRef accelerator) {
  if (!accelerator.empty() && !isQelInstalledOnce())
    llvm::reportFatalUsageError(kNeedsQel);
}

namespace {
struct RegisterHostTraits {
  RegisterHostTraits() {
    TargetTraitsRegistry::get().add(std::make_unique<HostTraits>());
  }
} registerHostTraits;
} // namespace

static llvm::ManagedStatic<llvm::codegen::RegisterCodeGenFlags> codeGenFlags;

void Q::registerCommandFlags() {
  static const bool once = [] {
    *codeGenFlags;
    auto &options = llvm::cl::getRegisteredOptions();
    for (llvm::StringRef name : {"march", "mcpu", "mattr",
                                 "large-data-threshold", "relocation-model"}) {
      auto it = options.find(name);
      if (it != options.end())
        it->second->removeArgument();
    }
    return true;
  }();
  (void)once;
}
