//===- HostInfoTest.cpp ---------------------------------------------------===//

#include "Support/MArchTarget/HostInfo.h"

#include "Support/MArchTarget/TargetInfo.h"
#include "Support/Threading/CPUSystemInfo.h"

#include "TestUtils/FixtureTree.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/TargetParser/Host.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <filesystem>
#include <optional>
#include <thread>

using namespace Q;
using ::testing::StartsWith;

namespace {

/// A fixture tree that also lays out the CPU cache description.
class FixtureRoot : public Testing::FixtureTree {
public:
  /// One cache index folder; a null field leaves its file out.
  void writeCacheIndex(unsigned index, const char *level, const char *type,
                       const char *size) const {
    std::string dir =
        ("/sys/devices/system/cpu/cpu0/cache/index" + llvm::Twine(index)).str();
    makeDir(dir);
    if (level)
      write(dir + "/level", level);
    if (type)
      write(dir + "/type", type);
    if (size)
      write(dir + "/size", size);
  }
};

size_t countOpenDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                       std::filesystem::directory_iterator());
}

//===----------------------------------------------------------------------===//
// Key-value files
//===----------------------------------------------------------------------===//

TEST(HostCPUModelNameTest, DistinctNamesSortedAndJoined) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i)
    sixteen += "processor\t: " + std::to_string(i) +
               "\nmodel name\t: AMD EPYC 7B13\nflags\t\t: fpu\n\n";
  struct Case {
    std::string cpuinfo;
    const char *expected;
  } cases[] = {
      {sixteen, "AMD EPYC 7B13"},
      {"model name : Core P\nmodel name : Core E\nmodel name : Core P\n",
       "Core E, Core P"},
      {"processor : 0\nvendor_id : ARM\n", ""},
      {"model name\t:   Spaced  Name \r\n", "Spaced  Name"},
      {"model name\n", ""},
      {"", ""},
  };
  for (const Case &c : cases) {
    FixtureRoot fixture;
    fixture.write("/proc/cpuinfo", c.cpuinfo);
    ErrorOr<std::string> name = Detail::getHostCPUModelName(fixture.path());
    ASSERT_TRUE(name) << name.getError();
    EXPECT_EQ(*name, c.expected) << c.cpuinfo;
  }
}

TEST(HostOSVersionTest, PrettyNameWithoutQuotes) {
  struct Case {
    const char *osRelease, *expected;
  } cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
       "(bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME = 'Single Quoted'\n", "Single Quoted"},
      {"PRETTY_NAME=Unquoted\n", "Unquoted"},
      {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"\n", "First"},
      {"PRETTY_NAME=\"\"\n", ""},
      {"PRETTY_NAME=\"\n", "\""},
  };
  for (const Case &c : cases) {
    FixtureRoot fixture;
    fixture.write("/etc/os-release", c.osRelease);
    ErrorOr<std::string> version = Detail::getHostOSVersion(fixture.path());
    ASSERT_TRUE(version) << version.getError();
    EXPECT_EQ(*version, c.expected) << c.osRelease;
  }
}

TEST(HostTotalMemoryTest, NumberWithoutUnit) {
  FixtureRoot fixture;
  fixture.write("/proc/meminfo", "MemFree:  100 kB\nMemTotal:       "
                                 "16318440 kB\nMemTotal: 1 kB\n");
  ErrorOr<std::string> total = Detail::getHostTotalMemoryKB(fixture.path());
  ASSERT_TRUE(total) << total.getError();
  EXPECT_EQ(*total, "16318440");
}

