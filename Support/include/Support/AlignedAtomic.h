//===- AlignedAtomic.h - An atomic alone on its cache line ------*- C++ -*-===//
//
// Counters that different threads write sit on cache lines of their own, so
// a write to one does not evict the others from the readers' caches.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_ALIGNEDATOMIC_H
#define SUPPORT_ALIGNEDATOMIC_H

#include <atomic>
#include <cstddef>

namespace Q {

/// The cache line size of the processors the code runs on.
inline constexpr size_t kCacheLineSize = 64;

/// A `std::atomic<T>` that starts a cache line and fills it.
template <typename T>
struct alignas(kCacheLineSize) AlignedAtomic : std::atomic<T> {
  static_assert(sizeof(std::atomic<T>) <= kCacheLineSize);

  using std::atomic<T>::atomic;
  using std::atomic<T>::operator=;
};

} // namespace Q

#endif // SUPPORT_ALIGNEDATOMIC_H
