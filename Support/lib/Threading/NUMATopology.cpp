//===- NUMATopology.cpp - Memory nodes and their CPUs and devices ---------===//

#include "Support/Threading/NUMATopology.h"

#include "FileBuffer.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <optional>

using namespace Q;
using llvm::StringRef;

/// CPU numbers at or above this come from a corrupt list, not from a kernel;
/// refusing them keeps a bad range from exhausting memory.
static constexpr uint64_t kMaxCpuId = 1 << 16;

// The machine is read on the first call and the outcome kept for the life of the process, an error
// included; later changes are not seen.
const ErrorOr<NUMATopology> &NUMATopology::get() {
  static const ErrorOr<NUMATopology> topology = Detail::readNUMATopology("");
  return topology;
}

std::vector<uint64_t> NUMATopology::getCpuIdsForNumaNode(int numaNode) const {
  auto it = cpuIdsPerNumaNode.find(numaNode);
  return it == cpuIdsPerNumaNode.end() ? std::vector<uint64_t>() : it->second;
}

// Gives -1 for a CPU that appeared in no node's list.
int NUMATopology::getNumaNodeForCpuId(size_t cpuId) const {
  auto it = cpuIdToNumaNode.find(cpuId);
  return it == cpuIdToNumaNode.end() ? -1 : it->second;
}

std::vector<std::string>
NUMATopology::getPciBusesForNumaNode(int numaNode) const {
  auto it = pciBusesPerNumaNode.find(numaNode);
  return it == pciBusesPerNumaNode.end() ? std::vector<std::string>()
                                         : it->second;
}

int NUMATopology::getNumaNodeForPciBus(StringRef pciBusId) const {
  auto it = pciBusToNumaNode.find(pciBusId);
  return it == pciBusToNumaNode.end() ? -1 : it->second;
}

/// A kernel CPU list such as "0-3,8-11"; none when a item does not parse.
static std::optional<std::vector<uint64_t>> parseCpuList(StringRef text) {
  std::vector<uint64_t> cpus;
  llvm::SmallVector<StringRef, 8> items;
  // Trimming drops the newline that ends the kernel's text. A node without CPUs has an empty list,
  // which yields an empty vector rather than none.
  text.trim().split(items, ',', /*MaxSplit=*/-1,
                    /*KeepEmpty=*/false);
  for (StringRef item : items) {
    auto [firstText, lastText] = item.split('-');
    uint64_t first, last;
    if (firstText.getAsInteger(10, first) || first >= kMaxCpuId)
      return std::nullopt;
    // Without a dash, split returns the whole item as its first part, so equal sizes mean a single
    // CPU. For "5-" the sizes differ, and the empty second part then fails to parse.
    if (item.size() == firstText.size()) {
      cpus.push_back(first);
      continue;
    }
    if (lastText.getAsInteger(10, last) || last >= kMaxCpuId)
      return std::nullopt;
    // For "0-3" this adds 0, 1, 2 and 3; a reversed range such as "5-3" adds nothing. The bound on
    // `last` also keeps the counter from wrapping.
    for (uint64_t cpu = first; cpu <= last; ++cpu)
      cpus.push_back(cpu);
  }
  return cpus;
}

/// The device directory name with its domain widened to eight digits and its
/// letters in upper case: 0000:3b:00.0 becomes 00000000:3B:00.0.
static std::string normalizePciBusId(StringRef name) {
  std::string result;
  size_t colon = name.find(':');
  // In 0000:3b:00.0 the colon is at 4, so four zeros go in front. A name without a colon gives
  // npos, which is not below 8, and gets no padding.
  if (colon < 8)
    result.assign(8 - colon, '0');
  result += name.upper();
  return result;
}

// Fills both PCI maps as far as it can: a device whose node cannot be read is skipped, and a
// directory that cannot be listed ends the loop without failing the topology.
static void readPciDevices(StringRef root, NUMATopology &topology) {
  std::error_code ec;
  for (llvm::sys::fs::directory_iterator
           it((root + "/sys/bus/pci/devices").str(), ec),
       end;
       !ec && it != end; it.increment(ec)) {
    std::unique_ptr<llvm::MemoryBuffer> nodeFile =
        Detail::fileBuffer(it->path() + "/numa_node");
    if (!nodeFile)
      continue;
    // Signed because the kernel reports -1 for a device tied to no node; such devices are grouped
    // under -1.
    int32_t node;
    if (nodeFile->getBuffer().trim().getAsInteger(10, node))
      continue;
    std::string busId =
        normalizePciBusId(llvm::sys::path::filename(it->path()));
    // The list takes a copy first, since the next statement moves the string into the map.
    topology.pciBusesPerNumaNode[node].push_back(busId);
    topology.pciBusToNumaNode.insert_or_assign(std::move(busId), node);
  }
  // Directory order is unspecified, so sorting gives the same list on every read.
  for (auto &[node, buses] : topology.pciBusesPerNumaNode)
    llvm::sort(buses);
}

// Every path is built under `root`, so a directory tree laid out like /sys can stand in for the
// live one. Only a failure to list the nodes, or finding none, is an error; missing CPU lists or
// devices just leave gaps.
ErrorOr<NUMATopology> Detail::readNUMATopology(StringRef root) {
  NUMATopology topology;
  std::string nodesDir = (root + "/sys/devices/system/node").str();
  std::error_code ec;
  for (llvm::sys::fs::directory_iterator it(nodesDir, ec), end;
       !ec && it != end; it.increment(ec)) {
    StringRef name = llvm::sys::path::filename(it->path());
    int32_t node;
    // Accepts "node12" as 12 and passes over other entries of the directory, such as "online" or
    // "possible".
    if (name.size() > 3 && name.consume_front("node") &&
        !name.getAsInteger(10, node))
      topology.numaNodes.push_back(node);
  }
  // Covers both a directory that did not open and a listing that broke off midway, so a partial
  // set of nodes is never returned.
  if (ec)
    return Error("Failed to enumerate NUMA nodes: " + ec.message());
  if (topology.numaNodes.empty())
    return Error("No NUMA nodes found");
  llvm::sort(topology.numaNodes);
  // unique only drops neighbours that are equal, so the sort has to come first.
  topology.numaNodes.erase(llvm::unique(topology.numaNodes),
                           topology.numaNodes.end());

  for (int32_t node : topology.numaNodes) {
    std::unique_ptr<llvm::MemoryBuffer> cpuList =
        fileBuffer(nodesDir + "/node" + llvm::Twine(node) + "/cpulist");
    // The node stays in numaNodes but gets no CPU entries, so lookups for it return an empty list.
    if (!cpuList)
      continue;
    std::optional<std::vector<uint64_t>> cpus =
        parseCpuList(cpuList->getBuffer());
    if (!cpus)
      continue;
    // Must run before the list is moved below. If two nodes claim a CPU, the higher node wins,
    // because nodes are visited in ascending order.
    for (uint64_t cpu : *cpus)
      topology.cpuIdToNumaNode.insert_or_assign(cpu, node);
    topology.cpuIdsPerNumaNode[node] = std::move(*cpus);
  }

  readPciDevices(root, topology);
  return topology;
}
