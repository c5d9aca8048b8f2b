//===- Allocator.cpp - Memory of a CPU device -----------------------------===//

#include "Korvo/Runtime/Allocator.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Support/ADT/ConcurrentAppendingVector.h"
#include "Support/ProcessUtils.h"
#include "Support/Threading/SpinWait.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

using namespace Q;
using namespace Q::Korvo;
using llvm::dbgs;

// Builds the chain of allocators that serves a CPU device. The bottom one gets memory from the C
// library, from the process-wide heap in TCMallocGlobals, or from fresh page mappings that turn
// inaccessible when freed. Leak checking and profiling are wrappers: each owns the allocator below
// it, forwards requests to it and keeps counts that its destructor reports. Requests travel from
// the outermost wrapper inward, so a block must be freed through the same outermost allocator that
// returned it, or the wrappers' books no longer match.
Allocator::~Allocator() = default;

void Allocator::vtableAnchor() {}

//===----------------------------------------------------------------------===//
// Allocators that get memory
//===----------------------------------------------------------------------===//

namespace {
class MallocAllocator final : public Allocator {
public:
  void *allocateBytes(size_t size, size_t alignment) override {
    return alignedAlloc(alignment, size);
  }
  // The size is not needed: the C library finds a block's extent from the pointer alone.
  void deallocateBytes(void *pointer, size_t) override { std::free(pointer); }
};
} // namespace

void *TCMallocAllocator::allocateBytes(size_t size, size_t alignment) {
  // The test for -1, no placement, has to come before the mask below: -1 & 1 is 1 and would pick
  // partition 1.
  if (numaPlacement == -1)
    return TCMallocGlobals::tc_new(alignment, size);
  // The low bit folds any placement onto the two partitions: 0 and 2 give 0, 1 and 3 give 1.
  return TCMallocGlobals::tc_new(alignment, size, numaPlacement & 1);
}

// Null is accepted, and the size is ignored because the heap asks the block itself for its usable
// size.
void TCMallocAllocator::deallocateBytes(void *pointer, size_t) {
  TCMallocGlobals::tc_delete(pointer);
}

void TCMallocAllocator::vtableAnchor() {}

std::unique_ptr<Allocator> Korvo::createMallocAllocator() {
  return std::make_unique<MallocAllocator>();
}

std::unique_ptr<Allocator> Korvo::createTCMallocAllocator() {
  return std::make_unique<TCMallocAllocator>();
}

//===----------------------------------------------------------------------===//
// Leak checking and profiling
//===----------------------------------------------------------------------===//

namespace {
// Keeps a size for each live block and forwards to the allocator it owns. The counters are atomic
// so that they can be read without the lock; `mu` guards only the map.
class LeakCheckAllocator : public Allocator {
public:
  // The placement is read from `base` before the move, since the base class is initialised ahead
  // of the members.
  explicit LeakCheckAllocator(std::unique_ptr<Allocator> base)
      : Allocator(base->getNumaPlacement()), baseAllocator(std::move(base)) {}

  // Runs while the map and the wrapped allocator still exist; members are destroyed only after
  // this body.
  ~LeakCheckAllocator() override { checkLeak(); }

  void *allocateBytes(size_t size, size_t alignment) override;
  void deallocateBytes(void *pointer, size_t size) override;

protected:
  std::atomic<int64_t> numBytesAllocated{0};
  std::atomic<int64_t> numAllocations{0};

private:
  void checkLeak();

  std::mutex mu;
  llvm::DenseMap<void *, size_t> sizeMap;
  std::unique_ptr<Allocator> baseAllocator;
};

// Frees need no override: the outstanding counts only grow in allocateBytes, so sampling there is
// enough for the maxima. Deriving from the leak checker means that profiling also checks for
// leaks.
class ProfilingAllocator final : public LeakCheckAllocator {
public:
  using LeakCheckAllocator::LeakCheckAllocator;

  ~ProfilingAllocator() override;

  void *allocateBytes(size_t size, size_t alignment) override;

private:
  std::atomic<int64_t> maxAllocations{0};
  std::atomic<int64_t> maxBytesAllocated{0};
  std::atomic<uint64_t> totalBytesAllocated{0};
  std::atomic<uint64_t> totalAllocations{0};
};
} // namespace

