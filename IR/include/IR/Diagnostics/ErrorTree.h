//===- ErrorTree.h - Error trees and limited error emission -----*- C++ -*-===//
//
// A failure deep inside nested instantiations is a tree of causes. It is
// reported as one MLIR diagnostic whose notes walk down the tree; chains in
// which the same errors repeat (a recursion that failed at every level) are
// shown once, and call-site locations are unfolded into their callers.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_ERRORTREE_H
#define SUPPORT_COMPILER_ERRORTREE_H

#include "Support/ErrorOr.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Q {

/// Gives the name users know a function by, from the symbol that a frame of
/// compile-time code names and the frame's location; empty for none.
///
/// Given one, an error's notes are the ones a user reads: the frames that
/// only say how the compiler got there (instances, call expansions) are
/// left out, a call in the program's own code other than the error's line
/// stays as "called from here", a function of its own run at compile time
/// is named by this name, and each run of frames inside the library is one
/// note naming the library function the program called.
using FrameNamer =
    llvm::function_ref<std::string(llvm::StringRef symbol, mlir::Location)>;

/// One cause: what failed where, and below it why.
class ErrorTree {
public:
  /// A cause without causes of its own.
  ErrorTree(mlir::Location location, Error error)
      : location(location), error(std::move(error)) {}
  ErrorTree(mlir::Location location, Error error, ErrorTree child)
      : location(location), error(std::move(error)) {
    children.push_back(std::move(child));
  }
  ErrorTree(ErrorTree &&) = default;
  ErrorTree &operator=(ErrorTree &&other);
  /// Destroys the children, then the message. A recursion that failed at
  /// every level makes very deep chains; they are taken apart without
  /// recursion.
  ~ErrorTree();

  ErrorTree &&addCause(ErrorTree child) && {
    children.push_back(std::move(child));
    return std::move(*this);
  }

  ErrorTree copy() const;

  /// Builds the diagnostic: the root's entries through `emitter`, the rest of
  /// the tree as notes. Callers on the way to a node are shown with
  /// `callSiteText`; with `includePrelude` false, entries located in the
  /// prelude are left out. `number`, when given, is appended to the primary
  /// message. The diagnostic is returned unreported.
  /// With `nameFrame`, the notes are the ones a user reads: see
  /// `FrameNamer`.
  mlir::InFlightDiagnostic
  emit(llvm::function_ref<mlir::InFlightDiagnostic(mlir::Location)> emitter,
       llvm::StringRef callSiteText, bool includePrelude,
       std::optional<uint64_t> number = std::nullopt,
       FrameNamer nameFrame = {}) &&;

  mlir::Location getLocation() const { return location; }
  llvm::StringRef getMessage() const { return error.get(); }
  const std::vector<ErrorTree> &getChildren() const { return children; }

private:
  friend class ErrorTreeFolder;

  mlir::Location location;
  Error error;
  std::vector<ErrorTree> children;
};

/// One of two alternatives, or nothing once the held one was taken out.
/// Alternatives are named by their type, so the two types must differ.
template <typename A, typename B> class SmartVariant {
  static_assert(!std::is_same_v<A, B>, "alternatives must differ");

public:
  SmartVariant(A value) : storage(std::in_place_index<1>, std::move(value)) {}
  SmartVariant(B value) : storage(std::in_place_index<2>, std::move(value)) {}

  template <typename T> bool is() const {
    return std::holds_alternative<T>(storage);
  }
  bool empty() const { return storage.index() == 0; }

  template <typename T> T &get() {
    assert(is<T>() && "variant does not hold this alternative");
    return *std::get_if<T>(&storage);
  }
  template <typename T> const T &get() const {
    assert(is<T>() && "variant does not hold this alternative");
    return *std::get_if<T>(&storage);
  }
  /// The held alternative of type T, or null.
  template <typename T> T *getIf() { return std::get_if<T>(&storage); }
  template <typename T> const T *getIf() const {
    return std::get_if<T>(&storage);
  }

  /// Moves the alternative of type T out and leaves the variant empty.
  template <typename T> T take() {
    T value = std::move(get<T>());
    storage.template emplace<0>();
    return value;
  }

private:
  std::variant<std::monostate, A, B> storage;
};

