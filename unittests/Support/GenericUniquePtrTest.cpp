//===- GenericUniquePtrTest.cpp - Type-erased owners ----------------------===//

#include "Support/GenericUniquePtr.h"

#include "gtest/gtest.h"

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

namespace Q::GenericUniquePtrTest {

/// Appends its name to a shared log when it dies.
struct Logged {
  // The log is kept by reference, so it has to outlive the object. The tests declare the vector
  // before the owner or set, which makes it the last to be destroyed.
  Logged(std::vector<std::string> &log, std::string name)
      : log(log), name(std::move(name)) {}
  virtual ~Logged() { log.push_back(name); }
  std::vector<std::string> &log;
  std::string name;
};
// Adds nothing to the base except a distinct type, which is what the owners and sets tell objects
// apart by.
struct First : Logged {
  using Logged::Logged;
};
struct Second : Logged {
  using Logged::Logged;
};
struct Third : Logged {
  using Logged::Logged;
};
struct Unrelated {
  int value = 3;
};

/// On destruction, records what the owner holding it holds at that moment.
struct Watcher {
  // Both pointers are followed only in the destructor, so the owner and the slot must still exist
  // when the watcher dies.
  Watcher(GenericUniquePtr *owner, void **seen) : owner(owner), seen(seen) {}
  ~Watcher() { *seen = owner->getOpaquePointer(); }
  GenericUniquePtr *owner;
  void **seen;
};

// The counter lives outside the object, so a test can still read it once the object is gone.
struct Counted : ReferenceCounted<Counted> {
  explicit Counted(std::atomic<int> *destroyed) : destroyed(destroyed) {}
  ~Counted() { ++*destroyed; }
  std::atomic<int> *destroyed;
};

TEST(GenericUniquePtrTest, HoldsObjectWithItsTypeID) {
  std::vector<std::string> log;
  GenericUniquePtr owner = makeGenericUniquePtr<First>(log, "first");
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner.getTypeID(), TypeID::get<First>());
  EXPECT_EQ(owner.get<First>()->name, "first");
  EXPECT_EQ(owner.get<First>(), owner.getOpaquePointer());
  owner.reset();
  EXPECT_FALSE(owner);
  EXPECT_EQ(owner.getOpaquePointer(), nullptr);
  EXPECT_EQ(owner.getTypeID().id, Detail::kInvalidRawTypeID);
  EXPECT_EQ(log, std::vector<std::string>{"first"});
  owner.reset(); // an empty owner only drops its deleter
  EXPECT_EQ(log.size(), 1u);
}

TEST(GenericUniquePtrTest, DestructionRunsTheDeleter) {
  std::vector<std::string> log;
  {
    GenericUniquePtr owner = makeGenericUniquePtr<Second>(log, "second");
  }
  EXPECT_EQ(log, std::vector<std::string>{"second"});
}

TEST(GenericUniquePtrTest, ResetInstallsNewBeforeDestroyingOld) {
  GenericUniquePtr owner;
  void *seenByOld = nullptr;
  // The watcher is given the address of the very owner that will hold it. The second reset below
  // destroys it while seenByOld is still in scope.
  owner.reset(std::make_unique<Watcher>(&owner, &seenByOld));
  auto replacement = std::make_unique<Unrelated>();
  Unrelated *newObject = replacement.get();
  owner.reset(std::move(replacement));
  // The old object's destructor already saw the new object in place.
  EXPECT_EQ(seenByOld, newObject);
  EXPECT_EQ(owner.getTypeID(), TypeID::get<Unrelated>());
  EXPECT_EQ(owner.get<Unrelated>()->value, 3);
}

