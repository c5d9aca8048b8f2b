//===- Globals.h - State that exists once per process -----------*- C++ -*-===//
//
// `kelvo`, `libtoskrt` and compiled programs each carry their own copy of the
// support code. The state below must nevertheless exist once per process, so
// it lives in the shared library `libtoskglobals`, which every copy reaches
// through these exported functions. None of them takes a lock.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_GLOBALS_GLOBALS_H
#define SUPPORT_GLOBALS_GLOBALS_H

#include "llvm/ADT/StringMap.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#define TOSKGLOBALS_EXPORT __attribute__((visibility("default")))

namespace Q {

class Context;

namespace Detail {
class TypeInfoTable;
} // namespace Detail

namespace ProfilingDetail {
class GlobalProfilerContext;
} // namespace ProfilingDetail

namespace Profiling::Detail {
class RangeSink;
} // namespace Profiling::Detail

/// The mutex that guards the current-context pointer.
TOSKGLOBALS_EXPORT std::mutex &getGlobalContextMutex();

/// The current process context, or null. Holds no reference; callers hold
/// the global context mutex.
TOSKGLOBALS_EXPORT Context *getCurrentQelContextPointerOrNull();

/// Makes `context` current without taking a reference. Callers hold the
/// global context mutex.
TOSKGLOBALS_EXPORT void setCurrentQelContextPointer(Context *context);

/// Clears the current-context pointer only when it equals `context`, so a
/// context replaced in the meantime does not clear its successor. Callers
/// hold the global context mutex.
TOSKGLOBALS_EXPORT void clearGlobalContextPointerIfEquals(Context *context);

namespace Globals {

/// Profiling-range switches. Nothing in the system reads or writes them yet.
struct ProfilingRangeGlobals {
  std::atomic<bool> enabled{false};
  std::atomic<bool> recordingActive{false};
  std::atomic<const Profiling::Detail::RangeSink *> cachedSink{nullptr};
};

/// The process's type-information table. Only the first call runs `create`
/// (concurrent first callers wait for it); an empty `create` throws
/// `std::bad_function_call` and leaves the table to a later call.
TOSKGLOBALS_EXPORT Detail::TypeInfoTable &getTypeInfoTableSingleton(
    const std::function<Detail::TypeInfoTable *()> &create);

/// The process profiler's state, or null when no profiling run exists.
TOSKGLOBALS_EXPORT ProfilingDetail::GlobalProfilerContext *
getGlobalProfilerContext();

/// Installs `context` (which may be null) as the process profiler's state and
/// returns the previous one. Neither allocates nor frees.
TOSKGLOBALS_EXPORT ProfilingDetail::GlobalProfilerContext *
exchangeGlobalProfilerContext(ProfilingDetail::GlobalProfilerContext *context);

/// The configuration overrides: lower-case key to value text. Not
/// synchronised by itself: hold `getConfigOverridesMutex()` around every use.
TOSKGLOBALS_EXPORT llvm::StringMap<std::string> &getConfigOverrides();
TOSKGLOBALS_EXPORT std::mutex &getConfigOverridesMutex();

TOSKGLOBALS_EXPORT ProfilingRangeGlobals &getProfilingRangeGlobals();

} // namespace Globals
} // namespace Q

#endif // SUPPORT_GLOBALS_GLOBALS_H
