//===- NUMATopology.h - Memory nodes and their CPUs and devices -*- C++ -*-===//
//
// Which CPUs and which PCI devices belong to which NUMA node, read once per
// process from sysfs.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_THREADING_NUMATOPOLOGY_H
#define SUPPORT_THREADING_NUMATOPOLOGY_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Q {

struct NUMATopology {
  /// Node numbers, ascending.
  std::vector<int32_t> numaNodes;
  /// Each node's CPUs in the order the kernel lists them.
  std::map<int32_t, std::vector<uint64_t>> cpuIdsPerNumaNode;
  std::map<uint64_t, int32_t> cpuIdToNumaNode;
  /// Each node's PCI devices as normalised addresses (00000000:3B:00.0),
  /// sorted; devices without a node are filed under -1.
  std::map<int32_t, std::vector<std::string>> pciBusesPerNumaNode;
  std::map<std::string, int32_t, std::less<>> pciBusToNumaNode;

  /// The process's topology, read on the first call and never again.
  static const ErrorOr<NUMATopology> &get();

  const std::vector<int32_t> &getNumaNodes() const { return numaNodes; }
  /// Empty for a node without an entry.
  std::vector<uint64_t> getCpuIdsForNumaNode(int numaNode) const;
  /// -1 for a CPU that no node lists.
  int getNumaNodeForCpuId(size_t cpuId) const;
  /// Empty for a node without devices.
  std::vector<std::string> getPciBusesForNumaNode(int numaNode) const;
  /// -1 for an unknown address; `pciBusId` must be normalised.
  int getNumaNodeForPciBus(llvm::StringRef pciBusId) const;
};

namespace Detail {

/// Reads the topology below `root` (empty for the real /sys).
ErrorOr<NUMATopology> readNUMATopology(llvm::StringRef root);

} // namespace Detail
} // namespace Q

#endif // SUPPORT_THREADING_NUMATOPOLOGY_H
