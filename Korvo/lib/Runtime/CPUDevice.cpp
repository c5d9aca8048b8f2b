//===- CPUDevice.cpp - Devices and their compact pointers -----------------===//

#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Globals/KorvoGlobals.h"

#include "Support/TypeID.h"

#include "llvm/Support/ErrorHandling.h"

#include <cassert>

using namespace Q;
using namespace Q::Korvo;

//===----------------------------------------------------------------------===//
// CompactCPUDevicePtr
//===----------------------------------------------------------------------===//

CompactCPUDevicePtr::CompactCPUDevicePtr(CPUDevice *device) {
  // A null device skips the assignment, so the members keep their default values.
  if (device)
    *this = device->getCompactPtr();
}

// Reports the calling thread's own byte as it stands. It never falls back to the global device;
// getCurrentCPUDeviceOrNull adds that step.
CompactCPUDevicePtr CompactCPUDevicePtr::getCurrentCPUDevice() {
  CompactCPUDevicePtr result;
  result.index = *Globals::getCurrentCPUDeviceInTLS();
  return result;
}

// A thread may go from no device to some device, store the same device again, or be cleared with
// an invalid pointer. With the byte at 2, storing 2 or an invalid pointer passes, while storing 3
// trips the assertion.
void CompactCPUDevicePtr::setCurrentCPUDevice(CompactCPUDevicePtr device) {
  uint8_t &current = *Globals::getCurrentCPUDeviceInTLS();
  [[maybe_unused]] bool keepsItsDevice =
      current == kInvalidIndex || !device.isValid() || current == device.index;
  assert(keepsItsDevice &&
         "thread-local CPUDevice must not be overwritten by another CPUDevice");
  current = device.index;
}

// Clears the byte only while it still names this device, so a thread that belongs to another
// device keeps its association. Passing an invalid pointer to setCurrentCPUDevice would clear it
// whatever it held.
void CompactCPUDevicePtr::releaseCurrentCPUDevice(CompactCPUDevicePtr device) {
  uint8_t &current = *Globals::getCurrentCPUDeviceInTLS();
  if (device.isValid() && current == device.index)
    current = kInvalidIndex;
}

//===----------------------------------------------------------------------===//
// CPUDevice
//===----------------------------------------------------------------------===//

static void checkShape(CPUDeviceType type, int32_t numaNode,
                       const CPUDevice::NUMADeviceMap &numaDevices) {
  // Only a partitioned global device owns children, and only a child is tied to a NUMA node.
  // Children therefore never nest, and the tree is at most two levels deep.
  switch (type) {
  case CPUDeviceType::kGlobal:
    assert(numaNode == kAnyNumaNode &&
           "kGlobal CPUDevice must not have NUMA affinity");
    assert(numaDevices.empty() &&
           "kGlobal CPUDevice must not own NUMA sub-devices");
    break;
  case CPUDeviceType::kGlobalPartitioned:
    assert(numaNode == kAnyNumaNode &&
           "kGlobalPartitioned CPUDevice must not have NUMA affinity");
    assert(!numaDevices.empty() &&
           "kGlobalPartitioned CPUDevice must own at least one NUMA device");
    break;
  case CPUDeviceType::kNUMAPartition:
    assert(numaNode != kAnyNumaNode &&
           "kNUMAPartition CPUDevice must have a valid NUMA node");
    assert(numaDevices.empty() &&
           "kNUMAPartition CPUDevice must not own sub-partitions");
    break;
  }
}

// The index in devicePtr has to be reserved before this call, because the work queue was already
// built around the same pointer. The device adopts that index as its runtimeIndex and keeps it
// until the destructor gives it back.
CPUDevice::CPUDevice(CompactCPUDevicePtr devicePtr,
                     std::unique_ptr<Allocator> allocator,
                     std::unique_ptr<WorkQueue> workQueue,
                     CPUDeviceSource source, CPUDeviceType type,
                     int32_t numaNode, llvm::StringRef profileFilename,
                     uint64_t profilingTypeMask,
                     CPUDeviceOptions::ProfilerDebuginfo profilerDebuginfo,
                     NUMADeviceMap numaDevices)
    : signature(
          reinterpret_cast<intptr_t>(
              &Q::Detail::TypeInfoTable::getSingleton()) ^
          reinterpret_cast<intptr_t>(&Detail::CPUDeviceTable::getSingleton())),
      allocator(std::move(allocator)), workQueue(std::move(workQueue)),
      profilerDebuginfo(profilerDebuginfo), runtimeIndex(devicePtr.getIndex()),
      source(source), type(type), numaNode(numaNode),
      readyChain(AsyncValueRef<Chain>::createReady(devicePtr)),
      numaDevices(std::move(numaDevices)) {
  // The parameter of the same name has been moved from and is null by now, so the check must go
  // through the member. The same holds for numaDevices in the next call.
  assert(this->workQueue && "a CPUDevice needs a work queue");
  checkShape(type, numaNode, this->numaDevices);
  // Until this store the slot is null, and the reserved index does not lead to any device.
  Detail::CPUDeviceTable::getSingleton().setCPUDevice(runtimeIndex, this);
  // An empty filename leaves the profiler unset, and the destructor then has no profile to write.
  // NUMA children are created this way.
  if (!profileFilename.empty())
    profiler.emplace(/*granularity=*/0, "Main", profileFilename,
                     profilingTypeMask);
}

CPUDevice::~CPUDevice() {
  // Tasks still queued may look this device up, so it stays registered until
  // its queue has finished.
  workQueue->shutdown();
  // A child whose last reference goes here runs this same destructor, which locks the global
  // device mutex. That mutex is not recursive, so the children must be released before the block
  // below takes it. The parent's queue still holds raw pointers to the children's queues, which is
  // why it was shut down first.
  for (auto &[node, child] : numaDevices)
    child.reset();
  // From here on the index can be reserved by a new device, under a new generation.
  Detail::CPUDeviceTable::getSingleton().clearCPUDevice(runtimeIndex);
  {
    // Device creation reads the global pointer under this mutex; clearing it
    // under the same mutex keeps this object alive for as long as a reader
    // may still hold the pointer.
    std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
    // getOrCreateCPUDevice may have installed a successor once this device's count reached zero,
    // so the pointer is cleared only if it still names this object. For a NUMA child it never
    // does.
    clearGlobalCPUDevicePointerIfEquals(this);
  }
  if (profiler && !profiler->write("-"))
    llvm::report_fatal_error("unable to write time trace profile");
}

// Looks at the thread's own device first and at the global one second. No reference is added, so
// the caller needs some other guarantee that the device stays alive.
CPUDevice *CPUDevice::getCurrentCPUDeviceOrNull() {
  CompactCPUDevicePtr current = CompactCPUDevicePtr::getCurrentCPUDevice();
  if (current.isValid())
    return current.get();
  CPUDevice *global = getGlobalCPUDevicePointer();
  if (!global)
    return nullptr;
  // The lookup has a lasting effect: the thread now belongs to the global device, and later calls
  // return from the first branch.
  CompactCPUDevicePtr::setCurrentCPUDevice(global->getCompactPtr());
  return global;
}
