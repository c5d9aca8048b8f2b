//===- AlignedAllocator.h - Allocator over alignedAlloc -------*- C++ -*-===//
//
// Containers whose storage must start on a 16-byte boundary, such as the
// bytes of a `Buffer`, allocate through this.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_ALIGNEDALLOCATOR_H
#define SUPPORT_ALIGNEDALLOCATOR_H

#include "Support/ProcessUtils.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <new>

namespace Q {

template <typename T> class AlignedAllocator {
public:
  using value_type = T;

  static constexpr uint64_t kAlignment = std::max<uint64_t>(16, alignof(T));

  AlignedAllocator() noexcept = default;
  template <typename U>
  AlignedAllocator(const AlignedAllocator<U> &) noexcept {}

  T *allocate(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T))
      throw std::bad_array_new_length();
    void *memory = alignedAlloc(kAlignment, count * sizeof(T));
    if (!memory)
      throw std::bad_alloc();
    return static_cast<T *>(memory);
  }

  void deallocate(T *memory, size_t) noexcept { std::free(memory); }

  template <typename U>
  bool operator==(const AlignedAllocator<U> &) const noexcept {
    return true;
  }
};

} // namespace Q

#endif // SUPPORT_ALIGNEDALLOCATOR_H
