//===- RCRefTest.cpp - Reference-counted handles --------------------------===//

#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"

#include "TestUtils/RunTogether.h"

#include "gtest/gtest.h"

#include <atomic>
#include <vector>

namespace Q::RCRefTest {

// Exercises an intrusive reference-counting handle: creation, copies, moves, raw hand-over,
// low-level counting, custom destruction and races between threads. The helper types make the end
// of an object's life visible: Counted and Local bump an outside counter from their destructors,
// while Recycled counts calls to its own destroy() and keeps its memory. Counters are declared
// before the handles that lead to them, because a handle still alive at the end of a scope may
// destroy its object there and write to the counter. The stress tests repeat short races and check
// the totals after every round.
struct Counted : ReferenceCounted<Counted> {
  explicit Counted(int value = 0, std::atomic<int> *destroyed = nullptr)
      : value(value), destroyed(destroyed) {}
  ~Counted() {
    // The counter is optional, so tests that look only at counts or values can create objects
    // without one.
    if (destroyed)
      ++*destroyed;
  }
  int value;
  // Not owned, so it must outlive the object. It is atomic because the last drop may happen on any
  // of the racing threads.
  std::atomic<int> *destroyed;
};

// Inherits its count from Counted, so a handle of either type works on the same count.
struct Derived : Counted {
  using Counted::Counted;
};

/// Replaces the default deleting `destroy()`: the test keeps the memory, so
/// it can still look at an object whose count reached zero.
class Recycled : public ReferenceCounted<Recycled> {
public:
  // Atomic because racing threads read it while the last drop increments it.
  std::atomic<int> destroyCalls{0};
  ~Recycled() = default;

private:
  // destroy() is private, so the base needs friendship to call it on the derived type.
  friend class ReferenceCounted<Recycled>;
  void destroy() { ++destroyCalls; }
};

// A plain int counter is enough here, as the handles stay on one thread. The destructor writes
// through the pointer without a check, so it must not be null.
struct Local : NonAtomicallyReferenceCounted<Local> {
  explicit Local(int *destroyed) : destroyed(destroyed) {}
  ~Local() { ++*destroyed; }
  int *destroyed;
};

TEST(RCRefTest, CreateHoldsTheInitialReference) {
  std::atomic<int> destroyed = 0;
  {
    // A new object starts with a count of 1, and create() hands that reference to the handle
    // instead of adding another.
    RCRef<Counted> ref = RCRef<Counted>::create(7, &destroyed);
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->value, 7);
    EXPECT_EQ((*ref).value, 7);
    EXPECT_EQ(ref->getNumReferences(), 1u);
    EXPECT_TRUE(ref->isUnique());
    EXPECT_EQ(ref.getOpaquePointer(), static_cast<void *>(ref.getPointer()));
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(RCRefTest, CopyAddsMoveSteals) {
  std::atomic<int> destroyed = 0;
  RCRef<Counted> a = RCRef<Counted>::create(1, &destroyed);
  RCRef<Counted> b(a);
  EXPECT_EQ(a->getNumReferences(), 2u);
  EXPECT_FALSE(a->isUnique());
  RCRef<Counted> c = b.copy();
  EXPECT_EQ(a->getNumReferences(), 3u);
  // Moving passes the reference along: the count stays 3, now held by a, b and d.
  RCRef<Counted> d(std::move(c));
  EXPECT_FALSE(c);
  EXPECT_EQ(a->getNumReferences(), 3u);
  EXPECT_EQ(d.getPointer(), a.getPointer());

  // Move assignment drops the old reference and steals the new one.
  std::atomic<int> otherDestroyed = 0;
  RCRef<Counted> other = RCRef<Counted>::create(2, &otherDestroyed);
  // The second object had only this one reference, so it dies during the assignment.
  other = std::move(d);
  EXPECT_EQ(otherDestroyed, 1);
  EXPECT_FALSE(d);
  EXPECT_EQ(a->getNumReferences(), 3u);

  // An assignment that dropped the old reference before taking the new one would lose the object
  // here.
  RCRef<Counted> &alias = other;
  other = std::move(alias); // self-move changes nothing
  EXPECT_TRUE(other);
  EXPECT_EQ(a->getNumReferences(), 3u);

  b.reset();
  EXPECT_FALSE(b);
  // The count has gone 3, 2, 1, so a is now the last owner.
  other.reset();
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(a->isUnique());
  a.reset();
  EXPECT_EQ(destroyed, 1);
  a.reset(); // resetting a null handle does nothing
}

TEST(RCRefTest, ReleaseThenTakeKeepsTheCount) {
  RCRef<Counted> a = RCRef<Counted>::create();
  RCRef<Counted> b = a.copy();
  // release() empties the handle without dropping its reference, so raw now stands for one count
  // that must be given back. take() adopts it; had it added one, the count would be 3 and the
  // object would leak.
  Counted *raw = b.release();
  EXPECT_FALSE(b);
  EXPECT_EQ(raw->getNumReferences(), 2u);
  RCRef<Counted> c = RCRef<Counted>::take(raw);
  EXPECT_EQ(raw->getNumReferences(), 2u);
  EXPECT_EQ(c.getPointer(), a.getPointer());
}

TEST(RCRefTest, CopyOfRawPointerAddsAReference) {
  RCRef<Counted> a = RCRef<Counted>::create();
  // Unlike take(), copy() of a raw pointer leaves the caller's reference alone and adds its own.
  // Null gives a null handle.
  RCRef<Counted> b = RCRef<Counted>::copy(a.getPointer());
  EXPECT_EQ(a->getNumReferences(), 2u);
  EXPECT_FALSE(RCRef<Counted>::copy(nullptr));
}

TEST(RCRefTest, LowLevelCounting) {
  std::atomic<int> destroyed = 0;
  // No handle owns the object from here on, so each count is balanced by hand: 1 + 3 = 4, 4 - 2 =
  // 2, then 1, then 0. After the last drop raw dangles, and only the outside counter may be read.
  Counted *raw = RCRef<Counted>::create(0, &destroyed).release();
  RCRef<Counted>::lowLevelAddRef(raw, 3);
  EXPECT_EQ(raw->getNumReferences(), 4u);
  RCRef<Counted>::lowLevelDropRef(raw, 2);
  EXPECT_EQ(raw->getNumReferences(), 2u);
  RCRef<Counted>::lowLevelDropRef(raw);
  EXPECT_EQ(destroyed, 0);
  RCRef<Counted>::lowLevelDropRef(raw);
  EXPECT_EQ(destroyed, 1);
}

TEST(RCRefTest, SwapAndCompare) {
  RCRef<Counted> a = RCRef<Counted>::create(1);
  RCRef<Counted> b = RCRef<Counted>::create(2);
  Counted *pa = a.getPointer();
  // Swapping exchanges the pointers, not the objects, so the address noted above turns up in b.
  swap(a, b);
  EXPECT_EQ(b.getPointer(), pa);
  EXPECT_EQ(b->value, 1);
  EXPECT_FALSE(a == b);
  RCRef<Counted> c = b.copy();
  EXPECT_TRUE(c == b);
  RCRef<Counted> none;
  EXPECT_TRUE(none == nullptr);
  EXPECT_EQ(none.getPointer(), nullptr);
}

TEST(RCRefTest, ConvertsFromDerived) {
  std::atomic<int> destroyed = 0;
  RCRef<Derived> derived = RCRef<Derived>::create(5, &destroyed);
  // The conversion moves the reference to the base handle, so the count stays 1.
  RCRef<Counted> base(std::move(derived));
  EXPECT_FALSE(derived);
  EXPECT_EQ(base->value, 5);
  EXPECT_TRUE(base->isUnique());
  base.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(RCRefTest, DerivedDestroyReplacesDelete) {
  Recycled object;
  // The object lives on the stack with its initial count of 1, which take() adopts. The default
  // delete would be invalid for such memory.
  RCRef<Recycled> a = RCRef<Recycled>::take(&object);
  RCRef<Recycled> b = a.copy();
  a.reset();
  EXPECT_EQ(object.destroyCalls, 0);
  b.reset();
  EXPECT_EQ(object.destroyCalls, 1);
  EXPECT_EQ(object.getNumReferences(), 0u);
}

TEST(RCRefTest, AddRefUnlessZero) {
  Recycled object;
  EXPECT_TRUE(object.addRefUnlessZero());
  EXPECT_EQ(object.getNumReferences(), 2u);
  // Dropping both references in one step reaches zero once, so destroy() runs once.
  RCRef<Recycled>::lowLevelDropRef(&object, 2);
  EXPECT_EQ(object.destroyCalls, 1);
  // A dying object is not revived.
  EXPECT_FALSE(object.addRefUnlessZero());
  // The failed attempt must leave no stray count, or the destructor would refuse the object at the
  // end of the test.
  EXPECT_EQ(object.getNumReferences(), 0u);
  EXPECT_EQ(object.destroyCalls, 1);
}

TEST(RCRefTest, NonAtomicCounting) {
  int destroyed = 0;
  {
    RCRef<Local> a = RCRef<Local>::create(&destroyed);
    RCRef<Local> b = a.copy();
    EXPECT_EQ(a->getNumReferences(), 2u);
    EXPECT_FALSE(a->isUnique());
    b.reset();
    EXPECT_TRUE(a->isUnique());
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(RCRefDeathTest, NullHandleIsRefused) {
  RCRef<Counted> none;
  EXPECT_DEATH((void)none->value, "null RCRef");
  EXPECT_DEATH((void)(*none).value, "null RCRef");
}

TEST(RCRefDeathTest, DestroyingWithReferencesIsRefused) {
  // A new object already holds one reference, so a direct delete finds the count above zero.
  EXPECT_DEATH(delete new Counted(),
               "Shouldn't destroy a reference counted object with references!");
  EXPECT_DEATH(
      {
        int destroyed = 0;
        delete new Local(&destroyed);
      },
      "Shouldn't destroy a reference counted object with references!");
}

// Two handles dropped on two threads, then many handles on many threads: the
// object dies exactly once, on whichever thread drops last.
TEST(RCRefStressTest, HandlesDroppedOnManyThreadsDestroyOnce) {
  for (unsigned numThreads : {2u, 16u}) {
    constexpr int kRounds = 500;
    std::atomic<int> destroyed = 0;
    for (int round = 0; round < kRounds; ++round) {
      RCRef<Counted> ref = RCRef<Counted>::create(round, &destroyed);
      std::vector<RCRef<Counted>> handles;
      for (unsigned i = 0; i < numThreads; ++i)
        handles.push_back(ref.copy());
      // Dropped before the threads start, so only their handles keep the object alive and the last
      // drop falls to one of them.
      ref.reset();
      Testing::runTogether(numThreads, [&](unsigned i) {
        // Each thread empties only its own slot, so no two threads touch the same handle. The
        // emptied slots drop nothing when the vector goes away.
        RCRef<Counted> handle = std::move(handles[i]);
        // Churn the count before dropping for good.
        for (int j = 0; j < 20; ++j)
          RCRef<Counted> extra = handle.copy();
        handle.reset();
      });
      // The counter is shared by all rounds of one thread count, so after round 0 it must be 1,
      // after round 1 it must be 2, and so on.
      ASSERT_EQ(destroyed, round + 1) << "with " << numThreads << " threads";
    }
  }
}

// Look-ups that may only revive a live object race with the last drop: no
// look-up succeeds once the count has reached zero, and the object is
// destroyed exactly once.
TEST(RCRefStressTest, AddRefUnlessZeroRacesWithLastDrop) {
  constexpr int kRounds = 2000;
  constexpr unsigned kThreads = 8;
  for (int round = 0; round < kRounds; ++round) {
    Recycled object;
    std::atomic<int> revivedAfterDeath = 0;
    Testing::runTogether(
        kThreads,
        [&](unsigned) {
          for (int j = 0; j < 50; ++j) {
            if (object.addRefUnlessZero()) {
              // A successful call means a reference is held, so destroy() cannot have run yet. A
              // nonzero value here is a revival after death.
              if (object.destroyCalls.load() != 0)
                ++revivedAfterDeath;
              // Gives back the reference just won. This can itself be the last drop if the initial
              // reference is already gone.
              RCRef<Recycled>::lowLevelDropRef(&object);
            }
          }
        },
        [&] { RCRef<Recycled>::lowLevelDropRef(&object); });
    ASSERT_EQ(object.destroyCalls, 1);
    ASSERT_EQ(revivedAfterDeath, 0);
    ASSERT_EQ(object.getNumReferences(), 0u);
  }
}

} // namespace Q::RCRefTest
