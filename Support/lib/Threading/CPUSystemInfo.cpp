//===- CPUSystemInfo.cpp - Processor topology and core counts -------------===//

#include "Support/Threading/CPUSystemInfo.h"

#include "Support/Threading/ThreadAffinity.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/Threading.h"

#include <algorithm>
#include <tuple>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#define DEBUG_TYPE "threading-hw-info"

using namespace Q;
using llvm::dbgs;
using llvm::StringRef;

/// The core type that CPUID leaf 0x1A reports for a performance core.
static constexpr uint8_t kPerformanceCoreType = 0x40;

ErrorOr<CPUSystemInfo> CPUSystemInfo::get() {
  return Detail::getLinuxX86CPUSystemInfo();
}

void CPUSystemInfo::print(llvm::raw_ostream &os) const {
  os << "CPUSystemInfo(";
  llvm::interleaveComma(sockets, os, [&](const Socket &socket) {
    os << "Socket(";
    llvm::interleaveComma(socket.physicalCores, os,
                          [&](const PhysicalCore &core) {
                            os << "{";
                            llvm::interleaveComma(core.virtualCores, os,
                                                  [&](const VirtualCore &cpu) {
                                                    os << cpu.cpuID;
                                                  });
                            os << "}";
                          });
    os << ")";
  });
  os << ")";
}

std::vector<size_t> CPUSystemInfo::getPreferredCpuIDs(size_t numThreads) const {
  std::vector<size_t> cpuIDs;
  cpuIDs.reserve(numThreads);
  llvm::SmallVector<size_t, 32> level;
  size_t depth = 0;
  while (cpuIDs.size() < numThreads) {
    // The depth-th hardware thread of every core, so that threads spread over
    // physical cores before they share one.
    level.clear();
    for (const Socket &socket : sockets) {
      for (const PhysicalCore &core : socket.physicalCores) {
        if (level.size() == numThreads)
          break;
        if (core.virtualCores.size() > depth)
          level.push_back(core.virtualCores[depth].cpuID);
      }
    }
    if (level.empty()) {
      // No CPUs at all: nobody gets a preferred one.
      if (depth == 0)
        break;
      // Past the deepest core: more threads than CPUs share them in the same
      // order.
      depth = 0;
      continue;
    }
    // A level is given out whole or not at all, so that no core gets a second
    // thread while another core of its level gets none.
    if (cpuIDs.size() + level.size() > numThreads)
      break;
    cpuIDs.insert(cpuIDs.end(), level.begin(), level.end());
    ++depth;
  }
  assert(cpuIDs.size() <= numThreads);
  cpuIDs.resize(numThreads, kNoAffinity);
  return cpuIDs;
}

namespace {
/// One "processor" block of /proc/cpuinfo.
struct Entry {
  int32_t physicalId;
  int32_t coreId;
  int32_t processor;

  bool operator<(const Entry &other) const {
    return std::tie(physicalId, coreId, processor) <
           std::tie(other.physicalId, other.coreId, other.processor);
  }
};
} // namespace

ErrorOr<CPUSystemInfo>
Detail::getLinuxX86CPUSystemInfoImpl(const cpu_set_t &availableCpus,
                                     std::unique_ptr<llvm::MemoryBuffer> buf) {
  std::vector<Entry> entries;
  int32_t processor = -1, physicalId = -1, coreId = -1;
  StringRef rest = buf->getBuffer();
  while (!rest.empty()) {
    StringRef line;
    std::tie(line, rest) = rest.split('\n');
    if (line.empty())
      continue;
    auto [key, value] = line.split(':');
    key = key.trim();
    int32_t *field = key == "processor"     ? &processor
                     : key == "physical id" ? &physicalId
                     : key == "core id"     ? &coreId
                                            : nullptr;
    if (!field)
      continue;
    if (value.trim().getAsInteger(10, *field))
      return Error("ill-formed /proc/cpuinfo output");
    if (field != &coreId)
      continue;

    // "core id" closes a processor's block. A negative processor number is
    // as unusable as a missing one: it names no bit of the mask.
    if (coreId < 0 || physicalId < 0 || processor < 0)
      return Error("ill-formed /proc/cpuinfo output");
    if (processor >= CPU_SETSIZE || !CPU_ISSET(processor, &availableCpus)) {
      LLVM_DEBUG(dbgs() << "getLinuxX86CPUSystemInfo: Ignoring processor "
                        << processor
                        << " since excluded from main thread's affinity set\n");
      continue;
    }
    entries.push_back({physicalId, coreId, processor});
    processor = physicalId = coreId = -1;
  }

  llvm::sort(entries);
  CPUSystemInfo info;
  const Entry *previous = nullptr;
  for (const Entry &entry : entries) {
    if (!previous || entry.physicalId != previous->physicalId) {
      info.sockets.emplace_back();
      info.sockets.back().physicalCores.emplace_back();
    } else if (entry.coreId != previous->coreId) {
      info.sockets.back().physicalCores.emplace_back();
    }
    info.sockets.back().physicalCores.back().virtualCores.push_back(
        {static_cast<uint64_t>(entry.processor)});
    previous = &entry;
  }
  return info;
}

