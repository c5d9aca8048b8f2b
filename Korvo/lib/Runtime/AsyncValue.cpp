//===- AsyncValue.cpp - Waiter lists and readiness ------------------------===//
//
// The waiter list is a lock-free stack of nodes of four waiters, plus one
// waiter inside the value. Its state lives in the low bits of the pointer to
// the newest node, so one compare-and-swap both reserves a slot and checks
// that the value is still pending. The producer takes the whole list with
// one exchange when it makes the value ready and hands every waiter to the
// device's work queue.
//
//===----------------------------------------------------------------------===//

#include "Korvo/Runtime/AsyncValue.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "Support/Threading/SpinWait.h"

#include "llvm/Support/ErrorHandling.h"

#include <cstdlib>
#include <optional>

namespace Q::Korvo {

using Waiter = AsyncValue::Waiter;

/// Four waiters: the one whose arrival created the node and three slots that
/// later arrivals reserve (through the state bits) before they write them.
struct WaiterListNode {
  static constexpr unsigned kNumSlots = 3;

  WaiterListNode(Waiter first, WaiterListNode *next)
      : firstWaiter(std::move(first)), next(next) {}

  Waiter *getSlot(unsigned slot) {
    assert(slot < kNumSlots && "Invalid slot #");
    return std::launder(reinterpret_cast<Waiter *>(waiters[slot]));
  }

  /// Writes a reserved slot and publishes it.
  void setWaiter(unsigned slot, Waiter waiter) {
    assert(slot < kNumSlots && "Invalid slot #");
    assert(!(waitersCompletelyInitialized.load(std::memory_order_relaxed) &
             (1u << slot)) &&
           "Invalid slot #");
    new (waiters[slot]) Waiter(std::move(waiter));
    waitersCompletelyInitialized.fetch_or(uint8_t(1u << slot));
  }

  /// A slot is reserved before it is written, so the notifier may find it
  /// still being written.
  void spinUntilWaitersAreInitialized(unsigned numSlots) {
    uint8_t mask = uint8_t((1u << numSlots) - 1);
    SpinWaiter<true> spin;
    while ((waitersCompletelyInitialized.load(std::memory_order_acquire) &
            mask) != mask)
      spin.wait();
  }

  Waiter takeAndDestroyWaiterN(unsigned slot) {
    Waiter *stored = getSlot(slot);
    Waiter result = std::move(*stored);
    stored->~Waiter();
    return result;
  }

  Waiter firstWaiter;
  alignas(Waiter) std::byte waiters[kNumSlots][sizeof(Waiter)];
  WaiterListNode *next;
  std::atomic<uint8_t> waitersCompletelyInitialized{0};
};

static_assert(alignof(WaiterListNode) >= 8,
              "the state bits live in the low bits of node pointers");

static WorkQueue &getWorkQueue(CompactCPUDevicePtr device, uint8_t generation) {
  return Detail::CPUDeviceTable::getSingleton()
      .getCPUDevice(device.getIndex(), generation)
      ->getWorkQueue();
}

namespace {
/// Where the waiters of a value that became ready go. On a worker that runs
/// the loop of the value's device they go straight to its local list, which
/// is what the device's queue would do with them after finding that worker
/// in the device table; elsewhere they take that way.
class WaiterHandOff {
public:
  WaiterHandOff(CompactCPUDevicePtr device, uint8_t generation) {
    const Detail::LocalTaskSink &sink = Detail::localTaskSinkInTLS;
    if (LLVM_LIKELY(sink.tasks && sink.deviceIndex == device.getIndex() &&
                    sink.deviceGeneration == generation))
      localTasks = sink.tasks;
    else
      queue = &getWorkQueue(device, generation);
  }

  /// The queue the waiters go to when they do not stay on this worker.
  WorkQueue *getQueue() const { return queue; }

