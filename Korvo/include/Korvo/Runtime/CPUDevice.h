//===- CPUDevice.h - An execution resource of the runtime -------*- C++ -*-===//
//
// A CPU device owns an allocator, a work queue, an optional time-trace
// profiler and, when it is partitioned by NUMA node, one child device per
// node. It is counted; the process context holds the global device. The
// device registers itself in the process's device table under the index
// reserved for it, so that values and work items can name it with one byte,
// and leaves the table when its last reference goes.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_CPUDEVICE_H
#define KORVO_RUNTIME_CPUDEVICE_H

#include "Korvo/Runtime/Allocator.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Korvo/Runtime/CPUDeviceOptions.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/CompactCPUDevicePtr.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "Support/Profiling/TimeTraceProfiler.h"
#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"

#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace Q::Korvo {

/// Who asked for a device.
enum class CPUDeviceSource : uint8_t {
  QelContext = 0,
  ZarnStdlib = 1,
  CPUDeviceContext = 2,
  Test = 3,
};

enum class CPUDeviceType : uint8_t {
  /// One undivided pool.
  kGlobal = 0,
  /// A global device whose work is spread over NUMA child devices.
  kGlobalPartitioned = 1,
  /// A child device bound to one NUMA node.
  kNUMAPartition = 2,
};

class CPUDevice;
using CPUDeviceRef = RCRef<CPUDevice>;

class CPUDevice : public ReferenceCounted<CPUDevice> {
public:
  /// Child devices by NUMA node; the device holds one reference to each.
  using NUMADeviceMap = std::map<int32_t, CPUDeviceRef>;

  /// Builds the device under `devicePtr`, reserved for it beforehand, and
  /// registers it there. An empty `profileFilename` means no profiler.
  CPUDevice(CompactCPUDevicePtr devicePtr, std::unique_ptr<Allocator> allocator,
            std::unique_ptr<WorkQueue> workQueue, CPUDeviceSource source,
            CPUDeviceType type, int32_t numaNode,
            llvm::StringRef profileFilename, uint64_t profilingTypeMask,
            CPUDeviceOptions::ProfilerDebuginfo profilerDebuginfo,
            NUMADeviceMap numaDevices);

  /// Shuts the work queue down, releases the children, leaves the table and
  /// the global device pointer, and writes the profile.
  ~CPUDevice();

  /// The calling thread's device. A thread without one adopts the global
  /// device, if there is one.
  static CPUDevice *getCurrentCPUDeviceOrNull();

  CPUDeviceSource getSource() const { return source; }
  CPUDeviceType getType() const { return type; }
  CompactCPUDevicePtr getCompactPtr() const {
    return CompactCPUDevicePtr(runtimeIndex);
  }
  /// Available from the start: the input of work that depends on nothing.
  const AsyncValueRef<Chain> &getReadyChain() const { return readyChain; }
  TimeTraceProfiler *getProfiler() { return profiler ? &*profiler : nullptr; }
  CPUDeviceOptions::ProfilerDebuginfo getProfilerDebuginfo() const {
    return profilerDebuginfo;
  }
  Allocator &getAllocator() const { return *allocator; }
  WorkQueue &getWorkQueue() const { return *workQueue; }
  int32_t getNumaNode() const { return numaNode; }
  size_t getNumNumaDevices() const { return numaDevices.size(); }
  /// Ties the device to this process's type and device tables.
  intptr_t getSignature() const { return signature; }

private:
  intptr_t signature;
  std::unique_ptr<Allocator> allocator;
  std::unique_ptr<WorkQueue> workQueue;
  std::optional<TimeTraceProfiler> profiler;
  CPUDeviceOptions::ProfilerDebuginfo profilerDebuginfo;
  uint8_t runtimeIndex;
  CPUDeviceSource source;
  CPUDeviceType type;
  int32_t numaNode;
  AsyncValueRef<Chain> readyChain;
  NUMADeviceMap numaDevices;
};

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_CPUDEVICE_H
