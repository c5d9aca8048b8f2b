//===- HostFactsFuzzer.cpp - Parsers of /proc, /sys and /etc files --------===//
//
// The first byte chooses the reader; the rest is the file it reads, or two
// files separated by the first zero byte. Readers that take a root read a
// fixture tree written here.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/MArchTarget/HostInfo.h"
#include "Support/Threading/CPULimits.h"
#include "Support/Threading/CPUSystemInfo.h"
#include "Support/Threading/NUMATopology.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"

#include <sched.h>
#include <string>

using namespace Q;

namespace {

// Feeds arbitrary bytes to the readers of host files and discards their results, so a finding is a
// crash or a sanitizer report, not a wrong value. The first byte picks the case; readers of text
// get their bytes through `buffer`, and readers that take a root get a tree rebuilt by `tree` for
// that input.
std::unique_ptr<llvm::MemoryBuffer> buffer(llvm::StringRef text) {
  // The copy is followed by a null byte, which a slice of the fuzzer's input does not guarantee.
  return llvm::MemoryBuffer::getMemBufferCopy(text, "fuzz");
}

/// A fresh fixture tree with `files` below it.
std::string
tree(std::initializer_list<std::pair<const char *, llvm::StringRef>> files) {
  static const std::string root = (Fuzz::privateRoot() + "/root").str();
  // Every case shares this one path, so without the removal a file written for an earlier input
  // could change what a later reader sees.
  llvm::sys::fs::remove_directories(root);
  for (const auto &[path, contents] : files)
    if (!Fuzz::writeFile(root + path, contents))
      std::abort();
  return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0)
    return 0;
  llvm::StringRef text = Fuzz::asText(data + 1, size - 1);
  // Without a zero byte, `first` is the whole text and `second` is empty; later zero bytes stay in
  // `second`.
  auto [first, second] = text.split('\0');
  // The modulus must match the number of cases: byte 9 selects case 0 again.
  switch (data[0] % 9) {
  case 0: {
    // A full set keeps the result independent of the CPUs this process may run on.
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      CPU_SET(cpu, &all);
    auto info = Detail::getLinuxX86CPUSystemInfoImpl(all, buffer(text));
    if (info)
      (void)info->getPreferredCpuIDs(8);
    break;
  }
  case 1:
    (void)Detail::getHostCPUModelName(tree({{"/proc/cpuinfo", text}}));
    break;
  case 2:
    (void)Detail::getHostTotalMemoryKB(tree({{"/proc/meminfo", text}}));
    break;
  case 3:
    (void)Detail::getHostOSVersion(tree({{"/etc/os-release", text}}));
    break;
  case 4:
    (void)Detail::getHostIsInContainer(
        tree({{"/proc/self/cgroup", first}, {"/proc/self/mountinfo", second}}));
    break;
  case 5:
    (void)Detail::parseV1CPUCgroupFile(*buffer(text));
    (void)Detail::parseV1CPULimits(*buffer(first), *buffer(second));
    break;
  case 6:
    (void)Detail::parseV2CPUCgroupFile(
        *buffer(text), [](llvm::StringRef path) { return path.contains('a'); });
    (void)Detail::parseV2CPULimits(*buffer(text));
    break;
  // The limit file lies in group `a`, the one a line such as 0::/a in the first part names.
  case 7:
    (void)Detail::getLinuxCPULimits(
        tree({{"/proc/self/cgroup", first},
              {"/sys/fs/cgroup/cgroup.controllers", "cpu\n"},
              {"/sys/fs/cgroup/a/cpu.max", second}}));
    break;
  case 8:
    (void)Detail::readNUMATopology(
        tree({{"/sys/devices/system/node/node0/cpulist", first},
              {"/sys/devices/system/node/node1/cpulist", second},
              {"/sys/bus/pci/devices/0000:3b:00.0/numa_node", second}}));
    break;
  }
  return 0;
}
