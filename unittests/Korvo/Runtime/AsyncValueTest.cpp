//===- AsyncValueTest.cpp - States, waiters, errors and handles -----------===//

#include "AsyncValueTestSupport.h"

#include "Korvo/Runtime/AsyncValue.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/Chain.h"

#include "llvm/ADT/SmallVector.h"

#include "gtest/gtest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Q::Korvo::RuntimeTesting {

/// Counts how often payloads are built and destroyed.
struct TrackedPayload {
  // These statics are shared by the whole process and outlive any single test, so the counts are
  // meaningful only after the fixture's SetUp has zeroed them.
  static inline std::atomic<int> numConstructed{0};
  static inline std::atomic<int> numDestroyed{0};

  explicit TrackedPayload(int value) : value(value) { ++numConstructed; }
  // Deleting the copy operations also suppresses the implicit moves, so a value can hold this
  // payload only if it builds it in place from the int. Code that copied or moved payloads would
  // stop compiling here.
  TrackedPayload(const TrackedPayload &) = delete;
  TrackedPayload &operator=(const TrackedPayload &) = delete;
  ~TrackedPayload() { ++numDestroyed; }

  int value;
};

/// A decoder that counts its live instances.
class CountingDecoder final
    : public Detail::CountedLocationDecoder<CountingDecoder> {
public:
  // SetUp does not reset this counter. The test that uses it has to bring it back to zero by
  // letting its decoder die.
  static inline std::atomic<int> numAlive{0};

  CountingDecoder() { ++numAlive; }
  ~CountingDecoder() override { --numAlive; }

  DecodedLocation decode(const EncodedLocation &) override {
    // The fixed file name marks a location as coming from this decoder, which tells it apart from
    // the "<unknown>" that another test expects.
    return {"counted", 1, 2};
  }
};

} // namespace Q::Korvo::RuntimeTesting

using namespace Q;
using namespace Q::Korvo;
using namespace Q::Korvo::RuntimeTesting;

namespace {

using Arrival = RecordingWorkQueue::Arrival;

// GoogleTest builds a new fixture object per test, so each test starts with its own device and an
// empty queue record.
class AsyncValueTest : public ::testing::Test {
protected:
  void SetUp() override {
    TrackedPayload::numConstructed = 0;
    TrackedPayload::numDestroyed = 0;
  }

