//===- SingleThreadWorkQueue.h - Tasks run by the waiting thread *- C++ -*-===//
//
// A work queue without threads of its own: its tasks run, in the order they
// were queued, only on a thread that waits in `await` or shuts the queue
// down.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_SINGLETHREADWORKQUEUE_H
#define KORVO_RUNTIME_SINGLETHREADWORKQUEUE_H

#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"

#include <memory>

namespace Q::Korvo {

/// Makes `cpuDevicePtr` the calling thread's device; that thread is expected
/// to be the one that later waits.
std::unique_ptr<WorkQueue>
createSingleThreadWorkQueue(CompactCPUDevicePtr cpuDevicePtr);

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_SINGLETHREADWORKQUEUE_H
