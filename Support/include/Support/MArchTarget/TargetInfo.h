//===- TargetInfo.h - Target triples, CPUs and CPU features -----*- C++ -*-===//
//
// Resolves a triple, a CPU name and the exact feature list of that CPU, for
// the host or for command-line style -march/-mcpu/-mtune options, through
// clang's target information. Features travel through the rest of the system
// as feature strings: comma-separated names, each with a "+" (enabled) or "-"
// (disabled) sign.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_MARCHTARGET_TARGETINFO_H
#define SUPPORT_MARCHTARGET_TARGETINFO_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/TargetParser/Triple.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace clang {
class TargetOptions;
} // namespace clang

namespace Q {

/// A target: its triple, its CPU and the features known to be present or
/// absent. Feature names carry no sign.
struct TargetInfo {
  llvm::Triple triple;
  /// May be empty or "generic".
  std::string cpu;
  std::vector<std::string> features;
  std::vector<std::string> disabledFeatures;
};

/// The two halves of a feature string, names without signs.
struct DecodedFeatures {
  std::vector<std::string> enabledFeatures;
  std::vector<std::string> disabledFeatures;
};

/// A device of some kind and its number, e.g. gpu:1.
struct DeviceRef {
  std::string label;
  uint64_t id = 0;

  std::string toString() const;
};

/// The sorted, duplicate-free enabled features that clang derives from
/// `options` (triple, CPU and any features already set) and `cpu`. The
/// options are updated in place: their feature list ends up resolved. On
/// x86 and RISC-V a disabled feature also disables the features that need
/// it.
ErrorOr<std::vector<std::string>>
getFeaturesFromClang(const std::shared_ptr<clang::TargetOptions> &options,
                     llvm::StringRef cpu);

/// Whether `name` is a feature name of `triple`'s target, as clang's target
/// information knows them; true for a triple clang has no target for.
bool isClangFeatureName(const llvm::Triple &triple, llvm::StringRef name);

/// `getFeaturesFromClang` of fresh options holding `triple` and `cpu`. A
/// program that opens clang on first use may give clang's earlier answer,
/// kept on disk (FeatureStore.h), instead.
ErrorOr<std::vector<std::string>> getFeatures(llvm::StringRef triple,
                                              llvm::StringRef cpu);

/// The host's triple, CPU and features; features the host lacks are moved to
/// the disabled list. Found once per process.
ErrorOr<TargetInfo> getHostTargetInfo();

/// The encoded features of the host, or the empty text when they cannot be
/// determined.
std::string getHostCPUFeatures();

/// The target that -march, -mcpu and -mtune select for `triple`. Both march
/// and mcpu may carry "+feature" and "+nofeature" suffixes, applied in that
/// order after the CPU's own features; march "native" is the host. Suffixes
/// are the names that the architecture's own -march takes (extension names
/// on AArch64, ARM and RISC-V); an unknown one is an error.
ErrorOr<TargetInfo> getMArchTargetInfo(llvm::StringRef triple,
                                       llvm::StringRef march,
                                       llvm::StringRef mcpu,
                                       llvm::StringRef mtune);

/// "+name" for each enabled then "-name" for each disabled feature, joined
/// by ",".
std::string encodeFeatures(const TargetInfo &info);

/// Parses a feature string; unsigned items count as enabled, and of repeated
/// names the last sign wins.
ErrorOr<DecodedFeatures> decodeFeatures(llvm::StringRef text);

/// True when the feature string holds exactly "+" `name`.
bool hasFeature(llvm::StringRef text, llvm::StringRef name);

/// The widest SIMD register in bits that the features allow: 512 with any
/// AVX-512 feature, 256 with AVX2, else 128.
uint64_t simdWidthFromFeatures(llvm::StringRef text);
uint64_t simdWidthFromFeatures(const std::vector<std::string> &names);

} // namespace Q

#endif // SUPPORT_MARCHTARGET_TARGETINFO_H
