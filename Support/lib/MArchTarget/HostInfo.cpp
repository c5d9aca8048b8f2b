//===- HostInfo.cpp - Facts about the host machine ------------------------===//

#include "Support/MArchTarget/HostInfo.h"

#include "Support/MArchTarget/TargetInfo.h"
#include "Support/Threading/CPUSystemInfo.h"
#include "Support/Threading/ThreadAffinity.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/Triple.h"

#include <sched.h>

#include <algorithm>
#include <memory>

using namespace Q;
using llvm::StringRef;

namespace {

/// Reads a whole file as a stream: files under /proc report a size of 0.
/// `shownPath` is the path that messages name, without the tests' root.
ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> readFile(StringRef root,
                                                      StringRef shownPath) {
  auto buffer = llvm::MemoryBuffer::getFileAsStream(root + shownPath);
  if (!buffer)
    return Error("Can't open " + shownPath + ": " +
                 buffer.getError().message());
  return std::move(*buffer);
}

/// Calls `fn` with the trimmed key and value of each non-empty line, split
/// at the first `separator` (a line without one is all key), until `fn`
/// returns false.
void forEachKeyValue(StringRef text, char separator,
                     llvm::function_ref<bool(StringRef, StringRef)> fn) {
  while (!text.empty()) {
    auto [line, rest] = text.split('\n');
    text = rest;
    if (line.empty())
      continue;
    auto [key, value] = line.split(separator);
    if (!fn(key.trim(), value.trim()))
      return;
  }
}

/// The value of the first line whose key is `key`, if any.
std::optional<StringRef> findValue(StringRef text, char separator,
                                   StringRef key) {
  std::optional<StringRef> found;
  forEachKeyValue(text, separator, [&](StringRef lineKey, StringRef value) {
    if (lineKey != key)
      return true;
    found = value;
    return false;
  });
  return found;
}

/// The value of `key` in the file at `shownPath` below `root`.
ErrorOr<std::string> readValue(StringRef root, StringRef shownPath,
                               char separator, StringRef key) {
  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file = readFile(root, shownPath);
  if (!file)
    return file.takeError();
  std::optional<StringRef> value =
      findValue((*file)->getBuffer(), separator, key);
  if (!value)
    return Error("Failed to find " + key + " field in " + shownPath + ".");
  return value->str();
}

/// Whether a control-group path names a group that a container runtime
/// made. On a systemd host every process sits below /user.slice,
/// /system.slice or /init.scope, so being below the root group proves
/// nothing; the runtimes' own group names do (docker-<id>.scope,
/// /kubepods/..., libpod-<id>.scope, lxc.payload.<name>, ...). A service
/// unit such as docker.service is the runtime's daemon on the host.
bool isContainerGroup(StringRef path) {
  static constexpr StringRef kRuntimes[] = {
      "docker", "containerd", "cri-containerd",
      "crio",   "kubepods",   "libpod",
      "podman", "lxc",        "ecs",
  };
  llvm::SmallVector<StringRef, 8> components;
  path.split(components, '/', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  for (StringRef component : components) {
    if (component.ends_with(".service"))
      continue;
    for (StringRef runtime : kRuntimes) {
      if (!component.starts_with(runtime))
        continue;
      StringRef rest = component.drop_front(runtime.size());
      if (rest.empty() || StringRef("-._").contains(rest.front()))
        return true;
    }
  }
  return false;
}

/// Whether a line of /proc/self/mountinfo is a runtime's bind mount of a
/// per-container file over /etc/hostname, /etc/hosts or /etc/resolv.conf.
/// The host's own table also lists the runtimes' folders (Docker's shm
/// mounts, kubelet volumes), but never over these files.
bool isContainerMount(StringRef line) {
  // Mount id, parent id, device, root within the file system, mount point.
  llvm::SmallVector<StringRef, 6> fields;
  line.split(fields, ' ', /*MaxSplit=*/5, /*KeepEmpty=*/false);
  if (fields.size() < 5)
    return false;
  StringRef mountRoot = fields[3], mountPoint = fields[4];
  if (mountPoint != "/etc/hostname" && mountPoint != "/etc/hosts" &&
      mountPoint != "/etc/resolv.conf")
    return false;
  static constexpr StringRef kContainerFolders[] = {
      "/docker/containers/",  // Docker
      "/overlay-containers/", // Podman and CRI-O
      "/kubelet/pods/",       // Kubernetes
      "/io.containerd.",      // containerd
  };
  return llvm::any_of(kContainerFolders, [&](StringRef folder) {
    return mountRoot.contains(folder);
  });
}

} // namespace

/// The distinct model names of a /proc/cpuinfo text, sorted and joined.
static std::string modelNamesIn(StringRef cpuinfo) {
  // Every logical CPU repeats its model name; a hybrid processor has two.
  std::vector<StringRef> names;
  forEachKeyValue(cpuinfo, ':', [&](StringRef key, StringRef value) {
    if (key == "model name")
      names.push_back(value);
    return true;
  });
  llvm::sort(names);
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return llvm::join(names, ", ");
}

ErrorOr<std::string> Detail::getHostCPUModelName(StringRef root) {
  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> file =
      readFile(root, "/proc/cpuinfo");
  if (!file)
    return file.takeError();
  return modelNamesIn((*file)->getBuffer());
}

ErrorOr<std::string> Detail::getHostOSVersion(StringRef root) {
  ErrorOr<std::string> value =
      readValue(root, "/etc/os-release", '=', "PRETTY_NAME");
  if (!value)
    return value.takeError();
  // The file may leave a value without spaces unquoted; only quotes go.
  StringRef name = *value;
  if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') &&
      name.back() == name.front())
    name = name.drop_front().drop_back();
  return name.str();
}

