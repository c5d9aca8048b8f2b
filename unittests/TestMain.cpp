//===- TestMain.cpp - Hermetic main for every unit-test binary ------------===//
//
// Tests must never touch the real user's folders: the whole run gets a fresh
// private folder that serves as HOME, the XDG folders and the temporary
// folder, and no VANTREL_ variable of the caller leaks in.
//
//===----------------------------------------------------------------------===//

#include "TestUtils/PrivateFolders.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdlib>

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

  Q::Testing::usePrivateFolders(root);

  testing::InitGoogleTest(&argc, argv);
  testing::GTEST_FLAG(death_test_style) = "threadsafe";
  int result = RUN_ALL_TESTS();
  if (owner)
    llvm::sys::fs::remove_directories(root);
  return result;
}
