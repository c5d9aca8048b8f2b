//===- ClangFeatures.cpp - What clang's target information answers -------===//
//
// The questions about targets that only clang's target information answers:
// the features a CPU has on a triple (for given options or the CPU's
// defaults) and whether a name is one of a target's feature names. They
// live apart from the rest of the target information so that a program can
// take them from a module it opens on first use, and start without loading
// clang.
//
//===----------------------------------------------------------------------===//

#include "Support/MArchTarget/TargetInfo.h"

#include "clang/Basic/Diagnostic.h"
#include "clang/Basic/DiagnosticIDs.h"
#include "clang/Basic/DiagnosticOptions.h"
#include "clang/Basic/TargetInfo.h"
#include "clang/Basic/TargetOptions.h"

#include "llvm/ADT/IntrusiveRefCntPtr.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/Error.h"
#include "llvm/TargetParser/AArch64TargetParser.h"
#include "llvm/TargetParser/RISCVISAInfo.h"
#include "llvm/TargetParser/RISCVTargetParser.h"

#include <algorithm>

using namespace Q;
using llvm::StringRef;

namespace {

/// Keeps the text of the last error, which is the one that explains why
/// clang refused the target; notes and warnings add nothing to that.
class LastErrorConsumer final : public clang::DiagnosticConsumer {
public:
  void HandleDiagnostic(clang::DiagnosticsEngine::Level level,
                        const clang::Diagnostic &info) override {
    DiagnosticConsumer::HandleDiagnostic(level, info);
    if (level < clang::DiagnosticsEngine::Error)
      return;
    lastError.clear();
    info.FormatDiagnostic(lastError);
  }

  llvm::SmallString<128> lastError;
};

/// A diagnostics engine that reports into a `LastErrorConsumer`.
struct CapturingDiagnostics {
  CapturingDiagnostics()
      : engine(clang::DiagnosticIDs::create(), options, &consumer,
               /*ShouldOwnClient=*/false) {}

  LastErrorConsumer consumer;
  clang::DiagnosticOptions options;
  clang::DiagnosticsEngine engine;
};

/// LLVM's RISC-V ISA rules for one XLEN, asked feature by feature.
class RISCVFeatureRules {
public:
  explicit RISCVFeatureRules(unsigned xlen) : xlen(xlen) {}

  /// Whether `feature` needs one of `disabled`, itself or through what it
  /// implies.
  bool needsAnyOf(StringRef feature, const llvm::StringSet<> &disabled) {
    return llvm::any_of(lookup(feature).implied, [&](const auto &implied) {
      return disabled.contains(implied.getKey());
    });
  }

  /// Whether `feature` may stay beside the `enabled` features. Most
  /// extensions only imply others, but a few also require one of a group
  /// (a minimum vector length needs some vector extension); that is checked
  /// against the enabled features that hold on their own, so that another
  /// unmet requirement does not count against `feature`.
  bool fitsWith(StringRef feature, llvm::ArrayRef<StringRef> enabled) {
    if (lookup(feature).standsAlone)
      return true;
    std::vector<std::string> features;
    for (StringRef name : enabled)
      if (name != feature && lookup(name).standsAlone)
        features.push_back(("+" + name).str());
    features.push_back(("+" + feature).str());
    auto isa = llvm::RISCVISAInfo::parseFeatures(xlen, features);
    if (isa)
      return true;
    llvm::consumeError(isa.takeError());
    return false;
  }

private:
  struct Facts {
    /// Feature names of the extensions that enabling the feature enables,
    /// itself included; empty for a feature that names no extension.
    llvm::StringSet<> implied;
    bool standsAlone = true;
  };

  const Facts &lookup(StringRef feature) {
    auto [it, inserted] = cache.try_emplace(feature);
    if (!inserted)
      return it->second;
    Facts &facts = it->second;
    auto isa = llvm::RISCVISAInfo::parseFeatures(xlen, {("+" + feature).str()});
    if (!isa) {
      llvm::consumeError(isa.takeError());
      facts.standsAlone = false;
      facts.implied.insert(feature);
      return facts;
    }
    for (const auto &entry : (*isa)->getExtensions())
      // The base ISA is always added; nothing is switched off by it.
      if (entry.first != "i" && entry.first != "e")
        facts.implied.insert(
            llvm::RISCVISAInfo::getTargetFeatureForExtension(entry.first));
    return facts;
  }

  unsigned xlen;
  llvm::StringMap<Facts> cache;
};

/// The names of the features signed "+" in `features`.
llvm::SmallVector<StringRef, 32>
enabledNames(llvm::ArrayRef<std::string> features) {
  llvm::SmallVector<StringRef, 32> names;
  for (StringRef feature : features)
    if (feature.consume_front("+"))
      names.push_back(feature);
  return names;
}

/// Applies the signed RISC-V features in order so that disabling an
/// extension also disables those that need it, as clang's x86 target does.
/// Clang's RISC-V target does not: it would even enable the extension again
/// for a dependent one still listed.
void disableDependentRISCVFeatures(RISCVFeatureRules &rules,
                                   std::vector<std::string> &features) {
  std::vector<std::string> result;
  result.reserve(features.size());
  for (std::string &feature : features) {
    if (feature.front() == '-') {
      llvm::SmallVector<StringRef, 32> before = enabledNames(result);
      llvm::StringSet<> disabled;
      disabled.insert(StringRef(feature).drop_front());
      for (std::string &earlier : result)
        if (earlier.front() == '+' &&
            rules.needsAnyOf(StringRef(earlier).drop_front(), disabled))
          earlier.front() = '-';
      // What lost a requirement it had met goes too; an unmet one is left
      // for clang to report.
      llvm::SmallVector<StringRef, 32> after = enabledNames(result);
      for (std::string &earlier : result) {
        StringRef name = StringRef(earlier).drop_front();
        if (earlier.front() == '+' && !rules.fitsWith(name, after) &&
            rules.fitsWith(name, before))
          earlier.front() = '-';
      }
    }
    result.push_back(std::move(feature));
  }
  features = std::move(result);
}

} // namespace

