//===- HostInfo.h - Facts about the host machine ----------------*- C++ -*-===//
//
// What usage telemetry says about the machine it runs on: CPU, operating
// system, cache sizes, memory and whether the process runs in a container,
// read from the small text files of /proc, /sys and /etc.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_MARCHTARGET_HOSTINFO_H
#define SUPPORT_MARCHTARGET_HOSTINFO_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Q {

/// One description of the host, gathered once per process.
struct HostMachineInfo {
  std::string targetTriple;
  /// The triple's operating-system name, e.g. "linux".
  std::string osName;
  /// LLVM's name for the host CPU.
  std::string cpuName;
  /// The model names of /proc/cpuinfo, e.g. two on a hybrid processor.
  std::string cpuModelName;
  /// Empty when it cannot be read.
  std::string osVersion;
  uint64_t simdBitWidth = 128;
  std::vector<std::string> cpuFeatures;
  uint64_t numPhysicalCores = 0;
  /// Data or unified cache sizes in bytes, 0 for a level the host lacks.
  uint64_t l1CacheSize = 0;
  uint64_t l2CacheSize = 0;
  uint64_t l3CacheSize = 0;
  uint64_t l4CacheSize = 0;
  /// Where to pin one thread per physical core; absent when threads cannot
  /// be pinned or the topology cannot be read.
  std::optional<std::vector<uint64_t>> preferredCpuIDs;
};

/// The host's record, gathered by the first call; later calls return copies
/// of the same value or error.
ErrorOr<HostMachineInfo> getHostMachineInfo();

/// The distinct model names of /proc/cpuinfo, sorted and joined by ", ".
ErrorOr<std::string> getHostCPUModelName();

/// PRETTY_NAME of /etc/os-release without its quotes.
ErrorOr<std::string> getHostOSVersion();

/// MemTotal of /proc/meminfo as written there, without its " kB" unit.
ErrorOr<std::string> getHostTotalMemoryKB();

/// Whether the process runs in a container, judged only by what container
/// runtimes leave behind: their control-group names, their bind mounts over
/// /etc/hostname and the like, /.dockerenv or /run/.containerenv, and
/// `container=` in the environment of PID 1 when that can be read.
ErrorOr<bool> getHostIsInContainer();

/// Size in bytes of the data or unified cache of `level` seen by CPU 0; 0
/// when the host has no such cache.
ErrorOr<uint64_t> getHostCPUCacheSize(unsigned level);

namespace Detail {

// The readers above with `root` prefixed to every path they read, so that
// tests can run them on a fixture tree.
ErrorOr<HostMachineInfo> gatherHostMachineInfo(llvm::StringRef root);
ErrorOr<std::string> getHostCPUModelName(llvm::StringRef root);
ErrorOr<std::string> getHostOSVersion(llvm::StringRef root);
ErrorOr<std::string> getHostTotalMemoryKB(llvm::StringRef root);
ErrorOr<bool> getHostIsInContainer(llvm::StringRef root);
ErrorOr<uint64_t> getHostCPUCacheSize(unsigned level, llvm::StringRef root);

} // namespace Detail
} // namespace Q

#endif // SUPPORT_MARCHTARGET_HOSTINFO_H
