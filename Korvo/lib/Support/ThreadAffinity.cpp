//===- ThreadAffinity.cpp - Worker counts and pinning ---------------------===//

#include "Korvo/Support/ThreadAffinity.h"

#include "Support/Threading/ThreadAffinity.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/Debug.h"

#include <algorithm>

#define DEBUG_TYPE "korvo"

using namespace Q;
using namespace Q::Korvo;
using llvm::dbgs;

// Only ever lowers the count: 8 with a limit of 4 becomes 4, while 2 with the same limit stays 2.
static void reduceThreadCount(size_t &count, size_t limit) {
  if (count <= limit)
    return;
  LLVM_DEBUG(dbgs() << "getThreadAffinityCpuIds: Reducing number of threads "
                       "from "
                    << count << " to " << limit << "\n");
  count = limit;
}

// The size of the result is the number of workers, and each element is the CPU for one of them, or
// kNoAffinity for a worker that is not pinned. Failed queries of limits or system info do not
// become errors here: the first leaves the count uncapped, the second leaves the workers unpinned.
ErrorOr<std::vector<size_t>>
Korvo::Detail::getThreadAffinityCpuIds(bool withAffinity, size_t numThreads,
                                       size_t maxThreads,
                                       const HostCPUQueries &host) {
  size_t performanceCores = host.getNumPerformanceCores();
  size_t physicalCores = host.getNumPhysicalCores();
  ErrorOr<CPULimits> limitsOr = host.getCPULimits();

  size_t count = numThreads;
  // Zero asks for the default. With 8 physical cores, all of them performance cores, and 16
  // logical ones, that is 16 unpinned or 8 pinned workers; with only 4 performance cores it is 4
  // either way.
  if (count == 0) {
    // Without separate performance cores, unpinned workers may use every
    // hardware thread; pinned ones get one physical core each.
    count = performanceCores == physicalCores && !withAffinity
                ? host.getNumLogicalCores()
                : performanceCores;
    LLVM_DEBUG(dbgs() << "getThreadAffinityCpuIds: Defaulting number of "
                         "threads to physical cores across all sockets "
                      << count << "\n");
  }

  // The CPU limit also caps a count the caller asked for. Division rounds down, so 2500 millicores
  // allow 2 threads, and 500 would allow 0 but for the floor of 1.
  if (limitsOr && limitsOr->millicores)
    reduceThreadCount(count,
                      std::max<uint64_t>(*limitsOr->millicores / 1000, 1));
  reduceThreadCount(count, maxThreads);

  // Filled as unpinned up front, so that both early returns below still carry the final thread
  // count.
  std::vector<size_t> cpuIDs(count, kNoAffinity);
  if (!withAffinity || !host.haveThreadAffinity())
    return cpuIDs;

  ErrorOr<CPUSystemInfo> infoOr = host.getCPUSystemInfo();
  if (!infoOr) {
    LLVM_DEBUG(dbgs() << "getThreadAffinityCpuIds: Unable to determine "
                         "CPUSystemInfo: "
                      << infoOr.getError() << "\n");
    return cpuIDs;
  }
  LLVM_DEBUG({
    dbgs() << "getThreadAffinityCpuIds: System info is ";
    infoOr->print(dbgs());
    dbgs() << "\n";
  });
  cpuIDs = infoOr->getPreferredCpuIDs(count);
  LLVM_DEBUG({
    dbgs() << "getThreadAffinityCpuIds: Using thread affinity for CPUs {";
    llvm::interleave(cpuIDs, dbgs(), ", ");
    dbgs() << "}\n";
  });
  return cpuIDs;
}

ErrorOr<std::vector<size_t>> Korvo::getThreadAffinityCpuIds(bool withAffinity,
                                                            size_t numThreads,
                                                            size_t maxThreads) {
  // These initialisers are matched by position, so their order must follow the fields of
  // HostCPUQueries.
  return Detail::getThreadAffinityCpuIds(
      withAffinity, numThreads, maxThreads,
      {Q::getNumPerformanceCores, Q::getNumPhysicalCores, Q::getNumLogicalCores,
       CPULimits::get, Q::haveThreadAffinity, CPUSystemInfo::get});
}

void Korvo::setThreadAffinity(size_t cpuID) {
  if (cpuID == kNoAffinity)
    return;
  // Pinning is best effort: a failure is only logged and the caller is not told.
  ErrorOrSuccess result = Q::setThreadAffinity(cpuID);
  if (!result)
    LLVM_DEBUG(dbgs() << "unable to set thread affinity: " << result.getError()
                      << "\n");
}

void Korvo::runWithThreadAffinity(size_t cpuID,
                                  llvm::function_ref<void()> workFn) {
  if (cpuID == kNoAffinity) {
    workFn();
    return;
  }
  // An error must mean that workFn never started, because the fallback below calls it again.
  ErrorOrSuccess result = Q::runWithThreadAffinity(cpuID, workFn);
  if (result)
    return;
  // The pin failed before the work ran; the work must still run once.
  LLVM_DEBUG(dbgs() << "unable to run with thread affinity: "
                    << result.getError() << "\n");
  workFn();
}
