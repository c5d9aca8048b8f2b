//===- OutputFileTest.cpp - A streamed output replaces its file whole -----===//

#include "BROX/ZarnDriver/OutputFile.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

using Q::OutputDestination;
using Q::OutputStreamFile;
using Q::Testing::ScopedTempDir;

// Checks that a stream writes to a temporary file beside its target and replaces the target when
// finish is called, while devices and pipes are written directly. The tests open a stream through
// openStream, write, then look at the folder from outside: what the target holds and whether a
// second file lies next to it. The signal tests do the same with a forked child as the writer, so
// the parent can inspect what its death left behind.
std::string readFile(const std::string &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  // A file that cannot be read becomes a text no test writes, so it shows up as a plain mismatch
  // in the comparison.
  return buffer ? (*buffer)->getBuffer().str() : "<unreadable>";
}

/// The names in `folder` other than `kept`.
std::vector<std::string> othersIn(llvm::StringRef folder,
                                  llvm::StringRef kept) {
  std::vector<std::string> names;
  // The iteration order is unspecified, so callers check the number of names or look at a sole
  // one.
  for (const auto &entry : std::filesystem::directory_iterator(folder.str()))
    if (entry.path().filename() != kept.str())
      names.push_back(entry.path().filename().string());
  return names;
}

std::unique_ptr<OutputStreamFile> openStream(const std::string &path) {
  // A failure to resolve or to open comes back as null and its error text is dropped, so callers
  // must check the pointer before they use the stream.
  Q::ErrorOr<OutputDestination> destination = Q::resolveOutputDestination(path);
  if (!destination)
    return nullptr;
  Q::ErrorOr<std::unique_ptr<OutputStreamFile>> file =
      OutputStreamFile::open(*destination);
  return file ? file.takeValue() : nullptr;
}

TEST(OutputFileTest, TheFileIsReplacedOnlyWhenTheStreamIsFinished) {
  ScopedTempDir folder("output-file");
  std::string target = folder.write("geo.zarnc", "old package");
  std::unique_ptr<OutputStreamFile> file = openStream(target);
  ASSERT_TRUE(file);
  file->os() << "new package";
  // Without the flush the next check could pass merely because the new bytes were still in the
  // stream's buffer.
  file->os().flush();
  EXPECT_EQ(readFile(target), "old package");
  std::vector<std::string> beside = othersIn(folder.path(), "geo.zarnc");
  ASSERT_EQ(beside.size(), 1u);
  EXPECT_TRUE(llvm::StringRef(beside[0]).starts_with("geo.zarnc.tmp-"))
      << beside[0];
  ASSERT_TRUE(file->finish());
  EXPECT_EQ(readFile(target), "new package");
  EXPECT_TRUE(othersIn(folder.path(), "geo.zarnc").empty());
}

TEST(OutputFileTest, AStreamNotFinishedLeavesTheFileAsItWas) {
  ScopedTempDir folder("output-file");
  std::string target = folder.write("geo.zarnc", "old package");
  {
    // The inner scope destroys the stream without finish, so its cleanup has run by the time the
    // folder is checked.
    std::unique_ptr<OutputStreamFile> file = openStream(target);
    ASSERT_TRUE(file);
    file->os() << "half a pack";
  }
  EXPECT_EQ(readFile(target), "old package");
  EXPECT_TRUE(othersIn(folder.path(), "geo.zarnc").empty());
}

/// A process ended by `signal` while it writes leaves the old file whole; a
/// signal it can catch also takes the new file away.
class InterruptedOutputTest : public testing::TestWithParam<int> {};

TEST_P(InterruptedOutputTest, TheOldFileStaysWhole) {
  int signal = GetParam();
  ScopedTempDir folder("output-file");
  std::string target = folder.write("geo.zarnc", "old package");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child opens the stream itself and leaves through _exit or the signal. Neither runs
    // destructors or exit handlers, so the child's copy of the folder object cannot remove the
    // directory the parent still needs.
    std::unique_ptr<OutputStreamFile> file = openStream(target);
    if (!file)
      ::_exit(3);
    file->os() << "half a pack";
    file->os().flush();
    ::raise(signal);
    ::_exit(4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Reaching either _exit in the child makes this fail, and the printed status tells which: code 3
  // gives 768 and code 4 gives 1024 on Linux.
  ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
  // Cleaning up must not turn the signal into an ordinary exit: the parent still has to see the
  // original signal as the cause of death.
  EXPECT_EQ(WTERMSIG(status), signal);
  EXPECT_EQ(readFile(target), "old package");
  // SIGKILL cannot be caught, so the process gets no chance to remove its temporary file and none
  // is demanded.
  if (signal != SIGKILL)
    EXPECT_TRUE(othersIn(folder.path(), "geo.zarnc").empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedOutputTest,
                         testing::Values(SIGINT, SIGTERM, SIGKILL));

TEST(OutputFileTest, ANodeIsWrittenThroughAndStays) {
  std::unique_ptr<OutputStreamFile> file = openStream("/dev/null");
  ASSERT_TRUE(file);
  file->os() << "bytes";
  EXPECT_TRUE(file->finish());
  // Replacing the path by a renamed file would leave a regular file here instead of the device.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

TEST(OutputFileTest, AFailedWriteToANodeNamesIt) {
  std::unique_ptr<OutputStreamFile> file = openStream("/dev/full");
  ASSERT_TRUE(file);
  file->os() << "bytes";
  // The stream buffers the bytes, so the device's refusal is reported by finish, with the path in
  // the message.
  Q::ErrorOrSuccess finished = file->finish();
  ASSERT_FALSE(finished);
  EXPECT_STREQ(finished.getError(),
               "cannot write '/dev/full': No space left on device");
}

TEST(OutputFileTest, APipeNamedByItsDescriptorIsWrittenThrough) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // As /dev/stdout leads to a pipe: /proc's link text names no file.
  std::string named = "/dev/fd/" + std::to_string(ends[1]);
  Q::ErrorOr<OutputDestination> destination =
      Q::resolveOutputDestination(named);
  ASSERT_TRUE(destination) << destination.getError();
  EXPECT_TRUE(destination->writeThrough);
  EXPECT_EQ(destination->path, named);
  // The pipe has no reader yet. Sixteen bytes fit in its buffer, so the write returns without
  // blocking.
  EXPECT_TRUE(Q::writeOutputBytes(*destination, "through the pipe"));
  ::close(ends[1]);
  // The buffer starts zeroed and the read leaves its last byte alone, so the string comparison
  // finds a terminator.
  char received[64] = {};
  EXPECT_EQ(::read(ends[0], received, sizeof(received) - 1), 16);
  EXPECT_STREQ(received, "through the pipe");
  ::close(ends[0]);
}

} // namespace
