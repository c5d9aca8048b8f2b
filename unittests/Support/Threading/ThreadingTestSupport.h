//===- ThreadingTestSupport.h - Fixture trees and debug capture -*- C++ -*-===//

#ifndef UNITTESTS_SUPPORT_THREADING_THREADINGTESTSUPPORT_H
#define UNITTESTS_SUPPORT_THREADING_THREADINGTESTSUPPORT_H

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>

namespace Q::testing {

/// A private folder standing in for the root of /proc and /sys; removed with
/// everything in it.
class FixtureTree {
public:
  FixtureTree() {
    std::error_code ec =
        llvm::sys::fs::createUniqueDirectory("kelvo-threading", root);
    EXPECT_FALSE(ec) << ec.message();
  }
  ~FixtureTree() { llvm::sys::fs::remove_directories(root); }

  FixtureTree(const FixtureTree &) = delete;
  FixtureTree &operator=(const FixtureTree &) = delete;

  llvm::StringRef path() const { return root; }

  /// The fixture path of an absolute system path.
  std::string resolve(llvm::StringRef systemPath) const {
    return (root + systemPath).str();
  }

  void makeDir(llvm::StringRef systemPath) const {
    std::error_code ec = llvm::sys::fs::create_directories(resolve(systemPath));
    EXPECT_FALSE(ec) << systemPath.str() << ": " << ec.message();
  }

  void write(llvm::StringRef systemPath, llvm::StringRef contents) const {
    std::string file = resolve(systemPath);
    makeDir(llvm::sys::path::parent_path(systemPath));
    std::error_code ec;
    llvm::raw_fd_ostream os(file, ec);
    ASSERT_FALSE(ec) << file << ": " << ec.message();
    os << contents;
  }

private:
  llvm::SmallString<128> root;
};

/// Switches on LLVM debug output of one debug type and collects what is
/// written to the standard error stream until `take` is called.
class DebugOutputCapture {
public:
  explicit DebugOutputCapture(const char *debugType) {
    llvm::DebugFlag = true;
    llvm::setCurrentDebugType(debugType);
    ::testing::internal::CaptureStderr();
  }
  ~DebugOutputCapture() {
    if (!taken)
      take();
  }

  std::string take() {
    taken = true;
    llvm::DebugFlag = false;
    return ::testing::internal::GetCapturedStderr();
  }

private:
  bool taken = false;
};

} // namespace Q::testing

#endif // UNITTESTS_SUPPORT_THREADING_THREADINGTESTSUPPORT_H
