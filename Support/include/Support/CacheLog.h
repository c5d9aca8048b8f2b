//===- CacheLog.h - One-line trace of cache events --------------*- C++ -*-===//
//
// Cache operations, the cache-folder lookup and the object compiler's cache
// set-up describe what they do, one line per event, when the user asks for it
// with VANTREL_ENABLE_CACHE_LOGGING.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CACHELOG_H
#define SUPPORT_CACHELOG_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

namespace Q {

/// Whether cache logging is on: VANTREL_ENABLE_CACHE_LOGGING is set to
/// anything but the empty text or "0". Decided on the first call; the answer
/// never changes afterwards.
bool isCacheLogEnabled();

/// The stream for one log line tagged `tag` ("fs", "config", "zarn"): standard
/// error after the line's prefix when logging is on, otherwise a stream that
/// discards everything. The caller ends the line with "\n".
llvm::raw_ostream &cacheLog(llvm::StringRef tag);

} // namespace Q

#endif // SUPPORT_CACHELOG_H
