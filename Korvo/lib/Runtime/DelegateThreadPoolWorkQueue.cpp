//===- DelegateThreadPoolWorkQueue.cpp - One queue per NUMA node ----------===//

#include "Korvo/Runtime/DelegateThreadPoolWorkQueue.h"

#include "Korvo/Runtime/AsyncValueRef.h"
#include "Support/AlignedAtomic.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>
#include <cassert>
#include <cstdint>

using namespace Q;
using namespace Q::Korvo;

namespace {

// Presents the work queues of several NUMA partitions as one queue with a single range of worker
// ids. The constructor lays the delegates' workers end to end in a table, and a global id is
// turned into a partition and a local id by looking it up there. Tasks with an id go to that
// worker, tasks without one rotate over the partitions, and calls made on a worker thread stay in
// its own partition. The delegates are borrowed from the NUMA child devices.
struct WorkerIdMapping {
  size_t partitionIdx;
  size_t localWorkerId;
};

class alignas(kCacheLineSize) DelegateThreadPoolWorkQueue final
    : public WorkQueue {
public:
  DelegateThreadPoolWorkQueue(CompactCPUDevicePtr cpuDevicePtr,
                              std::vector<WorkQueue *> delegates)
      : delegateWorkQueues(std::move(delegates)), cpuDevicePtr(cpuDevicePtr) {
    assert(!delegateWorkQueues.empty() &&
           "DelegateThreadPoolWorkQueue requires at least one delegate");
    for (auto [index, delegate] : llvm::enumerate(delegateWorkQueues)) {
      size_t parallelism = delegate->getParallelismLevel();
      // Delegates with 2 and 3 workers give {0,0}, {0,1}, {1,0}, {1,1}, {1,2}, so global id 3 is
      // worker 1 of the second partition. This has to agree with the id offsets the partitions
      // were created with, here 0 and 2.
      for (size_t local = 0; local < parallelism; ++local)
        workerMappings.push_back({index, local});
      llvm::append_range(allCpuIds, delegate->getCpuIds());
    }
    // Ties the constructing thread to the device, although the device itself is not registered
    // yet. The destructor undoes this only on a thread whose byte still names the device.
    CompactCPUDevicePtr::setCurrentCPUDevice(cpuDevicePtr);
  }

  ~DelegateThreadPoolWorkQueue() override {
    CompactCPUDevicePtr::releaseCurrentCPUDevice(cpuDevicePtr);
  }

  void addTask(WorkItem &&workItem, int taskId) override {
    // Any negative id means no preference. With two partitions, successive calls go to 0, 1, 0 and
    // so on, and the delegate picks the worker.
    if (taskId < 0) {
      size_t index = roundRobinIdx.fetch_add(1) % delegateWorkQueues.size();
      delegateWorkQueues[index]->addTask(std::move(workItem), kDefaultTaskId);
      return;
    }
    assert(static_cast<size_t>(taskId) < workerMappings.size() &&
           "taskId out of range");
    const WorkerIdMapping &mapping = workerMappings[taskId];
    delegateWorkQueues[mapping.partitionIdx]->addTask(
        std::move(workItem), static_cast<int>(mapping.localWorkerId));
  }

  void addLocalTask(WorkItem &&workItem) override {
    size_t globalId = getCurrentGlobalWorkerID();
    // The all-ones id marks a thread that is not a worker. It has no partition to stay in, so the
    // task joins the rotation.
    if (globalId == ~size_t(0)) {
      addTask(std::move(workItem), kDefaultTaskId);
      return;
    }
    assert(globalId < workerMappings.size() && "global worker ID out of range");
    delegateWorkQueues[workerMappings[globalId].partitionIdx]->addLocalTask(
        std::move(workItem));
  }

  void await(llvm::ArrayRef<AnyAsyncValueRef> values) override;

  bool awaitWithOwnWork(llvm::ArrayRef<AnyAsyncValueRef> values) override {
    size_t globalId = getCurrentGlobalWorkerID();
    // The range test also turns away the all-ones id, so threads that are not workers get the base
    // class behaviour.
    if (globalId < workerMappings.size())
      return delegateWorkQueues[workerMappings[globalId].partitionIdx]
          ->awaitWithOwnWork(values);
    return WorkQueue::awaitWithOwnWork(values);
  }

  size_t getParallelismLevel() const override { return workerMappings.size(); }
  llvm::ArrayRef<size_t> getCpuIds() const override { return allCpuIds; }

  // A task without a preferred worker may run on whichever thread asks. Otherwise the caller must
  // be that very worker: worker 3 gets true for 3 and false for 2. An id beyond the table is
  // refused.
  bool shouldRunInlineForTask(int taskId) const override {
    if (taskId < 0)
      return true;
    return static_cast<size_t>(taskId) < workerMappings.size() &&
           static_cast<size_t>(taskId) == getCurrentGlobalWorkerID();
  }

  // Each delegate is shut down by the NUMA child device that owns it.
  // The partitions drain when their devices go; a hand-off to this queue
  // may still be on its way to one of them.
  void shutdown() override { WorkQueue::waitUntilIdle(); }

  void waitUntilIdle() override {
    // A hand-off on its way reaches a partition before it is looked at.
    WorkQueue::waitUntilIdle();
    for (WorkQueue *partition : delegateWorkQueues)
      partition->waitUntilIdle();
  }

private:
  // Raw pointers, in the order that defines the global worker ids. The owning child devices must
  // outlive every call that forwards to them.
  std::vector<WorkQueue *> delegateWorkQueues;
  llvm::SmallVector<WorkerIdMapping, 3> workerMappings;
  llvm::SmallVector<size_t, 6> allCpuIds;
  // Submitting threads share this counter, and the atomic increment gives each its own turn.
  std::atomic<size_t> roundRobinIdx{0};
  const CompactCPUDevicePtr cpuDevicePtr;
};

} // namespace

void DelegateThreadPoolWorkQueue::await(
    llvm::ArrayRef<AnyAsyncValueRef> values) {
  // A thread that is no worker has the all-ones id, which is out of range.
  size_t globalId = getCurrentGlobalWorkerID();
  if (globalId < workerMappings.size()) {
    delegateWorkQueues[workerMappings[globalId].partitionIdx]->await(values);
    return;
  }

  // Skips blocking when nothing is pending, which includes an empty list.
  if (llvm::all_of(values, [](const AnyAsyncValueRef &value) {
        return value.isReady();
      }))
    return;
  Korvo::Detail::blockUntilReady(values);
}

// The order of the vector fixes the worker numbering, and ownership of the queues stays with the
// caller's side.
std::unique_ptr<WorkQueue> Korvo::createDelegateThreadPoolWorkQueue(
    CompactCPUDevicePtr cpuDevicePtr,
    std::vector<WorkQueue *> delegateWorkQueues) {
  return std::make_unique<DelegateThreadPoolWorkQueue>(
      cpuDevicePtr, std::move(delegateWorkQueues));
}
