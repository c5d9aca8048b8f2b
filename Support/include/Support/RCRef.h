//===- RCRef.h - Handle holding one reference -------------------*- C++ -*-===//
//
// `RCRef<T>` holds one reference of a T counted by `Q::ReferenceCounted` or
// `Q::NonAtomicallyReferenceCounted`. The handle itself is not synchronised;
// the count is (for the atomic base).
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_RCREF_H
#define SUPPORT_RCREF_H

#include "Support/ReferenceCounted.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace Q {

template <typename T> class RCRef {
public:
  RCRef() = default;
  RCRef(std::nullptr_t) {}

  RCRef(const RCRef &other) : pointer(other.pointer) {
    if (pointer)
      pointer->addRef();
  }

  RCRef(RCRef &&other) noexcept : pointer(other.pointer) {
    other.pointer = nullptr;
  }

  /// Steals from a handle of a derived class.
  template <typename U,
            typename = std::enable_if_t<std::is_convertible_v<U *, T *> &&
                                        !std::is_same_v<U, T>>>
  RCRef(RCRef<U> &&other) noexcept : pointer(other.release()) {}

  RCRef &operator=(const RCRef &) = delete;

  RCRef &operator=(RCRef &&other) noexcept {
    if (this != &other) {
      T *old = pointer;
      pointer = other.pointer;
      other.pointer = nullptr;
      if (old)
        old->dropRef();
    }
    return *this;
  }

  ~RCRef() {
    if (pointer)
      pointer->dropRef();
  }

  /// A new T whose initial reference this handle holds.
  template <typename... Args> static RCRef create(Args &&...args) {
    return take(new T(std::forward<Args>(args)...));
  }

  /// Adopts a reference the caller already holds.
  static RCRef take(T *object) {
    RCRef result;
    result.pointer = object;
    return result;
  }

  /// Adds a reference to `object` and wraps it.
  static RCRef copy(T *object) {
    if (object)
      object->addRef();
    return take(object);
  }

  RCRef copy() const { return *this; }

  void reset() {
    if (T *old = pointer) {
      pointer = nullptr;
      old->dropRef();
    }
  }

  /// Gives the reference up to the caller without dropping it.
  [[nodiscard]] T *release() {
    T *result = pointer;
    pointer = nullptr;
    return result;
  }

  T *getPointer() const { return pointer; }
  void *getOpaquePointer() const { return static_cast<void *>(pointer); }
  explicit operator bool() const { return pointer != nullptr; }

  T &operator*() const {
    assert(pointer && "null RCRef");
    return *pointer;
  }
  T *operator->() const {
    assert(pointer && "null RCRef");
    return pointer;
  }

  void swap(RCRef &other) { std::swap(pointer, other.pointer); }
  friend void swap(RCRef &a, RCRef &b) { a.swap(b); }

  friend bool operator==(const RCRef &a, const RCRef &b) {
    return a.pointer == b.pointer;
  }
  friend bool operator==(const RCRef &a, std::nullptr_t) { return !a.pointer; }

  /// For code that holds counted objects by plain pointers.
  static void lowLevelAddRef(T *object, uint32_t n = 1) { object->addRef(n); }
  static void lowLevelDropRef(T *object, uint32_t n = 1) { object->dropRef(n); }

private:
  T *pointer = nullptr;
};

} // namespace Q

#endif // SUPPORT_RCREF_H
