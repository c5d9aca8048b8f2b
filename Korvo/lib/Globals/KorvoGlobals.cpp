//===- KorvoGlobals.cpp - libkorvoglobals ---------------------------------===//
//
// Plain storage and a heap. Every object has static storage, so its address
// is fixed for the life of the process; the mutexes, pointers and the
// thread-local byte are constant-initialised and usable before any
// constructor of the process runs.
//
// The heap is the C library's with a cache of small blocks in front of it:
// each thread keeps the blocks it freed, a bounded list per size class, and
// hands them out again. Tasks allocate and free a few small blocks each,
// mostly on one worker, more of them at a time than the C library's own
// per-thread cache holds.
//
//===----------------------------------------------------------------------===//

#include "Korvo/Globals/KorvoGlobals.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <unistd.h>

using namespace Q::Korvo;

namespace {
constinit std::mutex cpuDeviceTableMutex;
constinit std::atomic<Detail::CPUDeviceTable *> cpuDeviceTable{nullptr};
// The library is bound when the process starts, never opened later, so its
// thread-local storage can be in the static block that the thread pointer
// reaches without a call.
#define KORVOGLOBALS_TLS __attribute__((tls_model("initial-exec")))
constinit thread_local uint8_t currentCPUDevice KORVOGLOBALS_TLS = 255;
constinit std::atomic<CPUDevice *> globalCPUDevice{nullptr};
constinit std::mutex globalCPUDeviceMutex;
constinit Globals::OpaqueRecord storedCreationOptions;
} // namespace

Detail::CPUDeviceTable &Globals::getCPUDeviceTableSingleton(
    llvm::function_ref<Detail::CPUDeviceTable *()> create) {
  // The table is never destroyed: workers of any copy of the runtime may
  // resolve device indices until the process ends.
  if (Detail::CPUDeviceTable *table =
          cpuDeviceTable.load(std::memory_order_acquire))
    return *table;
  std::lock_guard<std::mutex> lock(cpuDeviceTableMutex);
  Detail::CPUDeviceTable *table =
      cpuDeviceTable.load(std::memory_order_relaxed);
  if (!table) {
    table = create();
    if (!table) {
      std::fputs("korvoglobals: the CPU device table could not be created\n",
                 stderr);
      std::abort();
    }
    cpuDeviceTable.store(table, std::memory_order_release);
  }
  return *table;
}

uint8_t *Globals::getCurrentCPUDeviceInTLS() { return &currentCPUDevice; }

CPUDevice *Q::Korvo::getGlobalCPUDevicePointer() {
  return globalCPUDevice.load(std::memory_order_acquire);
}

void Q::Korvo::setGlobalCPUDevicePointer(CPUDevice *device) {
  globalCPUDevice.store(device, std::memory_order_release);
}

void Q::Korvo::clearGlobalCPUDevicePointerIfEquals(CPUDevice *device) {
  globalCPUDevice.compare_exchange_strong(device, nullptr,
                                          std::memory_order_acq_rel);
}

std::mutex &Q::Korvo::getGlobalCPUDeviceMutex() { return globalCPUDeviceMutex; }

Globals::OpaqueRecord *Q::Korvo::getStoredGlobalCPUDeviceCreationOptions() {
  return &storedCreationOptions;
}

/// Callers never check for null, so misuse ends the process here rather
/// than at some later dereference.
[[noreturn]] static void failAllocation(const char *reason, size_t alignment,
                                        size_t size) {
  std::fprintf(stderr, "korvoglobals: %s (%zu bytes aligned to %zu)\n", reason,
               size, alignment);
  std::abort();
}

