//===- CompilationOptions.cpp - How one compilation is done ---------------===//

#include "BROX/ToolCommon/CompilationOptions.h"

#include "Dialect/Q/IR/DataLayout.h"
#include "Support/MArchTarget/TargetTraits.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/TargetParser/Host.h"

#include <limits>
#include <utility>
#include <vector>

using namespace Q;
using namespace Q::BROX;

// Holds the settings of one compilation and derives from them the CPU, the LLVM levels and the
// default defines. The constructor picks a CPU when none is given, and `adaptToTarget` can later
// replace the target fields from a target attribute. Separately, the code keeps a process-wide
// list of debug types, which `setCurrentDebugTypes` replaces and `isCurrentDebugTypeLevel`
// consults.
CompilationOptions::CompilationOptions(
    unsigned optimizationLevel, DebugInfoLevel debugLevel,
    std::optional<DebugAtLevel> debugAtLevel, Sanitizers sanitizers,
    std::string targetTriple, std::string targetCPU, std::string targetFeatures,
    std::string targetAccelerator, int elaborationErrorLimit,
    bool elaborationErrorIncludePrelude,
    ErrorVerboseLevel elaborationErrorVerbose, unsigned elaborationMaxDepth,
    DebugInfoLanguage debugInfoLang, const std::string &searchPaths,
    llvm::ArrayRef<std::string> importPaths)
    : optimizationLevel(optimizationLevel), debugLevel(debugLevel),
      debugAtLevel(debugAtLevel), sanitizers(sanitizers),
      targetTriple(std::move(targetTriple)), targetCPU(std::move(targetCPU)),
      targetFeatures(std::move(targetFeatures)),
      targetAccelerator(std::move(targetAccelerator)),
      debugInfoLang(debugInfoLang), searchPaths(searchPaths),
      importPaths(importPaths.begin(), importPaths.end()),
      elaborationErrorLimit(elaborationErrorLimit),
      elaborationErrorIncludePrelude(elaborationErrorIncludePrelude),
      elaborationErrorVerbose(elaborationErrorVerbose),
      elaborationMaxDepth(elaborationMaxDepth) {
  // `this->` is needed: the parameter of the same name has been moved from. The triple is already
  // set, as `setDefaultCPU` requires.
  if (this->targetCPU.empty())
    setDefaultCPU();
}

// Overwrites each of these fields even when the attribute's value is empty; the default CPU is not
// chosen again afterwards.
void CompilationOptions::adaptToTarget(TargetInfoAttr target) {
  targetTriple = llvm::Triple::normalize(target.getTriple().str());
  targetCPU = target.getArch().str();
  targetFeatures = target.getFeatures().str();
  targetABI = target.getAbi().str();
  relocModel = target.getRelocationModel();
  dataLayout = target.getDataLayout().getLayoutString().str();
}

void CompilationOptions::setDefaultCPU() {
  llvm::Triple triple(targetTriple);
  if (ErrorOr<const TargetTraits &> traits =
          TargetTraitsRegistry::get().lookup(triple)) {
    // The registered target's own default wins; an empty answer falls through to the host check.
    std::string cpu = traits->defaultCPU(triple);
    if (!cpu.empty()) {
      targetCPU = std::move(cpu);
      return;
    }
  }
  // The host's CPU name means something only for the same architecture. An AArch64 triple on an
  // x86-64 host therefore leaves the CPU empty.
  llvm::Triple host(llvm::sys::getDefaultTargetTriple());
  targetCPU = triple.getArch() == host.getArch()
                  ? llvm::sys::getHostCPUName().str()
                  : std::string();
}

// Compares only architecture and operating system, so triples that differ just in vendor or
// environment, such as gnu and musl, do not count as cross compilation.
bool CompilationOptions::isCrossCompilation() const {
  llvm::Triple target(llvm::Triple::normalize(targetTriple));
  llvm::Triple host(llvm::sys::getProcessTriple());
  return target.getArch() != host.getArch() || target.getOS() != host.getOS();
}

llvm::CodeGenOptLevel CompilationOptions::getCodeGenOptLevel() const {
  switch (optimizationLevel) {
  case 0:
    return llvm::CodeGenOptLevel::None;
  case 1:
    return llvm::CodeGenOptLevel::Less;
  case 2:
    return llvm::CodeGenOptLevel::Default;
  // Level 3 and anything above it end up here.
  default:
    return llvm::CodeGenOptLevel::Aggressive;
  }
}

llvm::DICompileUnit::DebugEmissionKind
CompilationOptions::getDIEmissionKind() const {
  switch (debugLevel) {
  case DebugInfoLevel::None:
    return llvm::DICompileUnit::NoDebug;
  // LLVM is given the same emission kind for both levels; the difference between them stays in
  // `debugLevel`.
  case DebugInfoLevel::Synthetic:
  case DebugInfoLevel::LineTables:
    return llvm::DICompileUnit::LineTablesOnly;
  case DebugInfoLevel::Full:
    return llvm::DICompileUnit::FullDebug;
  }
  // The switch has no default, so compilers can warn when a new level is not handled; only a value
  // outside the listed ones gets here.
  llvm::report_fatal_error("unhandled debug level");
}

