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

// Checks how files are read whole, which entries are refused and with what message, and how
// included files are found. The tests create real files, links, pipes and folders in a temporary
// folder and mostly run tables of cases against them. Error texts are compared in full, so
// rewording a message means changing the tables too. One reader returns a buffer for source text,
// another a string under the caller's limit; describeNonRegularFile() only names the kind of
// entry, and addSourceFile() registers what it finds with an llvm::SourceMgr.
TEST(SourceFileTest, RegularFileIsReadWholeAndThroughALink) {
  Testing::ScopedTempDir root("source-file");
  std::string file = root.write("a.zarn", "def main():\n    pass\n");
  ASSERT_EQ(::symlink(file.c_str(), root.at("link.zarn").c_str()), 0);
  for (const std::string &path : {file, root.at("link.zarn")}) {
    SCOPED_TRACE(path);
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> read = readSourceFile(path);
    ASSERT_TRUE(read) << read.getError();
    EXPECT_EQ((*read)->getBuffer(), "def main():\n    pass\n");
    // LLVM lexers stop at a null byte just past the text, so the buffer must provide one that its
    // size does not count.
    EXPECT_EQ((*read)->getBufferEnd()[0], '\0');
  }
}

// Each is refused at once: a pipe without a writer, a device that never
// ends and a file past the limit are never read.
TEST(SourceFileTest, WhatIsNoBoundedRegularFileIsRefused) {
  Testing::ScopedTempDir root("source-file");
  // An ordinary blocking open of this pipe for reading would wait for a writer forever, so a
  // reader that opened it that way would hang the test.
  ASSERT_EQ(::mkfifo(root.at("pipe.zarn").c_str(), 0600), 0);
  // The link shows that the target is judged, not the link: /dev/zero would deliver bytes without
  // end.
  ASSERT_EQ(::symlink("/dev/zero", root.at("zero.zarn").c_str()), 0);
  ASSERT_FALSE(llvm::sys::fs::create_directories(root.at("folder.zarn")));
  std::string large = root.write("large.zarn");
  // Extending with truncate() sets the size without writing the contents, so the test need not
  // produce that many bytes itself.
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

// A stored file of the process's own gets the same refusals, under a bound
// of the caller's: the bound itself is read, one byte more is not.
TEST(SourceFileTest, ARegularFileIsReadUpToItsBound) {
  Testing::ScopedTempDir root("source-file");
  ASSERT_EQ(::mkfifo(root.at("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", root.at("zero").c_str()), 0);
  ASSERT_FALSE(llvm::sys::fs::create_directories(root.at("folder")));
  // Exactly 8 bytes, equal to the limit passed below; the next file has 9.
  root.write("bound", "12345678");
  root.write("over", "123456789");

  const struct {
    const char *name;
    const char *expected;
  } cases[] = {
      {"bound", nullptr},
      {"over", "it holds 9 bytes, more than the 8 it may hold"},
      {"pipe", "it is not a regular file"},
      {"zero", "it is not a regular file"},
      {"folder", "it is a folder"},
      {"missing", "No such file or directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ErrorOr<std::string> read = readRegularFile(root.at(c.name), 8);
    // A null expectation marks the case that must succeed; the checks after this block are for
    // refusals.
    if (!c.expected) {
      ASSERT_TRUE(read) << read.getError();
      EXPECT_EQ(*read, "12345678");
      continue;
    }
    ASSERT_FALSE(read);
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(read.getError(), c.expected);
  }
}

// What an entry is, said without opening it: a pipe never waits, and a
// link is judged by what it leads to, or by leading nowhere.
TEST(SourceFileTest, AnEntryThatIsNoRegularFileIsDescribed) {
  Testing::ScopedTempDir root("source-file");
  std::string file = root.write("file");
  ASSERT_EQ(::mkfifo(root.at("pipe").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", root.at("zero").c_str()), 0);
  ASSERT_FALSE(llvm::sys::fs::create_directories(root.at("folder")));
  // The target is never created, so the entry exists but leads nowhere. That differs from the
  // missing case, where there is no entry to describe.
  ASSERT_EQ(::symlink(root.at("gone").c_str(), root.at("dangling").c_str()), 0);
  ASSERT_EQ(::symlink(file.c_str(), root.at("link").c_str()), 0);

  // Null means no description, which covers both a regular file, reached directly or through a
  // link, and a name that does not exist.
  const struct {
    const char *name;
    const char *expected;
  } cases[] = {
      {"file", nullptr},
      {"link", nullptr},
      {"missing", nullptr},
      {"pipe", "a named pipe, not a regular file"},
      {"zero", "a device, not a regular file"},
      {"folder", "a folder, not a regular file"},
      {"dangling", "a link to nothing, not a regular file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<llvm::StringRef> what =
        describeNonRegularFile(root.at(c.name));
    if (!c.expected) {
      EXPECT_FALSE(what) << what->str();
      continue;
    }
    ASSERT_TRUE(what);
    EXPECT_EQ(*what, c.expected);
  }
}

// An editor saving in place empties the file while the compiler holds its
// text: the text read stays whole. Large enough that LLVM would map it, so a
// mapped page past the new end would raise SIGBUS when touched.
TEST(SourceFileTest, TextStaysWholeWhenTheFileIsCutShortAfterReading) {
  Testing::ScopedTempDir root("source-file");
  std::string text;
  // Adds whole definitions until the text has at least 262144 + 123 = 262267 bytes.
  for (unsigned i = 0; text.size() < (1u << 18) + 123; ++i)
    text += "def f" + std::to_string(i) + "():\n    pass\n";
  std::string file = root.write("big.zarn", text);
  // A second copy, so that readSourceFile() and addSourceFile() are each tested on a file of their
  // own.
  std::string module = root.write("lib/big.zarn", text);

  ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> read = readSourceFile(file);
  ASSERT_TRUE(read) << read.getError();
  llvm::SourceMgr sourceMgr;
  sourceMgr.setIncludeDirs({root.at("lib")});
  std::string found;
  // The bare name is resolved through the include folder, and the path that matched is stored in
  // found. An id of 0 would mean that nothing was opened.
  unsigned id = addSourceFile(sourceMgr, "big.zarn", llvm::SMLoc(), found);
  ASSERT_NE(id, 0u);
  EXPECT_EQ(found, root.at("lib/big.zarn"));

  // Both files are emptied while their buffers are still in use. The comparisons below then touch
  // all of the text, which would expose a buffer still tied to the file.
  ASSERT_EQ(::truncate(file.c_str(), 0), 0);
  ASSERT_EQ(::truncate(module.c_str(), 0), 0);
  EXPECT_EQ((*read)->getBuffer(), text);
  EXPECT_EQ(sourceMgr.getMemoryBuffer(id)->getBuffer(), text);
  EXPECT_EQ(sourceMgr.getMemoryBuffer(id)->getBufferEnd()[0], '\0');
}

TEST(SourceFileTest, AnIncludedFileIsLookedForAsGivenThenInEachFolder) {
  Testing::ScopedTempDir root("source-file");
  root.write("b/m.zarn", "b\n");
  root.write("c/m.zarn", "c\n");
  root.write("c/n.zarn", "n\n");
  llvm::SourceMgr sourceMgr;
  // Folder a is never created and must simply be passed over. Folder b comes before c, so m.zarn
  // is taken from b although c has one as well, while n.zarn is found only in c. A full path is
  // used as given, which is how the copy in c is reached.
  sourceMgr.setIncludeDirs({root.at("a"), root.at("b"), root.at("c")});
  const struct {
    std::string path;
    std::string found;
    llvm::StringRef text;
  } cases[] = {
      {"m.zarn", root.at("b/m.zarn"), "b\n"},
      {"n.zarn", root.at("c/n.zarn"), "n\n"},
      {root.at("c/m.zarn"), root.at("c/m.zarn"), "c\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    std::string found;
    unsigned id = addSourceFile(sourceMgr, c.path, llvm::SMLoc(), found);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(sourceMgr.getMemoryBuffer(id)->getBuffer(), c.text);
    // The buffer carries the path that was found, not the name asked for; SourceMgr prints this
    // identifier in its diagnostics.
    EXPECT_EQ(sourceMgr.getMemoryBuffer(id)->getBufferIdentifier(), c.found);
  }
  // A failed search returns 0 and must leave the caller's string as it was.
  std::string found = "unchanged";
  EXPECT_EQ(addSourceFile(sourceMgr, "missing.zarn", llvm::SMLoc(), found), 0u);
  EXPECT_EQ(found, "unchanged");
}

} // namespace