void *LeakCheckAllocator::allocateBytes(size_t size, size_t alignment) {
  // Counted before the base is called and taken back if it returns null, so another thread may
  // briefly see a request that yields no block.
  numAllocations.fetch_add(1);
  numBytesAllocated.fetch_add(static_cast<int64_t>(size));
  void *pointer = baseAllocator->allocateBytes(size, alignment);
  if (!pointer) {
    // An empty request to the use-after-free allocator, or an exhausted
    // heap: freeing null changes nothing, so there is nothing to track.
    numAllocations.fetch_sub(1);
    numBytesAllocated.fetch_sub(static_cast<int64_t>(size));
    return nullptr;
  }
  {
    // The entry must exist before the pointer is returned, because the caller may free it at once
    // from another thread. The base call stays outside the lock.
    std::lock_guard<std::mutex> lock(mu);
    sizeMap[pointer] = size;
  }
  DEBUG_WITH_TYPE(
      "leak-check",
      dbgs() << "allocateBytes(" << size << "B) = 0x"
             << llvm::utohexstr(reinterpret_cast<uintptr_t>(pointer),
                                /*LowerCase=*/true)
             << "\n");
  return pointer;
}

// Settles the books first and frees last. A caller may pass 0 for an unknown size; any other value
// must equal the recorded one.
void LeakCheckAllocator::deallocateBytes(void *pointer, size_t size) {
  if (!pointer)
    return;
  [[maybe_unused]] int64_t previousAllocations = numAllocations.fetch_sub(1);
  assert(previousAllocations > 0 &&
         "calls to deallocateBytes not balanced by allocateBytes");
  size_t storedSize;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = sizeMap.find(pointer);
    assert(it != sizeMap.end() && "deallocating ptr which is not allocated");
    storedSize = it->second;
    // Erased before the base frees the block. In the other order, another thread could be given
    // the same address and record it, and this erase would then drop the new entry.
    sizeMap.erase(it);
  }
  assert((size == 0 || size == storedSize) && "size mismatch at dealloc");
  [[maybe_unused]] int64_t previousBytes =
      numBytesAllocated.fetch_sub(static_cast<int64_t>(storedSize));
  assert(previousBytes >= static_cast<int64_t>(storedSize) &&
         "deallocating more bytes than currently have outstanding");
  // Passes on the recorded size, not the caller's. A 10000-byte block freed with size 0 still
  // reaches the use-after-free allocator as 10000, which then protects all its pages instead of
  // the first.
  baseAllocator->deallocateBytes(pointer, storedSize);
  DEBUG_WITH_TYPE(
      "leak-check",
      dbgs() << "deallocateBytes(0x"
             << llvm::utohexstr(reinterpret_cast<uintptr_t>(pointer),
                                /*LowerCase=*/true)
             << ", " << storedSize << "B)\n");
}

void LeakCheckAllocator::checkLeak() {
  int64_t allocations = numAllocations.load();
  int64_t bytes = numBytesAllocated.load();
  // Both counts matter: a leaked zero-byte block that the base answered with a real pointer leaves
  // 1 allocation and 0 bytes.
  if (allocations == 0 && bytes == 0)
    return;
  llvm::raw_ostream &os = llvm::errs();
  os << "Memory leak detected: " << allocations << " alive allocations, "
     << bytes << " alive bytes:\n";
  {
    std::lock_guard<std::mutex> lock(mu);
    for (const auto &[pointer, size] : sizeMap)
      os << "  0x"
         << llvm::utohexstr(reinterpret_cast<uintptr_t>(pointer),
                            /*LowerCase=*/true)
         << " (" << size << "B)\n";
  }
  os.flush();
  // Ends the process, so a leak is fatal even though it is found in a destructor.
  llvm::reportFatalInternalError("Memory leak detected");
}

/// Raises `maximum` to `value` unless another thread raised it further.
static void raiseMaximum(std::atomic<int64_t> &maximum, int64_t value) {
  int64_t current = maximum.load();
  SpinWaiter<true> waiter;
  // A failed exchange reloads `current`, so the test is repeated against the newest maximum.
  // Raising 5 to 7 while another thread stores 9 ends the loop with 9 kept.
  while (current < value && !maximum.compare_exchange_weak(current, value))
    waiter.wait();
}

void *ProfilingAllocator::allocateBytes(size_t size, size_t alignment) {
  void *pointer = LeakCheckAllocator::allocateBytes(size, alignment);
  // The totals count requests and never go down; an empty request answered with null still adds 1
  // here, while the outstanding counts were already rolled back.
  totalAllocations.fetch_add(1);
  totalBytesAllocated.fetch_add(size);
  raiseMaximum(maxAllocations, numAllocations.load());
  raiseMaximum(maxBytesAllocated, numBytesAllocated.load());
  return pointer;
}