TEST(HostFileReadersTest, MissingOrIllFormedFilesAreErrors) {
  struct Case {
    const char *file, *contents; // null contents: the file is absent
    std::function<const char *(llvm::StringRef root, std::string &storage)>
        read;
    const char *expected;
  };
  auto text = [](ErrorOr<std::string> result, std::string &storage) {
    storage = result ? "<no error>" : result.getError();
    return storage.c_str();
  };
  auto cpuModel = [&](llvm::StringRef root, std::string &storage) {
    return text(Detail::getHostCPUModelName(root), storage);
  };
  auto osVersion = [&](llvm::StringRef root, std::string &storage) {
    return text(Detail::getHostOSVersion(root), storage);
  };
  auto memory = [&](llvm::StringRef root, std::string &storage) {
    return text(Detail::getHostTotalMemoryKB(root), storage);
  };
  Case cases[] = {
      {"/proc/cpuinfo", nullptr, cpuModel,
       "Can't open /proc/cpuinfo: No such file or directory"},
      {"/etc/os-release", nullptr, osVersion,
       "Can't open /etc/os-release: No such file or directory"},
      {"/etc/os-release", "NAME=Debian\n", osVersion,
       "Failed to find PRETTY_NAME field in /etc/os-release."},
      {"/proc/meminfo", nullptr, memory,
       "Can't open /proc/meminfo: No such file or directory"},
      {"/proc/meminfo", "MemFree: 1 kB\n", memory,
       "Failed to find MemTotal field in /proc/meminfo."},
      {"/proc/meminfo", "MemTotal: kB\n", memory,
       "Failed to parse MemTotal field in /proc/meminfo."},
      {"/proc/meminfo", "MemTotal: lots kB\n", memory,
       "Failed to parse MemTotal field in /proc/meminfo."},
  };
  for (const Case &c : cases) {
    FixtureRoot fixture;
    if (c.contents)
      fixture.write(c.file, c.contents);
    std::string storage;
    EXPECT_STREQ(c.read(fixture.path(), storage), c.expected) << c.file;
  }
}

//===----------------------------------------------------------------------===//
// Containers
//===----------------------------------------------------------------------===//

