//===- LockFreeRingBufferTest.cpp - Bounded lock-free FIFO ----------------===//

#include "Korvo/Support/LockFreeRingBuffer.h"

#include "Korvo/Runtime/WorkQueue.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using namespace Q;
using namespace Q::Korvo;

// Exercises a bounded ring buffer first on one thread, where exact order, refusal when full and
// slot lifetimes can be checked, and then under many producers and consumers. Enqueue takes the
// item by reference and reports whether it was accepted; dequeue returns a default value when
// nothing is there. The tests lean on that: an empty work item or a zero ends a drain, so stored
// values must differ from it where the two could be confused. The death tests cover misuse that
// must stop the process.
static_assert(sizeof(AlignedAtomic<uint64_t>) == kCacheLineSize &&
                  alignof(AlignedAtomic<uint64_t>) == kCacheLineSize,
              "each counter must own its cache line");

namespace {

/// A work item that appends `value` to `out` when it runs.
WorkItem recordingItem(std::vector<int> &out, int value) {
  // Holds a reference to `out`, so the vector must outlive the item. The append takes no lock, so
  // these items suit single-threaded tests.
  return WorkItem([&out, value] { out.push_back(value); });
}

TEST(LockFreeRingBufferTest, NewBufferGivesEmptyItem) {
  LockFreeRingBuffer<WorkItem> buffer(2048);
  EXPECT_FALSE(buffer.dequeue());
}

TEST(LockFreeRingBufferTest, FullBufferRefusesAndKeepsTheItem) {
  LockFreeRingBuffer<WorkItem> buffer(2048);
  std::vector<int> ran;
  for (int i = 0; i < 2048; ++i) {
    WorkItem item = recordingItem(ran, i);
    ASSERT_TRUE(buffer.enqueue(item)) << "slot " << i;
    EXPECT_FALSE(item) << "an accepted item is moved into the buffer";
  }

  WorkItem extra = recordingItem(ran, 2048);
  EXPECT_FALSE(buffer.enqueue(extra));
  // Running the refused item proves that its callable survived. Only 2048 is recorded, because the
  // 2048 stored items, 0 to 2047, have not run yet.
  ASSERT_TRUE(extra);
  extra();
  EXPECT_EQ(ran, std::vector<int>{2048});
  ran.clear();

  // An empty item converts to false and ends the loop, which works because no empty item was
  // stored.
  while (WorkItem item = buffer.dequeue())
    item();
  ASSERT_EQ(ran.size(), 2048u);
  for (int i = 0; i < 2048; ++i)
    EXPECT_EQ(ran[i], i);
}

/// Counts the objects alive, so a slot built twice or never destroyed shows.
struct Counted {
  static inline int alive = 0;
  int value = 0;
  Counted() { ++alive; }
  explicit Counted(int value) : value(value) { ++alive; }
  // A move also creates an object that will be destroyed later, so it must count; the moved-from
  // object stays counted until its own destructor runs. Move assignment creates nothing and so
  // leaves the count alone.
  Counted(Counted &&other) : value(other.value) { ++alive; }
  Counted &operator=(Counted &&other) = default;
  ~Counted() { --alive; }
};

TEST(LockFreeRingBufferTest, SlotsAreBuiltWhenFirstWrittenAndDestroyedOnce) {
  // Fills that leave slots unwritten, fill it exactly, and wrap around.
  for (int written : {0, 3, 8, 13, 40}) {
    {
      LockFreeRingBuffer<Counted> buffer(8);
      EXPECT_EQ(Counted::alive, 0) << "nothing is built before a write";
      for (int i = 0; i < written; ++i) {
        Counted item(i);
        ASSERT_TRUE(buffer.enqueue(item));
        // Taking each item out at once keeps at most one in the buffer, so even 40 writes never
        // fill its 8 slots, and it is empty when destroyed.
        EXPECT_EQ(buffer.dequeue().value, i);
      }
      // Dequeued slots keep their moved-from object for reuse: 3 writes leave 3 alive, while 13
      // writes leave 8, since the last five reuse slots already built.
      EXPECT_EQ(Counted::alive, std::min(written, 8)) << written;
    }
    EXPECT_EQ(Counted::alive, 0) << written;
  }
}

TEST(LockFreeRingBufferTest, OrderHoldsLongAfterTheCountersWrap) {
  // A small buffer whose counters pass its size hundreds of times, filled
  // and drained in batches of every length up to full.
  LockFreeRingBuffer<int> buffer(8);
  // Values start at 1 because an empty buffer of int returns 0, which must not look like a stored
  // value.
  int next = 1, expected = 1;
  for (int round = 0; round < 5000; ++round) {
    // Batch lengths cycle from 1 to 8, so the start of a batch shifts around the slots. Over 5000
    // rounds this moves 22500 values.
    int batch = 1 + round % 8;
    for (int i = 0; i < batch; ++i) {
      int value = next;
      ASSERT_TRUE(buffer.enqueue(value));
      ++next;
    }
    for (int i = 0; i < batch; ++i)
      ASSERT_EQ(buffer.dequeue(), expected++);
    ASSERT_EQ(buffer.dequeue(), 0);
  }
}

TEST(LockFreeRingBufferTest, AlternatingEnqueueAndDequeueKeepOrder) {
  LockFreeRingBuffer<int> buffer(2048);
  // One value stays behind throughout, so the buffer is never empty between steps: at i = 2 it
  // holds 1 and 2 and must return 1.
  int pending = 1;
  ASSERT_TRUE(buffer.enqueue(pending));
  for (int i = 2; i <= 5000; ++i) {
    int value = i;
    ASSERT_TRUE(buffer.enqueue(value));
    ASSERT_EQ(buffer.dequeue(), i - 1);
  }
  EXPECT_EQ(buffer.dequeue(), 5000);
}

/// Producers push (producer, sequence) pairs through a small buffer that is
/// full most of the time; consumers run them. Every item must arrive once,
/// and each consumer must see each producer's items in order.
void runStress(int numProducers, int numConsumers, int itemsPerProducer,
               size_t bufferSize) {
  LockFreeRingBuffer<WorkItem> buffer(bufferSize);
  const int total = numProducers * itemsPerProducer;
  std::vector<std::atomic<int>> seen(total);
  std::atomic<int> consumedCount{0};
  std::atomic<bool> orderBroken{false};

  struct ConsumerState {
    std::vector<int> lastSequence;
  };
  // An item is built on a producer's thread but runs on a consumer's. A thread_local is not
  // captured by the lambda, so the item finds the state of whichever consumer runs it.
  static thread_local ConsumerState *consumerState = nullptr;

  std::vector<std::thread> threads;
  for (int p = 0; p < numProducers; ++p) {
    threads.emplace_back([&, p] {
      for (int s = 0; s < itemsPerProducer; ++s) {
        WorkItem item([&, p, s] {
          seen[p * itemsPerProducer + s].fetch_add(1);
          int &last = consumerState->lastSequence[p];
          // Gaps are allowed, since other consumers take the items between: 0, 3, 7 is fine, but 5
          // after 7 is not. Starting from -1 lets sequence 0 pass.
          if (s <= last)
            orderBroken = true;
          last = s;
        });
        // A refused item stays intact, so the same one can be offered again until a consumer frees
        // a slot.
        while (!buffer.enqueue(item))
          std::this_thread::yield();
      }
    });
  }
  for (int c = 0; c < numConsumers; ++c) {
    threads.emplace_back([&] {
      ConsumerState state{std::vector<int>(numProducers, -1)};
      consumerState = &state;
      while (consumedCount.load() < total) {
        if (WorkItem item = buffer.dequeue()) {
          item();
          consumedCount.fetch_add(1);
        } else {
          std::this_thread::yield();
        }
      }
      // The state is a local of this thread's function, so the pointer is cleared before it goes
      // away.
      consumerState = nullptr;
    });
  }
  for (std::thread &thread : threads)
    thread.join();

  EXPECT_FALSE(buffer.dequeue());
  EXPECT_FALSE(orderBroken.load());
  int lost = 0, duplicated = 0;
  for (std::atomic<int> &count : seen) {
    lost += count.load() == 0;
    duplicated += count.load() > 1;
  }
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(duplicated, 0);
}

TEST(LockFreeRingBufferTest, FourProducersOneConsumerLoseAndDuplicateNothing) {
  runStress(4, 1, 25000, 2048);
}

TEST(LockFreeRingBufferTest, ManyProducersManyConsumersThroughATinyBuffer) {
  // 80000 items share 16 slots, which makes full and empty buffers far more frequent than in the
  // run above.
  runStress(4, 4, 20000, 16);
}

TEST(LockFreeRingBufferDeathTest, DestroyingANonEmptyBufferStops) {
  EXPECT_DEATH(
      {
        LockFreeRingBuffer<int> buffer(4);
        int value = 7;
        (void)buffer.enqueue(value);
      },
      "Cannot destroy a non-empty ring buffer!");
}

TEST(LockFreeRingBufferDeathTest, SizeMustBeAPowerOfTwo) {
  EXPECT_DEATH(LockFreeRingBuffer<int>(12), "power of two");
}

} // namespace
