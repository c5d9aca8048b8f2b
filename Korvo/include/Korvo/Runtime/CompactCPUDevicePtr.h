//===- CompactCPUDevicePtr.h - A CPU device named by one byte ---*- C++ -*-===//
//
// Every asynchronous value, work item and worker names its device by its
// index in the process's device table, so that the name fits into one byte of
// a value header. A compact pointer holds no reference: whoever holds one
// keeps the device alive by other means.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_COMPACTCPUDEVICEPTR_H
#define KORVO_RUNTIME_COMPACTCPUDEVICEPTR_H

#include "Korvo/Runtime/CPUDeviceTable.h"

#include <cassert>
#include <cstdint>

namespace Q::Korvo {

class CPUDevice;

class CompactCPUDevicePtr {
public:
  static constexpr uint8_t kInvalidIndex = 255;

  /// No device.
  constexpr CompactCPUDevicePtr() = default;

  /// Null gives no device; otherwise the device's table index.
  CompactCPUDevicePtr(CPUDevice *device);

  explicit CompactCPUDevicePtr(uint8_t index) : index(index) {
    assert(index != kInvalidIndex && "Too many Runtime instances created");
  }

  /// Reserves a table index for a device about to be built.
  static CompactCPUDevicePtr reserve() {
    return CompactCPUDevicePtr(
        Detail::CPUDeviceTable::getSingleton().reserveIndex());
  }

  // Inlined: the runtime's C functions look a device up on every call.
  LLVM_ATTRIBUTE_ALWAYS_INLINE CPUDevice *get() const {
    return Detail::CPUDeviceTable::getSingleton().getCPUDevice(index);
  }
  CPUDevice *operator->() const { return get(); }
  operator CPUDevice &() const { return *get(); }

  uint8_t getIndex() const { return index; }
  bool isValid() const { return index != kInvalidIndex; }

  /// The calling thread's device; invalid when it has none.
  static CompactCPUDevicePtr getCurrentCPUDevice();

  /// Makes `device` the calling thread's device; an invalid pointer clears
  /// it. A thread that belongs to one device never silently moves to
  /// another.
  static void setCurrentCPUDevice(CompactCPUDevicePtr device);

  /// Clears the calling thread's device if it is `device`: a queue that made
  /// its device the creating thread's undoes that when it is destroyed, and
  /// leaves a thread that belongs to another device alone.
  static void releaseCurrentCPUDevice(CompactCPUDevicePtr device);

  friend bool operator==(CompactCPUDevicePtr a, CompactCPUDevicePtr b) {
    return a.index == b.index;
  }
  friend bool operator!=(CompactCPUDevicePtr a, CompactCPUDevicePtr b) {
    return a.index != b.index;
  }

private:
  uint8_t index = kInvalidIndex;
};

static_assert(sizeof(CompactCPUDevicePtr) == 1);

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_COMPACTCPUDEVICEPTR_H