ErrorOr<std::string> Detail::getHostTotalMemoryKB(StringRef root) {
  ErrorOr<std::string> value =
      readValue(root, "/proc/meminfo", ':', "MemTotal");
  if (!value)
    return value.takeError();
  // Callers take the result for a number of kilobytes.
  StringRef text = *value;
  if (text.size() <= 3 || !llvm::all_of(text.drop_back(3), llvm::isDigit))
    return Error("Failed to parse MemTotal field in /proc/meminfo.");
  return text.drop_back(3).str();
}

ErrorOr<bool> Detail::getHostIsInContainer(StringRef root) {
  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> cgroups =
      readFile(root, "/proc/self/cgroup");
  if (!cgroups)
    return cgroups.takeError();
  // Each line is "hierarchy:controllers:path".
  for (StringRef text = (*cgroups)->getBuffer(); !text.empty();) {
    auto [line, rest] = text.split('\n');
    text = rest;
    auto [hierarchy, afterHierarchy] = line.split(':');
    auto [controllers, path] = afterHierarchy.split(':');
    if (isContainerGroup(path))
      return true;
  }

  // Docker and Podman leave these files at the container's root.
  for (StringRef marker : {"/.dockerenv", "/run/.containerenv"})
    if (llvm::sys::fs::exists(root + marker))
      return true;

  // Runtimes such as LXC, systemd-nspawn and Podman tell the container's
  // init about itself. Only a privileged process may read its environment,
  // so an unreadable one proves nothing.
  if (auto initEnvironment =
          llvm::MemoryBuffer::getFileAsStream(root + "/proc/1/environ")) {
    for (StringRef text = (*initEnvironment)->getBuffer(); !text.empty();) {
      auto [entry, rest] = text.split('\0');
      text = rest;
      if (entry.consume_front("container=") && !entry.empty())
        return true;
    }
  }

  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> mounts =
      readFile(root, "/proc/self/mountinfo");
  if (!mounts)
    return mounts.takeError();
  for (StringRef text = (*mounts)->getBuffer(); !text.empty();) {
    auto [line, rest] = text.split('\n');
    text = rest;
    if (isContainerMount(line))
      return true;
  }
  return false;
}

ErrorOr<HostMachineInfo> Detail::gatherHostMachineInfo(StringRef root) {
  HostMachineInfo info;
  info.targetTriple = llvm::sys::getDefaultTargetTriple();
  info.osName =
      llvm::Triple::getOSTypeName(llvm::Triple(info.targetTriple).getOS())
          .str();
  info.cpuName = llvm::sys::getHostCPUName().str();

  // The model names and the topology come from one read: the kernel
  // formats the whole file anew for every reader.
  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> cpuinfo =
      readFile(root, "/proc/cpuinfo");
  if (!cpuinfo)
    return cpuinfo.takeError();
  info.cpuModelName = modelNamesIn((*cpuinfo)->getBuffer());

  if (ErrorOr<std::string> osVersion = getHostOSVersion(root))
    info.osVersion = osVersion.takeValue();

  ErrorOr<Q::TargetInfo> target = getHostTargetInfo();
  if (!target)
    return target.takeError();
  info.cpuFeatures = std::move(target->features);
  info.simdBitWidth = simdWidthFromFeatures(info.cpuFeatures);

  info.numPhysicalCores = getNumPhysicalCores();

  uint64_t *cacheSizes[] = {&info.l1CacheSize, &info.l2CacheSize,
                            &info.l3CacheSize, &info.l4CacheSize};
  for (auto [index, size] : llvm::enumerate(cacheSizes)) {
    ErrorOr<uint64_t> cacheSize = getHostCPUCacheSize(index + 1, root);
    if (!cacheSize)
      return cacheSize.takeError();
    *size = *cacheSize;
  }

  cpu_set_t availableCpus;
  CPU_ZERO(&availableCpus);
  if (haveThreadAffinity() &&
      sched_getaffinity(0, sizeof(availableCpus), &availableCpus) == 0) {
    if (ErrorOr<CPUSystemInfo> cpus = getLinuxX86CPUSystemInfoImpl(
            availableCpus,
            llvm::MemoryBuffer::getMemBuffer((*cpuinfo)->getMemBufferRef(),
                                             /*RequiresNullTerminator=*/false)))
      info.preferredCpuIDs = cpus->getPreferredCpuIDs(info.numPhysicalCores);
  }
  return info;
}

ErrorOr<HostMachineInfo> Q::getHostMachineInfo() {
  static const ErrorOr<HostMachineInfo> kept =
      Detail::gatherHostMachineInfo("");
  if (kept)
    return HostMachineInfo(*kept);
  return Error(llvm::Twine(kept.getError()));
}

ErrorOr<std::string> Q::getHostCPUModelName() {
  return Detail::getHostCPUModelName("");
}

ErrorOr<std::string> Q::getHostOSVersion() {
  return Detail::getHostOSVersion("");
}

ErrorOr<std::string> Q::getHostTotalMemoryKB() {
  return Detail::getHostTotalMemoryKB("");
}

ErrorOr<bool> Q::getHostIsInContainer() {
  return Detail::getHostIsInContainer("");
}

ErrorOr<uint64_t> Q::getHostCPUCacheSize(unsigned level) {
  return Detail::getHostCPUCacheSize(level, "");
}
