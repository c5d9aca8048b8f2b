//===- AsyncValueRef.h - Handles of asynchronous values ---------*- C++ -*-===//
//
// What the rest of the system passes around: `AnyAsyncValueRef` holds one
// reference to a value of any payload type, `AsyncValueRef<T>` one to a value
// that can hold a T. Copies are explicit (`copy`), so that a reference count
// changes only where the code says so.
//
// Continuations come in two forms: a plain waiter takes no argument; a
// consuming waiter receives the handle back and is attached through an
// rvalue handle, which it consumes.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_ASYNCVALUEREF_H
#define KORVO_RUNTIME_ASYNCVALUEREF_H

#include "Korvo/Runtime/AsyncValue.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <cassert>
#include <concepts>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>

namespace Q::Korvo {

namespace Detail {

/// What both kinds of handle provide in terms of their own type `RefT`: a
/// consuming waiter receives a `RefT`, and a new error or indirect value comes
/// back as one.
template <typename RefT> class AsyncValueRefOps {
public:
  static RefT createError(CompactCPUDevicePtr device,
                          EncodedDiagnostic diagnostic) {
    return RefT::take(AsyncValue::createError(device, std::move(diagnostic)));
  }
  static RefT createIndirect(CompactCPUDevicePtr device) {
    return RefT::take(AsyncValue::createIndirect(device));
  }

  template <typename WaiterT>
    requires std::invocable<WaiterT &>
  void andThenSync(WaiterT &&waiter) const & {
    self().getPointer()->andThenSync(std::forward<WaiterT>(waiter));
  }
  template <typename WaiterT>
    requires std::invocable<WaiterT &, RefT>
  void andThenSync(WaiterT &&waiter) && {
    attachConsuming<false>(std::forward<WaiterT>(waiter));
  }
  template <typename WaiterT>
    requires std::invocable<WaiterT &>
  void andThenAsync(WaiterT &&waiter) const & {
    self().getPointer()->andThenAsync(std::forward<WaiterT>(waiter));
  }
  template <typename WaiterT>
    requires std::invocable<WaiterT &, RefT>
  void andThenAsync(WaiterT &&waiter) && {
    attachConsuming<true>(std::forward<WaiterT>(waiter));
  }

private:
  const RefT &self() const { return static_cast<const RefT &>(*this); }

  /// Moves this handle into a waiter that gives it to `waiter`.
  template <bool IsAsync, typename WaiterT>
  void attachConsuming(WaiterT &&waiter) {
    RefT handle = std::move(static_cast<RefT &>(*this));
    AsyncValue *target = handle.getPointer();
    target->andThen<IsAsync>(
        [handle = std::move(handle),
         waiter = std::forward<WaiterT>(waiter)]() mutable {
          waiter(std::move(handle));
        });
  }
};

} // namespace Detail

class AnyAsyncValueRef : public Detail::AsyncValueRefOps<AnyAsyncValueRef> {
public:
  using ConsumingWaiter = llvm::unique_function<void(AnyAsyncValueRef)>;

  AnyAsyncValueRef() = default;
  AnyAsyncValueRef(std::nullptr_t) {}
  explicit AnyAsyncValueRef(RCRef<AsyncValue> value)
      : value(std::move(value)) {}

  AnyAsyncValueRef(AnyAsyncValueRef &&) noexcept = default;
  AnyAsyncValueRef &operator=(AnyAsyncValueRef &&) noexcept = default;
  AnyAsyncValueRef(const AnyAsyncValueRef &) = delete;
  AnyAsyncValueRef &operator=(const AnyAsyncValueRef &) = delete;

  /// Adopts a reference the caller holds.
  static AnyAsyncValueRef take(AsyncValue *value) {
    return AnyAsyncValueRef(RCRef<AsyncValue>::take(value));
  }

  AnyAsyncValueRef copy() const { return AnyAsyncValueRef(value.copy()); }

  RCRef<AsyncValue> releaseRCRef() { return std::move(value); }
  [[nodiscard]] AsyncValue *releasePointer() { return value.release(); }
  AsyncValue *getPointer() const { return value.getPointer(); }
  void reset() { value.reset(); }
  explicit operator bool() const { return bool(value); }

  CompactCPUDevicePtr getCPUDevice() const { return value->getCPUDevice(); }
  bool isValueAvailable() const { return value->isValueAvailable(); }
  bool isReady() const { return value->isReady(); }
  bool isError() const { return value->isError(); }

  const EncodedDiagnostic &getDiagnostic() const {
    return value->getDiagnostic();
  }
  const EncodedDiagnostic *getDiagnosticIfPresent() const {
    return value->getDiagnosticIfPresent();
  }
  EncodedDiagnostic takeDiagnostic() const { return value->takeDiagnostic(); }

  /// Makes the value an error; the handle is null afterwards.
  void setToError(EncodedDiagnostic diagnostic) && {
    value.release()->setToErrorAndDecRef(std::move(diagnostic));
  }

