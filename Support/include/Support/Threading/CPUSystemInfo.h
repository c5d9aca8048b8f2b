//===- CPUSystemInfo.h - Processor topology and core counts -----*- C++ -*-===//
//
// The sockets, physical cores and hardware threads the calling thread may run
// on, as the kernel reports them in /proc/cpuinfo, and the core counts that
// size worker pools.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_THREADING_CPUSYSTEMINFO_H
#define SUPPORT_THREADING_CPUSYSTEMINFO_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <sched.h>
#include <vector>

namespace Q {

/// The CPU id of a thread that has no preferred CPU and stays unpinned.
inline constexpr size_t kNoAffinity = ~size_t(0);

/// Hardware threads grouped by physical core and socket. Only the grouping and
/// the kernel's CPU numbers are kept, each level in ascending order.
struct CPUSystemInfo {
  struct VirtualCore {
    uint64_t cpuID;
  };
  struct PhysicalCore {
    llvm::SmallVector<VirtualCore, 2> virtualCores;
  };
  struct Socket {
    llvm::SmallVector<PhysicalCore, 16> physicalCores;
  };

  llvm::SmallVector<Socket, 1> sockets;

  /// Reads the topology anew, restricted to the calling thread's affinity.
  static ErrorOr<CPUSystemInfo> get();

  /// One line, e.g. CPUSystemInfo(Socket({0, 4}, {1, 5})).
  void print(llvm::raw_ostream &os) const;

  /// `numThreads` CPU ids that spread threads over physical cores before
  /// doubling up on hardware threads; `kNoAffinity` where a thread is better
  /// left unpinned.
  std::vector<size_t> getPreferredCpuIDs(size_t numThreads) const;
};

/// Physical cores of the host; at least 1.
size_t getNumPhysicalCores();
/// Hardware threads the process may run on; at least 1.
size_t getNumLogicalCores();
/// Performance cores of a hybrid x86 processor, else the physical cores; at
/// least 1. Briefly pins the calling thread to each core in turn.
size_t getNumPerformanceCores();

namespace Detail {

/// `CPUSystemInfo::get`; `root` prefixes /proc/cpuinfo so tests can read a
/// fixture tree.
ErrorOr<CPUSystemInfo> getLinuxX86CPUSystemInfo(llvm::StringRef root = "");

/// Builds the topology from a /proc/cpuinfo text, keeping only the CPUs of
/// `availableCpus`.
ErrorOr<CPUSystemInfo>
getLinuxX86CPUSystemInfoImpl(const cpu_set_t &availableCpus,
                             std::unique_ptr<llvm::MemoryBuffer> buf);

/// CPUID says the processor mixes performance and efficient cores.
bool isHybridProcessor();

/// Counts the physical cores of `info` that have a hardware thread of the
/// performance type. `pinTo` moves the calling thread to a CPU and says
/// whether it could; `readCoreType` gives the type (CPUID leaf 0x1A,
/// EAX[31:24]) of the core the thread runs on. None when pinning failed.
std::optional<size_t>
countPerformanceCores(const CPUSystemInfo &info,
                      llvm::function_ref<bool(size_t cpuID)> pinTo,
                      llvm::function_ref<uint8_t()> readCoreType);

} // namespace Detail
} // namespace Q

#endif // SUPPORT_THREADING_CPUSYSTEMINFO_H
