//===- CPULimits.cpp - CPU quota of the process's control group -----------===//

#include "Support/Threading/CPULimits.h"

#include "FileBuffer.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/FileSystem.h"

#define DEBUG_TYPE "threading-hw-info"

using namespace Q;
using namespace Q::Detail;
using llvm::dbgs;
using llvm::StringRef;

/// The whole trimmed text as a signed 32-bit base-10 number.
static std::optional<int32_t> parseInt32(StringRef text) {
  int32_t value;
  if (text.trim().getAsInteger(10, value))
    return std::nullopt;
  return value;
}

std::optional<uint64_t> linuxCPULimits::toMillicores() const {
  if (quota_us < 0)
    return std::nullopt;
  assert(period_us > 0 && "a CPU quota needs a positive period");
  return static_cast<uint64_t>(quota_us) * 1000 /
         static_cast<uint64_t>(period_us);
}

ErrorOr<std::string>
Detail::parseV1CPUCgroupFile(const llvm::MemoryBuffer &buf) {
  llvm::SmallVector<StringRef> fields;
  StringRef rest = buf.getBuffer();
  while (!rest.empty()) {
    StringRef line;
    std::tie(line, rest) = rest.split('\n');
    if (line.empty())
      continue;
    fields.clear();
    line.split(fields, ':', /*MaxSplit=*/-1, /*KeepEmpty=*/true);
    // The kernel always writes three fields; anything shorter is not a
    // controller line. The cpu controller is usually mounted together with
    // cpuacct, but may be mounted on its own; either way its folder is
    // /sys/fs/cgroup/cpu.
    if (fields.size() < 3)
      continue;
    StringRef controllers = fields[1].trim();
    if (controllers != "cpu,cpuacct" && controllers != "cpu")
      continue;
    StringRef path = fields[2].trim();
    if (path.empty())
      break;
    return path.str();
  }
  return Error("could not parse v1 CPU cgroup");
}

ErrorOr<linuxCPULimits>
Detail::parseV1CPULimits(const llvm::MemoryBuffer &quotaBuf,
                         const llvm::MemoryBuffer &periodBuf) {
  std::optional<int32_t> quota = parseInt32(quotaBuf.getBuffer());
  if (!quota)
    return Error("can't parse CPU quota as an int");
  std::optional<int32_t> period = parseInt32(periodBuf.getBuffer());
  if (!period)
    return Error("can't parse CPU period as an int");
  return linuxCPULimits{*quota, *period};
}

ErrorOr<std::string>
Detail::parseV2CPUCgroupFile(const llvm::MemoryBuffer &buf,
                             const std::function<bool(StringRef)> &exists) {
  StringRef groupLine;
  StringRef rest = buf.getBuffer();
  while (!rest.empty()) {
    StringRef line;
    std::tie(line, rest) = rest.split('\n');
    if (line.starts_with("0::")) {
      groupLine = line;
      break;
    }
  }
  if (groupLine.empty() || groupLine == "0::")
    return Error("could not parse v2 CPU cgroup");

  // A group without a cpu.max of its own is governed by its nearest ancestor
  // that has one.
  StringRef path = groupLine.drop_front(3).trim();
  for (size_t step = 0, steps = path.count('/') + 1; step < steps; ++step) {
    if (exists(("/sys/fs/cgroup/" + path + "/cpu.max").str()))
      return path.str();
    size_t slash = path.rfind('/');
    if (slash == StringRef::npos)
      break;
    path = path.take_front(slash);
  }
  return Error("could not resolve CPU max file");
}

ErrorOr<linuxCPULimits>
Detail::parseV2CPULimits(const llvm::MemoryBuffer &maxBuf) {
  llvm::SmallVector<StringRef, 3> fields;
  maxBuf.getBuffer().split(fields, ' ', /*MaxSplit=*/2, /*KeepEmpty=*/false);
  if (fields.empty())
    return Error("can't parse empty CPU max and period");

  linuxCPULimits limits;
  if (fields[0] != "max") {
    std::optional<int32_t> quota = parseInt32(fields[0]);
    if (!quota)
      return Error("can't parse CPU max as an int");
    limits.quota_us = *quota;
  }
  if (fields.size() == 2) {
    std::optional<int32_t> period = parseInt32(fields[1]);
    if (!period)
      return Error("can't parse CPU period as an int");
    limits.period_us = *period;
  }
  return limits;
}