  /// Makes this indirect value forward to `other`'s value; this handle keeps
  /// its reference.
  void resolveIndirect(AnyAsyncValueRef other) const {
    copy().releasePointer()->resolveIndirectAndDecRef(other.releaseRCRef());
  }

protected:
  RCRef<AsyncValue> value;
};

/// A handle to a value that can hold a T: one in error, an indirect one that
/// has no type yet, or one whose payload type is T.
template <typename T>
class AsyncValueRef : public AnyAsyncValueRef,
                      public Detail::AsyncValueRefOps<AsyncValueRef<T>> {
  using Ops = Detail::AsyncValueRefOps<AsyncValueRef<T>>;

public:
  using ConsumingWaiter = llvm::unique_function<void(AsyncValueRef)>;

  // These hide the versions that work on `AnyAsyncValueRef`.
  using Ops::andThenAsync;
  using Ops::andThenSync;
  using Ops::createError;
  using Ops::createIndirect;

  AsyncValueRef() = default;
  AsyncValueRef(std::nullptr_t) {}

  explicit AsyncValueRef(RCRef<AsyncValue> value)
      : AnyAsyncValueRef(std::move(value)) {
    assert(isCompatible(getPointer()) &&
           "Constructing AsyncValueRef<T> from incompatible RCRef<AsyncValue>");
  }
  explicit AsyncValueRef(AnyAsyncValueRef &&other)
      : AnyAsyncValueRef(std::move(other)) {
    assert(isCompatible(getPointer()) &&
           "Constructing AsyncValueRef<T> from incompatible AnyAsyncValueRef");
  }

  AsyncValueRef(AsyncValueRef &&) noexcept = default;
  AsyncValueRef &operator=(AsyncValueRef &&) noexcept = default;

  static AsyncValueRef take(AsyncValue *value) {
    assert(isCompatible(value) &&
           "Constructing AsyncValueRef<T> from incompatible AsyncValue*");
    AsyncValueRef result;
    result.value = RCRef<AsyncValue>::take(value);
    return result;
  }

  AsyncValueRef copy() const {
    AsyncValueRef result;
    result.value = value.copy();
    return result;
  }

  /// A new pending value on `device`.
  static AsyncValueRef allocate(CompactCPUDevicePtr device) {
    AsyncValueRef result;
    result.value = RCRef<AsyncValue>::take(AsyncValue::allocate<T>(device));
    return result;
  }

  /// A new value on `device`, available at once.
  template <typename... Args>
  static AsyncValueRef createReady(CompactCPUDevicePtr device, Args &&...args) {
    AsyncValueRef result;
    result.value =
        RCRef<AsyncValue>::take(Detail::ConcreteAsyncValue<T>::allocate(
            device, AsyncValue::kAvailable, std::forward<Args>(args)...));
    return result;
  }

  T &get() const { return value->template get<T>(); }
  T &operator*() const { return get(); }
  T *operator->() const { return &get(); }

private:
  static bool isCompatible(const AsyncValue *candidate) {
    if (!candidate)
      return true;
    TypeID id = candidate->getTypeID();
    return id == TypeID::get<T>() || candidate->isError() ||
           (candidate->isIndirect() && !id.isValid());
  }
};

namespace Detail {

/// Calls `callback` with the handles once every value in `values` is ready;
/// the handles are moved out of `values` first.
template <bool IsAsync, typename RefT, typename CallbackT>
void andThenArrayImpl(llvm::MutableArrayRef<RefT> values,
                      CallbackT &&callback) {
  using Callback = std::decay_t<CallbackT>;
  if (values.empty()) {
    callback(llvm::MutableArrayRef<RefT>());
    return;
  }

  if (values.size() == 1) {
    RefT handle = std::move(values.front());
    auto consume =
        [callback = std::forward<CallbackT>(callback)](RefT handle) mutable {
          callback(llvm::MutableArrayRef<RefT>(handle));
        };
    if constexpr (IsAsync)
      std::move(handle).andThenAsync(std::move(consume));
    else
      std::move(handle).andThenSync(std::move(consume));
    return;
  }

  struct Record {
    Record(size_t count, Callback &&callback, CompactCPUDevicePtr device,
           uint8_t generation)
        : remaining(count), callback(std::move(callback)), device(device),
          generation(generation) {}

    void run() {
      callback(llvm::MutableArrayRef<RefT>(handles));
      while (!handles.empty())
        handles.pop_back();
      delete this;
    }

    std::atomic<size_t> remaining;
    Callback callback;
    llvm::SmallVector<RefT, 4> handles;
    CompactCPUDevicePtr device;
    uint8_t generation;
  };

  AsyncValue *first = values.front().getPointer();
  auto *record =
      new Record(values.size(), Callback(std::forward<CallbackT>(callback)),
                 first->getCPUDevice(), first->getCPUDeviceGeneration());
  record->handles.reserve(values.size());
  for (RefT &handle : values)
    record->handles.push_back(std::move(handle));

  // The record dies with the last waiter, which may run on another thread as
  // soon as it is attached: the loop must not touch the record afterwards.
  size_t count = values.size();
  for (size_t i = 0; i < count; ++i) {
    record->handles[i].getPointer()->andThenSync([record] {
      if (record->remaining.fetch_sub(1) != 1)
        return;
      if constexpr (IsAsync)
        addTaskToDevice(record->device, record->generation,
                        [record] { record->run(); });
      else
        record->run();
    });
  }
}

} // namespace Detail

/// Moves every handle out of `values` (any contiguous range of handles) and
/// calls `callback` with them once every value is ready: at once when all
/// are, otherwise inside the waiter of the value that became ready last.
template <typename RangeT, typename CallbackT>
void andThenSyncMoving(RangeT &&values, CallbackT &&callback) {
  using RefT = std::remove_reference_t<decltype(*std::begin(values))>;
  Detail::andThenArrayImpl<false>(llvm::MutableArrayRef<RefT>(values),
                                  std::forward<CallbackT>(callback));
}

/// The same, with the callback run as a task of its own on the first value's
/// device; with no values it runs at once.
template <typename RangeT, typename CallbackT>
void andThenAsyncMoving(RangeT &&values, CallbackT &&callback) {
  using RefT = std::remove_reference_t<decltype(*std::begin(values))>;
  Detail::andThenArrayImpl<true>(llvm::MutableArrayRef<RefT>(values),
                                 std::forward<CallbackT>(callback));
}

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_ASYNCVALUEREF_H
