//===- CacheLog.cpp - One-line trace of cache events ----------------------===//

#include "Support/CacheLog.h"

#include "llvm/Support/Process.h"

// Directs trace lines to stderr when VANTREL_ENABLE_CACHE_LOGGING is neither empty nor "0", a
// choice made once per process; otherwise callers get a stream that discards everything.
bool Q::isCacheLogEnabled() {
  static const bool enabled = [] {
    std::optional<std::string> value =
        llvm::sys::Process::GetEnv("VANTREL_ENABLE_CACHE_LOGGING");
    return value && !value->empty() && *value != "0";
  }();
  return enabled;
}

llvm::raw_ostream &Q::cacheLog(llvm::StringRef tag) {
  if (!isCacheLogEnabled())
    return llvm::nulls();
  return llvm::errs() << "[vantrel-cache][" << tag << "] ";
}
