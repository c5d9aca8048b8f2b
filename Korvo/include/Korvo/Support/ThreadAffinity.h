//===- ThreadAffinity.h - Worker counts and pinning -------------*- C++ -*-===//
//
// Decides how many workers a thread pool gets and which CPU each is pinned
// to, and pins workers. None of this fails the caller: unusable host
// information or a refused pin leaves threads unpinned, with a line on the
// "korvo" debug stream.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_SUPPORT_THREADAFFINITY_H
#define KORVO_SUPPORT_THREADAFFINITY_H

#include "Support/ErrorOr.h"
#include "Support/Threading/CPULimits.h"
#include "Support/Threading/CPUSystemInfo.h"

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstddef>
#include <vector>

namespace Q::Korvo {

/// One CPU id per worker, `Q::kNoAffinity` for an unpinned one. The count is
/// `numThreads`, or when that is 0 the performance cores of a hybrid
/// processor, else the physical cores when pinning, else the logical cores;
/// never above the control group's CPU quota (at least 1) or `maxThreads`.
/// Pins only when `withAffinity`. Always holds a value.
ErrorOr<std::vector<size_t>> getThreadAffinityCpuIds(bool withAffinity,
                                                     size_t numThreads,
                                                     size_t maxThreads);

/// Pins the calling thread to `cpuID` for good; `Q::kNoAffinity` does nothing.
void setThreadAffinity(size_t cpuID);

/// Runs `workFn` once on the calling thread, pinned to `cpuID` while it runs
/// when that is possible.
void runWithThreadAffinity(size_t cpuID, llvm::function_ref<void()> workFn);

namespace Detail {

/// The host facts the worker count is computed from.
struct HostCPUQueries {
  llvm::function_ref<size_t()> getNumPerformanceCores;
  llvm::function_ref<size_t()> getNumPhysicalCores;
  llvm::function_ref<size_t()> getNumLogicalCores;
  llvm::function_ref<ErrorOr<CPULimits>()> getCPULimits;
  llvm::function_ref<bool()> haveThreadAffinity;
  llvm::function_ref<ErrorOr<CPUSystemInfo>()> getCPUSystemInfo;
};

/// `getThreadAffinityCpuIds` over the given host.
ErrorOr<std::vector<size_t>>
getThreadAffinityCpuIds(bool withAffinity, size_t numThreads, size_t maxThreads,
                        const HostCPUQueries &host);

} // namespace Detail
} // namespace Q::Korvo

#endif // KORVO_SUPPORT_THREADAFFINITY_H
