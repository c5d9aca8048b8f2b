//===- ConcurrentQueue.cpp - The concurrentqueue library under TSan -------===//

#include "Korvo/Support/ConcurrentQueue.h"

#if LLVM_THREAD_SANITIZER_BUILD
const char Q::Korvo::Detail::concurrentQueueRaceSuppression = 0;

/// Read by ThreadSanitizer when the program starts.
extern "C" const char *__tsan_default_suppressions() {
  return "race:moodycamel::ConcurrentQueue\n";
}
#endif
