//===- SessionFolderSweepFuzzer.cpp - The sweep of abandoned sessions -----===//
//
// The input describes a temporary folder: each line is one entry, its first
// byte the kind (an empty folder, a folder with a file, a file, a link to a
// folder outside, a folder a live session holds) and the rest its name. The
// folder is made fresh, swept, and checked: exactly the empty, unheld
// folders with a session's name are gone, everything else is as it was, and
// nothing outside was touched.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/Session/SessionFolder.h"

#include "llvm/ADT/StringSet.h"
#include "llvm/Support/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum Kind { EmptyFolder, FullFolder, File, Link, HeldFolder, NumKinds };

struct Entry {
  Kind kind;
  std::string name;
};

void check(bool condition) {
  if (!condition)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fs::path root = Q::Fuzz::privateRoot().str();
  const fs::path parent = root / "tmp";
  const fs::path outside = root / "outside";
  std::error_code ignored;
  fs::remove_all(parent, ignored);
  fs::remove_all(outside, ignored);
  fs::create_directories(parent);
  fs::create_directories(outside / "target");

  std::vector<Entry> entries;
  llvm::StringSet<> names;
  llvm::StringRef text = Q::Fuzz::asText(data, size);
  while (!text.empty() && entries.size() < 64) {
    auto [line, rest] = text.split('\n');
    text = rest;
    if (line.size() < 2)
      continue;
    std::string name = line.drop_front().str();
    // Names the file system cannot hold, or that name no entry, are left
    // out; what is left is any name a folder may hold.
    if (name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos || name.size() > 200 ||
        !names.insert(name).second)
      continue;
    entries.push_back(
        {Kind(static_cast<uint8_t>(line.front()) % NumKinds), std::move(name)});
  }

  std::vector<int> held;
  for (const Entry &entry : entries) {
    fs::path path = parent / entry.name;
    switch (entry.kind) {
    case EmptyFolder:
    case HeldFolder:
      fs::create_directory(path);
      if (entry.kind == HeldFolder) {
        int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
        check(fd >= 0 && ::flock(fd, LOCK_EX) == 0);
        held.push_back(fd);
      }
      break;
    case FullFolder:
      fs::create_directory(path);
      check(Q::Fuzz::writeFile((path / "kept").string(), "x"));
      break;
    case File:
      check(Q::Fuzz::writeFile(path.string(), "x"));
      break;
    case Link:
      fs::create_directory_symlink(outside / "target", path);
      break;
    case NumKinds:
      break;
    }
  }

  unsigned removed = kelvo::removeAbandonedSessionFolders(parent);
  unsigned expected = 0;
  for (const Entry &entry : entries) {
    fs::path path = parent / entry.name;
    bool gone =
        entry.kind == EmptyFolder && kelvo::isSessionFolderName(entry.name);
    expected += gone;
    check(fs::exists(fs::symlink_status(path, ignored)) != gone);
  }
  check(removed == expected);
  check(fs::is_directory(outside / "target"));
  for (int fd : held)
    ::close(fd);
  return 0;
}
