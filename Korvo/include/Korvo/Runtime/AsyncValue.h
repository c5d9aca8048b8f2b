//===- AsyncValue.h - Reference-counted asynchronous values -----*- C++ -*-===//
//
// An asynchronous value is a counted cell on the heap that is pending at
// first and becomes ready exactly once: available with one payload of a fixed
// type, or in error with an `EncodedDiagnostic`. Continuations ("waiters")
// attached before it is ready wait in a lock-free list and are handed to the
// work queue of the value's CPU device when it becomes ready; they never run
// inside the call that makes it ready. An indirect value stands for a value
// that is not known yet and later forwards to it.
//
// Producers and consumers usually run on different workers and no operation
// takes a lock. The header packs the count, the device, the kind, the payload
// type and the waiter list with its state into two words; the payload, the
// diagnostic or the first waiter shares one area behind it, so a value with
// at most one waiter is a single allocation. Further waiters share nodes of
// four.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_ASYNCVALUE_H
#define KORVO_RUNTIME_ASYNCVALUE_H

#include "Korvo/Globals/KorvoGlobals.h"
#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/EncodedDiagnostic.h"
#include "Korvo/Runtime/SanitizerHandOff.h"

#include "Support/RCRef.h"
#include "Support/TypeID.h"

#include "llvm/ADT/FunctionExtras.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

namespace Q::Korvo {

struct WaiterListNode;

namespace Detail {
class IndirectAsyncValue;
template <typename T> class ConcreteAsyncValue;
} // namespace Detail

class AsyncValue {
public:
  /// A continuation: move-only, no argument, no result.
  using Waiter = llvm::unique_function<void()>;

  /// The newest `WaiterListNode` (8-byte aligned) with the `State` in the low
  /// three bits.
  using WaitersAndState = int64_t;

  enum class SubclassKind : uint8_t { kConcrete = 0, kIndirect = 1 };

  enum State : uint8_t {
    /// Pending; no waiter, no node.
    kUnconstructed = 0,
    /// Pending; one thread writes the inline waiter, everybody else spins.
    kUnconstructedInitializingInlineWaiter = 1,
    /// Pending; the inline slot is used or closed, and the newest node holds
    /// state - 1 waiters (4: it is full, or there is no node).
    kUnconstructed1ValidOOLWaiterSlots = 2,
    kUnconstructed2ValidOOLWaiterSlots = 3,
    kUnconstructed3ValidOOLWaiterSlots = 4,
    kUnconstructed4ValidOOLWaiterSlots = 5,
    kAvailable = 6,
    kError = 7,
  };

  AsyncValue(const AsyncValue &) = delete;
  AsyncValue &operator=(const AsyncValue &) = delete;

  /// A new pending value of payload type T on `device`, count 1.
  template <typename T> static AsyncValue *allocate(CompactCPUDevicePtr device);

  /// A new unresolved indirect value, count 1, without a type.
  static AsyncValue *createIndirect(CompactCPUDevicePtr device);

  /// A new `Chain` value already in error, count 1.
  static AsyncValue *createError(CompactCPUDevicePtr device,
                                 EncodedDiagnostic diagnostic);

  void addRef(uint32_t n = 1) {
    assert(refcount.load() > 0 && "refcount.load() > 0");
    refcount.fetch_add(n);
  }

  void dropRef(uint32_t n = 1) {
    uint32_t current = refcount.load();
    assert(current > 0 && "refcount.load() > 0");
    // A caller that holds every reference needs no atomic decrement: nobody
    // else can observe the count any more.
    if (current == n || refcount.fetch_sub(n) == n)
      destroyWithRefCountZero();
  }

  static constexpr State getStateOf(WaitersAndState word) {
    return State(word & 7);
  }
  static WaiterListNode *getNodeOf(WaitersAndState word) {
    return reinterpret_cast<WaiterListNode *>(word & ~WaitersAndState(7));
  }
  static constexpr bool isReadyState(State state) {
    return state == kAvailable || state == kError;
  }
  static constexpr bool hasInlineWaiter(State state) {
    return state >= kUnconstructed1ValidOOLWaiterSlots &&
           state <= kUnconstructed4ValidOOLWaiterSlots;
  }

  State getState() const {
    State state = getStateOf(waitersAndState.load(std::memory_order_acquire));
    if (isReadyState(state))
      Detail::acquireHandOff(this);
    return state;
  }
  bool isReady() const { return isReadyState(getState()); }
  bool isValueAvailable() const { return getState() == kAvailable; }
  bool isError() const { return getState() == kError; }
  bool isIndirect() const {
    return subclassKind == uint8_t(SubclassKind::kIndirect);
  }
  SubclassKind getSubclassKind() const { return SubclassKind(subclassKind); }
  TypeID getTypeID() const {
    return TypeID(typeID.load(std::memory_order_relaxed));
  }
  CompactCPUDevicePtr getCPUDevice() const { return cpuDevice; }
  /// The generation of the device's table slot when this value was made.
  uint8_t getCPUDeviceGeneration() const { return deviceGeneration; }

