//===- ThreadAffinity.h - Pinning threads to CPUs ---------------*- C++ -*-===//
//
// Pins the calling thread to one CPU and makes the memory node of that CPU
// its preferred source of memory.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_THREADING_THREADAFFINITY_H
#define SUPPORT_THREADING_THREADAFFINITY_H

#include "Support/ErrorOr.h"
#include "Support/Threading/CPUSystemInfo.h"

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstddef>

namespace Q {

/// Whether the platform can pin threads; always so on Linux.
bool haveThreadAffinity();

/// Pins the calling thread to `cpuID` for good. `kNoAffinity` is refused; an
/// id of 1024 or more is a broken invariant.
ErrorOrSuccess setThreadAffinity(size_t cpuID);

/// Runs `workFn` on the calling thread pinned to `cpuID`, then gives the
/// thread back its former affinity and memory policy. On an error `workFn`
/// has not run.
ErrorOrSuccess runWithThreadAffinity(size_t cpuID,
                                     llvm::function_ref<void()> workFn);

namespace Detail {

/// The operations above with the memory node given instead of looked up in
/// the NUMA topology; -1 leaves the memory policy alone.
ErrorOrSuccess setThreadAffinity(size_t cpuID, int numaNode);
ErrorOrSuccess runWithThreadAffinity(size_t cpuID, int numaNode,
                                     llvm::function_ref<void()> workFn);

} // namespace Detail
} // namespace Q

#endif // SUPPORT_THREADING_THREADAFFINITY_H
