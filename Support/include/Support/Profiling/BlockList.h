//===- BlockList.h - Append-only list of fixed blocks -----------*- C++ -*-===//
//
// The event store of one recording thread. Appending never moves an element,
// so a recorded event keeps its address until the list is destroyed, and it
// allocates only when a block is full. A block's slots are raw storage that
// is constructed on append: a fresh block costs one allocation and no
// initialisation, and pages the thread never fills are never touched.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_PROFILING_BLOCKLIST_H
#define SUPPORT_PROFILING_BLOCKLIST_H

#include "llvm/Support/Compiler.h"

#include <cstddef>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace Q::ProfilingDetail {

template <typename T> struct BlockListEntry {
  static constexpr size_t kCapacity = 1024;

  // User-provided so that `new BlockListEntry()` does not zero the slots.
  BlockListEntry() {}
  BlockListEntry(const BlockListEntry &) = delete;
  BlockListEntry &operator=(const BlockListEntry &) = delete;

  T *slot(size_t index) {
    return std::launder(reinterpret_cast<T *>(entries)) + index;
  }
  const T *slot(size_t index) const {
    return std::launder(reinterpret_cast<const T *>(entries)) + index;
  }

  std::unique_ptr<BlockListEntry> tail;
  alignas(T) std::byte entries[kCapacity * sizeof(T)];
};

/// Every block but `last` is full, and `last` is empty only while the whole
/// list is, so `totalSize` alone says where the next element goes.
template <typename T> class BlockList {
  using Entry = BlockListEntry<T>;

  template <bool IsConst> class Iterator {
    using EntryPtr = std::conditional_t<IsConst, const Entry *, Entry *>;

  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<IsConst, const T *, T *>;
    using reference = std::conditional_t<IsConst, const T &, T &>;

    Iterator() = default;
    Iterator(EntryPtr block, size_t remaining)
        : block(block), remaining(remaining) {}

    reference operator*() const { return *block->slot(index); }
    pointer operator->() const { return block->slot(index); }

    Iterator &operator++() {
      --remaining;
      if (++index == Entry::kCapacity) {
        block = block->tail.get();
        index = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }

    // Iterators of one list differ exactly in how much is left to visit.
    bool operator==(const Iterator &other) const {
      return remaining == other.remaining;
    }

  private:
    EntryPtr block = nullptr;
    size_t index = 0;
    size_t remaining = 0;
  };

public:
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  BlockList() : head(new Entry()), last(head.get()) {}
  BlockList(const BlockList &) = delete;
  BlockList &operator=(const BlockList &) = delete;

  ~BlockList() {
    // Iteratively, so that a long chain of blocks cannot exhaust the stack.
    size_t remaining = totalSize;
    std::unique_ptr<Entry> block = std::move(head);
    while (block) {
      size_t count =
          remaining < Entry::kCapacity ? remaining : Entry::kCapacity;
      std::destroy_n(block->slot(0), count);
      remaining -= count;
      block = std::move(block->tail);
    }
  }

  template <typename... Args> T &emplace_back(Args &&...args) {
    size_t index = totalSize % Entry::kCapacity;
    if (LLVM_UNLIKELY(index == 0 && totalSize != 0)) {
      last->tail.reset(new Entry());
      last = last->tail.get();
    }
    T *element = ::new (static_cast<void *>(last->slot(index)))
        T{std::forward<Args>(args)...};
    ++totalSize;
    return *element;
  }

  size_t size() const { return totalSize; }
  bool empty() const { return totalSize == 0; }

  iterator begin() { return iterator(head.get(), totalSize); }
  iterator end() { return iterator(); }
  const_iterator begin() const { return const_iterator(head.get(), totalSize); }
  const_iterator end() const { return const_iterator(); }

  std::unique_ptr<Entry> head;
  Entry *last;
  size_t totalSize = 0;
};

} // namespace Q::ProfilingDetail

#endif // SUPPORT_PROFILING_BLOCKLIST_H