ErrorOr<std::vector<std::string>>
Q::getFeaturesFromClang(const std::shared_ptr<clang::TargetOptions> &options,
                        StringRef cpu) {
  std::optional<RISCVFeatureRules> riscvRules;
  if (llvm::Triple triple(options->Triple); triple.isRISCV()) {
    riscvRules.emplace(triple.isRISCV64() ? 64 : 32);
    disableDependentRISCVFeatures(*riscvRules, options->FeaturesAsWritten);
  }

  CapturingDiagnostics diags;
  llvm::IntrusiveRefCntPtr<clang::TargetInfo> target(
      clang::TargetInfo::CreateTargetInfo(diags.engine, *options));
  if (!target)
    return Error("failed to create target info: " +
                 diags.consumer.lastError.str());

  // Clang's target does not expand an AArch64 CPU into the extensions it
  // implies the way the driver does; do it here so they are listed. The
  // triple check keeps another target's feature tables from seeing an
  // AArch64 CPU name.
  if (target->getTriple().isAArch64()) {
    if (std::optional<llvm::AArch64::CpuInfo> cpuInfo =
            llvm::AArch64::parseCpu(cpu)) {
      std::vector<StringRef> extensionFeatures{cpuInfo->Arch.ArchFeature};
      llvm::AArch64::getExtensionFeatures(cpuInfo->getImpliedExtensions(),
                                          extensionFeatures);
      std::vector<std::string> featureVec;
      featureVec.reserve(extensionFeatures.size());
      for (StringRef feature : extensionFeatures) {
        assert((feature.starts_with("+") || feature.starts_with("-")) &&
               "AArch64 extension feature without a sign");
        featureVec.push_back(feature.str());
      }
      // Features asked for explicitly come after the CPU's, so that a
      // disabled extension stays disabled.
      llvm::append_range(featureVec, options->FeaturesAsWritten);
      llvm::StringMap<bool> featureMap;
      target->initFeatureMap(featureMap, diags.engine, cpu, featureVec);
      for (const auto &entry : featureMap)
        options->Features.push_back(
            ((entry.getValue() ? "+" : "-") + entry.getKey()).str());
    }
  }

  if (target->getTriple().isRISCV()) {
    // Clang's target leaves the CPU's extensions to the driver, so they are
    // added here; one that the resolution above disabled was turned off
    // explicitly and stays off, and so does any that needs it.
    llvm::StringSet<> disabled;
    for (StringRef feature : options->Features)
      if (feature.consume_front("-"))
        disabled.insert(feature);
    if (!riscvRules)
      riscvRules.emplace(target->getTriple().isRISCV64() ? 64 : 32);
    llvm::SmallVector<std::string, 32> cpuFeatures;
    llvm::RISCV::getFeaturesForCPU(cpu, cpuFeatures, /*NeedPlus=*/true);
    llvm::erase_if(cpuFeatures, [&](const std::string &feature) {
      return riscvRules->needsAnyOf(StringRef(feature).drop_front(), disabled);
    });
    // The CPU's own list meets every requirement; a disabled extension may
    // leave one unmet.
    if (!disabled.empty()) {
      llvm::SmallVector<StringRef, 32> enabled =
          enabledNames(options->Features);
      llvm::append_range(enabled, enabledNames(cpuFeatures));
      // Decided before erasing, which moves the names `enabled` points into.
      llvm::SmallVector<bool, 32> fits;
      for (StringRef feature : cpuFeatures)
        fits.push_back(riscvRules->fitsWith(feature.drop_front(), enabled));
      size_t index = 0;
      llvm::erase_if(cpuFeatures,
                     [&](const std::string &) { return !fits[index++]; });
    }
    llvm::append_range(options->Features, std::move(cpuFeatures));
  }

  std::vector<std::string> enabled;
  enabled.reserve(options->Features.size());
  for (StringRef feature : options->Features)
    if (feature.consume_front("+"))
      enabled.push_back(feature.str());
  llvm::sort(enabled);
  enabled.erase(std::unique(enabled.begin(), enabled.end()), enabled.end());
  return enabled;
}

ErrorOr<std::vector<std::string>> Q::getFeatures(StringRef triple,
                                                 StringRef cpu) {
  auto options = std::make_shared<clang::TargetOptions>();
  options->Triple = triple.str();
  options->CPU = cpu.str();
  return getFeaturesFromClang(options, cpu);
}

bool Q::isClangFeatureName(const llvm::Triple &triple, StringRef name) {
  // A target clang cannot create has nothing to check against; resolving
  // it reports why.
  CapturingDiagnostics diags;
  clang::TargetOptions options;
  options.Triple = triple.str();
  llvm::IntrusiveRefCntPtr<clang::TargetInfo> target(
      clang::TargetInfo::CreateTargetInfo(diags.engine, options));
  return !target || target->isValidFeatureName(name);
}
