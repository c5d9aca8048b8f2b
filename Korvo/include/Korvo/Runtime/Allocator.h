//===- Allocator.h - Memory of a CPU device ---------------------*- C++ -*-===//
//
// Every CPU device owns one allocator. Two of them get memory (the C library
// and the runtime globals library); the debugging ones wrap another
// allocator: a leak checker, a profiler that also reports totals and peaks,
// and a use-after-free catcher that makes freed blocks inaccessible.
// Memory must go back to the allocator chain that handed it out.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_ALLOCATOR_H
#define KORVO_RUNTIME_ALLOCATOR_H

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Q::Korvo {

/// Called from every worker at once.
class Allocator {
public:
  explicit Allocator(int32_t numaPlacement = -1)
      : numaPlacement(numaPlacement) {}
  Allocator(const Allocator &) = delete;
  Allocator &operator=(const Allocator &) = delete;

  virtual ~Allocator();

  /// At least `size` bytes aligned to `alignment` (a power of two).
  virtual void *allocateBytes(size_t size, size_t alignment) = 0;

  /// Frees a block; `size` is the size it was allocated with, or 0 when the
  /// caller does not know it.
  virtual void deallocateBytes(void *pointer, size_t size) = 0;

  virtual void vtableAnchor();

  /// The NUMA node this allocator serves, -1 for none.
  int32_t getNumaPlacement() const { return numaPlacement; }

protected:
  int32_t numaPlacement;
};

/// The allocator switches of the device options.
struct AllocatorOptions {
  bool leakCheckedAllocator = false;
  bool tcmallocAllocator = false;
  bool profilingAllocator = false;
  bool useAfterFreeAllocator = false;
};

/// Gets memory from the runtime globals library's `tc_new`; a NUMA placement
/// other than -1 selects the partition by its low bit.
class TCMallocAllocator : public Allocator {
public:
  using Allocator::Allocator;

  void *allocateBytes(size_t size, size_t alignment) override;
  void deallocateBytes(void *pointer, size_t size) override;
  void vtableAnchor() override;
};

/// `Q::alignedAlloc` and `free`.
std::unique_ptr<Allocator> createMallocAllocator();

std::unique_ptr<Allocator> createTCMallocAllocator();

/// Counts and records every live block of `base`; stops the process on an
/// unbalanced free, and at destruction when any block is still alive.
std::unique_ptr<Allocator>
createLeakCheckAllocator(std::unique_ptr<Allocator> base);

/// A leak checker that also prints totals and peaks to the error stream
/// when it is destroyed.
std::unique_ptr<Allocator>
createProfilingAllocator(std::unique_ptr<Allocator> base);

/// One fresh mapping per block; a freed block stays mapped without access,
/// so a later touch faults at once. Address space is never reused while the
/// allocator lives.
std::unique_ptr<Allocator> createUseAfterFreeAllocator();

/// The allocator chain the switches ask for: the use-after-free, tcmalloc or
/// malloc allocator, wrapped in a leak checker and then a profiler when
/// asked.
std::unique_ptr<Allocator> getAllocator(const AllocatorOptions &options);

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_ALLOCATOR_H