  /// The payload of an available value of type T, through indirect values.
  template <typename T> T &get();
  template <typename T> const T &get() const {
    return const_cast<AsyncValue *>(this)->get<T>();
  }

  /// The diagnostic of a value in error, through indirect values; null when
  /// the value is not in error.
  const EncodedDiagnostic *getDiagnosticIfPresent() const;
  const EncodedDiagnostic &getDiagnostic() const;
  /// Moves the diagnostic out; the value stays in error, with an empty
  /// diagnostic.
  EncodedDiagnostic takeDiagnostic();

  /// Builds the payload, makes the value available and drops the caller's
  /// reference.
  template <typename T, typename... Args> void emplaceAndDecRef(Args &&...args);

  /// Makes a pending value of an empty payload type available for a caller
  /// that holds no reference: another holder keeps the value alive at least
  /// until it sees it ready, and the call touches the value no more once it
  /// has published that. Without a waiter, one swap does all of it.
  template <typename T> void emplaceBorrowed() {
    static_assert(std::is_empty_v<T> &&
                      std::is_trivially_default_constructible_v<T>,
                  "only a payload without bytes needs no storage");
    assert(!isIndirect() && getTypeID() == TypeID::get<T>() &&
           "a concrete value of this payload type");
    publishEmptyPayloadBorrowed();
  }

  /// Makes the value an error and drops the caller's reference.
  void setToErrorAndDecRef(EncodedDiagnostic diagnostic);

  /// Makes this indirect value forward to `target` once that is ready, and
  /// drops the caller's reference to this value.
  void resolveIndirectAndDecRef(RCRef<AsyncValue> &&target);

  /// Runs `waiter` once the value is ready. Synchronously: at once on this
  /// thread when it is ready, else as a task of the device's queue when it
  /// becomes ready. Asynchronously: always as a task of its own.
  template <bool IsAsync = false, typename WaiterT>
  void andThen(WaiterT &&waiter);

  template <typename WaiterT> void andThenSync(WaiterT &&waiter) {
    andThen<false>(std::forward<WaiterT>(waiter));
  }
  template <typename WaiterT> void andThenAsync(WaiterT &&waiter) {
    andThen<true>(std::forward<WaiterT>(waiter));
  }

protected:
  // Inlined: it runs once per value, and most of it folds into constants.
  LLVM_ATTRIBUTE_ALWAYS_INLINE
  AsyncValue(CompactCPUDevicePtr device, SubclassKind kind, bool hasVTable,
             TypeID typeID, State state)
      : cpuDevice(device), subclassKind(uint8_t(kind)), hasVTable(hasVTable),
        deviceGeneration(Detail::CPUDeviceTable::getSingleton().getGeneration(
            device.getIndex())),
        typeID(typeID.getDenseIndex()), waitersAndState(state) {}
  ~AsyncValue() = default;

  /// The area behind the header: payload, diagnostic, inline waiter or
  /// forwarded value, depending on the kind and the state.
  void *getStorage() { return reinterpret_cast<char *>(this) + sizeof(*this); }
  const void *getStorage() const {
    return reinterpret_cast<const char *>(this) + sizeof(*this);
  }

  /// Takes the inline waiter out (empty when there is none), or closes the
  /// inline slot, before a producer overwrites the storage.
  Waiter removeAnyInlineWaiter() {
    WaitersAndState observed = waitersAndState.load(std::memory_order_acquire);
    // A value with waiters, the case that matters, needs no atomic update.
    if (LLVM_LIKELY(hasInlineWaiter(getStateOf(observed))))
      return takeInlineWaiter();
    return removeAnyInlineWaiterSlow(observed);
  }

  /// Publishes the ready state, drops the caller's reference and hands every
  /// stored waiter to the device's work queue. Returns the state before.
  State notifyReadyAndDecRef(State newState, Waiter &&inlineWaiter) {
    return notifyReady(newState, std::move(inlineWaiter),
                       /*holdsReference=*/true);
  }

private:
  friend class Detail::IndirectAsyncValue;
  template <typename T> friend class Detail::ConcreteAsyncValue;

