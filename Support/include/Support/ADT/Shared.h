//===- Shared.h - A value behind a reader/writer lock -----------*- C++ -*-===//
//
// Maps that every worker thread reads and that are written rarely,
// only by insertion: readers share the lock, a writer takes it alone. The
// value is reached only through a callback that runs under the lock, so no
// reference to it escapes the lock by accident.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_ADT_SHARED_H
#define SUPPORT_ADT_SHARED_H

#include <mutex>
#include <shared_mutex>
#include <type_traits>
#include <utility>

namespace Q {

template <typename T> class Shared {
public:
  template <typename... Args>
  explicit Shared(Args &&...args) : value(std::forward<Args>(args)...) {}
  Shared(const Shared &) = delete;
  Shared &operator=(const Shared &) = delete;

  /// Calls `callback` with the value under the shared lock and returns what
  /// it returns, by value.
  template <typename CallbackT> auto read(CallbackT &&callback) const {
    std::shared_lock<std::shared_mutex> guard(mutex);
    return std::forward<CallbackT>(callback)(std::as_const(value));
  }

  /// Calls `callback` with the value under the exclusive lock.
  template <typename CallbackT> auto modify(CallbackT &&callback) {
    std::unique_lock<std::shared_mutex> guard(mutex);
    return std::forward<CallbackT>(callback)(value);
  }

private:
  T value;
  mutable std::shared_mutex mutex;
};

} // namespace Q

#endif // SUPPORT_ADT_SHARED_H
