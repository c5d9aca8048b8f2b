//===- ConcurrentAppendingVector.h - Lock-free readable vector --*- C++ -*-===//
//
// Appends are serialised by a mutex; reads take no lock. Growth never moves
// an element: a full block is copied into a new block of twice its capacity
// and kept, unchanged, until the vector is destroyed, so a reader that loaded
// an older state still reads the same element, and references handed out
// stay valid.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_ADT_CONCURRENTAPPENDINGVECTOR_H
#define SUPPORT_ADT_CONCURRENTAPPENDINGVECTOR_H

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

namespace Q {

template <typename T> class ConcurrentAppendingVector {
public:
  static constexpr unsigned kMaxBlocks = 32;

  explicit ConcurrentAppendingVector(uint64_t initialCapacity = 64) {
    assert(initialCapacity > 0 && "capacity must not be zero");
    allocatedVectors[0] = {allocate(initialCapacity), initialCapacity};
  }

  ConcurrentAppendingVector(const ConcurrentAppendingVector &) = delete;
  ConcurrentAppendingVector &
  operator=(const ConcurrentAppendingVector &) = delete;

  ~ConcurrentAppendingVector() {
    // Every block but the newest was full when it was superseded.
    State curState = unpack(state.load(std::memory_order_acquire));
    for (uint32_t b = 0; b <= curState.lastAllocated; ++b) {
      auto [block, capacity] = allocatedVectors[b];
      std::destroy_n(block,
                     b == curState.lastAllocated ? curState.size : capacity);
      std::allocator<T>().deallocate(block, capacity);
    }
  }

  /// Constructs a new element at the end and returns its index.
  template <typename... Args> uint64_t emplace_back(Args &&...args) {
    std::lock_guard<std::mutex> lock(mutex);
    State curState = unpack(state.load(std::memory_order_relaxed));
    uint32_t newest = curState.lastAllocated;
    std::pair<T *, uint64_t> last = allocatedVectors[newest];
    uint32_t n = curState.size;
    if (n < last.second) {
      std::construct_at(last.first + n, std::forward<Args>(args)...);
    } else {
      assert(curState.size == last.second);
      assert(newest + 1 < kMaxBlocks && "too many blocks");
      assert(last.second * 2 <= UINT32_MAX && "vector too large");
      uint64_t capacity = last.second * 2;
      T *block = allocate(capacity);
      std::uninitialized_copy_n(last.first, n, block);
      std::construct_at(block + n, std::forward<Args>(args)...);
      allocatedVectors[++newest] = {block, capacity};
    }
    // Readers that see the new size see the element and the block slot.
    state.store(pack({newest, n + 1}), std::memory_order_release);
    return n;
  }

  const T &operator[](uint64_t index) const {
    State curState = unpack(state.load(std::memory_order_acquire));
    assert(index < curState.size && "invalid index");
    return allocatedVectors[curState.lastAllocated].first[index];
  }

  uint64_t size() const {
    return unpack(state.load(std::memory_order_acquire)).size;
  }

  /// Capacity of the newest block.
  uint64_t capacity() const {
    State curState = unpack(state.load(std::memory_order_acquire));
    return allocatedVectors[curState.lastAllocated].second;
  }

  /// Number of blocks allocated so far (1 before the first growth).
  unsigned getNumBlocks() const {
    return unpack(state.load(std::memory_order_acquire)).lastAllocated + 1;
  }

private:
  struct State {
    uint32_t lastAllocated; ///< low half: index of the newest block
    uint32_t size;          ///< high half: number of published elements
  };

  static uint64_t pack(State s) {
    return uint64_t(s.lastAllocated) | (uint64_t(s.size) << 32);
  }
  static State unpack(uint64_t word) {
    return {uint32_t(word), uint32_t(word >> 32)};
  }

  static T *allocate(uint64_t capacity) {
    return std::allocator<T>().allocate(capacity);
  }

  std::atomic<uint64_t> state{0};
  std::mutex mutex;
  std::pair<T *, uint64_t> allocatedVectors[kMaxBlocks] = {};
};

} // namespace Q

#endif // SUPPORT_ADT_CONCURRENTAPPENDINGVECTOR_H