  void andThenOutOfLine(Waiter &&waiter, WaitersAndState observed);
  Waiter removeAnyInlineWaiterSlow(WaitersAndState observed);
  Waiter takeInlineWaiter() {
    auto *inlineWaiter = std::launder(static_cast<Waiter *>(getStorage()));
    Waiter out(std::move(*inlineWaiter));
    inlineWaiter->~Waiter();
    return out;
  }
  /// Ends state 1 once the inline waiter is written. State 1 is a lock:
  /// every other writer of the word waits for it to end, so a release store
  /// publishes the waiter as an addition of 4 would, without a locked
  /// instruction.
  void publishInlineWaiter() {
    assert(waitersAndState.load(std::memory_order_relaxed) ==
               kUnconstructedInitializingInlineWaiter &&
           "the inline waiter is written under state 1");
    waitersAndState.store(kUnconstructed4ValidOOLWaiterSlots,
                          std::memory_order_release);
  }
  /// As `notifyReadyAndDecRef`, but for a caller with `holdsReference`
  /// false there is no reference to drop.
  State notifyReady(State newState, Waiter &&inlineWaiter, bool holdsReference);
  void publishEmptyPayloadBorrowed();
  void runWaiterLater(Waiter &&waiter);
  bool moveState(WaitersAndState &observed, State newState);
  void destroyWithRefCountZero();

  std::atomic<uint32_t> refcount{1};
  CompactCPUDevicePtr cpuDevice;
  uint8_t subclassKind : 1;
  uint8_t hasVTable : 1;
  uint8_t deviceGeneration : 6;
  /// Atomic only because an indirect value learns its type when resolved,
  /// while other threads may already test its compatibility.
  std::atomic<uint16_t> typeID;
  std::atomic<WaitersAndState> waitersAndState;
};

static_assert(sizeof(AsyncValue) == 16,
              "the header must stay two machine words");

namespace Detail {

/// Hands `waiter` to the work queue of `device` as a task of its own.
/// `generation` is the slot generation the waiting value recorded.
void addTaskToDevice(CompactCPUDevicePtr device, uint8_t generation,
                     AsyncValue::Waiter waiter);

/// What every concrete value has, whatever its payload type.
class SomeConcreteAsyncValue : public AsyncValue {
protected:
  using AsyncValue::AsyncValue;

  template <typename T> T *getPayloadStorage() {
    return std::launder(static_cast<T *>(getStorage()));
  }

  friend class Q::Korvo::AsyncValue;
};

/// A concrete value of payload type T: the header and one area large enough
/// for a T, a diagnostic or one waiter.
template <typename T>
class ConcreteAsyncValue final : public SomeConcreteAsyncValue {
public:
  // The untyped code finds the area right behind the header.
  static_assert(alignof(T) <= 16,
                "over-aligned payloads are not supported by async values");

  /// A new value in `state`: pending, or available with a payload built from
  /// `args`. The device must be valid.
  template <typename... Args>
  static ConcreteAsyncValue *allocate(CompactCPUDevicePtr device, State state,
                                      Args &&...args) {
    assert(device.isValid() && "AsyncValue::allocate requires valid cpuDevice");
    TypeID id = TypeID::get<T>();
    assert(id.isValid() &&
           "require valid type ID when constructing a ConcreteAsyncValue");
    // Values are small and short-lived: the globals' heap keeps freed ones
    // on the freeing thread for the next. It never returns null.
    void *memory = TCMallocGlobals::tc_new(alignof(ConcreteAsyncValue),
                                           sizeof(ConcreteAsyncValue));
    auto *value = new (memory) ConcreteAsyncValue(device, id, kUnconstructed);
    if (state == kAvailable) {
      if constexpr (std::is_constructible_v<T, Args &&...>)
        new (value->getStorage()) T(std::forward<Args>(args)...);
      else
        llvm_unreachable("payload cannot be built from these arguments");
      value->initializeState(kAvailable);
    } else {
      assert(state == kUnconstructed && "a new value is pending or available");
    }
    return value;
  }

  /// A new `Chain` value in error.
  static ConcreteAsyncValue *allocateError(CompactCPUDevicePtr device,
                                           EncodedDiagnostic &&diagnostic) {
    ConcreteAsyncValue *value = allocate(device, kUnconstructed);
    new (value->getStorage()) EncodedDiagnostic(std::move(diagnostic));
    value->initializeState(kError);
    return value;
  }

  T &getPayload() {
    TypeID expected = TypeID::get<T>();
    if (LLVM_UNLIKELY(getTypeID() != expected))
      getTypeID().assertEqual(expected, Q::Detail::TypeNameHolder<T>::get());
    assert(bool(hasVTable) == std::is_polymorphic_v<T> &&
           "mismatch between actual and expected type ids");
    return *getPayloadStorage<T>();
  }

