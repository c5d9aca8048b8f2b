//===- TargetInfo.cpp - Target triples, CPUs and CPU features -------------===//

#include "Support/MArchTarget/TargetInfo.h"

#include "clang/Basic/TargetOptions.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/Error.h"
#include "llvm/TargetParser/AArch64TargetParser.h"
#include "llvm/TargetParser/ARMTargetParser.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/RISCVISAInfo.h"
#include "llvm/TargetParser/X86TargetParser.h"

#include <algorithm>
#include <iterator>

using namespace Q;
using llvm::StringRef;

namespace {

bool isX86Name(StringRef name) {
  if (name.empty())
    return false;
  return llvm::X86::parseArchX86(name, /*Only64Bit=*/true) !=
             llvm::X86::CK_None ||
         llvm::X86::parseArchX86(name, /*Only64Bit=*/false) !=
             llvm::X86::CK_None;
}

bool isARMCPU(StringRef name) {
  return !name.empty() &&
         llvm::ARM::parseCPUArch(name) != llvm::ARM::ArchKind::INVALID;
}

bool isARMArch(StringRef name) {
  return !name.empty() &&
         llvm::ARM::parseArch(name) != llvm::ARM::ArchKind::INVALID;
}

/// ARM architecture names such as "armv7-a" hold dashes, which separate the
/// components of a triple; the triple spells them without ("armv7a").
std::string toTripleArchName(StringRef archName) {
  std::string result;
  result.reserve(archName.size());
  llvm::copy_if(archName, std::back_inserter(result),
                [](char c) { return c != '-'; });
  return result;
}

/// Splits "name+feat+nofeat" into the name, appending the suffixes as
/// written to `items`. Empty suffixes are ignored, as empty items of a
/// feature string are.
StringRef takeFeatureSuffixes(StringRef option,
                              llvm::SmallVectorImpl<StringRef> &items) {
  auto [name, suffixes] = option.split('+');
  suffixes.split(items, '+', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  return name;
}

/// Turns -march and -mcpu suffixes ("feat" or "nofeat") into signed target
/// features. Each architecture takes the names its own -march takes, so a
/// name it does not know is refused rather than passed on to be ignored.
class FeatureSuffixResolver {
public:
  explicit FeatureSuffixResolver(const llvm::Triple &triple) : triple(triple) {}

  ErrorOr<std::string> resolve(StringRef item) {
    bool enable = !(item.size() > 2 && item.starts_with("no"));
    StringRef name = enable ? item : item.drop_front(2);
    std::optional<std::string> feature = featureFor(name, enable);
    if (!feature)
      return Error("unknown target feature '" + item + "'");
    return std::move(*feature);
  }

private:
  std::optional<std::string> featureFor(StringRef name, bool enable) {
    auto withSign = [&](StringRef feature) {
      return ((enable ? "+" : "-") + feature).str();
    };
    // AArch64 and ARM extension names are not always their features' names
    // ("fp16" is "fullfp16").
    if (triple.isAArch64()) {
      std::optional<llvm::AArch64::ExtensionInfo> extension =
          llvm::AArch64::parseArchExtension(name);
      if (!extension)
        return std::nullopt;
      StringRef feature =
          enable ? extension->PosTargetFeature : extension->NegTargetFeature;
      return feature.empty() ? withSign(name) : feature.str();
    }
    if (triple.isARM() || triple.isThumb()) {
      if (llvm::ARM::parseArchExt(name) == llvm::ARM::AEK_INVALID)
        return std::nullopt;
      StringRef feature = llvm::ARM::getArchExtFeature(
          enable ? name.str() : ("no" + name).str());
      return feature.empty() ? withSign(name) : feature.str();
    }
    if (triple.isRISCV()) {
      // Experimental extensions are named without their features' prefix.
      if (llvm::RISCVISAInfo::isSupportedExtension(name))
        return withSign(llvm::RISCVISAInfo::getTargetFeatureForExtension(name));
      if (llvm::RISCVISAInfo::isSupportedExtensionFeature(name))
        return withSign(name);
      return std::nullopt;
    }
    // Elsewhere (x86 above all) suffixes are clang's feature names.
    if (!isClangFeatureName(triple, name))
      return std::nullopt;
    return withSign(name);
  }

  const llvm::Triple &triple;
};

} // namespace

std::string DeviceRef::toString() const {
  return (label + ":" + llvm::Twine(id)).str();
}

/// The host's target information as `getHostTargetInfo` first finds it.
static ErrorOr<Q::TargetInfo> findHostTargetInfo() {
  Q::TargetInfo info;
  info.triple = llvm::Triple(llvm::sys::getDefaultTargetTriple());
  info.cpu = llvm::sys::getHostCPUName().str();
  ErrorOr<std::vector<std::string>> features =
      getFeatures(info.triple.str(), info.cpu);
  if (!features)
    return features.takeError();
  info.features = features.takeValue();

  // Clang knows what the CPU model has; the host may have less (a virtual
  // machine hiding AVX-512, for example). Only what the host reports as
  // absent is dropped: names it does not mention stay.
  llvm::StringMap<bool> hostFeatures = llvm::sys::getHostCPUFeatures();
  if (!hostFeatures.empty()) {
    auto isAbsent = [&](const std::string &name) {
      auto it = hostFeatures.find(name);
      return it != hostFeatures.end() && !it->getValue();
    };
    for (const std::string &name : info.features)
      if (isAbsent(name))
        info.disabledFeatures.push_back(name);
    llvm::erase_if(info.features, isAbsent);
  }
  return info;
}

ErrorOr<Q::TargetInfo> Q::getHostTargetInfo() {
  // The host does not change while the process runs, and several parts of
  // the program ask.
  static const ErrorOr<Q::TargetInfo> host = findHostTargetInfo();
  return host.copy();
}

std::string Q::getHostCPUFeatures() {
  ErrorOr<Q::TargetInfo> info = getHostTargetInfo();
  if (!info)
    return std::string();
  return encodeFeatures(*info);
}

ErrorOr<Q::TargetInfo> Q::getMArchTargetInfo(StringRef triple, StringRef march,
                                             StringRef mcpu, StringRef mtune) {
  if (march == "native")
    return getHostTargetInfo();

  llvm::Triple parsed(llvm::Triple::normalize(triple));
  auto options = std::make_shared<clang::TargetOptions>();

  // Clang lays the CPU's own features into the feature map over whatever it
  // already holds, so suffixes put there could not turn a CPU feature off.
  // Given as written, they are applied after the CPU's and architecture's
  // features, in their order, as clang's -m options are.
  llvm::SmallVector<StringRef, 8> suffixes;
  march = takeFeatureSuffixes(march, suffixes);
  mcpu = takeFeatureSuffixes(mcpu, suffixes);
  if (!mtune.empty())
    options->TuneCPU = mtune.str();

  // "generic" names no particular CPU, so it never selects an architecture.
  std::optional<llvm::AArch64::CpuInfo> aarch64CPU =
      mcpu.empty() || mcpu == "generic" ? std::nullopt
                                        : llvm::AArch64::parseCpu(mcpu);
  const llvm::AArch64::ArchInfo *aarch64Arch =
      march.empty() || parsed.isARM() || parsed.isThumb()
          ? nullptr
          : llvm::AArch64::parseArch(march);
  if (StringRef x86Name = isX86Name(march)  ? march
                          : isX86Name(mcpu) ? mcpu
                                            : StringRef();
      !x86Name.empty()) {
    parsed.setArch(llvm::Triple::x86_64);
    options->CPU = mcpu == "generic" ? std::string() : x86Name.str();
  } else if (aarch64CPU) {
    parsed.setArch(llvm::Triple::aarch64);
    options->CPU = mcpu.str();
  } else if (isARMCPU(mcpu)) {
    parsed.setArchName(toTripleArchName(
        llvm::ARM::getArchName(llvm::ARM::parseCPUArch(mcpu))));
    options->CPU = mcpu.str();
  } else if (aarch64Arch) {
    // An AArch64 architecture cannot be spelled as a triple architecture;
    // the triple says AArch64 and the architecture's own features say which
    // version.
    parsed.setArch(llvm::Triple::aarch64);
    options->CPU = "generic";
    std::vector<StringRef> archFeatures{aarch64Arch->ArchFeature};
    llvm::AArch64::getExtensionFeatures(aarch64Arch->DefaultExts, archFeatures);
    for (StringRef feature : archFeatures)
      options->FeaturesAsWritten.push_back(feature.str());
  } else if (isARMArch(march)) {
    parsed.setArchName(toTripleArchName(march));
    options->CPU =
        mcpu.empty() ? llvm::ARM::getDefaultCPU(march).str() : mcpu.str();
  } else if (!parsed.isRISCV()) {
    // An empty march keeps the triple's architecture, and a CPU that no
    // parser above knows goes to clang so that it is checked rather than
    // silently replaced.
    if (!march.empty()) {
      if (march.contains('-') ||
          llvm::Triple(march).getArch() == llvm::Triple::UnknownArch)
        return Error("unknown target architecture '" + march + "'");
      parsed.setArchName(march);
    }
    options->CPU = mcpu.empty() ? "generic" : mcpu.str();
  } else {
    options->CPU = mcpu.str();
    if (!march.empty()) {
      auto isa = llvm::RISCVISAInfo::parseArchString(
          march, /*EnableExperimentalExtension=*/true,
          /*ExperimentalExtensionVersionCheck=*/true);
      if (!isa)
        return Error("invalid RISC-V -march '" + march +
                     "': " + llvm::toString(isa.takeError()));
      llvm::append_range(options->FeaturesAsWritten,
                         (*isa)->toFeatures(/*AddAllExtensions=*/false,
                                            /*IgnoreUnknown=*/true));
    }
  }
  // Suffix names depend on the architecture, known only now.
  FeatureSuffixResolver resolver(parsed);
  for (StringRef suffix : suffixes) {
    ErrorOr<std::string> feature = resolver.resolve(suffix);
    if (!feature)
      return feature.takeError();
    options->FeaturesAsWritten.push_back(feature.takeValue());
  }

  // Clang's x86 target has no CPU named "generic"; no CPU means the
  // architecture's baseline.
  if (parsed.isX86() && options->CPU == "generic")
    options->CPU.clear();

  if (parsed.getVendorName().empty()) {
    StringRef os = parsed.getOSAndEnvironmentName();
    parsed.setTriple(parsed.getArchName() + "-unknown" +
                     (os.empty() ? "" : "-") + os);
  }
  options->Triple = parsed.str();

  // The CPU that was chosen, not the one asked for: an AArch64 target chosen
  // by march still gets the extensions of its "generic" CPU.
  ErrorOr<std::vector<std::string>> features =
      getFeaturesFromClang(options, options->CPU);
  if (!features)
    return features.takeError();
  return Q::TargetInfo{
      std::move(parsed), options->CPU, features.takeValue(), {}};
}

std::string Q::encodeFeatures(const Q::TargetInfo &info) {
  std::string result;
  auto append = [&](char sign, const std::vector<std::string> &names) {
    for (const std::string &name : names) {
      if (!result.empty())
        result += ',';
      result += sign;
      result += name;
    }
  };
  append('+', info.features);
  append('-', info.disabledFeatures);
  return result;
}

ErrorOr<DecodedFeatures> Q::decodeFeatures(StringRef text) {
  llvm::SmallVector<StringRef, 32> items;
  text.split(items, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);

  // Names in order of first appearance with their latest sign.
  llvm::SmallVector<std::pair<StringRef, bool>, 32> names;
  llvm::StringMap<size_t> indexOf;
  for (StringRef item : items) {
    if (item == "+" || item == "-")
      return Error("ill-formed features: '" + text + "'");
    bool enabled = !item.consume_front("-");
    if (enabled)
      item.consume_front("+");
    auto [it, inserted] = indexOf.try_emplace(item, names.size());
    if (inserted)
      names.emplace_back(item, enabled);
    else
      names[it->getValue()].second = enabled;
  }

  DecodedFeatures decoded;
  for (const auto &[name, enabled] : names)
    (enabled ? decoded.enabledFeatures : decoded.disabledFeatures)
        .push_back(name.str());
  return decoded;
}

bool Q::hasFeature(StringRef text, StringRef name) {
  while (!text.empty()) {
    auto [item, rest] = text.split(',');
    if (item.size() == name.size() + 1 && item.front() == '+' &&
        item.drop_front() == name)
      return true;
    text = rest;
  }
  return false;
}

static uint64_t simdWidthOf(StringRef name) {
  if (name.contains("avx512"))
    return 512;
  if (name.contains("avx2"))
    return 256;
  return 128;
}

uint64_t Q::simdWidthFromFeatures(StringRef text) {
  uint64_t width = 128;
  while (!text.empty()) {
    auto [item, rest] = text.split(',');
    text = rest;
    if (item.empty() || item.starts_with("-"))
      continue;
    width = std::max(width, simdWidthOf(item.ltrim('+')));
  }
  return width;
}

uint64_t Q::simdWidthFromFeatures(const std::vector<std::string> &names) {
  uint64_t width = 128;
  for (StringRef name : names) {
    width = std::max(width, simdWidthOf(name));
    if (width == 512)
      break;
  }
  return width;
}