/// Either a value of type T or an error tree. A reference type T is held as
/// a rebindable reference.
template <typename T> class [[nodiscard]] ErrorTreeOr {
  using StorageT =
      std::conditional_t<std::is_reference_v<T>,
                         std::reference_wrapper<std::remove_reference_t<T>>, T>;
  using ValueT = std::remove_reference_t<T>;

public:
  using value_type = T;

  ErrorTreeOr(ErrorTree error) : storage(std::move(error)) {}
  template <typename U>
    requires(!std::is_same_v<std::remove_cvref_t<U>, ErrorTree> &&
             !std::is_same_v<std::remove_cvref_t<U>, ErrorTreeOr> &&
             std::is_constructible_v<StorageT, U &&>)
  ErrorTreeOr(U &&value) : storage(StorageT(std::forward<U>(value))) {}

  ErrorTreeOr(ErrorTreeOr &&) = default;
  ErrorTreeOr &operator=(ErrorTreeOr &&) = default;

  /// Whether a value is held.
  explicit operator bool() const { return storage.template is<StorageT>(); }
  bool isError() const { return storage.template is<ErrorTree>(); }
  operator mlir::LogicalResult() const { return mlir::success(bool(*this)); }

  ValueT &get() { return storage.template get<StorageT>(); }
  const ValueT &get() const { return storage.template get<StorageT>(); }
  ValueT &operator*() { return get(); }
  const ValueT &operator*() const { return get(); }
  ValueT *operator->() { return &get(); }
  const ValueT *operator->() const { return &get(); }

  /// Moves the value out; the result is empty afterwards.
  T takeValue() {
    if constexpr (std::is_reference_v<T>)
      return storage.template take<StorageT>().get();
    else
      return storage.template take<StorageT>();
  }

  /// The error tree, or null when none is held.
  const ErrorTree *getError() const {
    return storage.template getIf<ErrorTree>();
  }

  /// Moves the error tree out; the result is empty afterwards.
  ErrorTree takeError() { return storage.template take<ErrorTree>(); }

private:
  SmartVariant<StorageT, ErrorTree> storage;
};

/// Success, or an error tree.
class [[nodiscard]] ErrorTreeOrSuccess : public ErrorTreeOr<Detail::Empty> {
public:
  ErrorTreeOrSuccess() : ErrorTreeOr(Detail::Empty()) {}
  ErrorTreeOrSuccess(SuccessType) : ErrorTreeOrSuccess() {}
  ErrorTreeOrSuccess(ErrorTree error) : ErrorTreeOr(std::move(error)) {}
  ErrorTreeOrSuccess(ErrorTreeOr<Detail::Empty> &&other)
      : ErrorTreeOr(std::move(other)) {}
};

/// Moves the error tree out of `result`, which must hold one, and leaves
/// `result` empty.
template <typename T> ErrorTree takeError(ErrorTreeOr<T> &result) {
  return result.takeError();
}

/// Stops reporting after `limit` errors; a limit below 1 means none.
struct ErrorLimit {
  int32_t limit = 0;
  int32_t count = 0;
};

/// Whether any part of `loc` lies in the prelude.
bool isLocationInPrelude(mlir::Location loc);

/// Whether `loc` names a line of the program being compiled: a file
/// location outside the prelude, the standard library and the sessions'
/// support module.
bool isLocationInOwnCode(mlir::Location loc);

/// Reports the diagnostic that `produce` makes while `limit` allows it; the
/// last one allowed carries a note saying that reporting stops.
void emitLimitedError(llvm::function_ref<mlir::InFlightDiagnostic()> produce,
                      ErrorLimit &limit);

/// Emits `tree` as an error, callers shown under `callSiteText`, while
/// `limit` allows it; with `nameFrame`, for users (see `FrameNamer`).
void emitLimitedError(ErrorTree tree, llvm::StringRef callSiteText,
                      bool includePrelude, ErrorLimit &limit,
                      FrameNamer nameFrame = {});

/// After the last report through `limit`: a remark at `loc` saying how
/// many errors the limit dropped, when it dropped any.
void emitDroppedErrorsNote(mlir::Location loc, const ErrorLimit &limit);

} // namespace Q

#endif // SUPPORT_COMPILER_ERRORTREE_H
