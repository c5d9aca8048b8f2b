//===- TypeID.h - Process-wide type identifiers -----------------*- C++ -*-===//
//
// A `TypeID` is a dense 16-bit identifier of a class, handed out in the order
// in which class names are first registered in the process. The main program,
// `libtoskrt` and compiled programs each carry a copy of this code, so the
// table that hands identifiers out lives once per process in
// `libtoskglobals`, and identifiers are keyed by the class's fully qualified
// name (taken from the compiler at compile time), never by an address.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TYPEID_H
#define SUPPORT_TYPEID_H

#include "Support/ADT/ConcurrentAppendingVector.h"

#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Compiler.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <type_traits>

namespace Q {

namespace Detail {

inline constexpr uint16_t kInvalidRawTypeID = 0xFFFF;

/// Runs the destructor of the object at an address without freeing it.
using ValueDestructorFn = void (*)(void *);

/// The `ValueDestructorFn` of T; recorded with T's identifier.
template <typename T> void valueDestructorFn(void *object) {
  static_cast<T *>(object)->~T();
}

template <typename T> constexpr ValueDestructorFn getValueDestructorFn() {
  if constexpr (std::is_destructible_v<T>)
    return &valueDestructorFn<T>;
  else
    return nullptr;
}

/// The compiler's signature of this function names T in full, e.g.
/// "std::string_view Q::Detail::getTypeSignature() [T = Q::Config]" (clang).
template <typename T> constexpr std::string_view getTypeSignature() {
  return __PRETTY_FUNCTION__;
}

constexpr std::string_view extractTypeName(std::string_view signature) {
#if defined(__clang__)
  constexpr std::string_view prefix = "[T = ";
  size_t begin = signature.find(prefix) + prefix.size();
  size_t end = signature.rfind(']');
#elif defined(__GNUC__)
  constexpr std::string_view prefix = "[with T = ";
  size_t begin = signature.find(prefix) + prefix.size();
  size_t end = signature.find(';', begin);
  if (end == std::string_view::npos)
    end = signature.rfind(']');
#else
#error "type names need clang's or GCC's __PRETTY_FUNCTION__"
#endif
  return signature.substr(begin, end - begin);
}

template <size_t N>
constexpr std::array<char, N> toCharArray(std::string_view text) {
  std::array<char, N> result{};
  for (size_t i = 0; i < N; ++i)
    result[i] = text[i];
  return result;
}

/// T's fully qualified name ("Q::Init::Options"), without a terminating NUL.
template <typename T> struct TypeNameHolder {
private:
  static constexpr std::string_view name =
      extractTypeName(getTypeSignature<T>());
  // Identifiers are keyed by name, so two classes with one name would share
  // an identifier and be taken for each other by the type-erased owners.
  static_assert(name.find("(anonymous namespace)") == std::string_view::npos,
                "a class in an anonymous namespace has no process-unique "
                "name; give it a named namespace to use it with Q::TypeID");

public:
  static constexpr std::array<char, name.size()> value =
      toCharArray<name.size()>(name);

  static llvm::StringRef get() {
    return llvm::StringRef(value.data(), value.size());
  }
};

/// T's identifier as this copy of the support code last learned it.
template <typename T> struct TypeIDCache {
  static inline std::atomic<uint16_t> cachedID{kInvalidRawTypeID};
};

} // namespace Detail

class TypeID {
public:
  constexpr TypeID() = default;
  constexpr explicit TypeID(uint16_t id) : id(id) {}

  /// T's identifier, registering T's name in the process on first use. Racing
  /// first callers get the same identifier.
  template <typename T> static TypeID get() {
    std::atomic<uint16_t> &cache = Detail::TypeIDCache<T>::cachedID;
    // Acquire pairs with the release below, so the table entry of an
    // identifier read from the cache is visible to this thread.
    uint16_t cached = cache.load(std::memory_order_acquire);
    if (LLVM_LIKELY(cached != Detail::kInvalidRawTypeID))
      return TypeID(cached);
    TypeID result = getSlow(Detail::TypeNameHolder<T>::get(),
                            Detail::getValueDestructorFn<T>());
    cache.store(result.id, std::memory_order_release);
    return result;
  }

  /// Looks `name` up in the process's table, registering it when new.
  static TypeID getSlow(llvm::StringRef name,
                        Detail::ValueDestructorFn destructorFn);

  llvm::StringRef getTypeName() const;
  Detail::ValueDestructorFn getValueDestructor() const;

  uint16_t getDenseIndex() const { return id; }
  bool isValid() const { return id != Detail::kInvalidRawTypeID; }

  /// Stops the process when this is not `expected`; `name` names the type
  /// the caller expected, for the message.
  void assertEqual(TypeID expected, llvm::StringRef name) const;

  friend bool operator==(TypeID a, TypeID b) { return a.id == b.id; }
  friend bool operator!=(TypeID a, TypeID b) { return a.id != b.id; }

  uint16_t id = Detail::kInvalidRawTypeID;
};

namespace Detail {

struct TypeInfo {
  llvm::StringRef typeName;
  ValueDestructorFn destructorFn = nullptr;
};

/// The one table of the process, shared by every copy of the support code
/// through `libtoskglobals`. Registrations are serialised; reads by
/// identifier take no lock.
class TypeInfoTable {
public:
  static constexpr uint64_t kInitialCapacity = 64;

  explicit TypeInfoTable(uint64_t initialCapacity = kInitialCapacity)
      : entries(initialCapacity) {}
  TypeInfoTable(const TypeInfoTable &) = delete;
  TypeInfoTable &operator=(const TypeInfoTable &) = delete;

  /// The process's table; the first caller in the process creates it.
  static TypeInfoTable &getSingleton();

  uint16_t getSlow(llvm::StringRef name, ValueDestructorFn destructorFn);

  llvm::StringRef getTypeName(uint16_t id) const {
    return entries[id].typeName;
  }
  ValueDestructorFn getValueDestructor(uint16_t id) const {
    return entries[id].destructorFn;
  }

  /// Number of registered types.
  uint64_t size() const { return entries.size(); }
  const ConcurrentAppendingVector<TypeInfo> &getEntries() const {
    return entries;
  }

private:
  std::mutex mu;
  llvm::StringMap<uint16_t> ids;
  ConcurrentAppendingVector<TypeInfo> entries;
};

} // namespace Detail
} // namespace Q

#endif // SUPPORT_TYPEID_H
