//===- FixtureTree.h - A private stand-in for the root folder ---*- C++ -*-===//

#ifndef UNITTESTS_TESTUTILS_FIXTURETREE_H
#define UNITTESTS_TESTUTILS_FIXTURETREE_H

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <string>

namespace Q::Testing {

/// A private folder standing in for "/": readers of /proc, /sys and /etc take
/// a root folder, and tests lay out the few files each one looks at.
class FixtureTree {
public:
  llvm::StringRef path() const { return root.path(); }

  /// The fixture path of an absolute system path.
  std::string resolve(llvm::StringRef systemPath) const {
    return (root.path() + systemPath).str();
  }

  void makeDir(llvm::StringRef systemPath) const {
    std::error_code ec = llvm::sys::fs::create_directories(resolve(systemPath));
    EXPECT_FALSE(ec) << systemPath.str() << ": " << ec.message();
  }

  void write(llvm::StringRef systemPath, llvm::StringRef contents) const {
    root.write(systemPath, contents);
  }

private:
  ScopedTempDir root{"kelvo-fixture"};
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_FIXTURETREE_H
