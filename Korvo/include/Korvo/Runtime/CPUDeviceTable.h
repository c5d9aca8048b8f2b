//===- CPUDeviceTable.h - The process's CPU devices by index ----*- C++ -*-===//
//
// Every CPU device of the process has a one-byte index into this table, which
// lives once per process in `libkorvoglobals`, so every copy of the runtime
// code resolves an index to the same device. Reserving, filling and clearing
// slots is serialised; looking a device up takes no lock, because every
// dereference of a compact device pointer does it.
//
// Each slot also counts, modulo 64, how often it was cleared. An
// asynchronous value records that generation when it is made, so that it can
// tell the device it was made on from a later device that reused the index.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_CPUDEVICETABLE_H
#define KORVO_RUNTIME_CPUDEVICETABLE_H

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/Compiler.h"

#include <array>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <mutex>

namespace Q::Korvo {

class CPUDevice;

namespace Detail {

class CPUDeviceTable {
public:
  /// Index 255 means "no device" and has no slot.
  static constexpr unsigned kNumSlots = 255;
  /// Generations wrap at 64: they must fit the spare bits of a value header.
  static constexpr uint8_t kGenerationMask = 0x3F;

  /// Every index free, every slot empty; index 0 is handed out first.
  CPUDeviceTable();
  CPUDeviceTable(const CPUDeviceTable &) = delete;
  CPUDeviceTable &operator=(const CPUDeviceTable &) = delete;

  /// The process's table, created by the first caller in the process.
  static CPUDeviceTable &getSingleton() {
    static CPUDeviceTable &table = createOrGetSingleton();
    return table;
  }

  /// Takes the most recently freed index; its slot stays empty until
  /// `setCPUDevice`.
  uint8_t reserveIndex();

  void setCPUDevice(uint8_t index, CPUDevice *device);

  /// Empties a filled slot, starts its next generation and frees the index.
  void clearCPUDevice(uint8_t index);

  CPUDevice *getCPUDevice(uint8_t index) const {
    assert(index != kNumSlots && "invalid CPUDevice index");
    CPUDevice *device = allCPUDevices[index].load(std::memory_order_acquire);
    assert(device && "no CPUDevice has been registered for index");
    return device;
  }

  /// The current generation of `index`'s slot.
  uint8_t getGeneration(uint8_t index) const {
    assert(index != kNumSlots && "invalid CPUDevice index");
    return generations[index].load(std::memory_order_relaxed);
  }

  /// The device at `index`, which must still be the one whose values carry
  /// `generation`.
  CPUDevice *getCPUDevice(uint8_t index, uint8_t generation) const {
    CPUDevice *device = getCPUDevice(index);
    if (LLVM_UNLIKELY(getGeneration(index) != generation))
      reportStaleGeneration(index);
    return device;
  }

private:
  static CPUDeviceTable &createOrGetSingleton();
  [[noreturn]] static void reportStaleGeneration(uint8_t index);

  std::mutex mu;
  /// Used as a stack: the last entry is handed out next.
  llvm::SmallVector<uint8_t, 256> freeIndices;
  std::array<std::atomic<CPUDevice *>, kNumSlots> allCPUDevices;
  std::array<std::atomic<uint8_t>, kNumSlots> generations;
};

} // namespace Detail
} // namespace Q::Korvo

#endif // KORVO_RUNTIME_CPUDEVICETABLE_H
