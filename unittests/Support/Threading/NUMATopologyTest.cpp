//===- NUMATopologyTest.cpp -----------------------------------------------===//

#include "Support/Threading/NUMATopology.h"

#include "TestUtils/FixtureTree.h"

#include "gtest/gtest.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

using namespace Q;
using Q::Testing::FixtureTree;

namespace {

// Checks how Detail::readNUMATopology turns a sysfs tree into maps between NUMA nodes, CPUs and
// PCI buses. Most tests build a small tree in a FixtureTree, with writeNode adding node
// directories below kNodes, and pass its path as the root to read. They then query the result in
// both directions, from a node to its CPUs or buses and back. The last test reads the real machine
// through NUMATopology::get, so it checks only general properties and accepts an error.
constexpr const char *kNodes = "/sys/devices/system/node";

// Makes the node's directory and, if a list is given, its cpulist file. No list and an empty list
// are different inputs: an empty file gives the node an entry without CPUs, a missing file gives
// it no entry.
void writeNode(const FixtureTree &tree, llvm::StringRef name,
               std::optional<llvm::StringRef> cpuList) {
  std::string dir = (kNodes + llvm::Twine("/") + name).str();
  tree.makeDir(dir);
  if (cpuList)
    tree.write(dir + "/cpulist", *cpuList);
}

TEST(NUMATopologyTest, CpuLists) {
  // hasEntry separates a list that was read from one that was rejected: "3-1" is read as no CPUs
  // and keeps its entry, while "4-x" gets none. cpus follows the order of the text, so "7,0-1"
  // gives 7, 0, 1.
  struct Case {
    const char *cpuList;
    bool hasEntry;
    std::vector<uint64_t> cpus;
  } cases[] = {
      {"0-3,8-11\n", true, {0, 1, 2, 3, 8, 9, 10, 11}},
      {"0,2,4\n", true, {0, 2, 4}},
      {"7,0-1\n", true, {7, 0, 1}},
      {"5\n", true, {5}},
      {"3-3\n", true, {3}},
      {"\n", true, {}},
      {"", true, {}},
      {"3-1\n", true, {}},
      {"0,,2,\n", true, {0, 2}},
      {"4-x\n", false, {}},
      {"-4\n", false, {}},
      {"0-1-2\n", false, {}},
      {"a\n", false, {}},
      {"0 - 3\n", false, {}},
      // A corrupt list must not exhaust memory.
      {"0-18446744073709551615\n", false, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cpuList);
    FixtureTree tree;
    writeNode(tree, "node0", c.cpuList);
    writeNode(tree, "node1", "100\n");
    ErrorOr<NUMATopology> topology = Detail::readNUMATopology(tree.path());
    ASSERT_FALSE(topology.isError()) << topology.getError();
    // Node 0 is listed even when its CPU list was rejected, since the directory alone makes a
    // node.
    EXPECT_EQ(topology->getNumaNodes(), (std::vector<int32_t>{0, 1}));
    // The map is asked directly because getCpuIdsForNumaNode returns an empty list both for an
    // empty entry and for none.
    EXPECT_EQ(topology->cpuIdsPerNumaNode.count(0), size_t(c.hasEntry));
    EXPECT_EQ(topology->getCpuIdsForNumaNode(0), c.cpus);
    for (uint64_t cpu : c.cpus)
      EXPECT_EQ(topology->getNumaNodeForCpuId(cpu), 0) << cpu;
    // A bad list leaves only its own node out.
    EXPECT_EQ(topology->getNumaNodeForCpuId(100), 1);
  }
}

TEST(NUMATopologyTest, NodesAndCpuMap) {
  FixtureTree tree;
  writeNode(tree, "node0", "0-3\n");
  writeNode(tree, "node1", "4-7\n");
  // CPU 3 is in node0's list as well, to show which node a CPU claimed twice maps to.
  writeNode(tree, "node10", "8,3\n");
  writeNode(tree, "node2", "9-x\n");
  writeNode(tree, "node3", std::nullopt);
  // Neither name has a number after "node", so these two add no node and CPUs 12 and 13 stay
  // unmapped.
  writeNode(tree, "nodeX", "12\n");
  writeNode(tree, "node", "13\n");
  tree.write(std::string(kNodes) + "/possible", "0-10\n");
  tree.write(std::string(kNodes) + "/has_cpu", "0-2,10\n");

  ErrorOr<NUMATopology> topology = Detail::readNUMATopology(tree.path());
  ASSERT_FALSE(topology.isError()) << topology.getError();
  // The order is numeric: sorted as text, node10 would come before node2.
  EXPECT_EQ(topology->getNumaNodes(), (std::vector<int32_t>{0, 1, 2, 3, 10}));
  EXPECT_EQ(topology->getCpuIdsForNumaNode(0),
            (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_EQ(topology->getCpuIdsForNumaNode(10), (std::vector<uint64_t>{8, 3}));
  EXPECT_TRUE(topology->getCpuIdsForNumaNode(2).empty());
  EXPECT_TRUE(topology->getCpuIdsForNumaNode(3).empty());
  EXPECT_TRUE(topology->getCpuIdsForNumaNode(42).empty());
  // The entries are those of nodes 0, 1 and 10; node 2's list is malformed and node 3 has no list.
  EXPECT_EQ(topology->cpuIdsPerNumaNode.size(), 3u);

  // Both node 0 and node 10 keep CPU 3 in their lists, but the reverse map holds one node per CPU,
  // and here it is 10. A CPU in no accepted list gives -1, even for a number far above the others.
  struct Case {
    size_t cpu;
    int node;
  } cases[] = {{0, 0},  {2, 0},  {3, 10},  {4, 1},   {7, 1},
               {8, 10}, {9, -1}, {12, -1}, {13, -1}, {1000, -1}};
  for (const Case &c : cases)
    EXPECT_EQ(topology->getNumaNodeForCpuId(c.cpu), c.node) << c.cpu;
}

TEST(NUMATopologyTest, PciDevices) {
  FixtureTree tree;
  writeNode(tree, "node0", "0\n");
  const std::string devices = "/sys/bus/pci/devices";
  tree.write(devices + "/0000:5e:00.0/numa_node", "1\n");
  tree.write(devices + "/0000:3b:00.0/numa_node", "1\n");
  tree.write(devices + "/0000:af:00.1/numa_node", "garbage\n");
  // Domains of different widths come out padded to eight digits: this one becomes
  // 00010000:01:00.0, and the next is that wide already. Hex letters become upper case, so
  // 0000:3b:00.0 above is found as 00000000:3B:00.0.
  tree.write(devices + "/10000:01:00.0/numa_node", "0\n");
  tree.write(devices + "/00000000:02:00.0/numa_node", "0\n");
  tree.makeDir(devices + "/0000:00:04.0");
  // The kernel lists devices as links into the device tree.
  tree.write("/sys/devices/pci0000:00/0000:00:1f.2/numa_node", "-1\n");
  // create_link takes the target first and returns an error code, which is false on success.
  ASSERT_FALSE(llvm::sys::fs::create_link(
      tree.resolve("/sys/devices/pci0000:00/0000:00:1f.2"),
      tree.resolve(devices + "/0000:00:1f.2")));

  ErrorOr<NUMATopology> topology = Detail::readNUMATopology(tree.path());
  ASSERT_FALSE(topology.isError()) << topology.getError();
  using Buses = std::vector<std::string>;
  // The buses are expected in sorted order, although 5e was written before 3b.
  EXPECT_EQ(topology->getPciBusesForNumaNode(1),
            (Buses{"00000000:3B:00.0", "00000000:5E:00.0"}));
  EXPECT_EQ(topology->getPciBusesForNumaNode(0),
            (Buses{"00000000:02:00.0", "00010000:01:00.0"}));
  // A -1 read from numa_node is stored like any other node, so the device can be listed under -1.
  EXPECT_EQ(topology->getPciBusesForNumaNode(-1), (Buses{"00000000:00:1F.2"}));
  EXPECT_TRUE(topology->getPciBusesForNumaNode(5).empty());

  EXPECT_EQ(topology->getNumaNodeForPciBus("00000000:3B:00.0"), 1);
  EXPECT_EQ(topology->getNumaNodeForPciBus("00000000:00:1F.2"), -1);
  EXPECT_EQ(topology->getNumaNodeForPciBus("00000000:AF:00.1"), -1);
  EXPECT_EQ(topology->getNumaNodeForPciBus("00000000:00:04.0"), -1);
  // The -1 answers above look alike, but only the 1F.2 device has an entry. Of the seven devices,
  // the one with garbage and the one without a numa_node file are left out, which leaves five.
  EXPECT_EQ(topology->pciBusToNumaNode.size(), 5u);
}

TEST(NUMATopologyTest, Errors) {
  FixtureTree noSysfs;
  ErrorOr<NUMATopology> missing = Detail::readNUMATopology(noSysfs.path());
  ASSERT_TRUE(missing.isError());
  EXPECT_EQ(
      std::string(missing.getError()),
      "Failed to enumerate NUMA nodes: " +
          std::make_error_code(std::errc::no_such_file_or_directory).message());

  FixtureTree noNodes;
  // Here the directory can be listed but holds no numbered node, which must give a different error
  // from a directory that is missing.
  noNodes.makeDir(std::string(kNodes) + "/power");
  noNodes.makeDir(std::string(kNodes) + "/node");
  noNodes.write(std::string(kNodes) + "/online", "0\n");
  ErrorOr<NUMATopology> none = Detail::readNUMATopology(noNodes.path());
  ASSERT_TRUE(none.isError());
  EXPECT_STREQ(none.getError(), "No NUMA nodes found");
}

TEST(NUMATopologyTest, ThisMachine) {
  const ErrorOr<NUMATopology> &topology = NUMATopology::get();
  // Both calls must return the same object, not an equal copy.
  EXPECT_EQ(&topology, &NUMATopology::get());
  if (topology.isError()) {
    llvm::StringRef message = topology.getError();
    EXPECT_TRUE(message.starts_with("Failed to enumerate NUMA nodes: ") ||
                message == "No NUMA nodes found")
        << message.str();
    return;
  }
  const std::vector<int32_t> &nodes = topology->getNumaNodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_TRUE(std::is_sorted(nodes.begin(), nodes.end()));
  for (int32_t node : nodes) {
    EXPECT_GE(node, 0);
    for (uint64_t cpu : topology->getCpuIdsForNumaNode(node)) {
      EXPECT_LT(cpu, 1024u);
      EXPECT_EQ(topology->getNumaNodeForCpuId(cpu), node) << cpu;
    }
  }
}

} // namespace
