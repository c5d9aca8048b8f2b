//===- SourceFileTest.cpp - Reading a source file whole -------------------===//

#include "Support/SourceFile.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/FileSystem.h"

#include "gtest/gtest.h"

#include <string>

#include <sys/stat.h>
#include <unistd.h>

using namespace Q;

namespace {

TEST(SourceFileTest, RegularFileIsReadWholeAndThroughALink) {
  Testing::ScopedTempDir root("source-file");
  std::string file = root.write("a.zarn", "def main():\n    pass\n");
  ASSERT_EQ(::symlink(file.c_str(), root.at("link.zarn").c_str()), 0);
  for (const std::string &path : {file, root.at("link.zarn")}) {
    SCOPED_TRACE(path);
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> read = readSourceFile(path);
    ASSERT_TRUE(read) << read.getError();
    EXPECT_EQ((*read)->getBuffer(), "def main():\n    pass\n");
    EXPECT_EQ((*read)->getBufferEnd()[0], '\0');
  }
}

// Each is refused at once: a pipe without a writer, a device that never
// ends and a file past the limit are never read.
TEST(SourceFileTest, WhatIsNoBoundedRegularFileIsRefused) {
  Testing::ScopedTempDir root("source-file");
  ASSERT_EQ(::mkfifo(root.at("pipe.zarn").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", root.at("zero.zarn").c_str()), 0);
  ASSERT_FALSE(llvm::sys::fs::create_directories(root.at("folder.zarn")));
  std::string large = root.write("large.zarn");
  ASSERT_EQ(::truncate(large.c_str(), kMaxSourceFileSize + 1), 0);

  const struct {
    const char *name;
    std::string expected;
  } cases[] = {
      {"pipe.zarn", "it is not a regular file (a device, a pipe or a socket); "
                    "a source must be a file"},
      {"zero.zarn", "it is not a regular file (a device, a pipe or a socket); "
                    "a source must be a file"},
      {"folder.zarn", "it is a folder, not a source file"},
      {"large.zarn", "it holds " + std::to_string(kMaxSourceFileSize + 1) +
                         " bytes, more than the 256 MiB a source file may "
                         "hold"},
      {"missing.zarn", "No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> read =
        readSourceFile(root.at(c.name));
    ASSERT_FALSE(read);
    EXPECT_EQ(std::string(read.getError()), c.expected);
  }
}

} // namespace
