//===- ErrorOr.h - Errors and fallible results ------------------*- C++ -*-===//
//
// A failure is its message text and nothing else. `Error` owns or borrows that
// text; `ErrorOr<T>` holds either a T or the text of an `Error`, moving the
// text in and out without copying it; `ErrorOrSuccess` is the form without a
// value.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_ERROROR_H
#define SUPPORT_ERROROR_H

#include "mlir/Support/LLVM.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Error.h"
#include "llvm/Support/ErrorHandling.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace Q {

template <typename T> class ErrorOr;

/// Says "done" from a function that returns `ErrorOrSuccess`.
struct SuccessType {
  operator mlir::LogicalResult() const { return mlir::success(); }
  operator mlir::ParseResult() const { return mlir::success(); }
};

namespace Detail {
struct Empty {};
} // namespace Detail

/// A failure with a non-empty message text.
class [[nodiscard]] Error {
public:
  /// Who owns `value`. Mode 3 never occurs.
  enum StorageMode : uint8_t {
    kStaticError = 0, ///< not owned: a literal or text that outlives us
    kMallocError = 1, ///< a private copy from malloc, freed on destruction
    kValue = 2,       ///< used only by ErrorOr: it holds a value
  };

  /// Renders the twine into an owned copy.
  Error(const llvm::Twine &message);

  /// Borrows a string literal; nothing is copied.
  template <size_t N>
  Error(const char (&literal)[N]) : value(literal), storageMode(kStaticError) {
    assert(literal[0] != '\0' && "empty error strings are not allowed");
  }

  /// Borrows a text that outlives the error.
  static Error getStaticString(const char *text) {
    assert(text && text[0] != '\0' && "empty error strings are not allowed");
    Error error;
    error.value = text;
    return error;
  }

  Error(Error &&other) noexcept
      : value(other.value), storageMode(other.storageMode) {
    other.value = nullptr;
    other.storageMode = kStaticError;
  }

  Error &operator=(Error &&other) noexcept {
    if (this != &other) {
      release();
      value = other.value;
      storageMode = other.storageMode;
      other.value = nullptr;
      other.storageMode = kStaticError;
    }
    return *this;
  }

  Error(const Error &) = delete;
  Error &operator=(const Error &) = delete;

  ~Error() { release(); }

  /// An explicit duplicate: an owned text is copied, a borrowed one shared.
  Error copy() const {
    Error result;
    result.value = value;
    if (storageMode == kMallocError) {
      result.value = duplicateText(value);
      result.storageMode = kMallocError;
    }
    return result;
  }

  const char *get() const { return value; }

  operator mlir::LogicalResult() const { return mlir::failure(); }

  /// Copies `text` with malloc; aborts when the heap is exhausted.
  static const char *duplicateText(const char *text) {
    char *copy = strdup(text);
    if (!copy)
      llvm::report_bad_alloc_error("out of memory copying an error message");
    return copy;
  }

private:
  template <typename T> friend class ErrorOr;

  Error() : value(nullptr), storageMode(kStaticError) {}

  void release() {
    if (storageMode == kMallocError)
      std::free(const_cast<char *>(value));
  }

  const char *value;
  StorageMode storageMode : 2;
};