  RecordingDevice device;
};

//===----------------------------------------------------------------------===//
// States and waiters
//===----------------------------------------------------------------------===//

struct WaiterCase {
  int numWaiters;
  // The state after the last attachment and before readiness. Its number counts the filled slots
  // of the newest node: with n waiters, n at least 2, that is (n - 2) % 4 + 1, so 6 gives 1 and 9
  // gives 4. A lone waiter sits in the inline slot and already reports 4, as a full node would, so
  // the second one opens a node.
  AsyncValue::State stateBeforeReady;
  /// Which waiters (by attachment order) the queue receives, in order.
  std::vector<int> handOffOrder;
};

// The expected order is the inline waiter, then the nodes from newest to oldest, with attachment
// order kept inside a node. With nine waiters, 0 is inline, 1 to 4 fill the first node and 5 to 8
// the second, which gives 0, 5, 6, 7, 8, 1, 2, 3, 4. Global attachment order is therefore not
// something a caller can rely on once there are more than five waiters.
TEST_F(AsyncValueTest, WaitersFillInlineSlotThenNodesAndReachTheQueueInOrder) {
  const WaiterCase cases[] = {
      {0, AsyncValue::kUnconstructed, {}},
      {1, AsyncValue::kUnconstructed4ValidOOLWaiterSlots, {0}},
      {2, AsyncValue::kUnconstructed1ValidOOLWaiterSlots, {0, 1}},
      {3, AsyncValue::kUnconstructed2ValidOOLWaiterSlots, {0, 1, 2}},
      {4, AsyncValue::kUnconstructed3ValidOOLWaiterSlots, {0, 1, 2, 3}},
      {5, AsyncValue::kUnconstructed4ValidOOLWaiterSlots, {0, 1, 2, 3, 4}},
      // The sixth opens a second node, which is handed off first.
      {6, AsyncValue::kUnconstructed1ValidOOLWaiterSlots, {0, 5, 1, 2, 3, 4}},
      {9,
       AsyncValue::kUnconstructed4ValidOOLWaiterSlots,
       {0, 5, 6, 7, 8, 1, 2, 3, 4}},
  };
  for (const WaiterCase &c : cases) {
    // Adds the waiter count to any failure below, since the assertions are the same lines for
    // every case.
    SCOPED_TRACE(c.numWaiters);
    auto value = AsyncValueRef<int>::allocate(device.ptr());
    std::vector<int> ran;
    for (int i = 0; i < c.numWaiters; ++i)
      value.andThenSync([&ran, i] { ran.push_back(i); });
    EXPECT_EQ(value.getPointer()->getState(), c.stateBeforeReady);

    // The producer needs a reference of its own, because emplaceAndDecRef gives one up. Copying
    // the handle and releasing the copy's pointer supplies it without a drop, so `value` keeps its
    // reference and can still be read afterwards. The other tests use the same idiom.
    value.copy().releasePointer()->emplaceAndDecRef<int>(42);
    EXPECT_EQ(value.getPointer()->getState(), AsyncValue::kAvailable);
    // Stored waiters never run inside the producer's call.
    EXPECT_TRUE(ran.empty());
    // One arrival per waiter is expected, not one batch: three waiters give three kLocalTask
    // entries, and no waiters give an empty list.
    EXPECT_EQ(device.workQueue->getArrivals(),
              std::vector<Arrival>(c.numWaiters, Arrival::kLocalTask));

    device.workQueue->runAll();
    EXPECT_EQ(ran, c.handOffOrder);
    EXPECT_EQ(*value, 42);
    // Each case starts from a fresh queue record.
    device = RecordingDevice();
  }
}

// A completion that borrows the holder's reference hands the waiters on as
// an owning one does, and leaves the count alone: the holder's reset is the
// one that frees the value.
TEST_F(AsyncValueTest, BorrowedChainCompletionHandsOnWaitersAndKeepsTheCount) {
  // The counts cover the storage layouts: none, the inline slot alone, a first node, and a second
  // node, which the sixth waiter opens.
  for (int numWaiters : {0, 1, 2, 6}) {
    SCOPED_TRACE(numWaiters);
    auto borrowed = AsyncValueRef<Chain>::allocate(device.ptr());
    // The control: it gets the same waiters but is completed by the owning call, so its order
    // serves as the expected one and need not be spelled out here.
    auto owned = AsyncValueRef<Chain>::allocate(device.ptr());
    std::vector<int> ranBorrowed, ranOwned;
    for (int i = 0; i < numWaiters; ++i) {
      borrowed.andThenSync([&ranBorrowed, i] { ranBorrowed.push_back(i); });
      owned.andThenSync([&ranOwned, i] { ranOwned.push_back(i); });
    }
    // Called on the handle's own pointer without a copy, because this completion does not consume
    // a reference. The copy-and-release idiom would leave one reference too many here.
    borrowed.getPointer()->emplaceBorrowed<Chain>();
    EXPECT_EQ(borrowed.getPointer()->getState(), AsyncValue::kAvailable);
    EXPECT_TRUE(ranBorrowed.empty()) << "never inside the producer's call";
    device.workQueue->runAll();
    owned.copy().releasePointer()->emplaceAndDecRef<Chain>();
    device.workQueue->runAll();
    EXPECT_EQ(ranBorrowed, ranOwned);
    // Without the size check, the comparison above would also pass if both completions had lost
    // the same waiters.
    EXPECT_EQ(ranBorrowed.size(), size_t(numWaiters));
    // One reference left each: a count taken or dropped by the borrowed
    // completion would free twice or leak here.
    borrowed.reset();
    owned.reset();
    device = RecordingDevice();
  }
}

// On a value that is already available, a sync waiter runs inside the attaching call and bypasses
// the queue. An async waiter does not run there even though nothing is left to wait for; it
// arrives as a kTask.
TEST_F(AsyncValueTest, AvailableValueRunsSyncWaiterNowAndAsyncWaiterAsATask) {
  auto value = AsyncValueRef<int>::createReady(device.ptr(), 7);
  std::thread::id caller = std::this_thread::get_id();
  std::thread::id syncRanOn;
  value.andThenSync([&] { syncRanOn = std::this_thread::get_id(); });
  // A default-constructed thread id matches no running thread, so this equality proves both that
  // the waiter has run and that it ran on the attaching thread.
  EXPECT_EQ(syncRanOn, caller);
  EXPECT_EQ(device.workQueue->getNumQueued(), 0u);

  bool asyncRan = false;
  value.andThenAsync([&] { asyncRan = true; });
  EXPECT_FALSE(asyncRan);
  EXPECT_EQ(device.workQueue->getArrivals(),
            std::vector<Arrival>{Arrival::kTask});
  device.workQueue->runAll();
  EXPECT_TRUE(asyncRan);
}

TEST_F(AsyncValueTest, AsyncWaiterOnPendingValueRunsAsItsOwnTask) {
  auto value = AsyncValueRef<int>::allocate(device.ptr());
  bool ran = false;
  value.andThenAsync([&] { ran = true; });
  value.copy().releasePointer()->emplaceAndDecRef<int>(1);
  // First the forwarding waiter, which only submits the real one.
  EXPECT_EQ(device.workQueue->runOne(), true);
  EXPECT_FALSE(ran);
  // The arrival list is a running record, not the current queue content: the kLocalTask entry is
  // still there although runOne has already executed it. The second entry was added while that
  // task ran.
  EXPECT_EQ(device.workQueue->getArrivals(),
            (std::vector<Arrival>{Arrival::kLocalTask, Arrival::kTask}));
  device.workQueue->runAll();
  EXPECT_TRUE(ran);
}

TEST_F(AsyncValueTest, ValueMadeReadyWithoutWaitersLeavesTheQueueAlone) {
  auto value = AsyncValueRef<int>::allocate(device.ptr());
  EXPECT_FALSE(value.isReady());
  value.copy().releasePointer()->emplaceAndDecRef<int>(3);
  EXPECT_TRUE(value.isValueAvailable());
  EXPECT_TRUE(device.workQueue->getArrivals().empty());
}

// Traces the construction count: 0 after allocate, which only reserves room, 1 after the emplace,
// and 2 after createReady, which builds its payload at once.
TEST_F(AsyncValueTest, PayloadIsBuiltAndDestroyedExactlyOnce) {
  {
    auto pending = AsyncValueRef<TrackedPayload>::allocate(device.ptr());
    EXPECT_EQ(TrackedPayload::numConstructed, 0);
    auto extra = pending.copy();
    pending.copy().releasePointer()->emplaceAndDecRef<TrackedPayload>(5);
    auto ready = AsyncValueRef<TrackedPayload>::createReady(device.ptr(), 6);
    EXPECT_EQ(TrackedPayload::numConstructed, 2);
    EXPECT_EQ(pending->value, 5);
    // Copying a handle shares the payload, so both handles must yield the same address.
    EXPECT_EQ(&pending.get(), &extra.get());
    EXPECT_EQ((*ready).value, 6);
    // Drops one of two references. `extra` still holds the value, so nothing may be destroyed
    // until the scope ends, when `extra` and `ready` release the two payloads.
    pending.reset();
    EXPECT_EQ(TrackedPayload::numDestroyed, 0);
  }
  EXPECT_EQ(TrackedPayload::numConstructed, 2);
  EXPECT_EQ(TrackedPayload::numDestroyed, 2);
}

TEST_F(AsyncValueTest, ChainIsRegisteredUnderItsName) {
  EXPECT_EQ(TypeID::get<Chain>().getTypeName(), "Q::Korvo::Chain");
  auto chain = AsyncValueRef<Chain>::createReady(device.ptr());
  EXPECT_EQ(chain.getPointer()->getTypeID(), TypeID::get<Chain>());
  EXPECT_FALSE(chain.getPointer()->isIndirect());
  EXPECT_EQ(chain.getCPUDevice(), device.ptr());
}

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

TEST_F(AsyncValueTest, CreateErrorGivesAChainInError) {
  auto error =
      AnyAsyncValueRef::createError(device.ptr(), makeDiagnostic("disk full"));
  EXPECT_TRUE(error.isReady());
  EXPECT_TRUE(error.isError());
  EXPECT_FALSE(error.isValueAvailable());
  // An error created without a payload type still needs a type id, and it reports that of Chain.
  EXPECT_EQ(error.getPointer()->getTypeID(), TypeID::get<Chain>());
  EXPECT_STREQ(error.getDiagnostic().getMessage().get(), "disk full");
  EXPECT_EQ(error.getDiagnostic().decodeLocation().filename, "<unknown>");
  // Any typed handle accepts an error.
  AsyncValueRef<std::string> typed(std::move(error));
  // The handle's type is std::string while the value's id is Chain's. For a value that is not an
  // error such a mismatch stops the process, as the death tests below show, so the handle's type
  // check has to let errors through.
  EXPECT_TRUE(typed.isError());
}

TEST_F(AsyncValueTest, SetToErrorReachesWaitersAndDiagnosticCanBeTaken) {
  auto value = AsyncValueRef<TrackedPayload>::allocate(device.ptr());
  const EncodedDiagnostic *seen = nullptr;
  // Captures `value` by reference, so the waiter adds no reference to the value it waits on.
  // `value` must then stay in place until the queue has run.
  value.andThenSync([&] { seen = value.getDiagnosticIfPresent(); });
  value.copy().setToError(makeDiagnostic("bad input"));
  EXPECT_TRUE(value.isError());
  device.workQueue->runAll();
  // `seen` points at the diagnostic inside the value, so its text has to be checked before
  // takeDiagnostic below empties it.
  ASSERT_NE(seen, nullptr);
  EXPECT_STREQ(seen->getMessage().get(), "bad input");

  // Taking moves the message out but does not change the state: the value remains an error, and a
  // second take succeeds with a null message. Code that reads a message after someone may have
  // taken it must expect null.
  EncodedDiagnostic taken = value.takeDiagnostic();
  EXPECT_STREQ(taken.getMessage().get(), "bad input");
  EXPECT_TRUE(value.isError());
  EncodedDiagnostic second = value.takeDiagnostic();
  EXPECT_EQ(second.getMessage().get(), nullptr);
  // The error replaced the payload, so no TrackedPayload was ever built.
  EXPECT_EQ(TrackedPayload::numConstructed, 0);
}

TEST_F(AsyncValueTest, AvailableValueHasNoDiagnostic) {
  auto value = AsyncValueRef<int>::createReady(device.ptr(), 1);
  EXPECT_EQ(value.getDiagnosticIfPresent(), nullptr);
}

TEST_F(AsyncValueTest, DiagnosticDiesWithItsValue) {
  {
    // The diagnostic owns its message and, through the location, a reference to the decoder.
    // RCRef::take adopts the reference the new decoder starts with instead of adding one; an extra
    // one would keep numAlive at 1 at the end of the test.
    EncodedDiagnostic diagnostic(
        Error(llvm::Twine("owned text")),
        EncodedLocation(0,
                        RCRef<LocationDecoder>::take(new CountingDecoder())));
    auto error =
        AnyAsyncValueRef::createError(device.ptr(), std::move(diagnostic));
    // Moving the diagnostic into the value must keep the decoder alive, since decoding on the next
    // line still goes through it.
    EXPECT_EQ(CountingDecoder::numAlive, 1);
    EXPECT_EQ(error.getDiagnostic().decodeLocation().filename, "counted");
  }
  EXPECT_EQ(CountingDecoder::numAlive, 0);
}

//===----------------------------------------------------------------------===//
// Indirect values
//===----------------------------------------------------------------------===//

TEST_F(AsyncValueTest, IndirectResolvedToAvailableValueIsAvailableAtOnce) {
  auto target = AsyncValueRef<TrackedPayload>::createReady(device.ptr(), 9);
  auto indirect = AsyncValueRef<TrackedPayload>::createIndirect(device.ptr());
  EXPECT_TRUE(indirect.getPointer()->isIndirect());
  // Before it is resolved an indirect value does not know its payload type, so its type id is
  // invalid. Afterwards it reports the id of its target.
  EXPECT_FALSE(indirect.getPointer()->getTypeID().isValid());

  indirect.resolveIndirect(target.copy());
  EXPECT_TRUE(indirect.isValueAvailable());
  // The indirect value forwards to its target and makes no payload of its own, hence the same
  // address.
  EXPECT_EQ(&indirect.get(), &target.get());
  EXPECT_EQ(indirect.getPointer()->getTypeID(), TypeID::get<TrackedPayload>());

  // After this reset only the indirect value keeps the payload alive. Resetting that as well must
  // destroy it, and a count of 1 shows that neither handle leaked or doubled a reference.
  target.reset();
  indirect.reset();
  EXPECT_EQ(TrackedPayload::numDestroyed, 1);
}

TEST_F(AsyncValueTest, IndirectResolvedToPendingValueFollowsItsState) {
  struct Case {
    const char *name;
    // Receives a pointer that carries one reference, which the call must consume. Both entries do
    // so through their DecRef variants.
    std::function<void(AsyncValue *)> makeReady;
    AsyncValue::State expected;
  };
  const Case cases[] = {
      {"available", [](AsyncValue *v) { v->emplaceAndDecRef<int>(11); },
       AsyncValue::kAvailable},
      {"error",
       [](AsyncValue *v) { v->setToErrorAndDecRef(makeDiagnostic("late")); },
       AsyncValue::kError},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto target = AsyncValueRef<int>::allocate(device.ptr());
    auto indirect = AnyAsyncValueRef::createIndirect(device.ptr());
    bool waiterRan = false;
    // Attached before the indirect value has a target, so the waiter has to survive the resolution
    // and then wait for the target too. The check inside shows that the final state is visible by
    // the time it runs.
    indirect.andThenSync([&] {
      waiterRan = true;
      EXPECT_EQ(indirect.getPointer()->getState(), c.expected);
    });
    indirect.resolveIndirect(target.copy());
    // Resolving to a pending target settles where the value forwards to, not that it is ready.
    EXPECT_FALSE(indirect.isReady());

    c.makeReady(target.copy().releasePointer());
    device.workQueue->runAll();
    EXPECT_TRUE(waiterRan);
    EXPECT_EQ(indirect.getPointer()->getState(), c.expected);
    // The available branch moves `indirect` into a typed handle and leaves it empty, so nothing
    // after this statement may use it.
    if (c.expected == AsyncValue::kAvailable)
      EXPECT_EQ(AsyncValueRef<int>(std::move(indirect)).get(), 11);
    else
      EXPECT_STREQ(indirect.getDiagnostic().getMessage().get(), "late");
  }
}

TEST_F(AsyncValueTest, IndirectResolvedToResolvedIndirectForwardsToConcrete) {
  auto concrete = AsyncValueRef<int>::createReady(device.ptr(), 4);
  auto first = AsyncValueRef<int>::createIndirect(device.ptr());
  first.resolveIndirect(concrete.copy());
  auto second = AsyncValueRef<int>::createIndirect(device.ptr());
  second.resolveIndirect(first.copy());

  // The cast is unchecked. It holds because `second` came from createIndirect; on a concrete value
  // it would be undefined behaviour.
  auto *forwarder =
      static_cast<Q::Korvo::Detail::IndirectAsyncValue *>(second.getPointer());
  // `first` was already resolved, so `second` skips it and points at the concrete value directly.
  // Reads then take one hop however the values were linked.
  EXPECT_EQ(forwarder->getForwardedValue(), concrete.getPointer());
  EXPECT_EQ(second.get(), 4);
}

TEST_F(AsyncValueTest, SetToErrorOnIndirectMakesAChainError) {
  auto indirect = AnyAsyncValueRef::createIndirect(device.ptr());
  // An indirect value can fail without ever getting a target. It then behaves as an error of type
  // Chain, and the diagnostic is read and taken through the indirect handle as usual.
  indirect.copy().setToError(makeDiagnostic("never resolved"));
  EXPECT_TRUE(indirect.isError());
  EXPECT_EQ(indirect.getPointer()->getTypeID(), TypeID::get<Chain>());
  EXPECT_STREQ(indirect.getDiagnostic().getMessage().get(), "never resolved");
  EncodedDiagnostic taken = indirect.takeDiagnostic();
  EXPECT_STREQ(taken.getMessage().get(), "never resolved");
  EXPECT_EQ(indirect.getDiagnostic().getMessage().get(), nullptr);
}

// The two threads race on purpose: the resolver may find the target still pending or already
// available, and both paths must end with 77.
TEST_F(AsyncValueTest, IndirectValueResolvedFromAnotherThread) {
  auto target = AsyncValueRef<int>::allocate(device.ptr());
  auto indirect = AsyncValueRef<int>::createIndirect(device.ptr());
  std::thread resolver([&, handle = target.copy()]() mutable {
    indirect.resolveIndirect(std::move(handle));
  });
  // The capture is evaluated on the test thread, so the producer's reference exists before either
  // thread can drop one.
  std::thread producer([raw = target.copy().releasePointer()] {
    raw->emplaceAndDecRef<int>(77);
  });
  resolver.join();
  producer.join();
  // Runs whatever the race left in the queue, after both joins so that nothing more can arrive
  // from the threads.
  device.workQueue->runAll();
  ASSERT_TRUE(indirect.isValueAvailable());
  EXPECT_EQ(indirect.get(), 77);
}

//===----------------------------------------------------------------------===//
// Handles and continuations over several values
//===----------------------------------------------------------------------===//

TEST_F(AsyncValueTest, ConsumingWaiterGetsTheHandleBack) {
  auto value = AsyncValueRef<int>::allocate(device.ptr());
  auto attached = value.copy();
  int seen = 0;
  // Attaching through an rvalue handle moves the handle into the waiter and passes it back as the
  // argument. The pending waiter thus holds its own reference, and the callback need not capture
  // the handle.
  std::move(attached).andThenSync(
      [&](AsyncValueRef<int> handle) { seen = handle.get(); });
  // The handle is empty as soon as attaching returns, long before the callback runs, so the caller
  // must not use it in between.
  EXPECT_FALSE(attached);

  auto asyncAttached = value.copy();
  int seenAsync = 0;
  std::move(asyncAttached).andThenAsync([&](AsyncValueRef<int> handle) {
    seenAsync = *handle;
  });
  EXPECT_FALSE(asyncAttached);

  value.copy().releasePointer()->emplaceAndDecRef<int>(8);
  device.workQueue->runAll();
  EXPECT_EQ(seen, 8);
  EXPECT_EQ(seenAsync, 8);

  AnyAsyncValueRef untyped = value.copy();
  bool ranOnReady = false;
  std::move(untyped).andThenSync(
      [&](AnyAsyncValueRef handle) { ranOnReady = handle.isValueAvailable(); });
  // No runAll is needed here: the value was already available, so the sync callback ran inside
  // andThenSync.
  EXPECT_TRUE(ranOnReady);
}

// Follows one extra reference through every kind of holder: raw pointer, typed handle, RCRef,
// untyped handle and typed handle again. Each step hands it on without counting, so the count goes
// from 1 to 2 at the copy, back to 1 at typed.reset() and to 0 at value.reset().
TEST_F(AsyncValueTest, HandleReleaseAndTakeKeepTheCountBalanced) {
  auto value = AsyncValueRef<TrackedPayload>::createReady(device.ptr(), 1);
  AsyncValue *raw = value.copy().releasePointer();
  auto adopted = AsyncValueRef<TrackedPayload>::take(raw);
  RCRef<AsyncValue> counted = adopted.releaseRCRef();
  EXPECT_FALSE(adopted);
  AnyAsyncValueRef untyped(std::move(counted));
  AsyncValueRef<TrackedPayload> typed(std::move(untyped));
  EXPECT_EQ(typed.getPointer(), value.getPointer());
  typed.reset();
  EXPECT_EQ(TrackedPayload::numDestroyed, 0);
  value.reset();
  EXPECT_EQ(TrackedPayload::numDestroyed, 1);
}

TEST_F(AsyncValueTest, AndThenMovingWithNoValuesRunsAtOnce) {
  for (bool async : {false, true}) {
    llvm::SmallVector<AnyAsyncValueRef> none;
    int calls = 0;
    auto callback = [&](llvm::MutableArrayRef<AnyAsyncValueRef> values) {
      EXPECT_TRUE(values.empty());
      ++calls;
    };
    if (async)
      andThenAsyncMoving(none, callback);
    else
      andThenSyncMoving(none, callback);
    // Checked without running the queue: with an empty list even the async form calls back
    // directly and submits nothing.
    EXPECT_EQ(calls, 1);
  }
  EXPECT_EQ(device.workQueue->getNumQueued(), 0u);
}

TEST_F(AsyncValueTest, AndThenMovingWaitsForEveryValue) {
  for (size_t count : {1, 2, 5}) {
    for (bool async : {false, true}) {
      SCOPED_TRACE(testing::Message() << count << (async ? " async" : " sync"));
      llvm::SmallVector<AsyncValueRef<int>> values;
      llvm::SmallVector<AsyncValue *> producers;
      for (size_t i = 0; i < count; ++i) {
        values.push_back(AsyncValueRef<int>::allocate(device.ptr()));
        // The producers' references are taken now because the continuation below moves the handles
        // out of `values`.
        producers.push_back(values.back().copy().releasePointer());
      }
      std::vector<int> seen;
      int calls = 0;
      auto callback = [&](llvm::MutableArrayRef<AsyncValueRef<int>> handles) {
        ++calls;
        for (AsyncValueRef<int> &handle : handles)
          seen.push_back(handle.get());
      };
      if (async)
        andThenAsyncMoving(values, callback);
      else
        andThenSyncMoving(values, callback);
      for (AsyncValueRef<int> &moved : values)
        EXPECT_FALSE(moved);

      // Ready in reverse order; the callback still sees the list order.
      for (size_t i = count; i-- > 0;) {
        // Draining the queue before each completion gives a premature callback its chance to run.
        // With five values the check is made with 0, 1, 2, 3 and 4 of them ready, and the call
        // count must be 0 each time.
        device.workQueue->runAll();
        EXPECT_EQ(calls, 0);
        producers[i]->emplaceAndDecRef<int>(int(i));
      }
      device.workQueue->runAll();
      EXPECT_EQ(calls, 1);
      std::vector<int> expected;
      for (size_t i = 0; i < count; ++i)
        expected.push_back(int(i));
      EXPECT_EQ(seen, expected);
      // The async form must deliver the callback itself as a kTask, so that is the last arrival
      // once everything has run.
      if (async)
        EXPECT_EQ(device.workQueue->getArrivals().back(), Arrival::kTask);
    }
  }
}

//===----------------------------------------------------------------------===//
// Values whose last reference goes before they are ready
//===----------------------------------------------------------------------===//

TEST_F(AsyncValueTest, DroppingAPendingValueWithoutWaitersIsQuiet) {
  // A pending value without waiters may be dropped: no payload was built, so none is destroyed.
  // With a waiter attached the same drop stops the process, as two of the cases below check.
  AsyncValueRef<TrackedPayload>::allocate(device.ptr()).reset();
  AnyAsyncValueRef::createIndirect(device.ptr()).reset();
  EXPECT_EQ(TrackedPayload::numConstructed, 0);
  EXPECT_EQ(TrackedPayload::numDestroyed, 0);
  EXPECT_EQ(device.workQueue->getNumQueued(), 0u);
}

//===----------------------------------------------------------------------===//
// Broken invariants
//===----------------------------------------------------------------------===//

struct MisuseCase {
  const char *name;
  // Must end the process. It is given a device that is created inside the death-test statement.
  std::function<void(CompactCPUDevicePtr)> misuse;
  // A regular expression searched for in the dying process's error output, which is why
  // parentheses and the star are escaped in the table.
  const char *message;
};

TEST(AsyncValueDeathTest, MisuseStopsTheProcessWithItsMessage) {
  // In this style GoogleTest re-executes the test binary for each death check instead of
  // continuing in a plain fork, which matters when threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const MisuseCase cases[] = {
      {"get before ready",
       [](CompactCPUDevicePtr d) {
         (void)AsyncValueRef<int>::allocate(d).get();
       },
       "Cannot call get\\(\\) when AsyncValue isn't available"},
      {"get of another type",
       [](CompactCPUDevicePtr d) {
         auto value = AsyncValueRef<int>::createReady(d, 1);
         (void)value.getPointer()->get<std::string>();
       },
       "mismatch between actual and expected type ids"},
      {"ready twice",
       [](CompactCPUDevicePtr d) {
         auto value = AsyncValueRef<int>::allocate(d);
         value.copy().releasePointer()->emplaceAndDecRef<int>(1);
         // Goes through a fresh copy, so the value is alive and properly referenced; what fails is
         // only the attempt to construct it a second time.
         value.copy().releasePointer()->emplaceAndDecRef<int>(2);
       },
       "cannot construct a ready AsyncValue"},
      {"incompatible pointer",
       [](CompactCPUDevicePtr d) {
         (void)AsyncValueRef<std::string>::take(AsyncValue::allocate<int>(d));
       },
       "Constructing AsyncValueRef<T> from incompatible AsyncValue\\*"},
      {"incompatible counted reference",
       [](CompactCPUDevicePtr d) {
         (void)AsyncValueRef<std::string>(
             RCRef<AsyncValue>::take(AsyncValue::allocate<int>(d)));
       },
       "Constructing AsyncValueRef<T> from incompatible RCRef<AsyncValue>"},
      {"incompatible untyped handle",
       [](CompactCPUDevicePtr d) {
         (void)AsyncValueRef<std::string>(
             AnyAsyncValueRef(AsyncValueRef<int>::allocate(d)));
       },
       "Constructing AsyncValueRef<T> from incompatible AnyAsyncValueRef"},
      {"take diagnostic of available value",
       [](CompactCPUDevicePtr d) {
         (void)AsyncValueRef<int>::createReady(d, 1).takeDiagnostic();
       },
       "AsyncValue doesn't hold an error"},
      {"resolve a concrete value",
       [](CompactCPUDevicePtr d) {
         auto value = AsyncValueRef<int>::allocate(d);
         value.resolveIndirect(AsyncValueRef<int>::createReady(d, 1));
       },
       "Can only resolve indirect async values"},
      {"drop a pending value that has waiters",
       [](CompactCPUDevicePtr d) {
         auto value = AsyncValueRef<int>::allocate(d);
         value.andThenSync([] {});
         // Drops the sole reference while a waiter is stored. No producer is left that could run
         // it, so the value stops the process instead of losing the waiter silently.
         value.reset();
       },
       "destroying a non-available AsyncValue isn't implemented"},
      {"drop a pending indirect value that has waiters",
       [](CompactCPUDevicePtr d) {
         // Indirect values take their own path here and report a different message from concrete
         // ones.
         auto value = AnyAsyncValueRef::createIndirect(d);
         value.andThenSync([] {});
         value.reset();
       },
       "destroying a pending indirect AsyncValue that still has waiters"},
      {"allocate without a device",
       [](CompactCPUDevicePtr) {
         (void)AsyncValueRef<int>::allocate(CompactCPUDevicePtr());
       },
       "AsyncValue::allocate requires valid cpuDevice"},
  };
  for (const MisuseCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The statement runs in the child process, so the device is built there and the parent is
    // untouched by the misuse.
    EXPECT_DEATH(
        {
          RecordingDevice device;
          c.misuse(device.ptr());
        },
        c.message);
  }
}

} // namespace
