//===- DelegateThreadPoolWorkQueue.h - One queue per NUMA node --*- C++ -*-===//
//
// The queue of a NUMA-partitioned device: it holds no tasks of its own but
// routes every call to the thread-pool queue of one node. Global worker ids
// are numbered delegate by delegate.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_DELEGATETHREADPOOLWORKQUEUE_H
#define KORVO_RUNTIME_DELEGATETHREADPOOLWORKQUEUE_H

#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"

#include <memory>
#include <vector>

namespace Q::Korvo {

/// Routes to `delegateWorkQueues`, which it does not own; there must be at
/// least one. Makes `cpuDevicePtr` the calling thread's device.
std::unique_ptr<WorkQueue>
createDelegateThreadPoolWorkQueue(CompactCPUDevicePtr cpuDevicePtr,
                                  std::vector<WorkQueue *> delegateWorkQueues);

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_DELEGATETHREADPOOLWORKQUEUE_H
