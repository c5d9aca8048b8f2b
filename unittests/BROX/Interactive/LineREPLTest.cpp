//===- LineREPLTest.cpp - The REPL's command line -------------------------===//
//
// The argument vectors that make no session: the usage line names the
// program as it was called, on the standard output.
//
//===----------------------------------------------------------------------===//

#include "BROX/Interactive/LineREPL.h"

#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace kelvo;

namespace {

TEST(LineREPLTest, ArgumentsThatRunNothing) {
  // A row pairs the arguments after the program name with the exit status and the full text
  // expected on each stream: 0 for help, 2 for misuse, 1 for an unreadable file.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char *out;
    const char *err;
  } cases[] = {
      {{"--help"}, 0, "usage: zarn-repl [-e CODE | FILE]\n", ""},
      {{"-x"}, 2, "usage: zarn-repl [-e CODE | FILE]\n", ""},
      {{"-e"}, 2, "usage: zarn-repl [-e CODE | FILE]\n", ""},
      {{"a.zarn", "b.zarn"}, 2, "usage: zarn-repl [-e CODE | FILE]\n", ""},
      {{"-e", "1", "2"}, 2, "usage: zarn-repl [-e CODE | FILE]\n", ""},
      {{"/nowhere/cell.zarn"},
       1,
       "",
       "kelvo: unable to read '/nowhere/cell.zarn': No such file or "
       "directory\n"},
  };
  for (Case &c : cases) {
    std::vector<char *> argv{const_cast<char *>("zarn-repl")};
    // Taken by reference because argv keeps pointers into these strings; a copy would leave them
    // dangling after each pass.
    for (std::string &arg : c.args)
      argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The closing null is not counted: for "-e 1 2" the vector holds five pointers and the count
    // passed is 4.
    int exitCode = runREPL(static_cast<int>(argv.size() - 1), argv.data(), {});
    // Text still buffered in outs() would miss this capture and could show up in a later case.
    llvm::outs().flush();
    llvm::errs().flush();
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string label = c.args.front();
    EXPECT_EQ(exitCode, c.exitCode) << label;
    EXPECT_EQ(out, c.out) << label;
    EXPECT_EQ(err, c.err) << label;
  }
}

} // namespace
