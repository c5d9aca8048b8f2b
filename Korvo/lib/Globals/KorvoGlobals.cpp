//===- KorvoGlobals.cpp - libkorvoglobals ---------------------------------===//
//
// Plain storage and a heap. Every object has static storage, so its address
// is fixed for the life of the process; the mutexes, pointers and the
// thread-local byte are constant-initialised and usable before any
// constructor of the process runs.
//
//===----------------------------------------------------------------------===//

#include "Korvo/Globals/KorvoGlobals.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

using namespace Q::Korvo;

namespace {
constinit std::mutex cpuDeviceTableMutex;
constinit std::atomic<Detail::CPUDeviceTable *> cpuDeviceTable{nullptr};
constinit thread_local uint8_t currentCPUDevice = 255;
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

/// Callers never check for null, so exhaustion and misuse end the process
/// here rather than at some later dereference.
[[noreturn]] static void failAllocation(const char *reason, size_t alignment,
                                        size_t size) {
  std::fprintf(stderr, "korvoglobals: %s (%zu bytes aligned to %zu)\n", reason,
               size, alignment);
  std::abort();
}

void *TCMallocGlobals::tc_new(size_t alignment, size_t size) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0)
    failAllocation("alignment is not a power of two", alignment, size);
  void *memory;
  // malloc already aligns to the largest fundamental alignment.
  if (alignment <= alignof(std::max_align_t)) {
    memory = std::malloc(size);
  } else {
    size_t roundedSize = (size + alignment - 1) & ~(alignment - 1);
    if (roundedSize < size)
      failAllocation("out of memory", alignment, size);
    memory = std::aligned_alloc(alignment, roundedSize);
  }
  // A zero-byte request may legitimately give null; retry as one byte so the
  // caller always gets a unique block it can free.
  if (!memory && size == 0)
    return tc_new(alignment, 1);
  if (!memory)
    failAllocation("out of memory", alignment, size);
  return memory;
}

void *TCMallocGlobals::tc_new(size_t alignment, size_t size, int partition) {
  // One heap serves both partitions: pages land on the node preferred by the
  // memory policy of the thread that first touches them, which the workers of
  // a partition set to their own node.
  (void)partition;
  return tc_new(alignment, size);
}

void TCMallocGlobals::tc_delete(void *pointer) { std::free(pointer); }
