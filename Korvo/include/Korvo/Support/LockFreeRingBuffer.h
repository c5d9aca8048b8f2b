//===- LockFreeRingBuffer.h - Bounded lock-free FIFO ------------*- C++ -*-===//
//
// Any number of threads may fill and empty the buffer at once. Producers and
// consumers reserve slots with a compare-and-swap in any order, but publish
// and release them strictly in sequence: a consumer never reads a slot that
// is still being written, a producer never overwrites one still being read.
// Element i of the sequence lives in slot i modulo the size.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_SUPPORT_LOCKFREERINGBUFFER_H
#define KORVO_SUPPORT_LOCKFREERINGBUFFER_H

#include "Support/AlignedAtomic.h"
#include "Support/Threading/SpinWait.h"

#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace Q::Korvo {

/// A full buffer is not an error: `enqueue` says so and leaves the item with
/// the caller. No allocation and no lock after construction.
template <typename T> class LockFreeRingBuffer {
public:
  /// `size` slots, a power of two. A slot's T is built when the slot is
  /// first written: a buffer that is never filled touches none of its pages.
  explicit LockFreeRingBuffer(size_t size)
      : size(size), buffer(std::allocator<T>().allocate(size)) {
    assert(llvm::isPowerOf2_64(size) &&
           "ring buffer size must be a power of two");
  }

  LockFreeRingBuffer(const LockFreeRingBuffer &) = delete;
  LockFreeRingBuffer &operator=(const LockFreeRingBuffer &) = delete;

  ~LockFreeRingBuffer() {
    assert(readIndex.load() == writeIndex.load() &&
           "Cannot destroy a non-empty ring buffer!");
    std::destroy_n(buffer, std::min<uint64_t>(writeIndex.load(), size));
    std::allocator<T>().deallocate(buffer, size);
  }

  /// Moves `item` into the buffer and returns true, or returns false without
  /// touching `item` when the buffer is full.
  bool enqueue(T &item) {
    uint64_t curWriteIndex = writeIndex.load(std::memory_order_relaxed);
    SpinWaiter<true> indexWaiter;
    while (true) {
      // Acquire: the consumer that last read the slot has finished with it.
      uint64_t curConsumed = consumed.load(std::memory_order_acquire);
      // Signed: a stale reservation index may lie behind `consumed`; the
      // swap below then fails and refreshes it.
      if (static_cast<int64_t>(curWriteIndex - curConsumed) >=
          static_cast<int64_t>(size))
        return false;
      if (writeIndex.compare_exchange_weak(curWriteIndex, curWriteIndex + 1,
                                           std::memory_order_relaxed))
        break;
      indexWaiter.wait();
    }

    // Slot i was first written at sequence index i; it is built then and
    // assigned on every later round.
    if (curWriteIndex < size)
      std::construct_at(buffer + curWriteIndex, std::move(item));
    else
      buffer[curWriteIndex & (size - 1)] = std::move(item);

    // Acquire pairs with the previous producer's release, so a consumer that
    // sees this slot published also sees every earlier slot.
    SpinWaiter<true> publishWaiter;
    while (published.load(std::memory_order_acquire) != curWriteIndex)
      publishWaiter.wait();
    published.store(curWriteIndex + 1, std::memory_order_release);
    return true;
  }

  /// The oldest published element, or a default-constructed T when there is
  /// none.
  T dequeue() {
    uint64_t curReadIndex = readIndex.load(std::memory_order_relaxed);
    SpinWaiter<true> indexWaiter;
    while (true) {
      if (published.load(std::memory_order_acquire) <= curReadIndex)
        return T();
      if (readIndex.compare_exchange_weak(curReadIndex, curReadIndex + 1,
                                          std::memory_order_relaxed))
        break;
      indexWaiter.wait();
    }

    T result = std::move(buffer[curReadIndex & (size - 1)]);

    SpinWaiter<true> consumeWaiter;
    while (consumed.load(std::memory_order_acquire) != curReadIndex)
      consumeWaiter.wait();
    consumed.store(curReadIndex + 1, std::memory_order_release);
    return result;
  }

private:
  const size_t size;
  /// Slots below min(writeIndex, size) hold a T.
  T *const buffer;
  /// Slots reserved by consumers.
  AlignedAtomic<uint64_t> readIndex{0};
  /// Slots reserved by producers.
  AlignedAtomic<uint64_t> writeIndex{0};
  /// Slots consumers have finished with, advanced in order.
  AlignedAtomic<uint64_t> consumed{0};
  /// Slots producers have finished filling, advanced in order.
  AlignedAtomic<uint64_t> published{0};
};

} // namespace Q::Korvo

#endif // KORVO_SUPPORT_LOCKFREERINGBUFFER_H
