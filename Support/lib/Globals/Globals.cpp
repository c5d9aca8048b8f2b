//===- Globals.cpp - libtoskglobals ---------------------------------------===//
//
// Plain storage and nothing else. Every object has static storage, so its
// address is fixed for the life of the process; the mutexes and pointers are
// constant-initialised and usable before any constructor of the process runs.
//
//===----------------------------------------------------------------------===//

#include "Support/Globals.h"

using namespace Q;

namespace {
constinit std::mutex globalContextMutex;
constinit Context *currentContext = nullptr;
constinit std::atomic<ProfilingDetail::GlobalProfilerContext *>
    globalProfilerContext{nullptr};
constinit std::mutex configOverridesMutex;
constinit Globals::ProfilingRangeGlobals profilingRangeGlobals;
} // namespace

std::mutex &Q::getGlobalContextMutex() { return globalContextMutex; }

Context *Q::getCurrentQelContextPointerOrNull() { return currentContext; }

void Q::setCurrentQelContextPointer(Context *context) {
  currentContext = context;
}

void Q::clearGlobalContextPointerIfEquals(Context *context) {
  if (currentContext == context)
    currentContext = nullptr;
}

Detail::TypeInfoTable &Globals::getTypeInfoTableSingleton(
    const std::function<Detail::TypeInfoTable *()> &create) {
  // A throwing `create` leaves the flag unset, so a later call may still
  // create the table. The table is never destroyed: copies of the support
  // code may look types up during their own static destruction.
  static std::once_flag once;
  static Detail::TypeInfoTable *table = nullptr;
  std::call_once(once, [&] { table = create(); });
  return *table;
}

ProfilingDetail::GlobalProfilerContext *Globals::getGlobalProfilerContext() {
  return globalProfilerContext.load(std::memory_order_seq_cst);
}

ProfilingDetail::GlobalProfilerContext *Globals::exchangeGlobalProfilerContext(
    ProfilingDetail::GlobalProfilerContext *context) {
  return globalProfilerContext.exchange(context, std::memory_order_seq_cst);
}

llvm::StringMap<std::string> &Globals::getConfigOverrides() {
  static llvm::StringMap<std::string> overrides;
  return overrides;
}

std::mutex &Globals::getConfigOverridesMutex() { return configOverridesMutex; }

Globals::ProfilingRangeGlobals &Globals::getProfilingRangeGlobals() {
  return profilingRangeGlobals;
}
