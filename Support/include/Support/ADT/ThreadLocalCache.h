//===- ThreadLocalCache.h - One copy of an object per thread ----*- C++ -*-===//
//
// Some objects are mutated by the work that reads them (an analysis that
// memoises its answers), so worker threads cannot share one. Each thread
// gets its own copy of a prototype on first use and keeps it until the
// cache dies; copies are never merged back.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_ADT_THREADLOCALCACHE_H
#define SUPPORT_ADT_THREADLOCALCACHE_H

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/Threading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace Q {

template <typename T> class ThreadLocalCache {
public:
  /// `prototype` must outlive the cache. The table is sized for
  /// `expectedThreads` copies so that the workers' first requests do not
  /// grow it.
  ThreadLocalCache(const T &prototype, size_t expectedThreads)
      : prototype(&prototype) {
    copies.reserve(expectedThreads);
  }
  ThreadLocalCache(const ThreadLocalCache &) = delete;
  ThreadLocalCache &operator=(const ThreadLocalCache &) = delete;

  /// The calling thread's copy, made from the prototype (never from another
  /// thread's copy) on the thread's first request.
  T &getThreadLocalCache() {
    uint64_t thread = llvm::get_threadid();
    {
      std::shared_lock<std::shared_mutex> guard(lock);
      auto found = copies.find(thread);
      if (found != copies.end())
        return *found->second;
    }
    std::unique_lock<std::shared_mutex> guard(lock);
    std::unique_ptr<T> &slot = copies[thread];
    if (!slot)
      slot = std::make_unique<T>(*prototype);
    return *slot;
  }

private:
  const T *prototype;
  // The copies live behind pointers: a rehash must not move a copy that its
  // thread is using without the lock.
  llvm::DenseMap<uint64_t, std::unique_ptr<T>> copies;
  std::shared_mutex lock;
};

} // namespace Q

#endif // SUPPORT_ADT_THREADLOCALCACHE_H
