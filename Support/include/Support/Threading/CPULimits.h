//===- CPULimits.h - CPU quota of the process's control group ---*- C++ -*-===//
//
// The CPU bandwidth quota that a container or service manager puts on the
// process, read from the Linux control-group files (version 1 or 2). Anything
// that cannot be read or understood means "no limit".
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_THREADING_CPULIMITS_H
#define SUPPORT_THREADING_CPULIMITS_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Q {
namespace Detail {

/// The quota pair as the control-group files state it. The default is the
/// unknown pair: no quota, the kernel's default period.
struct linuxCPULimits {
  /// CPU time the group may use per period; -1 is no quota.
  int32_t quota_us = -1;
  int32_t period_us = 100000;

  /// Thousandths of a CPU, rounded down; none without a quota.
  std::optional<uint64_t> toMillicores() const;
};

/// Reads the control-group files of the calling process; never fails.
/// `root` prefixes /proc and /sys so that tests can read a fixture tree.
linuxCPULimits getLinuxCPULimits(llvm::StringRef root = "");

/// The version 1 CPU controller's group path from /proc/self/cgroup.
ErrorOr<std::string> parseV1CPUCgroupFile(const llvm::MemoryBuffer &buf);

/// The pair from cpu.cfs_quota_us and cpu.cfs_period_us.
ErrorOr<linuxCPULimits> parseV1CPULimits(const llvm::MemoryBuffer &quotaBuf,
                                         const llvm::MemoryBuffer &periodBuf);

/// The version 2 group path, relative to the mount, whose cpu.max governs the
/// process: the nearest group from the process's own upwards that has one.
ErrorOr<std::string>
parseV2CPUCgroupFile(const llvm::MemoryBuffer &buf,
                     const std::function<bool(llvm::StringRef)> &exists);

/// The pair from cpu.max.
ErrorOr<linuxCPULimits> parseV2CPULimits(const llvm::MemoryBuffer &maxBuf);

} // namespace Detail

/// The control group's CPU quota.
struct CPULimits {
  /// Thousandths of a CPU; none when the group sets no quota or it is unknown.
  std::optional<uint64_t> millicores;

  /// Reads the control-group files anew. Always holds a value.
  static ErrorOr<CPULimits> get();
};

} // namespace Q

#endif // SUPPORT_THREADING_CPULIMITS_H
