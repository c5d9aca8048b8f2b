//===- CPUDeviceOptions.cpp - How the global CPU device is built ----------===//

#include "Korvo/Runtime/CPUDeviceOptions.h"

#include "Support/ProcessUtils.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <limits>

using namespace Q;
using namespace Q::Korvo;

// A deadline this far ahead, in nanoseconds, still fits a 64-bit clock.
static constexpr size_t kMaxThreadBusyWaitTimeUs =
    std::numeric_limits<int64_t>::max() / 1000;

ErrorOr<size_t> Korvo::Detail::parseThreadBusyWaitTime(llvm::StringRef text) {
  size_t value = 0;
  if (text.empty() || !llvm::all_of(text, llvm::isDigit) ||
      text.getAsInteger(10, value) || value > kMaxThreadBusyWaitTimeUs)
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

bool Q::Korvo::operator==(const CPUDeviceOptions &a,
                          const CPUDeviceOptions &b) {
  return a.numThreads == b.numThreads && a.maxThreads == b.maxThreads &&
         a.profileFilename == b.profileFilename &&
         a.runtimeProfilingTypeMask == b.runtimeProfilingTypeMask &&
         a.mainWillDonate == b.mainWillDonate &&
         a.threadBusyWaitTime == b.threadBusyWaitTime &&
         a.withAffinity == b.withAffinity &&
         a.leakCheckedAllocator == b.leakCheckedAllocator &&
         a.tcmallocAllocator == b.tcmallocAllocator &&
         a.profilingAllocator == b.profilingAllocator &&
         a.useAfterFreeAllocator == b.useAfterFreeAllocator &&
         a.workQueueType == b.workQueueType &&
         a.numaPartitioned == b.numaPartitioned &&
         a.allocatorType == b.allocatorType &&
         a.profilerDebuginfo == b.profilerDebuginfo;
}
