//===- CPUDeviceTable.cpp - The process's CPU devices by index ------------===//

#include "Korvo/Runtime/CPUDeviceTable.h"
#include "Korvo/Globals/KorvoGlobals.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::Korvo;
using namespace Q::Korvo::Detail;

// Maps small indices to live CPUDevice pointers and keeps a generation for each index, so that a
// reused index can be told from its earlier use. An index goes round a cycle: reserveIndex takes
// it off the free list, setCPUDevice fills its slot, and clearCPUDevice empties the slot, advances
// the generation and frees the index. The mutex covers these three steps, while slots and
// generations are atomics.
CPUDeviceTable::CPUDeviceTable() {
  // Popped from the back: 0 is handed out first, then 1, and so on.
  for (unsigned index = kNumSlots; index-- > 0;)
    freeIndices.push_back(uint8_t(index));
  for (std::atomic<CPUDevice *> &slot : allCPUDevices)
    slot.store(nullptr, std::memory_order_relaxed);
  for (std::atomic<uint8_t> &generation : generations)
    generation.store(0, std::memory_order_relaxed);
}

CPUDeviceTable &CPUDeviceTable::createOrGetSingleton() {
  return Globals::getCPUDeviceTableSingleton(
      [] { return new CPUDeviceTable(); });
}

// The free list is a stack, so the index freed last is reused first: with 0, 1 and 2 taken and 1
// cleared, the next call returns 1. Its slot stays null until setCPUDevice.
uint8_t CPUDeviceTable::reserveIndex() {
  std::lock_guard<std::mutex> lock(mu);
  assert(!freeIndices.empty() && "too many CPUDevices are currently active");
  uint8_t index = freeIndices.pop_back_val();
  assert(!allCPUDevices[index].load(std::memory_order_relaxed) &&
         "index is still occupied by a CPUDevice");
  return index;
}

void CPUDeviceTable::setCPUDevice(uint8_t index, CPUDevice *device) {
  assert(index != kNumSlots && "invalid CPUDevice index");
  std::lock_guard<std::mutex> lock(mu);
  // The release store lets a thread that loads the slot with acquire see what was written to the
  // device before this call.
  allCPUDevices[index].store(device, std::memory_order_release);
}

void CPUDeviceTable::clearCPUDevice(uint8_t index) {
  assert(index != kNumSlots && "invalid CPUDevice index");
  std::lock_guard<std::mutex> lock(mu);
  assert(allCPUDevices[index].load(std::memory_order_relaxed) &&
         "no CPUDevice has been registered for index");
  assert(freeIndices.size() < kNumSlots && "all indices are already free");
  allCPUDevices[index].store(nullptr, std::memory_order_release);
  uint8_t generation = generations[index].load(std::memory_order_relaxed);
  // The mask makes the generation wrap to 0 after its largest value. Since the mutex is held,
  // whoever reserves the index next finds the slot empty and the generation already advanced.
  generations[index].store((generation + 1) & kGenerationMask,
                           std::memory_order_relaxed);
  freeIndices.push_back(index);
}

void CPUDeviceTable::reportStaleGeneration(uint8_t index) {
  // The cast makes the index print as a number; Twine would show a uint8_t as a character.
  llvm::report_fatal_error(
      llvm::Twine("AsyncValue outlived its CPUDevice: index ") +
      llvm::Twine(unsigned(index)) + " now names another CPUDevice");
}
