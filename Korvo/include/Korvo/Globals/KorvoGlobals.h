//===- KorvoGlobals.h - Korvo state that is one per process -----*- C++ -*-===//
//
// `kelvo`, `libtoskrt` and compiled programs each carry a copy of the Korvo
// runtime code, yet they must share one device table, one global device and
// one current-device byte per thread. That state lives in the shared library
// `libkorvoglobals`, reached through the functions below. The library knows
// none of the runtime's types: it hands out pointers to them and stores the
// creation options of the global device in an opaque record.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_GLOBALS_KORVOGLOBALS_H
#define KORVO_GLOBALS_KORVOGLOBALS_H

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>

#define KORVOGLOBALS_EXPORT __attribute__((visibility("default")))

namespace Q::Korvo {

class CPUDevice;

namespace Detail {
class CPUDeviceTable;
} // namespace Detail

namespace Globals {

/// One value of a type the globals library does not know. The runtime code
/// that defines the type creates, overwrites and reads the value; the library
/// only keeps the record at a fixed address. The value is never destroyed:
/// copies of the runtime may compare with it until the process ends. Not
/// synchronised by itself; callers hold the lock that guards the record.
class OpaqueRecord {
public:
  /// The value, or null before the first `assign`. `T` must be the type of
  /// every earlier `assign`.
  template <typename T> T *get() const { return static_cast<T *>(value); }

  /// Overwrites the value by copy assignment, creating it on first use.
  template <typename T> void assign(const T &newValue) {
    if (value)
      *static_cast<T *>(value) = newValue;
    else
      value = new T(newValue);
  }

private:
  void *value = nullptr;
};

/// The process's CPU device table. The first call stores what `create`
/// returns (concurrent first callers wait for it); every later call, from
/// any thread or copy of the runtime, returns the same table without a lock.
KORVOGLOBALS_EXPORT Detail::CPUDeviceTable &getCPUDeviceTableSingleton(
    llvm::function_ref<Detail::CPUDeviceTable *()> create);

/// The calling thread's current-device index (an index into the device
/// table; 255 is none, the value every thread starts with).
KORVOGLOBALS_EXPORT uint8_t *getCurrentCPUDeviceInTLS();

} // namespace Globals

/// The global CPU device, or null. Holds no reference.
KORVOGLOBALS_EXPORT CPUDevice *getGlobalCPUDevicePointer();

/// Publishes `device` as the global device. Callers hold the global CPU
/// device mutex.
KORVOGLOBALS_EXPORT void setGlobalCPUDevicePointer(CPUDevice *device);

/// Clears the global device only if it is `device`, in one atomic step, so a
/// device destroyed after a successor was published leaves the successor.
KORVOGLOBALS_EXPORT void clearGlobalCPUDevicePointerIfEquals(CPUDevice *device);

/// Held for the whole creation of the global device.
KORVOGLOBALS_EXPORT std::mutex &getGlobalCPUDeviceMutex();

/// The options the global device was created with, as an opaque record of
/// `CPUDeviceOptions`: `assign<CPUDeviceOptions>` after a creation,
/// `get<CPUDeviceOptions>` to compare. Callers hold the global CPU device
/// mutex.
KORVOGLOBALS_EXPORT Globals::OpaqueRecord *
getStoredGlobalCPUDeviceCreationOptions();

/// The allocator behind `TCMallocAllocator`. Allocations never fail: an
/// exhausted heap or an alignment that is not a power of two ends the
/// process with a message.
namespace TCMallocGlobals {

/// At least `size` bytes aligned to `alignment`.
KORVOGLOBALS_EXPORT void *tc_new(size_t alignment, size_t size);

/// The same, from NUMA partition 0 or 1.
KORVOGLOBALS_EXPORT void *tc_new(size_t alignment, size_t size, int partition);

/// Called on the thread whose request the heap could not meet, before the
/// process ends with the status 1. It runs where the heap is exhausted and
/// any lock may be held, so it may only make calls that are safe in a signal
/// handler. One hook at a time; null is none.
using OutOfMemoryHook = void (*)();

/// Installs `hook` and returns the one it replaces.
KORVOGLOBALS_EXPORT OutOfMemoryHook setOutOfMemoryHook(OutOfMemoryHook hook);

/// Makes `line`, which must stay valid while it is installed, what ending
/// for want of memory says, and returns the one it replaces; null is "out of
/// memory".
KORVOGLOBALS_EXPORT const char *setOutOfMemoryLine(const char *line);

/// Ends the process as an exhausted heap does, also for another allocator
/// that ran out: the hook runs, what the standard output holds is written,
/// the line and a newline go to the standard error and the status is 1.
/// Safe where the heap is exhausted and any lock may be held.
[[noreturn]] KORVOGLOBALS_EXPORT void exitOutOfMemory();

/// Frees memory from either `tc_new`; null is ignored. A block of up to 256
/// bytes stays with the freeing thread, for its next request of that size
/// with at most the fundamental alignment, unless the thread already keeps
/// many such blocks; the rest go back when the thread ends.
KORVOGLOBALS_EXPORT void tc_delete(void *pointer);

} // namespace TCMallocGlobals
} // namespace Q::Korvo

#endif // KORVO_GLOBALS_KORVOGLOBALS_H
