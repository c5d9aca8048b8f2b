//===- StandardOutputTest.cpp - Failed writes to the standard output ------===//

#include "Support/StandardOutput.h"

#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Q;

namespace {

/// Runs `body` in a child whose standard output is `output` (closed when
/// empty) and whose standard error goes to `errors`; its exit status.
template <typename Body>
int runChild(const std::string &output, const std::string &errors, Body body) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    ::close(err);
    if (output.empty()) {
      ::close(STDOUT_FILENO);
    } else {
      int out = ::open(output.c_str(), O_WRONLY);
      ::dup2(out, STDOUT_FILENO);
      ::close(out);
    }
    body();
    ::_exit(0);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child)
    return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readFile(const std::string &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  return buffer ? (*buffer)->getBuffer().str() : "<unreadable>";
}

TEST(StandardOutputTest, AClosedDescriptorIsHeldAndStillFails) {
  Testing::ScopedTempDir root("standard-output");
  std::string opened = root.at("opened");
  std::string errors = root.at("errors");
  int status = runChild("", errors, [&] {
    holdClosedStandardDescriptors();
    // The file the process opens next is not what its output reaches.
    int fd = ::open(opened.c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd == STDOUT_FILENO)
      ::_exit(2);
    if (::write(STDOUT_FILENO, "x", 1) != -1 || errno != EBADF)
      ::_exit(3);
    ::_exit(0);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(opened), "");
}

TEST(StandardOutputTest, TheFirstFailureIsKeptAndSaidOnce) {
  Testing::ScopedTempDir root("standard-output");
  std::string errors = root.at("errors");
  int status = runChild("/dev/full", errors, [] {
    // Buffered: the write itself goes through.
    if (!writeStandardOutput("lost\n", 5))
      ::_exit(2);
    int first = flushStandardOutput();
    // Nothing is left to write, the stream is in error: still the first.
    if (first != ENOSPC || flushStandardOutput() != ENOSPC)
      ::_exit(3);
    reportStandardOutputFailure("prog: ", first);
    exitOnStandardOutputFailure("prog: ", EBADF);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(readFile(errors),
            "prog: cannot write to standard output: No space left on device\n");
}

TEST(StandardOutputTest, AWriteThatGoesThroughReportsNothing) {
  Testing::ScopedTempDir root("standard-output");
  std::string errors = root.at("errors");
  int status = runChild("/dev/null", errors, [] {
    if (!writeStandardOutput("kept\n", 5) || flushStandardOutput() != 0)
      ::_exit(2);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(errors), "");
}

} // namespace