/// Either a value of type T or an `Error`. A reference type T is held as a
/// rebindable reference.
template <typename T> class [[nodiscard]] ErrorOr {
  using StorageT =
      std::conditional_t<std::is_reference_v<T>,
                         std::reference_wrapper<std::remove_reference_t<T>>, T>;
  using ValueT = std::remove_reference_t<T>;

public:
  using value_type = T;

  ErrorOr(Error &&error) noexcept
      : errorStorage(error.value), storageMode(error.storageMode) {
    error.storageMode = Error::kStaticError;
  }

  template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Error> &&
             !std::is_same_v<std::remove_cvref_t<U>, ErrorOr> &&
             std::is_constructible_v<StorageT, U &&>)
  ErrorOr(U &&value) : storageMode(Error::kValue) {
    new (&valueStorage) StorageT(std::forward<U>(value));
  }

  ErrorOr(ErrorOr &&other) noexcept(
      std::is_nothrow_move_constructible_v<StorageT>)
      : storageMode(other.storageMode) {
    if (storageMode == Error::kValue) {
      new (&valueStorage) StorageT(std::move(other.valueStorage));
    } else {
      errorStorage = other.errorStorage;
      if (storageMode == Error::kMallocError) {
        other.errorStorage = nullptr;
        other.storageMode = Error::kStaticError;
      }
    }
  }

  ErrorOr &operator=(ErrorOr &&other) noexcept(
      std::is_nothrow_move_constructible_v<StorageT>) {
    if (this == &other)
      return *this;
    release();
    storageMode = other.storageMode;
    if (storageMode == Error::kValue) {
      new (&valueStorage) StorageT(std::move(other.valueStorage));
    } else {
      errorStorage = other.errorStorage;
      if (storageMode == Error::kMallocError) {
        other.errorStorage = nullptr;
        other.storageMode = Error::kStaticError;
      }
    }
    return *this;
  }

  ErrorOr(const ErrorOr &) = delete;
  ErrorOr &operator=(const ErrorOr &) = delete;

  ~ErrorOr() { release(); }

  /// An independent duplicate: the value copied or the error duplicated.
  ErrorOr copy() const {
    if (storageMode == Error::kValue)
      return ErrorOr(valueStorage);
    Error duplicate;
    duplicate.value = errorStorage;
    if (storageMode == Error::kMallocError) {
      duplicate.value = Error::duplicateText(errorStorage);
      duplicate.storageMode = Error::kMallocError;
    }
    return ErrorOr(std::move(duplicate));
  }

  explicit operator bool() const { return storageMode == Error::kValue; }
  bool isError() const { return storageMode != Error::kValue; }
  operator mlir::LogicalResult() const {
    return mlir::success(storageMode == Error::kValue);
  }

  ValueT &get() {
    assertValue();
    return valueStorage;
  }
  const ValueT &get() const {
    assertValue();
    return valueStorage;
  }
  ValueT &operator*() { return get(); }
  const ValueT &operator*() const { return get(); }
  ValueT *operator->() { return &get(); }
  const ValueT *operator->() const { return &get(); }

  /// Moves the value out; the holder keeps a moved-from value.
  T takeValue() {
    assertValue();
    if constexpr (std::is_reference_v<T>)
      return valueStorage.get();
    else
      return std::move(valueStorage);
  }

  /// The message text, or null when a value is held.
  const char *getError() const {
    assertValidMode();
    return storageMode == Error::kValue ? nullptr : errorStorage;
  }

  /// Moves the error out; the holder no longer owns the text and must not be
  /// read afterwards.
  Error takeError() {
    assertValidMode();
    if (storageMode == Error::kValue)
      llvm::report_fatal_error("must hold an error");
    Error error;
    error.value = errorStorage;
    error.storageMode = storageMode;
    storageMode = Error::kStaticError;
    return error;
  }

private:
  void assertValue() const {
    assert(storageMode == Error::kValue && "don't have a value!");
  }
  void assertValidMode() const {
    assert(storageMode <= Error::StorageMode::kValue && "invalid storage mode");
  }

  void release() {
    if (storageMode == Error::kValue)
      valueStorage.~StorageT();
    else if (storageMode == Error::kMallocError)
      std::free(const_cast<char *>(errorStorage));
  }

  union {
    StorageT valueStorage;
    const char *errorStorage;
  };
  Error::StorageMode storageMode : 2;
};

/// Success, or an `Error`.
class [[nodiscard]] ErrorOrSuccess : public ErrorOr<Detail::Empty> {
public:
  ErrorOrSuccess() : ErrorOr(Detail::Empty()) {}
  ErrorOrSuccess(SuccessType) : ErrorOrSuccess() {}
  ErrorOrSuccess(Error &&error) : ErrorOr(std::move(error)) {}
  ErrorOrSuccess(ErrorOr<Detail::Empty> &&other) : ErrorOr(std::move(other)) {}
};

/// Takes over a failed LLVM error and returns its text as an owned `Error`.
/// Converting a success is a contract violation.
Error toVantrelError(llvm::Error error);

/// Success for an LLVM success, otherwise the converted failure.
ErrorOrSuccess toVantrelErrorOr(llvm::Error error);

template <typename T> ErrorOr<T> toVantrelErrorOr(llvm::Expected<T> expected) {
  if (!expected)
    return toVantrelError(expected.takeError());
  if constexpr (std::is_reference_v<T>)
    return ErrorOr<T>(*expected);
  else
    return ErrorOr<T>(std::move(*expected));
}

} // namespace Q

#endif // SUPPORT_ERROROR_H
