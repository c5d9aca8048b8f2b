//===- Context.h - The process context --------------------------*- C++ -*-===//
//
// The one process context: long-lived services of the process, found by
// type. The Korvo CPU device sits in the primary slot; every other service
// (telemetry, configuration, options, the MLIR thread-pool adapter) in the
// extension set, at most one per type. Shared by reference counting; a
// pointer to the current context, which holds no reference, lives in
// `libtoskglobals` under the global context mutex.
//
// The destructor takes that mutex (to clear the pointer), so the last
// reference must never be dropped by a thread that holds it: creation code
// that gives up a half-built context releases the lock first.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CONTEXT_H
#define SUPPORT_CONTEXT_H

#include "Support/GenericUniquePtr.h"
#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"
#include "Support/TypeID.h"

#include <mutex>
#include <utility>

namespace Q {

class Context : public ReferenceCounted<Context> {
public:
  /// An empty context with one reference; build it with
  /// `RCRef<Context>::create()`.
  Context() = default;

  /// The service of type T: the primary slot's object when it is a T,
  /// otherwise the extension set's T, or null when absent.
  template <typename T> T *get() {
    if (primary && primary.getTypeID() == TypeID::get<T>())
      return primary.get<T>();
    return extensions.get<T>();
  }

  /// Adds a service; the context must not hold one of type T yet.
  template <typename T, typename... Args> T &emplace(Args &&...args) {
    return extensions.emplace<T>(std::forward<Args>(args)...);
  }

  /// Exchanges the primary slot (the CPU device reference) with `slot`.
  void swapPrimarySlot(GenericRCRef &slot) { swap(primary, slot); }

  GenericUniquePtrSet &getExtensions() { return extensions; }

  /// The current context with one more reference, or null when there is
  /// none or when its last reference has already been dropped (its
  /// destructor is then waiting for the global context mutex to clear the
  /// pointer). `globalContextLock` must hold `Q::getGlobalContextMutex()`:
  /// only that keeps a dying context's memory valid during the look-up.
  /// Release the lock before dropping a reference that may be the last one:
  /// the destructor takes the same mutex.
  static RCRef<Context>
  getCurrent(std::unique_lock<std::mutex> &globalContextLock);

private:
  friend class ReferenceCounted<Context>;

  /// Runs when the last reference is dropped: clears the current-context
  /// pointer (under the global context mutex, released again before any
  /// service dies), releases the extensions most recent first, then the
  /// primary slot.
  ~Context();

  GenericRCRef primary;
  GenericUniquePtrSet extensions;
};

} // namespace Q

#endif // SUPPORT_CONTEXT_H
