//===- WorkStealingDeque.h - Bounded owner deque with thieves ---*- C++ -*-===//
//
// One owner pushes and pops at the bottom, newest first; any thread steals
// at the top, oldest first. Owner and thieves agree through two indices:
// the owner alone writes `bottom`, and whoever takes the top element claims
// it with a compare-and-swap on `top`, so the owner's pop of the last
// element races with thieves on that one swap and nowhere else. The owner's
// pop writes `bottom` and then reads `top`, a thief reads `top` and then
// `bottom`, all of them sequentially consistent, so either the owner sees
// the thief's claim or the thief sees the shorter deque. (On x86 that is one
// locked exchange in the pop and plain loads in the steal, cheaper than
// fences between weaker accesses.)
//
// Elements need not be trivially copyable: the winner of a slot moves its
// element out only after its claim, never speculatively. A claim frees an
// index before the thief has moved the element out, so each slot keeps a
// flag that the taker clears once it has; the owner treats a slot whose
// flag is still set as the end of the space and reports the deque full.
// Every hand-over of an element is a release that the next user acquires:
// `bottom` from the owner's write to the thief's move, the slot's flag from
// the thief's move to the owner's next write.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_SUPPORT_WORKSTEALINGDEQUE_H
#define KORVO_SUPPORT_WORKSTEALINGDEQUE_H

#include "Support/AlignedAtomic.h"

#include "llvm/Support/MathExtras.h"

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace Q::Korvo {

/// `T` is default-constructible (an empty T is the answer "none") and
/// movable. A full deque is not an error: `push` says so and leaves the
/// item with the caller. No allocation and no lock after construction.
template <typename T> class WorkStealingDeque {
public:
  /// `capacity` slots, a power of two. A slot is built when an element is
  /// first pushed into it: a deque that never fills touches few pages.
  explicit WorkStealingDeque(size_t capacity)
      : mask(capacity - 1), slots(std::allocator<Slot>().allocate(capacity)) {
    assert(llvm::isPowerOf2_64(capacity) &&
           "work-stealing deque capacity must be a power of two");
  }

  WorkStealingDeque(const WorkStealingDeque &) = delete;
  WorkStealingDeque &operator=(const WorkStealingDeque &) = delete;

  /// Destroys the elements left; nobody may use the deque any more.
  ~WorkStealingDeque() {
    int64_t t = top.load(std::memory_order_relaxed);
    int64_t b = bottom.load(std::memory_order_relaxed);
    for (int64_t i = t; i < b; ++i)
      std::destroy_at(slots[i & mask].get());
    std::destroy_n(slots, builtSlots);
    std::allocator<Slot>().deallocate(slots, mask + 1);
  }

  /// Owner only. Moves `item` to the bottom and returns true, or returns
  /// false without touching `item` when the deque is full.
  bool push(T &item) {
    int64_t b = bottom.load(std::memory_order_relaxed);
    int64_t t = top.load(std::memory_order_acquire);
    if (b - t > static_cast<int64_t>(mask))
      return false;
    size_t index = static_cast<size_t>(b) & mask;
    if (index >= builtSlots) {
      // Slots are used in order from the first, so this is the next unbuilt.
      assert(index == builtSlots && "slots are built in order");
      std::construct_at(slots + index);
      ++builtSlots;
    }
    Slot &slot = slots[index];
    // Acquire: the thief that took the slot's last element has moved it out.
    if (slot.occupied.load(std::memory_order_acquire))
      return false;
    std::construct_at(slot.get(), std::move(item));
    slot.occupied.store(true, std::memory_order_relaxed);
    bottom.store(b + 1, std::memory_order_release);
    return true;
  }

  /// Owner only. The newest element, or an empty T when there is none.
  T pop() {
    int64_t b = bottom.load(std::memory_order_relaxed) - 1;
    // Cheap test first: an empty deque needs no barrier.
    if (b < top.load(std::memory_order_relaxed))
      return T();
    // A release too, as every store of `bottom`: a thief that reads this
    // value then also sees the elements below it.
    bottom.store(b, std::memory_order_seq_cst);
    int64_t t = top.load(std::memory_order_seq_cst);
    if (t > b) {
      // A thief took the last element first.
      bottom.store(b + 1, std::memory_order_release);
      return T();
    }
    if (t == b) {
      // The last element: thieves may claim it too. The winner leaves both
      // indices at the next multiple of the capacity, so that the next push
      // uses the first slot again and the slots a worker's forks touch are
      // as many as were ever queued at once, not all of them in turn. The
      // indices still only grow: a thief's stale claim fails.
      int64_t next = static_cast<int64_t>(
          (static_cast<uint64_t>(b) + mask + 1) & ~static_cast<uint64_t>(mask));
      bool won = top.compare_exchange_strong(t, next, std::memory_order_seq_cst,
                                             std::memory_order_relaxed);
      bottom.store(won ? next : b + 1, std::memory_order_release);
      if (!won)
        return T();
    }
    return takeFrom(slots[static_cast<size_t>(b) & mask]);
  }

  /// Any thread. The oldest element, or an empty T when there is none or
  /// another thread claimed it at the same time.
  T steal() {
    // Thieves mostly find deques empty: a look spares them the barrier.
    if (empty())
      return T();
    int64_t t = top.load(std::memory_order_seq_cst);
    int64_t b = bottom.load(std::memory_order_seq_cst);
    if (t >= b)
      return T();
    if (!top.compare_exchange_strong(t, t + 1, std::memory_order_seq_cst,
                                     std::memory_order_relaxed))
      return T();
    return takeFrom(slots[static_cast<size_t>(t) & mask]);
  }

  /// Owner only: how many slots have held an element, which is what the
  /// deque's memory costs beyond its allocation.
  size_t getNumBuiltSlots() const { return builtSlots; }

  /// Any thread; exact only while nobody changes the deque.
  bool empty() const {
    return bottom.load(std::memory_order_relaxed) <=
           top.load(std::memory_order_relaxed);
  }

private:
  struct Slot {
    /// Set from the push of an element until its taker has moved it out.
    std::atomic<bool> occupied{false};
    alignas(T) unsigned char storage[sizeof(T)];

    T *get() { return std::launder(reinterpret_cast<T *>(storage)); }
  };

  static T takeFrom(Slot &slot) {
    T *element = slot.get();
    T result(std::move(*element));
    std::destroy_at(element);
    slot.occupied.store(false, std::memory_order_release);
    return result;
  }

  const size_t mask;
  Slot *const slots;
  /// Owner only: slots below this one have been built.
  size_t builtSlots = 0;
  /// Claimed by thieves and by the owner's pop of the last element.
  AlignedAtomic<int64_t> top{0};
  /// Written by the owner alone.
  AlignedAtomic<int64_t> bottom{0};
};

} // namespace Q::Korvo

#endif // KORVO_SUPPORT_WORKSTEALINGDEQUE_H