/// Whether the version 2 hierarchy enables the CPU controller. The kernel
/// writes one line of names separated by single spaces, but any blank counts
/// so that the last name is found without its line end.
static bool hasV2CPUController(StringRef controllers) {
  llvm::SmallVector<StringRef, 8> names;
  llvm::SplitString(controllers, names);
  return llvm::is_contained(names, "cpu");
}

/// The pair, or the unknown pair when it is malformed or out of range.
static linuxCPULimits validate(ErrorOr<linuxCPULimits> parsed) {
  if (!parsed) {
    LLVM_DEBUG(dbgs() << "getLinuxCPULimits: " << parsed.getError() << "\n");
    return {};
  }
  if (parsed->quota_us != -1 && parsed->quota_us < 1000) {
    LLVM_DEBUG(dbgs() << "getLinuxCPULimits: Expected cpu quota above 1ms\n");
    return {};
  }
  if (parsed->period_us < 1000 || parsed->period_us > 1000000) {
    LLVM_DEBUG(dbgs() << "getLinuxCPULimits: Expected cpu period between 1ms "
                         "and 1s\n");
    return {};
  }
  return *parsed;
}

static linuxCPULimits readV1Limits(StringRef root,
                                   const llvm::MemoryBuffer &cgroupBuf) {
  ErrorOr<std::string> path = parseV1CPUCgroupFile(cgroupBuf);
  if (!path) {
    LLVM_DEBUG(dbgs() << "getLinuxCPULimits: " << path.getError() << "\n");
    return {};
  }
  std::string group = (root + "/sys/fs/cgroup/cpu/" + *path).str();
  std::unique_ptr<llvm::MemoryBuffer> quota =
      fileBuffer(group + "/cpu.cfs_quota_us");
  if (!quota)
    return {};
  std::unique_ptr<llvm::MemoryBuffer> period =
      fileBuffer(group + "/cpu.cfs_period_us");
  if (!period)
    return {};
  return validate(parseV1CPULimits(*quota, *period));
}

static linuxCPULimits readV2Limits(StringRef root,
                                   const llvm::MemoryBuffer &cgroupBuf) {
  auto exists = [root](StringRef path) {
    llvm::sys::fs::file_status status;
    if (llvm::sys::fs::status(root + path, status))
      return false;
    return status.type() != llvm::sys::fs::file_type::file_not_found;
  };
  ErrorOr<std::string> path = parseV2CPUCgroupFile(cgroupBuf, exists);
  if (!path) {
    LLVM_DEBUG(dbgs() << "getLinuxCPULimits: " << path.getError() << "\n");
    return {};
  }
  std::unique_ptr<llvm::MemoryBuffer> max =
      fileBuffer(root + "/sys/fs/cgroup/" + *path + "/cpu.max");
  if (!max)
    return {};
  return validate(parseV2CPULimits(*max));
}

linuxCPULimits Detail::getLinuxCPULimits(StringRef root) {
  // Without the version 2 controller list the system is taken to be version 1.
  bool isV2 = false;
  if (auto controllers = llvm::MemoryBuffer::getFileAsStream(
          root + "/sys/fs/cgroup/cgroup.controllers"))
    isV2 = hasV2CPUController((*controllers)->getBuffer());

  std::unique_ptr<llvm::MemoryBuffer> cgroup =
      fileBuffer(root + "/proc/self/cgroup");
  if (!cgroup)
    return {};
  return isV2 ? readV2Limits(root, *cgroup) : readV1Limits(root, *cgroup);
}

ErrorOr<CPULimits> CPULimits::get() {
  return CPULimits{getLinuxCPULimits().toMillicores()};
}