ErrorOr<CPUSystemInfo> Detail::getLinuxX86CPUSystemInfo(StringRef root) {
  cpu_set_t availableCpus;
  CPU_ZERO(&availableCpus);
  int result = sched_getaffinity(0, sizeof(availableCpus), &availableCpus);
  if (result != 0)
    return Error("can't retrieve schedule affinity for main thread: " +
                 llvm::Twine(result));
  auto buf = llvm::MemoryBuffer::getFileAsStream(root + "/proc/cpuinfo");
  if (!buf)
    return Error("can't open /proc/cpuinfo: " + buf.getError().message());
  return getLinuxX86CPUSystemInfoImpl(availableCpus, std::move(*buf));
}

size_t Q::getNumPhysicalCores() {
  llvm::ThreadPoolStrategy strategy;
  strategy.UseHyperThreads = false;
  return std::max(strategy.compute_thread_count(), 1u);
}

size_t Q::getNumLogicalCores() {
  llvm::ThreadPoolStrategy strategy;
  strategy.UseHyperThreads = true;
  return std::max(strategy.compute_thread_count(), 1u);
}

bool Detail::isHybridProcessor() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx))
    return false;
  return (edx >> 15) & 1;
#else
  return false;
#endif
}

/// The type of the core the calling thread runs on.
static uint8_t readCoreType() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax, ebx, ecx, edx;
  if (!__get_cpuid_count(0x1A, 0, &eax, &ebx, &ecx, &edx))
    return 0;
  return eax >> 24;
#else
  return 0;
#endif
}

std::optional<size_t>
Detail::countPerformanceCores(const CPUSystemInfo &info,
                              llvm::function_ref<bool(size_t)> pinTo,
                              llvm::function_ref<uint8_t()> readCoreType) {
  size_t count = 0;
  for (const CPUSystemInfo::Socket &socket : info.sockets) {
    for (const CPUSystemInfo::PhysicalCore &core : socket.physicalCores) {
      for (const CPUSystemInfo::VirtualCore &cpu : core.virtualCores) {
        if (!pinTo(cpu.cpuID))
          return std::nullopt;
        if (readCoreType() == kPerformanceCoreType) {
          ++count;
          break;
        }
      }
    }
  }
  return count;
}

size_t Q::getNumPerformanceCores() {
  size_t physicalCores = getNumPhysicalCores();
  if (!Detail::isHybridProcessor())
    return physicalCores;
  cpu_set_t saved;
  if (sched_getaffinity(0, sizeof(saved), &saved) != 0)
    return physicalCores;
  ErrorOr<CPUSystemInfo> info = Detail::getLinuxX86CPUSystemInfo();
  if (!info)
    return physicalCores;

  // CPUID describes the core the thread runs on, so the thread visits each.
  auto pinTo = [](size_t cpuID) {
    return !Detail::setThreadAffinity(cpuID, /*numaNode=*/-1).isError();
  };
  std::optional<size_t> count =
      Detail::countPerformanceCores(*info, pinTo, readCoreType);
  sched_setaffinity(0, sizeof(saved), &saved);
  return count && *count > 0 ? *count : physicalCores;
}
