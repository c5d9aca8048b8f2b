//===- WorkStealingDequeTest.cpp - Owner deque with thieves ---------------===//

#include "Korvo/Support/WorkStealingDeque.h"

#include "llvm/Support/Compiler.h"

#include "gtest/gtest.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;

namespace {

/// A move-only element with a destructor, as tasks are: a slot moved out of
/// twice, or never destroyed, shows as a wrong count or a leak.
using Element = std::unique_ptr<size_t>;

/// Counts the objects alive, so that a slot built twice or an element
/// destroyed twice or never shows.
struct Counted {
  static inline int alive = 0;
  int value = 0;
  Counted() { ++alive; }
  explicit Counted(int value) : value(value) { ++alive; }
  Counted(Counted &&other) : value(other.value) { ++alive; }
  Counted &operator=(Counted &&other) = default;
  ~Counted() { --alive; }
};

// One thread drives a small deque through scripted pushes, pops and steals
// against a model: the owner's end gives the newest element, the thieves'
// end the oldest, a full deque refuses and leaves the item with the caller,
// and all of it holds long after the indices have wrapped around the slots.
TEST(WorkStealingDequeTest, EndsFollowTheModelThroughFullAndEmpty) {
  struct Case {
    const char *name;
    size_t capacity;
    /// Chances, out of 8, that a step pushes; the rest pop or steal.
    unsigned pushWeight;
  };
  const Case cases[] = {
      {"mostly empty", 4, 3}, {"balanced", 4, 4}, {"mostly full", 4, 6},
      {"one slot", 1, 5},     {"wider", 64, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WorkStealingDeque<Element> deque(c.capacity);
    std::deque<size_t> model;
    std::mt19937 random(7);
    size_t next = 0, refused = 0;
    for (int step = 0; step < 20000; ++step) {
      unsigned choice = random() % 8;
      if (choice < c.pushWeight) {
        Element item = std::make_unique<size_t>(next);
        bool accepted = deque.push(item);
        ASSERT_EQ(accepted, model.size() < c.capacity) << "step " << step;
        if (accepted) {
          EXPECT_FALSE(item) << "an accepted element is moved in";
          model.push_back(next);
        } else {
          ASSERT_TRUE(item) << "a refused element stays with the caller";
          EXPECT_EQ(*item, next);
          ++refused;
        }
        ++next;
        continue;
      }
      bool fromOwner = choice % 2 == 0;
      Element taken = fromOwner ? deque.pop() : deque.steal();
      if (model.empty()) {
        ASSERT_FALSE(taken) << "step " << step;
        continue;
      }
      ASSERT_TRUE(taken) << "step " << step;
      EXPECT_EQ(*taken, fromOwner ? model.back() : model.front())
          << "step " << step;
      if (fromOwner)
        model.pop_back();
      else
        model.pop_front();
      EXPECT_EQ(deque.empty(), model.empty());
    }
    EXPECT_GT(refused, 0u) << "the script must reach a full deque";
    while (Element item = deque.steal()) {
      ASSERT_FALSE(model.empty());
      EXPECT_EQ(*item, model.front());
      model.pop_front();
    }
    EXPECT_TRUE(model.empty());
    EXPECT_TRUE(deque.empty());
  }
}

TEST(WorkStealingDequeTest,
     SlotsAreBuiltWhenFirstUsedAndElementsDestroyedOnce) {
  // Fills that leave slots unused, fill it exactly, and wrap around, each
  // emptied from either end.
  for (int pushed : {0, 3, 8, 13, 40}) {
    for (bool fromOwner : {true, false}) {
      SCOPED_TRACE(testing::Message() << pushed << " pushed, taken by "
                                      << (fromOwner ? "the owner" : "thieves"));
      {
        WorkStealingDeque<Counted> deque(8);
        for (int i = 0; i < pushed; ++i) {
          Counted item(i);
          ASSERT_TRUE(deque.push(item));
          EXPECT_EQ(Counted::alive, 2) << "the pushed element and the item";
          Counted taken = fromOwner ? deque.pop() : deque.steal();
          EXPECT_EQ(taken.value, i);
        }
        EXPECT_EQ(Counted::alive, 0) << "taken elements leave nothing behind";
        Counted kept(99);
        ASSERT_TRUE(deque.push(kept));
      }
      // The one left in the deque dies with it.
      EXPECT_EQ(Counted::alive, 0);
    }
  }
}

// A deque that the owner empties starts again at its first slot, so the
// slots it builds are as many as it held at once however often its indices
// would have wrapped around; a deque whose last element a thief took goes
// on where it was until the owner next takes the last one.
TEST(WorkStealingDequeTest, AnEmptiedDequeReusesItsFirstSlots) {
  struct Case {
    const char *name;
    int pushedPerRound;
    /// Taken from the thieves' end first; the owner pops the rest.
    int stolenPerRound;
  };
  const Case cases[] = {
      {"one at a time", 1, 0},
      {"a few, all popped", 5, 0},
      {"a few, some stolen", 5, 3},
      {"all but the last stolen", 6, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WorkStealingDeque<Element> deque(64);
    size_t next = 0;
    for (int round = 0; round < 1000; ++round) {
      for (int i = 0; i < c.pushedPerRound; ++i) {
        Element item = std::make_unique<size_t>(next++);
        ASSERT_TRUE(deque.push(item)) << "round " << round;
      }
      size_t first = next - c.pushedPerRound;
      for (int i = 0; i < c.stolenPerRound; ++i) {
        Element taken = deque.steal();
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, first + i);
      }
      for (int i = c.pushedPerRound; i-- > c.stolenPerRound;) {
        Element taken = deque.pop();
        ASSERT_TRUE(taken);
        EXPECT_EQ(*taken, first + i);
      }
      ASSERT_TRUE(deque.empty());
      EXPECT_FALSE(deque.pop());
    }
    EXPECT_EQ(deque.getNumBuiltSlots(), size_t(c.pushedPerRound));
  }

  // A thief that takes the last element leaves the indices where they are:
  // the next pushes go on to the following slots.
  WorkStealingDeque<Element> deque(64);
  for (size_t i = 0; i < 3; ++i) {
    Element item = std::make_unique<size_t>(i);
    ASSERT_TRUE(deque.push(item));
    ASSERT_TRUE(deque.steal());
  }
  EXPECT_EQ(deque.getNumBuiltSlots(), 3u);
}

// The owner pushes and pops at its end, its pushes often refused by a full
// deque, while many thieves steal: every element is taken exactly once,
// by the owner's pop, a thief, or the owner itself after a refused push.
TEST(WorkStealingDequeStressTest, EveryElementIsTakenExactlyOnce) {
  constexpr bool kUnderThreadSanitizer = LLVM_THREAD_SANITIZER_BUILD;
  const size_t kElements = kUnderThreadSanitizer ? 50000 : 400000;
  const unsigned kThieves = 8;
  struct Case {
    const char *name;
    size_t capacity;
    /// The owner pops after every this many pushes.
    size_t popEvery;
  };
  const Case cases[] = {
      {"small, often full", 4, 5},
      {"roomy", 1024, 3},
      {"last element contested", 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WorkStealingDeque<Element> deque(c.capacity);
    std::vector<std::atomic<unsigned>> takes(kElements);
    std::atomic<bool> done{false};
    auto take = [&](Element item) {
      ASSERT_LT(*item, kElements);
      takes[*item].fetch_add(1, std::memory_order_relaxed);
    };
    std::vector<std::thread> thieves;
    for (unsigned t = 0; t < kThieves; ++t)
      thieves.emplace_back([&] {
        while (true) {
          bool last = done.load(std::memory_order_acquire);
          if (Element item = deque.steal()) {
            take(std::move(item));
            continue;
          }
          if (last && deque.empty())
            return;
          std::this_thread::yield();
        }
      });
    for (size_t i = 0; i < kElements; ++i) {
      Element item = std::make_unique<size_t>(i);
      if (!deque.push(item))
        take(std::move(item));
      if (i % c.popEvery == 0)
        if (Element popped = deque.pop())
          take(std::move(popped));
    }
    done.store(true, std::memory_order_release);
    while (Element item = deque.pop())
      take(std::move(item));
    for (std::thread &thread : thieves)
      thread.join();
    EXPECT_TRUE(deque.empty());
    size_t wrong = 0;
    for (size_t i = 0; i < kElements; ++i)
      if (takes[i].load() != 1 && wrong++ < 5)
        ADD_FAILURE() << "element " << i << " taken " << takes[i].load()
                      << " times";
    EXPECT_EQ(wrong, 0u);
  }
}

} // namespace
