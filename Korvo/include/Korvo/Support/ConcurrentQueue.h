//===- ConcurrentQueue.h - The concurrentqueue library ----------*- C++ -*-===//
//
// The runtime uses the concurrentqueue library's lock-free, unbounded,
// multi-producer multi-consumer queue only through this header.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_SUPPORT_CONCURRENTQUEUE_H
#define KORVO_SUPPORT_CONCURRENTQUEUE_H

#include "llvm/Support/Compiler.h"

#include <concurrentqueue/concurrentqueue.h>

namespace Q::Korvo {

/// First-in-first-out per producer; with the library's default traits.
template <typename T>
using ConcurrentMPMCQueue = moodycamel::ConcurrentQueue<T>;

} // namespace Q::Korvo

#if LLVM_THREAD_SANITIZER_BUILD
namespace Q::Korvo::Detail {
// The library orders the reuse of its slots with standalone fences, which
// ThreadSanitizer does not model, so it would report every element copy as
// a race. The suppression is defined beside this anchor; referencing the
// anchor links it into every program that uses the queue.
extern const char concurrentQueueRaceSuppression;
[[gnu::used]] inline const char *const concurrentQueueRaceSuppressionAnchor =
    &concurrentQueueRaceSuppression;
} // namespace Q::Korvo::Detail
#endif

#endif // KORVO_SUPPORT_CONCURRENTQUEUE_H