TEST(GenericUniquePtrTest, MoveAndSwap) {
  std::vector<std::string> log;
  GenericUniquePtr a = makeGenericUniquePtr<First>(log, "a");
  GenericUniquePtr b = makeGenericUniquePtr<Second>(log, "b");
  // The type IDs have to travel with the pointers, or the typed get calls below would abort on a
  // mismatch.
  swap(a, b);
  EXPECT_EQ(a.get<Second>()->name, "b");
  EXPECT_EQ(b.get<First>()->name, "a");

  GenericUniquePtr c(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(a.getTypeID().id, Detail::kInvalidRawTypeID);
  EXPECT_EQ(c.get<Second>()->name, "b");

  // The log holding exactly one entry afterwards also shows that the earlier swap and move
  // construction destroyed nothing.
  c = std::move(b); // "b" dies, "a" moves in
  EXPECT_EQ(log, std::vector<std::string>{"b"});
  EXPECT_EQ(c.get<First>()->name, "a");
  EXPECT_FALSE(b);
}

TEST(GenericUniquePtrDeathTest, WrongTypeIsRefused) {
  std::vector<std::string> log;
  GenericUniquePtr owner = makeGenericUniquePtr<First>(log, "first");
  // The statement runs in a child process, so the abort leaves this process and its owner intact.
  EXPECT_DEATH((void)owner.get<Second>(),
               "mismatch between actual and expected type ids");
}

TEST(GenericUniquePtrDeathTest, NullPayloadIsRefused) {
  GenericUniquePtr owner;
  EXPECT_DEATH(owner.reset(std::unique_ptr<Unrelated>()),
               "GenericUniquePtr new payload cannot be null");
}

TEST(GenericRCRefTest, TakeAdoptsAndReleaseDrops) {
  std::atomic<int> destroyed = 0;
  RCRef<Counted> ref = RCRef<Counted>::create(&destroyed);
  Counted *raw = ref.getPointer();
  // copy() raises the count to 2 and release() hands that reference over without dropping it.
  // Since take() adopts it rather than adding its own, the count stays at 2, not 3.
  GenericRCRef owner = GenericRCRef::take(ref.copy().release());
  EXPECT_EQ(raw->getNumReferences(), 2u);
  EXPECT_EQ(owner.getTypeID(), TypeID::get<Counted>());
  EXPECT_EQ(owner.get<Counted>(), raw);

  GenericRCRef other;
  swap(owner, other);
  EXPECT_FALSE(owner);
  EXPECT_EQ(other.get<Counted>(), raw);

  // Drops only the adopted reference, 2 to 1. The one in ref keeps the object alive, so raw may
  // still be read.
  other.reset();
  EXPECT_FALSE(other);
  EXPECT_EQ(other.getTypeID().id, Detail::kInvalidRawTypeID);
  EXPECT_EQ(raw->getNumReferences(), 1u);
  EXPECT_EQ(destroyed, 0);

  // Holding the last reference, the owner destroys the object.
  {
    // Moving ref in transfers the last reference, so the count stays 1 and falls to 0 at the end
    // of the block. From then on raw dangles and must not be dereferenced.
    GenericRCRef last = GenericRCRef::take(std::move(ref));
    EXPECT_EQ(raw->getNumReferences(), 1u);
  }
  EXPECT_EQ(destroyed, 1);
  // Unlike a null payload given to GenericUniquePtr::reset, null is accepted here and yields an
  // empty owner. The type is spelled out because a bare nullptr offers nothing to deduce it from.
  EXPECT_FALSE(GenericRCRef::take<Counted>(nullptr));
}

TEST(GenericUniquePtrSetTest, FindsObjectsByType) {
  std::vector<std::string> log;
  GenericUniquePtrSet set;
  EXPECT_EQ(set.get<First>(), nullptr);
  First &first = set.emplace<First>(log, "first");
  Unrelated &unrelated = set.emplace<Unrelated>();
  EXPECT_EQ(set.get<First>(), &first);
  EXPECT_EQ(set.get<Unrelated>(), &unrelated);
  // Lookup goes by exact type: the stored First shares the base Logged with Second but is not
  // found for it.
  EXPECT_EQ(set.get<Second>(), nullptr);
  EXPECT_EQ(set.size(), 2u);
}

TEST(GenericUniquePtrSetTest, DestroysInReverseOrderOfInsertion) {
  std::vector<std::string> log;
  {
    GenericUniquePtrSet set;
    // The insertion order differs from the order in which the types are declared. Reversed
    // insertion gives third, first, second, while reversed declaration would give third, second,
    // first.
    set.emplace<Second>(log, "second");
    set.emplace<First>(log, "first");
    set.emplace<Third>(log, "third");
  }
  EXPECT_EQ(log, (std::vector<std::string>{"third", "first", "second"}));
}

/// While it dies, checks which services of its set are still there.
struct Dependent {
  // Keeps a reference to the set that owns it, so its destructor calls back into a set that is in
  // the middle of being torn down.
  Dependent(GenericUniquePtrSet &set, std::vector<std::string> &log)
      : set(set), log(log) {}
  ~Dependent() {
    log.push_back(std::string("earlier:") +
                  (set.get<First>() ? "present" : "absent"));
    log.push_back(std::string("later:") +
                  (set.get<Third>() ? "present" : "absent"));
    // Another thread that needs the set is not blocked by the dying one.
    std::thread helper([&] {
      log.push_back(std::string("helper:") +
                    (set.get<First>() ? "present" : "absent"));
    });
    // Joining at once means the two threads never touch the log together. If the set held an
    // exclusive lock while running this destructor, the helper's lookup would wait for it and this
    // join would never return.
    helper.join();
  }
  GenericUniquePtrSet &set;
  std::vector<std::string> &log;
};

TEST(GenericUniquePtrSetTest, DyingServiceStillFindsEarlierOnes) {
  std::vector<std::string> log;
  {
    GenericUniquePtrSet set;
    set.emplace<First>(log, "first");
    set.emplace<Dependent>(set, log);
    set.emplace<Third>(log, "third");
  }
  EXPECT_EQ(
      log, (std::vector<std::string>{"third", "earlier:present", "later:absent",
                                     "helper:present", "first"}));
}

TEST(GenericUniquePtrSetTest, ClearEmptiesTheSet) {
  std::vector<std::string> log;
  GenericUniquePtrSet set;
  set.emplace<First>(log, "first");
  set.emplace<Second>(log, "second");
  set.clear();
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
  EXPECT_EQ(set.size(), 0u);
  EXPECT_EQ(set.get<First>(), nullptr);
  // Clearing also forgets the types, so First can be added again without the abort that a
  // duplicate causes.
  set.emplace<First>(log, "again");
  EXPECT_EQ(set.get<First>()->name, "again");
}

TEST(GenericUniquePtrSetDeathTest, SecondEmplaceOfATypeIsRefused) {
  std::vector<std::string> log;
  GenericUniquePtrSet set;
  set.emplace<First>(log, "first");
  EXPECT_DEATH(set.emplace<First>(log, "again"),
               "set already holds object of type");
}

// Each N gives a separate type, so one set can hold many of them, and the value shows which one a
// lookup returned.
template <int N> struct Tag {
  int value = N;
};

// Ns is deduced from the sequence argument, and the comma fold starts one thread per value. The
// threads capture everything by reference, so they must be joined before this returns.
template <int... Ns>
void emplaceAndFind(GenericUniquePtrSet &set, std::barrier<> &start,
                    std::atomic<int> &misses,
                    std::integer_sequence<int, Ns...>) {
  std::vector<std::thread> threads;
  (threads.emplace_back([&] {
    // Holds every thread until all have arrived, so that the insertions overlap. The barrier's
    // count must equal the number of values in Ns; with a larger count the threads would wait
    // forever.
    start.arrive_and_wait();
    set.emplace<Tag<Ns>>();
    for (int i = 0; i < 100; ++i) {
      // This thread has already inserted its own type, so null or a wrong value counts as a miss.
      // The neighbour's index wraps, for 11 as (11 + 1) % 12 = 0, and its result is ignored
      // because that thread may not have inserted yet.
      Tag<Ns> *own = set.get<Tag<Ns>>();
      if (!own || own->value != Ns)
        ++misses;
      // The neighbour's, present or not yet.
      (void)set.get<Tag<(Ns + 1) % int(sizeof...(Ns))>>();
    }
  }),
   ...);
  for (std::thread &thread : threads)
    thread.join();
}

TEST(GenericUniquePtrSetStressTest, ConcurrentEmplaceAndGet) {
  // Each round needs a fresh set, since inserting the same tags twice would abort. Repeating gives
  // the threads more chances to interleave differently.
  for (int round = 0; round < 20; ++round) {
    GenericUniquePtrSet set;
    std::barrier<> start(12);
    std::atomic<int> misses = 0;
    emplaceAndFind(set, start, misses, std::make_integer_sequence<int, 12>());
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(set.size(), 12u);
  }
}

} // namespace Q::GenericUniquePtrTest