  template <typename... Args> void emplacePayload(Args &&...args) {
    TypeID expected = TypeID::get<T>();
    if (LLVM_UNLIKELY(getTypeID() != expected))
      getTypeID().assertEqual(expected, Q::Detail::TypeNameHolder<T>::get());
    new (getStorage()) T(std::forward<Args>(args)...);
  }

private:
  LLVM_ATTRIBUTE_ALWAYS_INLINE
  ConcreteAsyncValue(CompactCPUDevicePtr device, TypeID id, State state)
      : SomeConcreteAsyncValue(device, SubclassKind::kConcrete,
                               std::is_polymorphic_v<T>, id, state) {}

  // Only for values nobody else has seen yet.
  void initializeState(State state) {
    waitersAndState.store(state, std::memory_order_relaxed);
  }
  static constexpr size_t kStorageSize =
      std::max({sizeof(T), sizeof(EncodedDiagnostic), sizeof(Waiter)});
  static constexpr size_t kStorageAlignment =
      std::max({alignof(T), alignof(EncodedDiagnostic), alignof(Waiter)});

  alignas(kStorageAlignment) std::byte storage[kStorageSize];

  friend class Q::Korvo::AsyncValue;
};

/// An indirect value: while pending, its area may hold the inline waiter;
/// once resolved, the reference to the concrete value it forwards to.
class IndirectAsyncValue final : public AsyncValue {
public:
  static IndirectAsyncValue *create(CompactCPUDevicePtr device);

  /// The concrete value this one forwards to; null while pending.
  AsyncValue *getForwardedValue() const {
    if (!isReady())
      return nullptr;
    return std::launder(static_cast<const RCRef<AsyncValue> *>(getStorage()))
        ->getPointer();
  }

private:
  explicit IndirectAsyncValue(CompactCPUDevicePtr device);

  static constexpr size_t kStorageSize =
      std::max(sizeof(Waiter), sizeof(RCRef<AsyncValue>));

  [[maybe_unused]] alignas(8) std::byte storage[kStorageSize];

  friend class Q::Korvo::AsyncValue;
};

} // namespace Detail

//===----------------------------------------------------------------------===//
// Template implementations
//===----------------------------------------------------------------------===//

template <typename T>
AsyncValue *AsyncValue::allocate(CompactCPUDevicePtr device) {
  return Detail::ConcreteAsyncValue<T>::allocate(device, kUnconstructed);
}

template <typename T> T &AsyncValue::get() {
  assert(getState() == kAvailable &&
         "Cannot call get() when AsyncValue isn't available");
  AsyncValue *value = this;
  while (value->isIndirect()) {
    value =
        static_cast<Detail::IndirectAsyncValue *>(value)->getForwardedValue();
    assert(value && "indirect can't be constructed without being resolved");
  }
  return static_cast<Detail::ConcreteAsyncValue<T> *>(value)->getPayload();
}

template <typename T, typename... Args>
void AsyncValue::emplaceAndDecRef(Args &&...args) {
  assert(!isIndirect() && "only a concrete value holds a payload");
  Waiter inlineWaiter = removeAnyInlineWaiter();
  static_cast<Detail::ConcreteAsyncValue<T> *>(this)->emplacePayload(
      std::forward<Args>(args)...);
  [[maybe_unused]] State previous =
      notifyReadyAndDecRef(kAvailable, std::move(inlineWaiter));
  assert(hasInlineWaiter(previous) &&
         "AsyncValue transitioned to while we're emplacing?");
}

template <bool IsAsync, typename WaiterT>
void AsyncValue::andThen(WaiterT &&waiter) {
  if constexpr (IsAsync) {
    // The value may be gone when the forwarding waiter runs, so it carries
    // the device itself.
    CompactCPUDevicePtr device = cpuDevice;
    uint8_t generation = deviceGeneration;
    andThen<false>([device, generation,
                    waiter = std::forward<WaiterT>(waiter)]() mutable {
      Detail::addTaskToDevice(device, generation, Waiter(std::move(waiter)));
    });
  } else {
    WaitersAndState word = waitersAndState.load(std::memory_order_acquire);
    if (isReadyState(getStateOf(word))) {
      assert(!getNodeOf(word) && "cannot have waiter nodes when ready");
      Detail::acquireHandOff(this);
      waiter();
      return;
    }
    // The first waiter of a pending value, the common case, is built right
    // in the storage; every other case takes the out-of-line path.
    if (getStateOf(word) == kUnconstructed &&
        waitersAndState.compare_exchange_strong(
            word, kUnconstructedInitializingInlineWaiter)) {
      new (getStorage()) Waiter(std::forward<WaiterT>(waiter));
      publishInlineWaiter();
      return;
    }
    andThenOutOfLine(Waiter(std::forward<WaiterT>(waiter)), word);
  }
}

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_ASYNCVALUE_H
