//===- ReferenceCounted.h - Intrusive reference counts ----------*- C++ -*-===//
//
// The count lives in the object; `Q::RCRef` is the handle that holds one
// reference. A new object starts with one reference, and the drop that
// reaches zero destroys it on the dropping thread through the derived class's
// `destroy()` (by default `delete` as the derived class).
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_REFERENCECOUNTED_H
#define SUPPORT_REFERENCECOUNTED_H

#include <atomic>
#include <cassert>
#include <cstdint>

namespace Q {

template <typename T> class RCRef;

/// Atomically counted base of `Derived`. Counting is sequentially consistent,
/// so handles to one object may be copied and dropped on any threads.
template <typename Derived> class ReferenceCounted {
public:
  ReferenceCounted() = default;
  ReferenceCounted(const ReferenceCounted &) = delete;
  ReferenceCounted &operator=(const ReferenceCounted &) = delete;

  uint32_t getNumReferences() const { return refCount.load(); }
  bool isUnique() const { return getNumReferences() == 1; }

  /// Adds one reference unless the count has already reached zero, in which
  /// case the object is being destroyed and must not be revived. For
  /// look-ups through pointers that hold no reference (the current-context
  /// pointer); the caller must know that the memory is still valid.
  [[nodiscard]] bool addRefUnlessZero() {
    uint32_t current = refCount.load();
    do {
      if (current == 0)
        return false;
    } while (!refCount.compare_exchange_weak(current, current + 1));
    return true;
  }

protected:
  ~ReferenceCounted() {
    assert(refCount.load() == 0 &&
           "Shouldn't destroy a reference counted object with references!");
  }

  /// Called by the drop that reaches zero. A derived class may hide it with
  /// its own `destroy()` (befriending this base when it is not public).
  void destroy() { delete static_cast<Derived *>(this); }

private:
  template <typename> friend class RCRef;

  void addRef(uint32_t n = 1) { refCount.fetch_add(n); }

  void dropRef(uint32_t n = 1) {
    uint32_t previous = refCount.fetch_sub(n);
    assert(previous >= n && "dropped more references than were held");
    if (previous == n)
      static_cast<Derived *>(this)->destroy();
  }

  std::atomic<uint32_t> refCount{1};
};

/// The same with a plain counter, for objects that never leave one thread.
template <typename Derived> class NonAtomicallyReferenceCounted {
public:
  NonAtomicallyReferenceCounted() = default;
  NonAtomicallyReferenceCounted(const NonAtomicallyReferenceCounted &) = delete;
  NonAtomicallyReferenceCounted &
  operator=(const NonAtomicallyReferenceCounted &) = delete;

  uint32_t getNumReferences() const { return refCount; }
  bool isUnique() const { return refCount == 1; }

protected:
  ~NonAtomicallyReferenceCounted() {
    assert(refCount == 0 &&
           "Shouldn't destroy a reference counted object with references!");
  }

  void destroy() { delete static_cast<Derived *>(this); }

private:
  template <typename> friend class RCRef;

  void addRef(uint32_t n = 1) { refCount += n; }

  void dropRef(uint32_t n = 1) {
    assert(refCount >= n && "dropped more references than were held");
    refCount -= n;
    if (refCount == 0)
      static_cast<Derived *>(this)->destroy();
  }

  uint32_t refCount = 1;
};

} // namespace Q

#endif // SUPPORT_REFERENCECOUNTED_H
