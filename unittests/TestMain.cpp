//===- TestMain.cpp - Hermetic main for every unit-test binary ------------===//
//
// Tests must never touch the real user's folders: the whole run gets a fresh
// private folder that serves as HOME, the XDG folders and the temporary
// folder, and no VANTREL_ variable of the caller leaks in.
//
//===----------------------------------------------------------------------===//

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
void clearVantrelEnvironment() {
  std::vector<std::string> names;
  for (char **entry = environ; *entry; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with("VANTREL_"))
      names.emplace_back(text.substr(0, text.find('=')));
  }
  for (const std::string &name : names)
    unsetenv(name.c_str());
}
} // namespace

int main(int argc, char **argv) {
  // Death tests re-run this binary; the child keeps the parent's folder.
  const char *inherited = getenv("KELVO_TEST_ROOT");
  llvm::SmallString<128> root;
  bool owner = false;
  if (inherited && *inherited) {
    root = inherited;
  } else {
    if (std::error_code ec =
            llvm::sys::fs::createUniqueDirectory("kelvo-unittest", root)) {
      llvm::errs() << "cannot create a test folder: " << ec.message() << "\n";
      return 2;
    }
    owner = true;
    setenv("KELVO_TEST_ROOT", root.c_str(), 1);
  }

  clearVantrelEnvironment();
  unsetenv("TEST_TMPDIR");
  auto makeDir = [&](const char *name) {
    llvm::SmallString<128> path(root);
    llvm::sys::path::append(path, name);
    llvm::sys::fs::create_directories(path);
    return std::string(path);
  };
  setenv("HOME", makeDir("home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", makeDir("config").c_str(), 1);
  setenv("XDG_DATA_HOME", makeDir("data").c_str(), 1);
  setenv("XDG_CACHE_HOME", makeDir("cache").c_str(), 1);
  setenv("TMPDIR", makeDir("tmp").c_str(), 1);

  testing::InitGoogleTest(&argc, argv);
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  int result = RUN_ALL_TESTS();
  if (owner)
    llvm::sys::fs::remove_directories(root);
  return result;
}