TEST(HostContainerTest, OnlyContainerEvidenceCounts) {
  using namespace std::string_literals;
  const char *const plainMounts = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  struct Case {
    const char *name;
    const char *cgroup;
    const char *mountinfo; // null: the file is absent
    /// Further files of the fixture, by path.
    std::vector<std::pair<std::string, std::string>> files;
    bool expected;
  } cases[] = {
      // Hosts: the root group, and the groups that systemd makes.
      {"root group", "0::/\n", plainMounts, {}, false},
      {"root group, empty mount table", "0::/\n", "", {}, false},
      {"v1 root groups", "12:cpuset:/\n11:memory:/\n", "", {}, false},
      {"user session",
       "0::/user.slice/user-1000.slice/session-3.scope\n",
       plainMounts,
       {},
       false},
      {"system service",
       "0::/system.slice/ssh.service\n",
       plainMounts,
       {},
       false},
      {"init", "0::/init.scope\n", plainMounts, {}, false},
      {"v1 systemd host",
       "12:pids:/user.slice/user-1000.slice/session-1.scope\n"
       "4:cpu,cpuacct:/user.slice\n"
       "1:name=systemd:/user.slice/user-1000.slice/session-1.scope\n"
       "0::/user.slice/user-1000.slice/session-1.scope\n",
       plainMounts,
       {},
       false},
      // The runtimes' daemons run as services on the host.
      {"docker daemon",
       "0::/system.slice/docker.service\n",
       plainMounts,
       {},
       false},
      {"containerd daemon",
       "0::/system.slice/containerd.service\n",
       plainMounts,
       {},
       false},
      // A host running containers sees their folders mounted elsewhere.
      {"docker host",
       "0::/user.slice/user-0.slice/session-1.scope\n",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "90 22 0:50 / /var/lib/docker/containers/4f2a/mounts/shm rw - tmpfs "
       "shm rw\n"
       "91 22 0:51 / /var/lib/docker/overlay2/9c/merged rw - overlay overlay "
       "rw\n",
       {},
       false},
      {"kubernetes node",
       "0::/system.slice/kubelet.service\n",
       "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
       "95 22 0:60 / /var/lib/kubelet/pods/9a/volumes/kubernetes.io~projected/"
       "token rw - tmpfs tmpfs rw\n",
       {},
       false},
      {"unreadable init environment",
       "0::/\n",
       plainMounts,
       {{"/proc/1/environ/unreadable", ""}},
       false},
      {"init environment without container",
       "0::/\n",
       plainMounts,
       {{"/proc/1/environ", "PATH=/bin\0HOME=/\0notcontainer=lxc\0"s}},
       false},
      {"empty container variable",
       "0::/\n",
       plainMounts,
       {{"/proc/1/environ", "container=\0HOME=/\0"s}},
       false},
      {"malformed lines", "garbage\n0:/\n\n", "x y\n\n", {}, false},
      // Containers: the runtimes' group names.
      {"docker, systemd driver",
       "0::/system.slice/docker-4f2a.scope\n",
       nullptr,
       {},
       true},
      {"docker, cgroupfs driver",
       "12:memory:/docker/4f2a\n",
       nullptr,
       {},
       true},
      {"kubernetes, cgroupfs driver",
       "12:cpuset:/\n0::/kubepods/pod1\n",
       nullptr,
       {},
       true},
      {"kubernetes, systemd driver",
       "0::/kubepods.slice/kubepods-burstable.slice/"
       "kubepods-burstable-pod1.slice/cri-containerd-4f.scope\n",
       nullptr,
       {},
       true},
      {"cri-o", "0::/kubepods.slice/crio-4f2a.scope\n", nullptr, {}, true},
      {"podman", "0::/machine.slice/libpod-4f2a.scope\n", nullptr, {}, true},
      {"rootless podman",
       "0::/user.slice/user-1000.slice/user@1000.service/user.slice/"
       "libpod-4f2a.scope/container\n",
       nullptr,
       {},
       true},
      {"lxc", "0::/lxc.payload.web\n", nullptr, {}, true},
      {"lxc, v1", "4:cpu:/lxc/web\n", nullptr, {}, true},
      {"outside the group namespace",
       "0::/../../docker-4f2a.scope\n",
       nullptr,
       {},
       true},
      // Containers in their own group namespace: mounts and marker files.
      {"docker mount",
       "0::/\n",
       "531 520 8:1 /var/lib/docker/containers/4f2a/hostname /etc/hostname "
       "rw\n",
       {},
       true},
      {"podman mount",
       "0::/\n",
       "600 590 0:40 /containers/storage/overlay-containers/4f/userdata/hosts "
       "/etc/hosts rw - tmpfs tmpfs rw\n",
       {},
       true},
      {"kubernetes mount",
       "0::/\n",
       "610 590 8:1 /var/lib/kubelet/pods/9a/etc-hosts /etc/hosts rw - ext4 "
       "/dev/sda1 rw\n",
       {},
       true},
      {"containerd mount",
       "0::/\n",
       "611 590 8:1 /var/lib/containerd/io.containerd.grpc.v1.cri/sandboxes/"
       "4f/resolv.conf /etc/resolv.conf rw - ext4 /dev/sda1 rw\n",
       {},
       true},
      {"/.dockerenv", "0::/\n", nullptr, {{"/.dockerenv", ""}}, true},
      {"/run/.containerenv",
       "0::/\n",
       nullptr,
       {{"/run/.containerenv", "engine=\"podman\"\n"}},
       true},
      {"container in the init environment",
       "0::/\n",
       nullptr,
       {{"/proc/1/environ", "PATH=/bin\0container=lxc\0"s}},
       true},
      {"container last in the init environment",
       "0::/\n",
       nullptr,
       {{"/proc/1/environ", "HOME=/\0container=systemd-nspawn"s}},
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FixtureRoot fixture;
    fixture.write("/proc/self/cgroup", c.cgroup);
    if (c.mountinfo)
      fixture.write("/proc/self/mountinfo", c.mountinfo);
    for (const auto &[path, contents] : c.files)
      fixture.write(path, contents);
    ErrorOr<bool> inContainer = Detail::getHostIsInContainer(fixture.path());
    ASSERT_TRUE(inContainer) << inContainer.getError();
    EXPECT_EQ(*inContainer, c.expected);
  }
}

TEST(HostContainerTest, UnreadableFilesAreErrors) {
  {
    FixtureRoot fixture;
    ErrorOr<bool> result = Detail::getHostIsInContainer(fixture.path());
    ASSERT_FALSE(result);
    EXPECT_STREQ(result.getError(),
                 "Can't open /proc/self/cgroup: No such file or directory");
  }
  {
    FixtureRoot fixture;
    fixture.write("/proc/self/cgroup", "0::/\n");
    ErrorOr<bool> result = Detail::getHostIsInContainer(fixture.path());
    ASSERT_FALSE(result);
    EXPECT_STREQ(result.getError(),
                 "Can't open /proc/self/mountinfo: No such file or directory");
  }
}

//===----------------------------------------------------------------------===//
// Cache sizes
//===----------------------------------------------------------------------===//

TEST(HostCPUCacheSizeTest, DataOrUnifiedCacheOfEachLevel) {
  FixtureRoot fixture;
  fixture.writeCacheIndex(0, "1\n", "Data\n", "48K\n");
  fixture.writeCacheIndex(1, "1\n", "Instruction\n", "32K\n");
  fixture.writeCacheIndex(2, "2\n", "Unified\n", "2048K\n");
  fixture.writeCacheIndex(3, " 3 \n", "Unified\n", "32768K\n");
  uint64_t expected[] = {49152, 2097152, 33554432, 0};
  for (unsigned level = 1; level <= 4; ++level) {
    ErrorOr<uint64_t> size = Detail::getHostCPUCacheSize(level, fixture.path());
    ASSERT_TRUE(size) << level << ": " << size.getError();
    EXPECT_EQ(*size, expected[level - 1]) << level;
  }
}

TEST(HostCPUCacheSizeTest, AbsentCachesAreZero) {
  // No cache folder at all.
  FixtureRoot bare;
  for (unsigned level = 1; level <= 4; ++level) {
    ErrorOr<uint64_t> size = Detail::getHostCPUCacheSize(level, bare.path());
    ASSERT_TRUE(size) << size.getError();
    EXPECT_EQ(*size, 0u);
  }

  // An instruction cache is not counted; an index without a size is skipped;
  // the walk ends at the first missing index.
  FixtureRoot fixture;
  fixture.writeCacheIndex(0, "1", "Instruction", "32K");
  fixture.writeCacheIndex(1, "2", "Unified", nullptr);
  fixture.writeCacheIndex(2, "2", "Unified", "1024K");
  fixture.writeCacheIndex(4, "3", "Unified", "8192K");
  struct {
    unsigned level;
    uint64_t expected;
  } cases[] = {{1, 0}, {2, 1048576}, {3, 0}};
  for (auto c : cases) {
    ErrorOr<uint64_t> size =
        Detail::getHostCPUCacheSize(c.level, fixture.path());
    ASSERT_TRUE(size) << size.getError();
    EXPECT_EQ(*size, c.expected) << c.level;
  }
}

TEST(HostCPUCacheSizeTest, BrokenEntriesAreErrorsAndCloseEverything) {
  const std::string tooLong(40, '1');
  struct Case {
    std::function<void(FixtureRoot &)> build;
    const char *expected;
  } cases[] = {
      {[](FixtureRoot &f) { f.writeCacheIndex(0, "1", "Data", "32768"); },
       "Cache size at index 0 is not specified in K"},
      {[](FixtureRoot &f) { f.writeCacheIndex(0, "1", "Data", "lotsK"); },
       "Could not parse cache index 0 size"},
      {[](FixtureRoot &f) {
         // 2^54 kilobytes do not fit 64 bits once counted in bytes.
         f.writeCacheIndex(0, "1", "Data", "18014398509481984K");
       },
       "Could not parse cache index 0 size"},
      {[](FixtureRoot &f) {
         f.writeCacheIndex(0, "1", "Data", "99999999999999999999K");
       },
       "Could not parse cache index 0 size"},
      {[](FixtureRoot &f) {
         f.writeCacheIndex(0, "2", "Unified", "1K");
         f.writeCacheIndex(1, "one", "Data", "32K");
       },
       "Could not parse cache index 1 level"},
      {[](FixtureRoot &f) { f.writeCacheIndex(0, nullptr, "Data", "32K"); },
       "Could not open cache index 0 level: No such file or directory"},
      {[](FixtureRoot &f) { f.writeCacheIndex(0, "1", nullptr, "32K"); },
       "Could not open cache index 0 type: No such file or directory"},
      {[&](FixtureRoot &f) {
         f.writeCacheIndex(0, tooLong.c_str(), "Data", "32K");
       },
       "File for cache index 0 level too large to read into fixed-size "
       "buffer"},
      {[](FixtureRoot &f) {
         f.writeCacheIndex(0, nullptr, "Data", "32K");
         f.makeDir("/sys/devices/system/cpu/cpu0/cache/index0/level");
       },
       "Could not read cache index 0 level: Is a directory"},
      {[](FixtureRoot &f) {
         f.write("/sys/devices/system/cpu/cpu0/cache/index0", "");
       },
       "Could not open cache index directory at index 0: Not a directory"},
      {[](FixtureRoot &f) {
         f.write("/sys/devices/system/cpu/cpu0/cache", "");
       },
       "Could not open CPU0 cache directory: Not a directory"},
  };
  size_t openBefore = countOpenDescriptors();
  for (const Case &c : cases) {
    FixtureRoot fixture;
    c.build(fixture);
    ErrorOr<uint64_t> size = Detail::getHostCPUCacheSize(1, fixture.path());
    ASSERT_FALSE(size) << c.expected;
    EXPECT_STREQ(size.getError(), c.expected);
  }
  EXPECT_EQ(countOpenDescriptors(), openBefore);
}

//===----------------------------------------------------------------------===//
// The record
//===----------------------------------------------------------------------===//

TEST(HostMachineInfoTest, GatheredFromFixtureTree) {
  FixtureRoot fixture;
  fixture.write("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Fixture CPU\n"
                                 "physical id\t: 0\ncore id\t\t: 0\n\n");
  fixture.writeCacheIndex(0, "1", "Data", "32K");
  fixture.writeCacheIndex(1, "3", "Unified", "32768K");
  // No /etc/os-release: the record is still produced.
  ErrorOr<HostMachineInfo> info = Detail::gatherHostMachineInfo(fixture.path());
  ASSERT_TRUE(info) << info.getError();

  EXPECT_EQ(info->targetTriple, llvm::sys::getDefaultTargetTriple());
  EXPECT_EQ(info->osName, llvm::Triple::getOSTypeName(
                              llvm::Triple(info->targetTriple).getOS()));
  EXPECT_EQ(info->cpuName, llvm::sys::getHostCPUName());
  EXPECT_EQ(info->cpuModelName, "Fixture CPU");
  EXPECT_EQ(info->osVersion, "");
  ErrorOr<Q::TargetInfo> host = getHostTargetInfo();
  ASSERT_TRUE(host);
  EXPECT_EQ(info->cpuFeatures, host->features);
  EXPECT_EQ(info->simdBitWidth, simdWidthFromFeatures(host->features));
  EXPECT_EQ(info->numPhysicalCores, getNumPhysicalCores());
  EXPECT_EQ(info->l1CacheSize, 32768u);
  EXPECT_EQ(info->l2CacheSize, 0u);
  EXPECT_EQ(info->l3CacheSize, 33554432u);
  EXPECT_EQ(info->l4CacheSize, 0u);
  ASSERT_TRUE(info->preferredCpuIDs);
  EXPECT_EQ(info->preferredCpuIDs->size(), info->numPhysicalCores);
}

TEST(HostMachineInfoTest, HostWithoutCacheFolderHasZeroSizes) {
  FixtureRoot fixture;
  fixture.write("/proc/cpuinfo", "model name\t: Fixture CPU\n");
  fixture.write("/etc/os-release", "PRETTY_NAME=\"Fixture OS 1\"\n");
  ErrorOr<HostMachineInfo> info = Detail::gatherHostMachineInfo(fixture.path());
  ASSERT_TRUE(info) << info.getError();
  EXPECT_EQ(info->osVersion, "Fixture OS 1");
  EXPECT_EQ(info->l1CacheSize, 0u);
  EXPECT_EQ(info->l2CacheSize, 0u);
  EXPECT_EQ(info->l3CacheSize, 0u);
  EXPECT_EQ(info->l4CacheSize, 0u);
}

TEST(HostMachineInfoTest, FirstHardFailureIsTheResult) {
  {
    // Without /sys there are no caches, but without /proc/cpuinfo no model.
    FixtureRoot fixture;
    ErrorOr<HostMachineInfo> info =
        Detail::gatherHostMachineInfo(fixture.path());
    ASSERT_FALSE(info);
    EXPECT_STREQ(info.getError(),
                 "Can't open /proc/cpuinfo: No such file or directory");
  }
  {
    FixtureRoot fixture;
    fixture.write("/proc/cpuinfo", "model name : X\n");
    fixture.writeCacheIndex(0, "2", "Unified", "1M");
    ErrorOr<HostMachineInfo> info =
        Detail::gatherHostMachineInfo(fixture.path());
    ASSERT_FALSE(info);
    EXPECT_STREQ(info.getError(),
                 "Cache size at index 0 is not specified in K");
  }
}

//===----------------------------------------------------------------------===//
// The real machine
//===----------------------------------------------------------------------===//

TEST(RealHostTest, RecordHoldsSaneValuesAndIsKept) {
  ErrorOr<HostMachineInfo> info = getHostMachineInfo();
  ASSERT_TRUE(info) << info.getError();
  EXPECT_EQ(info->targetTriple, llvm::sys::getDefaultTargetTriple());
  EXPECT_EQ(info->osName, "linux");
  EXPECT_FALSE(info->cpuFeatures.empty());
  EXPECT_TRUE(info->simdBitWidth == 128 || info->simdBitWidth == 256 ||
              info->simdBitWidth == 512);
  EXPECT_EQ(info->simdBitWidth, simdWidthFromFeatures(info->cpuFeatures));
  EXPECT_GE(info->numPhysicalCores, 1u);
  uint64_t sizes[] = {info->l1CacheSize, info->l2CacheSize, info->l3CacheSize,
                      info->l4CacheSize};
  for (unsigned level = 1; level <= 4; ++level) {
    ErrorOr<uint64_t> size = getHostCPUCacheSize(level);
    ASSERT_TRUE(size) << size.getError();
    EXPECT_EQ(*size, sizes[level - 1]);
    EXPECT_EQ(*size % 1024, 0u);
  }
  if (info->preferredCpuIDs)
    EXPECT_EQ(info->preferredCpuIDs->size(), info->numPhysicalCores);

  // Later calls, from any thread, see the same record.
  std::vector<std::optional<HostMachineInfo>> seen(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      if (ErrorOr<HostMachineInfo> again = getHostMachineInfo())
        seen[t] = again.takeValue();
    });
  for (std::thread &thread : threads)
    thread.join();
  for (const std::optional<HostMachineInfo> &again : seen) {
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cpuModelName, info->cpuModelName);
    EXPECT_EQ(again->cpuFeatures, info->cpuFeatures);
    EXPECT_EQ(again->osVersion, info->osVersion);
    EXPECT_EQ(again->l3CacheSize, info->l3CacheSize);
    EXPECT_EQ(again->preferredCpuIDs, info->preferredCpuIDs);
  }
}

TEST(RealHostTest, SingleQuestionsAnswer) {
  ErrorOr<std::string> model = getHostCPUModelName();
  ASSERT_TRUE(model) << model.getError();
  ErrorOr<HostMachineInfo> info = getHostMachineInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(*model, info->cpuModelName);

  ErrorOr<std::string> memory = getHostTotalMemoryKB();
  ASSERT_TRUE(memory) << memory.getError();
  uint64_t kilobytes = 0;
  EXPECT_FALSE(llvm::StringRef(*memory).getAsInteger(10, kilobytes)) << *memory;
  EXPECT_GT(kilobytes, 0u);

  ErrorOr<bool> inContainer = getHostIsInContainer();
  EXPECT_TRUE(inContainer) << inContainer.getError();

  // A minimal image may lack /etc/os-release; then the record says nothing.
  ErrorOr<std::string> version = getHostOSVersion();
  if (version) {
    EXPECT_EQ(*version, info->osVersion);
    EXPECT_FALSE(llvm::StringRef(*version).starts_with("\""));
  } else {
    EXPECT_EQ(info->osVersion, "");
  }
}

} // namespace
