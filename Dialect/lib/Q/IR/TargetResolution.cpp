//===- TargetResolution.cpp - Targets from command-line terms ------------===//

#include "Dialect/Q/IR/TargetResolution.h"

#include "TargetInfoAttrStorage.h"

#include "Support/MArchTarget/TargetInfo.h"

#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/MC/MCSubtargetInfo.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"
#include "llvm/TargetParser/Triple.h"

#include <memory>
#include <mutex>
#include <string>

using namespace Q;

/// `features` completed with the defaults of `cpu`; unchanged when either
/// cannot be decoded.
static std::string completeFeatures(const llvm::Triple &triple,
                                    llvm::StringRef cpu,
                                    llvm::StringRef features) {
  ErrorOr<std::vector<std::string>> defaults = getFeatures(triple.str(), cpu);
  ErrorOr<DecodedFeatures> given = decodeFeatures(features);
  if (!defaults || !given)
    return features.str();

  llvm::StringSet<> mentioned;
  for (const std::string &name : given->enabledFeatures)
    mentioned.insert(name);
  for (const std::string &name : given->disabledFeatures)
    mentioned.insert(name);

  TargetInfo info;
  info.triple = triple;
  info.cpu = cpu.str();
  info.features = std::move(given->enabledFeatures);
  for (std::string &name : *defaults)
    if (!mentioned.contains(name))
      info.features.push_back(std::move(name));
  info.disabledFeatures = std::move(given->disabledFeatures);
  return encodeFeatures(info);
}

ErrorOr<TargetInfoAttr>
Q::getTargetInfoFor(mlir::MLIRContext *context, llvm::StringRef tripleText,
                    llvm::StringRef cpu, llvm::StringRef features,
                    llvm::StringRef tuneCpu, llvm::StringRef acceleratorArch,
                    llvm::Reloc::Model relocationModel, llvm::StringRef abi) {
  llvm::Triple triple(tripleText);
  std::string lookupError;
  const llvm::Target *target =
      llvm::TargetRegistry::lookupTarget(triple, lookupError);
  if (!target)
    return Error("could not construct host target info: " + lookupError);

  std::unique_ptr<llvm::TargetMachine> machine(target->createTargetMachine(
      triple, cpu, features, llvm::TargetOptions(), relocationModel));
  if (!machine)
    return Error("failed to create target machine for data layout lookup");

  ErrorOr<DataLayout> layout =
      DataLayout::parse(machine->createDataLayout().getStringRepresentation());
  if (!layout)
    llvm::report_fatal_error("failed to parse LLVM data layout?");

  std::string finalFeatures =
      cpu.empty() ? features.str() : completeFeatures(triple, cpu, features);
  auto simdBitWidth =
      static_cast<int64_t>(simdWidthFromFeatures(finalFeatures));
  int64_t indexBitWidth = layout->getPointerLayouts().front().bitWidth;
  if (ErrorOrSuccess widths =
          detail::checkTargetWidths(simdBitWidth, indexBitWidth);
      !widths)
    return Error("unsupported target '" + triple.str() +
                 "': " + widths.getError());

  return TargetInfoAttr::get(context, triple, cpu, "default", finalFeatures,
                             layout.takeValue(), machine->getRelocationModel(),
                             simdBitWidth, indexBitWidth, tuneCpu,
                             acceleratorArch, abi);
}

ErrorOr<TargetInfoAttr>
Q::getMArchFeatures(mlir::MLIRContext *context, llvm::StringRef triple,
                    llvm::StringRef march, llvm::StringRef mcpu,
                    llvm::StringRef mtune, llvm::StringRef acceleratorArch,
                    llvm::Reloc::Model relocationModel, llvm::StringRef abi) {
  ErrorOr<TargetInfo> resolved = getMArchTargetInfo(triple, march, mcpu, mtune);
  if (!resolved)
    return resolved.takeError();
  return getTargetInfoFor(context, resolved->triple.str(), resolved->cpu,
                          encodeFeatures(*resolved), mtune, acceleratorArch,
                          relocationModel, abi);
}

namespace {

/// The processor features LLVM lists per triple, looked up once each.
class KnownFeatureCache {
public:
  bool isKnown(llvm::StringRef feature, llvm::StringRef triple) {
    std::lock_guard<std::mutex> lock(mutex);
    bool anyKnown = false;
    for (llvm::StringRef candidate :
         {triple, llvm::StringRef("x86_64-unknown-unknown"),
          llvm::StringRef("aarch64-unknown-unknown"),
          llvm::StringRef("riscv64-unknown-unknown")}) {
      const llvm::StringSet<> &names = lookupFeatures(candidate);
      if (names.contains(feature))
        return true;
      anyKnown |= !names.empty();
    }
    // Knowing nothing, there is nothing to reject.
    return !anyKnown;
  }

private:
  const llvm::StringSet<> &lookupFeatures(llvm::StringRef triple) {
    auto [entry, inserted] = featuresByTriple.try_emplace(triple);
    if (!inserted)
      return entry->second;
    std::string error;
    llvm::Triple parsed(triple);
    const llvm::Target *target =
        llvm::TargetRegistry::lookupTarget(parsed, error);
    if (!target)
      return entry->second;
    std::unique_ptr<llvm::MCSubtargetInfo> subtarget(
        target->createMCSubtargetInfo(parsed, "", ""));
    if (!subtarget)
      return entry->second;
    for (const llvm::SubtargetFeatureKV &kv :
         subtarget->getAllProcessorFeatures())
      entry->second.insert(kv.Key);
    return entry->second;
  }

  std::mutex mutex;
  llvm::StringMap<llvm::StringSet<>> featuresByTriple;
};

} // namespace

bool Q::isKnownTargetFeature(llvm::StringRef feature, llvm::StringRef triple) {
  static KnownFeatureCache cache;
  return cache.isKnown(feature, triple);
}