  void add(Waiter &&waiter) {
    if (localTasks)
      localTasks->emplace_back(std::move(waiter));
    else
      queue->addLocalTask(WorkItem(std::move(waiter)));
  }

private:
  llvm::SmallVectorImpl<WorkItem> *localTasks = nullptr;
  WorkQueue *queue = nullptr;
};
} // namespace

void Detail::addTaskToDevice(CompactCPUDevicePtr device, uint8_t generation,
                             Waiter waiter) {
  getWorkQueue(device, generation)
      .addTask(WorkItem(std::move(waiter)), kDefaultTaskId);
}

//===----------------------------------------------------------------------===//
// Creation and destruction
//===----------------------------------------------------------------------===//

Detail::IndirectAsyncValue::IndirectAsyncValue(CompactCPUDevicePtr device)
    : AsyncValue(device, SubclassKind::kIndirect, /*hasVTable=*/false, TypeID(),
                 kUnconstructed) {}

Detail::IndirectAsyncValue *
Detail::IndirectAsyncValue::create(CompactCPUDevicePtr device) {
  return new IndirectAsyncValue(device);
}

AsyncValue *AsyncValue::createIndirect(CompactCPUDevicePtr device) {
  return Detail::IndirectAsyncValue::create(device);
}

AsyncValue *AsyncValue::createError(CompactCPUDevicePtr device,
                                    EncodedDiagnostic diagnostic) {
  return Detail::ConcreteAsyncValue<Chain>::allocateError(
      device, std::move(diagnostic));
}

void AsyncValue::destroyWithRefCountZero() {
  State state = getState();
  if (isIndirect()) {
    if (isReadyState(state))
      std::launder(static_cast<RCRef<AsyncValue> *>(getStorage()))
          ->~RCRef<AsyncValue>();
    else if (state != kUnconstructed)
      llvm::report_fatal_error(
          "destroying a pending indirect AsyncValue that still has waiters");
    delete static_cast<Detail::IndirectAsyncValue *>(this);
    return;
  }

  switch (state) {
  case kAvailable:
    // Chains, most values of all, have no payload to destroy: that spares
    // them the look into the process's type table.
    if (getTypeID() == TypeID::get<Chain>())
      break;
    if (Q::Detail::ValueDestructorFn destroy = getTypeID().getValueDestructor())
      destroy(getStorage());
    break;
  case kError:
    std::launder(static_cast<EncodedDiagnostic *>(getStorage()))
        ->~EncodedDiagnostic();
    break;
  case kUnconstructed:
    // Nothing was built and nobody waits: the work it stood for was simply
    // abandoned.
    break;
  default:
    // Its waiters would never run.
    llvm::report_fatal_error(
        "destroying a non-available AsyncValue isn't implemented");
  }
  TCMallocGlobals::tc_delete(this);
}

//===----------------------------------------------------------------------===//
// Attaching waiters
//===----------------------------------------------------------------------===//

bool AsyncValue::moveState(WaitersAndState &observed, State newState) {
  State expectedState = getStateOf(observed);
  SpinWaiter<true> spin;
  while (true) {
    WaitersAndState desired =
        WaitersAndState(reinterpret_cast<intptr_t>(getNodeOf(observed))) |
        newState;
    if (waitersAndState.compare_exchange_strong(observed, desired))
      return true;
    if (getStateOf(observed) != expectedState)
      return false;
    spin.wait();
  }
}

void AsyncValue::runWaiterLater(Waiter &&waiter) {
  WaiterHandOff(cpuDevice, deviceGeneration).add(std::move(waiter));
}

void AsyncValue::andThenOutOfLine(Waiter &&waiter, WaitersAndState observed) {
  SpinWaiter<true> spin;

  if (getStateOf(observed) == kUnconstructed) {
    assert(!getNodeOf(observed) && "cannot have waiter nodes when pending");
    while (true) {
      if (waitersAndState.compare_exchange_strong(
              observed, kUnconstructedInitializingInlineWaiter)) {
        new (getStorage()) Waiter(std::move(waiter));
        publishInlineWaiter();
        return;
      }
      if (getStateOf(observed) != kUnconstructed)
        break;
      spin.wait();
    }
  }

  while (true) {
    State state = getStateOf(observed);
    if (state == kUnconstructedInitializingInlineWaiter) {
      spin.wait();
      observed = waitersAndState.load(std::memory_order_acquire);
      continue;
    }
    if (isReadyState(state)) {
      assert(!getNodeOf(observed) && "cannot have waiter nodes when ready");
      waiter();
      return;
    }
    assert(hasInlineWaiter(state) && "AsyncValue::hasInlineWaiter(state)");

    if (state != kUnconstructed4ValidOOLWaiterSlots) {
      if (moveState(observed, State(state + 1))) {
        // `observed` is now the word that the swap replaced.
        getNodeOf(observed)->setWaiter(
            state - kUnconstructed1ValidOOLWaiterSlots, std::move(waiter));
        return;
      }
      spin.wait();
      continue;
    }

    auto *node = new WaiterListNode(std::move(waiter), getNodeOf(observed));
    WaitersAndState pushed = WaitersAndState(reinterpret_cast<intptr_t>(node)) |
                             kUnconstructed1ValidOOLWaiterSlots;
    if (waitersAndState.compare_exchange_strong(observed, pushed))
      return;
    waiter = std::move(node->firstWaiter);
    delete node;
    if (isReadyState(getStateOf(observed))) {
      assert(!getNodeOf(observed) && "cannot have waiter nodes when ready");
      // Became ready under our feet: still never run inside the attaching
      // call once we have begun to store the waiter.
      runWaiterLater(std::move(waiter));
      return;
    }
  }
}

//===----------------------------------------------------------------------===//
// Making values ready
//===----------------------------------------------------------------------===//

Waiter AsyncValue::removeAnyInlineWaiterSlow(WaitersAndState observed) {
  SpinWaiter<true> spin;
  while (true) {
    State state = getStateOf(observed);
    if (state == kUnconstructed) {
      assert(!getNodeOf(observed) && "cannot have waiter nodes when pending");
      // Closing the inline slot keeps later waiters out of the storage the
      // producer is about to overwrite.
      if (waitersAndState.compare_exchange_strong(
              observed, kUnconstructed4ValidOOLWaiterSlots))
        return Waiter();
      spin.wait();
      continue;
    }
    if (state == kUnconstructedInitializingInlineWaiter) {
      spin.wait();
      observed = waitersAndState.load(std::memory_order_acquire);
      continue;
    }
    assert(!isReadyState(state) && "cannot construct a ready AsyncValue");
    return takeInlineWaiter();
  }
}

// Out of line: most values have no node, and notification stays small.
LLVM_ATTRIBUTE_NOINLINE static void
runWaitersAndDeallocate(WaiterListNode *node, unsigned numEntriesValid,
                        WaiterHandOff &handOff) {
  while (node) {
    assert(numEntriesValid != 0 && "numEntriesValid != 0");
    handOff.add(std::move(node->firstWaiter));
    if (numEntriesValid > 1) {
      node->spinUntilWaitersAreInitialized(numEntriesValid - 1);
      for (unsigned slot = 0; slot + 1 < numEntriesValid; ++slot)
        handOff.add(node->takeAndDestroyWaiterN(slot));
    }
    WaiterListNode *next = node->next;
    delete node;
    node = next;
    numEntriesValid = WaiterListNode::kNumSlots + 1;
  }
}

AsyncValue::State AsyncValue::notifyReady(State newState, Waiter &&inlineWaiter,
                                          bool holdsReference) {
  assert(isReadyState(newState) && "new state isn't a ready state!");
  // A producer that holds the only reference is alone with the value: a
  // waiter can only be attached through a reference. The acquire load sees
  // the word as every earlier holder left it when it dropped its reference.
  // A producer without a reference of its own never is.
  // What the producer wrote happens before what sees the value ready.
  Detail::releaseHandOff(this);
  WaitersAndState old;
  // The value may die with the reference below; the waiters need only its
  // device.
  CompactCPUDevicePtr device = cpuDevice;
  uint8_t generation = deviceGeneration;
  std::optional<WaiterHandOff> handOff;
  std::optional<HandOffScope> inFlight;
  if (holdsReference && refcount.load(std::memory_order_acquire) == 1) {
    old = waitersAndState.load(std::memory_order_relaxed);
    waitersAndState.store(newState, std::memory_order_relaxed);
  } else {
    // Whoever sees the value ready may go on to destroy its device, while
    // this thread still hands the waiters to the device's queue: a hand-off
    // through the queue is announced before the value is published. Known
    // waiters are announced here; one that arrives meanwhile finds the
    // device as an attacher would.
    if (inlineWaiter ||
        getNodeOf(waitersAndState.load(std::memory_order_relaxed))) {
      handOff.emplace(device, generation);
      inFlight.emplace(handOff->getQueue());
    }
    old = waitersAndState.exchange(newState);
  }
  State oldState = getStateOf(old);
  assert(oldState != newState && "cannot transition to same state");
  assert(hasInlineWaiter(oldState) && "AsyncValue::hasInlineWaiter(state)");

  WaiterListNode *node = getNodeOf(old);
  if (holdsReference)
    dropRef();

  if (!inlineWaiter && !node)
    return oldState;
  if (!handOff)
    handOff.emplace(device, generation);
  if (inlineWaiter)
    handOff->add(std::move(inlineWaiter));
  if (node)
    runWaitersAndDeallocate(
        node, oldState - kUnconstructedInitializingInlineWaiter, *handOff);
  return oldState;
}

void AsyncValue::publishEmptyPayloadBorrowed() {
  Detail::releaseHandOff(this);
  WaitersAndState observed = waitersAndState.load(std::memory_order_acquire);
  SpinWaiter<true> spin;
  while (true) {
    State state = getStateOf(observed);
    // Nobody waits: publishing is all there is to do, and the payload has
    // no bytes to build over the inline waiter's storage.
    if (state == kUnconstructed) {
      if (waitersAndState.compare_exchange_weak(observed, kAvailable))
        return;
      continue;
    }
    if (state == kUnconstructedInitializingInlineWaiter) {
      spin.wait();
      observed = waitersAndState.load(std::memory_order_acquire);
      continue;
    }
    assert(hasInlineWaiter(state) && "cannot make a ready value ready again");
    break;
  }
  notifyReady(kAvailable, takeInlineWaiter(), /*holdsReference=*/false);
}

void AsyncValue::setToErrorAndDecRef(EncodedDiagnostic diagnostic) {
  if (isIndirect()) {
    resolveIndirectAndDecRef(
        RCRef<AsyncValue>::take(createError(cpuDevice, std::move(diagnostic))));
    return;
  }
  Waiter inlineWaiter = removeAnyInlineWaiter();
  new (getStorage()) EncodedDiagnostic(std::move(diagnostic));
  notifyReadyAndDecRef(kError, std::move(inlineWaiter));
}

void AsyncValue::resolveIndirectAndDecRef(RCRef<AsyncValue> &&target) {
  assert(isIndirect() && !isReady() &&
         "Can only resolve indirect async values");
  assert(target && "an indirect AsyncValue must forward to a value");

  if (!target->isReady()) {
    // The waiter keeps both references until the target is ready.
    AsyncValue *pending = target.getPointer();
    pending->andThenSync([self = this, target = std::move(target)]() mutable {
      self->resolveIndirectAndDecRef(std::move(target));
    });
    return;
  }

  if (target->isIndirect()) {
    AsyncValue *concreteValue =
        static_cast<Detail::IndirectAsyncValue *>(target.getPointer())
            ->getForwardedValue();
    assert(concreteValue &&
           concreteValue->getSubclassKind() == SubclassKind::kConcrete &&
           "concreteValue->getSubclassKind() == SubclassKind::kConcrete");
    target = RCRef<AsyncValue>::copy(concreteValue);
  }

  typeID.store(target->typeID.load(std::memory_order_relaxed),
               std::memory_order_relaxed);
  State targetState = target->getState();
  Waiter inlineWaiter = removeAnyInlineWaiter();
  new (getStorage()) RCRef<AsyncValue>(std::move(target));
  notifyReadyAndDecRef(targetState, std::move(inlineWaiter));
}

//===----------------------------------------------------------------------===//
// Reading results
//===----------------------------------------------------------------------===//

const EncodedDiagnostic *AsyncValue::getDiagnosticIfPresent() const {
  if (getState() != kError)
    return nullptr;
  const AsyncValue *value = this;
  while (value->isIndirect())
    value = static_cast<const Detail::IndirectAsyncValue *>(value)
                ->getForwardedValue();
  return std::launder(
      static_cast<const EncodedDiagnostic *>(value->getStorage()));
}

const EncodedDiagnostic &AsyncValue::getDiagnostic() const {
  const EncodedDiagnostic *diagnostic = getDiagnosticIfPresent();
  assert(diagnostic && "AsyncValue doesn't hold an error");
  return *diagnostic;
}

EncodedDiagnostic AsyncValue::takeDiagnostic() {
  const EncodedDiagnostic *diagnostic = getDiagnosticIfPresent();
  assert(diagnostic && "AsyncValue doesn't hold an error");
  return std::move(*const_cast<EncodedDiagnostic *>(diagnostic));
}

} // namespace Q::Korvo