/// Writes every byte, continuing after partial and interrupted writes.
static void writeAll(int fd, const char *data, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

static constinit std::atomic<TCMallocGlobals::OutOfMemoryHook> outOfMemoryHook{
    nullptr};

static constinit std::atomic<const char *> outOfMemoryLine{nullptr};

/// Exhaustion ends the process as running out of stack does: what the
/// program printed is kept, one line says why, and the status is 1. The
/// standard output's buffer is written straight to its descriptor, since the
/// C library's flush takes the stream's lock, which the thread that ran out
/// may hold.
void TCMallocGlobals::exitOutOfMemory() {
  // Threads that run out together say it once: the first ends the process
  // while the others wait.
  static constinit std::atomic<bool> ending{false};
  if (ending.exchange(true, std::memory_order_acq_rel))
    while (true)
      ::pause();
  if (TCMallocGlobals::OutOfMemoryHook hook =
          outOfMemoryHook.load(std::memory_order_acquire))
    hook();
#ifdef __GLIBC__
  FILE *out = stdout;
  if (out->_IO_write_ptr > out->_IO_write_base)
    writeAll(out->_fileno, out->_IO_write_base,
             static_cast<size_t>(out->_IO_write_ptr - out->_IO_write_base));
#endif
  const char *line = outOfMemoryLine.load(std::memory_order_acquire);
  if (!line)
    line = "out of memory";
  writeAll(2, line, std::strlen(line));
  writeAll(2, "\n", 1);
  _exit(1);
}

namespace {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
// A sanitizer must see every free, or it misses uses after it.
#define KORVOGLOBALS_NO_BLOCK_CACHE 1
#endif
#endif

/// Class `c` holds blocks whose usable size is at least `16 * c + 24`
/// bytes: the C library's heap gives 24 for the smallest request and grows
/// its blocks in steps of 16.
constexpr unsigned kNumSizeClasses = 16;
constexpr size_t kMaxCachedSize = 16 * (kNumSizeClasses - 1) + 24;
/// Enough for the blocks that a worker's tasks free before it starts new
/// ones; the rest goes back to the C library's heap.
constexpr uint32_t kMaxBlocksPerClass = 64;

struct FreeBlock {
  FreeBlock *next;
};

enum class CacheStatus : uint8_t { kUnused, kLive, kClosed };

/// Trivially destructible, so that a free after the thread's destructors
/// have run still finds it, closed.
struct BlockCache {
  FreeBlock *heads[kNumSizeClasses];
  uint32_t counts[kNumSizeClasses];
  CacheStatus status;
};
constinit thread_local BlockCache blockCache KORVOGLOBALS_TLS = {};

/// Gives a thread's cached blocks back when the thread ends.
struct BlockCacheCloser {
  ~BlockCacheCloser() {
    BlockCache &cache = blockCache;
    cache.status = CacheStatus::kClosed;
    for (unsigned c = 0; c < kNumSizeClasses; ++c) {
      while (FreeBlock *block = cache.heads[c]) {
        cache.heads[c] = block->next;
        std::free(block);
      }
      cache.counts[c] = 0;
    }
  }
};
thread_local BlockCacheCloser blockCacheCloser;

[[gnu::noinline]] bool openBlockCache(BlockCache &cache) {
  if (cache.status == CacheStatus::kClosed)
    return false;
  // Touching the closer registers its destructor for this thread.
  (void)&blockCacheCloser;
  cache.status = CacheStatus::kLive;
  return true;
}

/// A cached block for a request of `size` bytes, or null; `size` grows to
/// the whole class, so that the heap's block for it, whatever that heap
/// rounds to, comes back into the same class when freed.
void *takeCachedBlock(size_t &size) {
#ifdef KORVOGLOBALS_NO_BLOCK_CACHE
  (void)size;
  return nullptr;
#else
  if (size > kMaxCachedSize)
    return nullptr;
  unsigned c = size <= 24 ? 0 : unsigned((size - 24 + 15) / 16);
  size = 16 * size_t(c) + 24;
  BlockCache &cache = blockCache;
  FreeBlock *block = cache.heads[c];
  if (!block)
    return nullptr;
  cache.heads[c] = block->next;
  --cache.counts[c];
  return block;
#endif
}

bool cacheBlock(void *pointer) {
#ifdef KORVOGLOBALS_NO_BLOCK_CACHE
  (void)pointer;
  return false;
#else
  size_t usable = malloc_usable_size(pointer);
  if (usable < 24 || usable >= kMaxCachedSize + 16)
    return false;
  unsigned c = unsigned((usable - 24) / 16);
  BlockCache &cache = blockCache;
  if (cache.status != CacheStatus::kLive && !openBlockCache(cache))
    return false;
  if (cache.counts[c] == kMaxBlocksPerClass)
    return false;
  auto *block = static_cast<FreeBlock *>(pointer);
  block->next = cache.heads[c];
  cache.heads[c] = block;
  ++cache.counts[c];
  return true;
#endif
}
} // namespace

void *TCMallocGlobals::tc_new(size_t alignment, size_t size) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    failAllocation("alignment is not a power of two", alignment, size);
  // Every cached block came from the C library's heap and so has at least
  // its fundamental alignment.
  if (alignment <= alignof(std::max_align_t))
    if (void *cached = takeCachedBlock(size))
      return cached;
  void *memory;
  // malloc already aligns to the largest fundamental alignment.
  if (alignment <= alignof(std::max_align_t)) {
    memory = std::malloc(size);
  } else {
    size_t roundedSize = (size + alignment - 1) & ~(alignment - 1);
    if (roundedSize < size)
      exitOutOfMemory();
    memory = std::aligned_alloc(alignment, roundedSize);
  }
  // A zero-byte request may legitimately give null; retry as one byte so the
  // caller always gets a unique block it can free.
  if (!memory && size == 0)
    return tc_new(alignment, 1);
  if (!memory)
    exitOutOfMemory();
  return memory;
}

void *TCMallocGlobals::tc_new(size_t alignment, size_t size, int partition) {
  // One heap serves both partitions: pages land on the node preferred by the
  // memory policy of the thread that first touches them, which the workers of
  // a partition set to their own node.
  (void)partition;
  return tc_new(alignment, size);
}

TCMallocGlobals::OutOfMemoryHook
TCMallocGlobals::setOutOfMemoryHook(OutOfMemoryHook hook) {
  return outOfMemoryHook.exchange(hook, std::memory_order_acq_rel);
}

const char *TCMallocGlobals::setOutOfMemoryLine(const char *line) {
  return outOfMemoryLine.exchange(line, std::memory_order_acq_rel);
}

void TCMallocGlobals::tc_delete(void *pointer) {
  if (pointer && cacheBlock(pointer))
    return;
  std::free(pointer);
}
