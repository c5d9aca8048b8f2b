//===- CPUDeviceOptions.h - How the global CPU device is built --*- C++ -*-===//
//
// The options the global CPU device is created with. Every later request for
// the device must ask for equal options (the pool name aside), so that two
// copies of the runtime in one process never disagree about the device they
// share.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_CPUDEVICEOPTIONS_H
#define KORVO_RUNTIME_CPUDEVICEOPTIONS_H

#include "Korvo/Runtime/Allocator.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Q::Korvo {

struct CPUDeviceOptions {
  enum WorkQueueType : uint32_t { kSingleThread = 0, kThreadPool = 1 };

  enum AllocatorType : uint32_t {
    kMalloc = 0,
    kTCMalloc = 1,
    kLeakChecker = 2,
    kProfiler = 3,
    kUseAfterFree = 4,
  };

  enum ProfilerDebuginfo : uint32_t {
    kNoProfiler = 0,
    kPerfProfiler = 1,
    kSOProfiler = 2,
  };

  /// Busy-wait time of idle workers when VANTREL_THREAD_BUSY_WAIT_US sets
  /// none (or an unusable one).
  static constexpr size_t kDefaultThreadBusyWaitTimeUs = 200;

  /// The defaults; the busy-wait time and the affinity switch come from
  /// VANTREL_THREAD_BUSY_WAIT_US and VANTREL_ENABLE_AFFINITY when set.
  CPUDeviceOptions();

  AllocatorOptions getAllocatorOptions() const {
    return AllocatorOptions{leakCheckedAllocator, tcmallocAllocator,
                            profilingAllocator, useAfterFreeAllocator};
  }

  /// Compares every field but `poolName`.
  friend bool operator==(const CPUDeviceOptions &a, const CPUDeviceOptions &b);
  friend bool operator!=(const CPUDeviceOptions &a, const CPUDeviceOptions &b) {
    return !(a == b);
  }

  /// Workers requested; 0 lets the host decide.
  size_t numThreads = 0;
  /// Upper bound of workers; 0 means no bound below the pool's own.
  size_t maxThreads = 0;
  /// Where the time-trace profile goes when the device dies; empty for none.
  std::string profileFilename;
  uint64_t runtimeProfilingTypeMask = ~uint64_t(0);
  /// The creating thread becomes worker 0 instead of getting a thread.
  bool mainWillDonate = true;
  /// Microseconds an idle worker spins before it sleeps.
  size_t threadBusyWaitTime = kDefaultThreadBusyWaitTimeUs;
  bool withAffinity = false;
  std::string poolName = "Tvek Thread";
  bool leakCheckedAllocator = false;
  bool tcmallocAllocator = true;
  bool profilingAllocator = false;
  bool useAfterFreeAllocator = false;
  WorkQueueType workQueueType = kThreadPool;
  bool numaPartitioned = false;
  /// Recorded and compared only; the allocator switches decide.
  AllocatorType allocatorType = kMalloc;
  ProfilerDebuginfo profilerDebuginfo = kNoProfiler;
};

namespace Detail {

/// The busy-wait time that a VANTREL_THREAD_BUSY_WAIT_US text asks for: a
/// whole unsigned decimal number of microseconds, small enough that a clock
/// deadline that far ahead cannot overflow.
ErrorOr<size_t> parseThreadBusyWaitTime(llvm::StringRef text);

} // namespace Detail
} // namespace Q::Korvo

#endif // KORVO_RUNTIME_CPUDEVICEOPTIONS_H
