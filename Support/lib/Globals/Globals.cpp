//===- Globals.cpp - libtoskglobals ---------------------------------------===//
//
// Plain storage and nothing else. Every object has static storage, so its
// address is fixed for the life of the process; the mutexes and pointers are
// constant-initialised and usable before any constructor of the process runs.
//
//===----------------------------------------------------------------------===//

#include "Support/Globals/Globals.h"

using namespace Q;

namespace {
constinit std::mutex globalContextMutex;
constinit Context *currentContext = nullptr;
constinit std::atomic<ProfilingDetail::GlobalProfilerContext *>
    globalProfilerContext{nullptr};
constinit std::mutex configOverridesMutex;
constinit std::mutex typeInfoTableMutex;
constinit std::atomic<Detail::TypeInfoTable *> typeInfoTable{nullptr};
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
  // Not std::call_once: whether a throwing callable resets the flag depends
  // on the threading library (under ThreadSanitizer a later call hangs). A
  // throwing `create` here leaves the table unset, so a later call may still
  // create it. The table is never destroyed: copies of the support code may
  // look types up during their own static destruction.
  if (Detail::TypeInfoTable *table =
          typeInfoTable.load(std::memory_order_acquire))
    return *table;
  std::lock_guard<std::mutex> lock(typeInfoTableMutex);
  Detail::TypeInfoTable *table = typeInfoTable.load(std::memory_order_relaxed);
  if (!table) {
    table = create();
    typeInfoTable.store(table, std::memory_order_release);
  }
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