// Puts the defaults in front of the caller's defines and parses them together. Level 2 with full
// debug info and the address sanitizer yields `__DEBUG_LEVEL=full`, `__OPTIMIZATION_LEVEL=2` and
// `__SANITIZE_ADDRESS=1`.
ErrorOr<EnvAttr> CompilationOptions::parseDefinesWithDefaults(
    mlir::MLIRContext *context, llvm::ArrayRef<std::string> defines) const {
  std::vector<std::string> all;
  all.reserve(defines.size() + 3);
  // The levels None and Synthetic define no `__DEBUG_LEVEL` at all, so code that reads it must
  // allow for its absence.
  if (debugLevel == DebugInfoLevel::LineTables)
    all.push_back("__DEBUG_LEVEL=line-tables");
  else if (debugLevel == DebugInfoLevel::Full)
    all.push_back("__DEBUG_LEVEL=full");
  all.push_back("__OPTIMIZATION_LEVEL=" + std::to_string(optimizationLevel));
  all.push_back(
      std::string("__SANITIZE_ADDRESS=") +
      ((sanitizers & Sanitizers::Address) != Sanitizers::None ? "1" : "0"));
  all.insert(all.end(), defines.begin(), defines.end());
  return EnvAttr::parseDefines(context, all);
}

// Leaves out settings that are off or unset, such as no debug info, no sanitizers, an empty
// accelerator or zero threads; the relocation model and debug language are printed regardless.
void CompilationOptions::print(llvm::raw_ostream &os) const {
  os << "CompilationOptions { optimizationLevel: " << optimizationLevel;
  switch (debugLevel) {
  case DebugInfoLevel::None:
    break;
  case DebugInfoLevel::Synthetic:
    os << ", debugLevel: synthetic";
    break;
  case DebugInfoLevel::LineTables:
    os << ", debugLevel: line-tables";
    break;
  default:
    os << ", debugLevel: full";
    break;
  }
  if (debugAtLevel) {
    os << ", debugAtLevel: ";
    if (*debugAtLevel == DebugAtLevel::LLVM)
      os << "llvm";
  }
  if (sanitizers != Sanitizers::None) {
    os << ", sanitizers:";
    if ((sanitizers & Sanitizers::Address) != Sanitizers::None)
      os << " address";
    if ((sanitizers & Sanitizers::Thread) != Sanitizers::None)
      os << " thread";
  }
  os << ", relocModel: " << stringifyRelocationModel(relocModel);
  if (!targetAccelerator.empty())
    os << ", targetAccelerator: " << targetAccelerator;
  os << ", debugInfoLang: " << static_cast<int32_t>(debugInfoLang);
  if (numThreads != 0)
    os << ", numThreads: " << numThreads;
  os << " }";
}

bool Q::BROX::overrideExported(const llvm::Triple &triple) {
  // A triple without registered traits counts as not being a GPU, so the answer is false.
  ErrorOr<const TargetTraits &> traits =
      TargetTraitsRegistry::get().lookup(triple);
  return traits && traits->isGPU();
}

bool Q::BROX::overrideExported(const CompilationOptions &options) {
  return overrideExported(llvm::Triple(options.targetTriple));
}

namespace {
/// (debug type, most detailed level shown) pairs; empty lets every debug
/// type through at every level.
struct DebugTypeLevels {
  std::vector<std::pair<std::string, unsigned>> entries;
};
} // namespace

static llvm::ManagedStatic<DebugTypeLevels> debugTypeLevels;

bool Q::BROX::debugFlag = false;

bool Q::BROX::isCurrentDebugTypeLevel(const char *debugType, unsigned level) {
  const auto &entries = debugTypeLevels->entries;
  if (entries.empty())
    return true;
  // One matching entry is enough: with `a:1,a:3`, type `a` is shown up to level 3. Types not
  // listed are hidden once the list has entries.
  for (const auto &[name, most] : entries)
    if (name == debugType && most >= level)
      return true;
  return false;
}

ErrorOrSuccess Q::BROX::setCurrentDebugTypes(llvm::StringRef list) {
  // Collected in a local vector first, so a malformed list leaves the previous setting untouched.
  std::vector<std::pair<std::string, unsigned>> entries;
  llvm::SmallVector<llvm::StringRef, 4> items;
  // Empty pieces are dropped, so `a,,b` is fine, and an empty list clears the filter. A piece of
  // blanks only is kept and rejected below for lacking a name.
  list.split(items, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (llvm::StringRef item : items) {
    auto [name, levelText] = item.trim().split(':');
    name = name.trim();
    if (name.empty())
      return Error("debug type list '" + list +
                   "' has an entry without a name; write 'type' or "
                   "'type:level'");
    // Without a colon the type is shown at every level, which the largest unsigned value
    // expresses.
    unsigned level = std::numeric_limits<unsigned>::max();
    // `getAsInteger` returns true on failure, so `a:`, `a:-1` and `a:1:2` are all errors.
    if (item.contains(':') && levelText.trim().getAsInteger(10, level))
      return Error("debug level '" + levelText + "' of debug type '" + name +
                   "' is not a non-negative number");
    entries.emplace_back(name.str(), level);
  }
  debugTypeLevels->entries = std::move(entries);
  return SuccessType();
}