// Prints before the base destructor's leak check, so the profile appears even when that check ends
// the process.
ProfilingAllocator::~ProfilingAllocator() {
  llvm::raw_ostream &os = llvm::errs();
  std::string rule(53, '-');
  os << rule << "\n"
     << "Q::Korvo::Allocator profile:\n"
     << "  Total number of allocations:           " << totalAllocations.load()
     << "\n"
     << "  Total bytes allocated:                 "
     << totalBytesAllocated.load() << "\n"
     << "  Max number of outstanding allocations: " << maxAllocations.load()
     << "\n"
     << "  Max outstanding bytes allocated:       " << maxBytesAllocated.load()
     << "\n"
     << rule << "\n";
  os.flush();
  // The leak checker's destructor runs the leak check next.
}

std::unique_ptr<Allocator>
Korvo::createLeakCheckAllocator(std::unique_ptr<Allocator> base) {
  return std::make_unique<LeakCheckAllocator>(std::move(base));
}

std::unique_ptr<Allocator>
Korvo::createProfilingAllocator(std::unique_ptr<Allocator> base) {
  return std::make_unique<ProfilingAllocator>(std::move(base));
}

//===----------------------------------------------------------------------===//
// Use-after-free catching
//===----------------------------------------------------------------------===//

namespace {
// Gives each block its own mapping and never unmaps it before the allocator dies, so a freed
// address is not reused and a later access faults. The cost is at least one page per block and
// address space that grows with every allocation.
class UseAfterFreeAllocator final : public Allocator {
public:
  UseAfterFreeAllocator() : allocations(1024) {}
  ~UseAfterFreeAllocator() override;

  void *allocateBytes(size_t size, size_t alignment) override;
  void deallocateBytes(void *pointer, size_t size) override;

private:
  /// Every mapping made, with its length; appended under a lock, read
  /// without one.
  ConcurrentAppendingVector<std::pair<void *, size_t>> allocations;
};
} // namespace

void *UseAfterFreeAllocator::allocateBytes(size_t size, size_t alignment) {
  if (size == 0)
    return nullptr;
  // Mappings start on a page boundary, which satisfies every smaller power-of-two alignment
  // without further work.
  assert(alignment <= static_cast<size_t>(sysconf(_SC_PAGESIZE)) &&
         "use-after-free allocator cannot align beyond a page");
  void *pointer = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // Callers do not check for null.
  if (pointer == MAP_FAILED)
    llvm::reportFatalInternalError("use-after-free allocator: unable to map " +
                                   llvm::Twine(size) +
                                   " bytes: " + std::strerror(errno));
  // Recorded so that the destructor can unmap the block; freeing it leaves the entry in place.
  allocations.emplace_back(pointer, size);
  return pointer;
}

// Protection works on whole pages, so the length is rounded up: with 4096-byte pages, size 5000
// closes two pages. The block is not unmapped, which would let the kernel hand out its address
// again.
void UseAfterFreeAllocator::deallocateBytes(void *pointer, size_t size) {
  if (!pointer)
    return;
  // A caller that does not know the size still loses access to the block's
  // first page rather than to nothing.
  if (mprotect(pointer, size == 0 ? 1 : size, PROT_NONE) != 0)
    llvm::reportFatalInternalError(
        "use-after-free allocator: unable to protect a freed block: " +
        llvm::Twine(std::strerror(errno)));
}

// Unmaps freed and live blocks alike, so no pointer from this allocator may be used afterwards. No
// thread may still be allocating, as the count is read once.
UseAfterFreeAllocator::~UseAfterFreeAllocator() {
  for (uint64_t i = 0, e = allocations.size(); i != e; ++i)
    munmap(allocations[i].first, allocations[i].second);
}

std::unique_ptr<Allocator> Korvo::createUseAfterFreeAllocator() {
  return std::make_unique<UseAfterFreeAllocator>();
}

//===----------------------------------------------------------------------===//
// The chain
//===----------------------------------------------------------------------===//

std::unique_ptr<Allocator>
Korvo::getAllocator(const AllocatorOptions &options) {
  // Exactly one bottom allocator is chosen, and use-after-free catching wins when the tcmalloc
  // option is set too.
  std::unique_ptr<Allocator> allocator;
  if (options.useAfterFreeAllocator)
    allocator = createUseAfterFreeAllocator();
  else if (options.tcmallocAllocator)
    allocator = createTCMallocAllocator();
  else
    allocator = createMallocAllocator();
  // Wrappers go on from the inside out. With both options set, the profiler surrounds the leak
  // checker, so its report and its own leak check come before the inner check.
  if (options.leakCheckedAllocator)
    allocator = createLeakCheckAllocator(std::move(allocator));
  if (options.profilingAllocator)
    allocator = createProfilingAllocator(std::move(allocator));
  return allocator;
}
