//===- GenericUniquePtr.h - Type-erased owners ------------------*- C++ -*-===//
//
// Owners of objects whose type is known to their creator and their users but
// not to the owner: `GenericUniquePtr` owns one object, `GenericRCRef` holds
// one counted reference, and `GenericUniquePtrSet` holds at most one object
// per type, found by type and destroyed in reverse order of insertion.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_GENERICUNIQUEPTR_H
#define SUPPORT_GENERICUNIQUEPTR_H

#include "Support/RCRef.h"
#include "Support/TypeID.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/MapVector.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace Q {

namespace Detail {

/// What the two single owners share: the object, its deleter and its type.
class TypeErasedOwner {
public:
  TypeErasedOwner(const TypeErasedOwner &) = delete;
  TypeErasedOwner &operator=(const TypeErasedOwner &) = delete;

  /// Runs the deleter on the object, empties the owner, then destroys the
  /// deleter. An empty owner only destroys its deleter.
  void reset() {
    if (payload)
      deleter(payload);
    payload = nullptr;
    typeID = TypeID();
    deleter = nullptr;
  }

  /// The object as a T; the stored identifier must be T's.
  template <typename T> T *get() const {
    typeID.assertEqual(TypeID::get<T>(), Detail::TypeNameHolder<T>::get());
    return static_cast<T *>(payload);
  }

  void *getOpaquePointer() const { return payload; }
  TypeID getTypeID() const { return typeID; }
  explicit operator bool() const { return payload != nullptr; }

protected:
  TypeErasedOwner() = default;
  ~TypeErasedOwner() { reset(); }
  TypeErasedOwner(TypeErasedOwner &&other) noexcept { swapWith(other); }
  TypeErasedOwner &operator=(TypeErasedOwner &&other) noexcept {
    // What this held dies after the new object is in place.
    TypeErasedOwner old(std::move(other));
    swapWith(old);
    return *this;
  }

  void swapWith(TypeErasedOwner &other) {
    std::swap(payload, other.payload);
    std::swap(deleter, other.deleter);
    std::swap(typeID, other.typeID);
  }

  /// Installs a new object, then releases the old one.
  void install(void *newPayload, llvm::unique_function<void(void *)> newDeleter,
               TypeID newTypeID) {
    void *oldPayload = payload;
    llvm::unique_function<void(void *)> oldDeleter = std::move(deleter);
    payload = newPayload;
    deleter = std::move(newDeleter);
    typeID = newTypeID;
    if (oldPayload)
      oldDeleter(oldPayload);
  }

private:
  void *payload = nullptr;
  llvm::unique_function<void(void *)> deleter;
  TypeID typeID;
};

} // namespace Detail

/// Owns one object of a type known only to its creator and users.
class GenericUniquePtr : public Detail::TypeErasedOwner {
public:
  GenericUniquePtr() = default;
  GenericUniquePtr(GenericUniquePtr &&) noexcept = default;
  GenericUniquePtr &operator=(GenericUniquePtr &&) noexcept = default;

  using TypeErasedOwner::reset;

  /// Installs `newPayload` with T's identifier and a deleter that deletes it
  /// as a T, and only then destroys the object held before.
  template <typename T> void reset(std::unique_ptr<T> newPayload) {
    assert(newPayload && "GenericUniquePtr new payload cannot be null");
    TypeID newTypeID = TypeID::get<T>();
    install(
        newPayload.release(),
        [](void *object) { delete static_cast<T *>(object); }, newTypeID);
  }

  friend void swap(GenericUniquePtr &a, GenericUniquePtr &b) { a.swapWith(b); }
};

template <typename T, typename... Args>
GenericUniquePtr makeGenericUniquePtr(Args &&...args) {
  GenericUniquePtr result;
  result.reset(std::make_unique<T>(std::forward<Args>(args)...));
  return result;
}

/// Holds one counted reference of an object of a type known only to its
/// creator and users; releasing drops the reference.
class GenericRCRef : public Detail::TypeErasedOwner {
public:
  GenericRCRef() = default;
  GenericRCRef(GenericRCRef &&) noexcept = default;
  GenericRCRef &operator=(GenericRCRef &&) noexcept = default;

  /// Adopts a reference the caller holds; null gives an empty owner.
  template <typename T> static GenericRCRef take(T *object) {
    GenericRCRef result;
    if (object)
      result.install(
          object,
          [](void *counted) {
            RCRef<T>::lowLevelDropRef(static_cast<T *>(counted));
          },
          TypeID::get<T>());
    return result;
  }

  template <typename T> static GenericRCRef take(RCRef<T> ref) {
    return take(ref.release());
  }

  friend void swap(GenericRCRef &a, GenericRCRef &b) { a.swapWith(b); }
};

/// At most one object per type, in insertion order. `emplace` and `get` hold
/// the set's recursive mutex throughout; returned pointers are used without
/// it and stay valid until the set is destroyed.
class GenericUniquePtrSet {
public:
  GenericUniquePtrSet() = default;
  GenericUniquePtrSet(const GenericUniquePtrSet &) = delete;
  GenericUniquePtrSet &operator=(const GenericUniquePtrSet &) = delete;
  ~GenericUniquePtrSet() { clear(); }

  /// Builds a T and adds it; the set must not hold a T yet.
  template <typename T, typename... Args> T &emplace(Args &&...args) {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    GenericUniquePtr owner =
        makeGenericUniquePtr<T>(std::forward<Args>(args)...);
    uint64_t denseIndex = owner.getTypeID().getDenseIndex();
    assert(!map.contains(denseIndex) && "set already holds object of type");
    T *object = static_cast<T *>(owner.getOpaquePointer());
    map.insert({denseIndex, std::move(owner)});
    return *object;
  }

  /// The held T, or null.
  template <typename T> T *get() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    auto found = map.find(uint64_t(TypeID::get<T>().getDenseIndex()));
    if (found == map.end() || !found->second)
      return nullptr;
    return found->second.template get<T>();
  }

  size_t size() {
    std::lock_guard<std::recursive_mutex> lock(mutex);
    return map.size();
  }

  /// Releases the objects one at a time, the most recently inserted first,
  /// then frees the map. Each object is destroyed outside the mutex, so its
  /// destructor may still find every object inserted before it (and may wait
  /// for threads that do so).
  void clear() {
    while (true) {
      GenericUniquePtr victim;
      {
        std::lock_guard<std::recursive_mutex> lock(mutex);
        if (map.empty())
          break;
        victim = std::move(map.back().second);
        map.pop_back();
      }
      victim.reset();
    }
    std::lock_guard<std::recursive_mutex> lock(mutex);
    map = decltype(map)();
  }

private:
  std::recursive_mutex mutex;
  llvm::MapVector<uint64_t, GenericUniquePtr> map;
};

} // namespace Q

#endif // SUPPORT_GENERICUNIQUEPTR_H
