//===- CPUDeviceCreation.cpp - The process's global CPU device ------------===//

#include "Korvo/Runtime/CPUDeviceCreation.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "Korvo/Runtime/DelegateThreadPoolWorkQueue.h"
#include "Korvo/Runtime/SingleThreadWorkQueue.h"
#include "Korvo/Runtime/ThreadPoolWorkQueue.h"
#include "Support/Threading/NUMATopology.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::Korvo;

// Builds the process's global CPU device, or hands out a further reference to the one that is
// alive. getOrCreateCPUDevice holds the global device mutex throughout: it reserves an index,
// builds the allocator and work queue around it, constructs the device, then records the options
// and publishes the pointer. With NUMA partitioning, createPartitionedWorkQueue first makes one
// child device per node and joins their queues behind a delegating queue. The children travel back
// through numaDevices and end up owned by the global device.
static std::chrono::microseconds getBusyWaitTime(size_t busyWaitTime) {
  using Microseconds = std::chrono::microseconds;
  // The count type is signed, so a very large size_t would turn negative in the cast. With 64-bit
  // types, ~size_t(0) is cut to 2^63-1 instead of becoming -1.
  return Microseconds(static_cast<Microseconds::rep>(
      std::min<size_t>(busyWaitTime, Microseconds::max().count())));
}

/// One thread pool per NUMA node behind a delegating queue; every CPU of
/// every node gets a pinned worker.
static std::unique_ptr<WorkQueue> createPartitionedWorkQueue(
    CompactCPUDevicePtr cpuDevicePtr, CPUDeviceSource source,
    const CPUDeviceOptions &options, CPUDevice::NUMADeviceMap &numaDevices) {
  // Partitioning cannot go on without a topology, so an error ends the process here. The call at
  // the end of getOrCreateCPUDevice ignores its result, and the other queue types get by without
  // one.
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  if (!topology)
    llvm::report_fatal_error(llvm::Twine(topology.getError()));

  std::vector<WorkQueue *> delegateWorkQueues;
  // Gives each partition its own range of global worker ids. Nodes with 4 and 8 workers get
  // offsets 0 and 4. The delegating queue numbers workers by the same running sum, so both must go
  // through the nodes in the same order.
  size_t globalWorkerIdOffset = 0;
  std::chrono::microseconds busyWait =
      getBusyWaitTime(options.threadBusyWaitTime);
  for (auto [position, node] : llvm::enumerate(topology->getNumaNodes())) {
    // The name carries the node's position in the list, while the map and the child device are
    // keyed by the node itself; the two can differ.
    std::string partitionName =
        (options.poolName + " (NUMA " + llvm::Twine(position) + ")").str();
    // Each child takes an index of its own. On two nodes a partitioned device uses three, the
    // parent's being reserved first.
    CompactCPUDevicePtr numaDevicePtr = CompactCPUDevicePtr::reserve();
    std::unique_ptr<Allocator> partitionAllocator =
        getAllocator(options.getAllocatorOptions());
    std::unique_ptr<WorkQueue> partitionWorkQueue =
        createPartitionedThreadPoolWorkQueue(
            numaDevicePtr, node, busyWait, partitionName, globalWorkerIdOffset);
    // Both the parallelism and the raw pointer have to be read before the queue is moved into the
    // child, which leaves this unique_ptr null.
    size_t parallelism = partitionWorkQueue->getParallelismLevel();
    delegateWorkQueues.push_back(partitionWorkQueue.get());
    numaDevices[node] = CPUDeviceRef::take(new CPUDevice(
        numaDevicePtr, std::move(partitionAllocator),
        std::move(partitionWorkQueue), source, CPUDeviceType::kNUMAPartition,
        node, /*profileFilename=*/"", /*profilingTypeMask=*/~uint64_t(0),
        CPUDeviceOptions::kNoProfiler, CPUDevice::NUMADeviceMap()));
    globalWorkerIdOffset += parallelism;
  }
  return createDelegateThreadPoolWorkQueue(cpuDevicePtr,
                                           std::move(delegateWorkQueues));
}

// With allowUsingExistingOptions false, options that differ from the stored ones end the process.
// poolName is left out of that comparison, so a request that differs only there still gets the
// existing device.
CPUDeviceRef Korvo::getOrCreateCPUDevice(CPUDeviceSource source,
                                         const CPUDeviceOptions &options,
                                         bool allowUsingExistingOptions) {
  std::lock_guard<std::mutex> lock(getGlobalCPUDeviceMutex());
  Globals::OpaqueRecord *storedOptions =
      getStoredGlobalCPUDeviceCreationOptions();

  // A device whose last reference is already gone is on its way out and
  // counts as absent.
  if (CPUDevice *existing = getGlobalCPUDevicePointer()) {
    if (!allowUsingExistingOptions &&
        options != *storedOptions->get<CPUDeviceOptions>())
      llvm::report_fatal_error(
          "Korvo::getOrCreateCPUDevice called requesting different options "
          "to those used to create the existing CPUDevice.");
    // A count that has reached zero is not revived; control then falls through and builds a
    // replacement.
    if (existing->addRefUnlessZero())
      return CPUDeviceRef::take(existing);
  }

  // The thread's own byte, not `getCurrentCPUDeviceOrNull`, which would
  // adopt a dying global device.
  if (CompactCPUDevicePtr::getCurrentCPUDevice().isValid())
    llvm::report_fatal_error("creating a CPUDevice from a thread already "
                             "associated with an outer CPUDevice");

  // The queue needs the pointer before the device exists, so the index is reserved first and
  // resolves only once the CPUDevice constructor has registered itself.
  CompactCPUDevicePtr cpuDevicePtr = CompactCPUDevicePtr::reserve();
  std::unique_ptr<Allocator> allocator =
      getAllocator(options.getAllocatorOptions());
  std::unique_ptr<WorkQueue> workQueue;
  CPUDeviceType type = CPUDeviceType::kGlobal;
  CPUDevice::NUMADeviceMap numaDevices;
  // The single-thread choice is tested first and wins even when numaPartitioned is also set.
  if (options.workQueueType == CPUDeviceOptions::kSingleThread) {
    workQueue = createSingleThreadWorkQueue(cpuDevicePtr);
  } else if (!options.numaPartitioned) {
    workQueue = createThreadPoolWorkQueue(
        cpuDevicePtr, options.numThreads, options.maxThreads,
        options.mainWillDonate, options.withAffinity,
        getBusyWaitTime(options.threadBusyWaitTime), options.poolName);
  } else {
    // Fills numaDevices as well, so it must run before that map is moved into the device.
    // numThreads, maxThreads, mainWillDonate and withAffinity are not consulted on this path.
    workQueue =
        createPartitionedWorkQueue(cpuDevicePtr, source, options, numaDevices);
    type = CPUDeviceType::kGlobalPartitioned;
  }

  auto *newCPUDevice = new CPUDevice(
      cpuDevicePtr, std::move(allocator), std::move(workQueue), source, type,
      kAnyNumaNode, options.profileFilename, options.runtimeProfilingTypeMask,
      options.profilerDebuginfo, std::move(numaDevices));
  // The options and the global pointer change under one mutex, so a later caller that finds the
  // device compares against the options it was built from.
  storedOptions->assign(options);
  // Reads the host topology once while the process is young; later users
  // find it cached.
  (void)NUMATopology::get();
  // The pointer does not keep the device alive: the returned reference does, and the device's
  // destructor clears the pointer.
  setGlobalCPUDevicePointer(newCPUDevice);
  return CPUDeviceRef::take(newCPUDevice);
}
