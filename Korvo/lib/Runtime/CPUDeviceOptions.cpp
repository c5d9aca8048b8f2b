//===- CPUDeviceOptions.cpp - How the global CPU device is built ----------===//

#include "Korvo/Runtime/CPUDeviceOptions.h"

#include "Support/ProcessUtils.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <limits>
#include <tuple>

using namespace Q;
using namespace Q::Korvo;

// A deadline this far ahead, in nanoseconds, still fits a 64-bit clock.
static constexpr size_t kMaxThreadBusyWaitTimeUs =
    std::numeric_limits<int64_t>::max() / 1000;

ErrorOr<size_t> Korvo::Detail::parseThreadBusyWaitTime(llvm::StringRef text) {
  // With an explicit radix, `getAsInteger` takes digits only: no sign, no
  // space, no prefix, and never the empty string.
  size_t value = 0;
  if (text.getAsInteger(10, value) || value > kMaxThreadBusyWaitTimeUs)
    return Error("'" + text + "' is not a whole number of microseconds up to " +
                 llvm::Twine(kMaxThreadBusyWaitTimeUs));
  return value;
}

CPUDeviceOptions::CPUDeviceOptions() {
  if (const char *text = std::getenv("VANTREL_THREAD_BUSY_WAIT_US")) {
    ErrorOr<size_t> busyWait = Detail::parseThreadBusyWaitTime(text);
    if (busyWait)
      threadBusyWaitTime = *busyWait;
    else
      llvm::errs() << "VANTREL_THREAD_BUSY_WAIT_US: " << busyWait.getError()
                   << "; using " << kDefaultThreadBusyWaitTimeUs << "\n";
  }
  if (const char *text = std::getenv("VANTREL_ENABLE_AFFINITY"))
    withAffinity = isTrueLike(text);
}

/// Every field but `poolName`, which only names the threads.
static auto getComparedFields(const CPUDeviceOptions &o) {
  return std::tie(o.numThreads, o.maxThreads, o.profileFilename,
                  o.runtimeProfilingTypeMask, o.mainWillDonate,
                  o.threadBusyWaitTime, o.withAffinity, o.leakCheckedAllocator,
                  o.tcmallocAllocator, o.profilingAllocator,
                  o.useAfterFreeAllocator, o.workQueueType, o.numaPartitioned,
                  o.allocatorType, o.profilerDebuginfo);
}

bool Q::Korvo::operator==(const CPUDeviceOptions &a,
                          const CPUDeviceOptions &b) {
  return getComparedFields(a) == getComparedFields(b);
}
