//===- SessionOutOfMemoryTest.cpp - The compiler running out in a session -===//

#include "BROX/Interactive/SessionOutOfMemory.h"
#include "BROX/Interactive/SessionFolderSignals.h"

#include "Korvo/Globals/KorvoGlobals.h"
#include "TestUtils/ScopedTempDir.h"

#include "llvm/Support/Error.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using namespace kelvo;

namespace {

enum class Failure { New, LLVMAllocation, JITMapping, JITMappingAmongOthers };

struct Case {
  const char *name;
  Failure failure;
  bool compiling;
  const char *line;
};

void fail(Failure failure) {
  switch (failure) {
  case Failure::New:
    std::get_new_handler()();
    break;
  case Failure::LLVMAllocation:
    llvm::report_bad_alloc_error("allocation failed");
  case Failure::JITMapping:
    reportJITError(llvm::errorCodeToError(
        std::make_error_code(std::errc::not_enough_memory)));
    break;
  case Failure::JITMappingAmongOthers:
    reportJITError(
        llvm::joinErrors(llvm::createStringError("symbol 'f' is missing"),
                         llvm::createStringError(
                             std::make_error_code(std::errc::not_enough_memory),
                             "cannot map the code's memory")));
    break;
  }
}

const char *watchedFolder = nullptr;

/// Runs after the session's hook, which hands on to the one before it.
void reportFolder() {
  static constexpr char kGone[] = "folder gone\n";
  static constexpr char kThere[] = "folder there\n";
  if (::access(watchedFolder, F_OK) != 0)
    (void)!::write(2, kGone, sizeof kGone - 1);
  else
    (void)!::write(2, kThere, sizeof kThere - 1);
}

// Whichever allocator fails, the session ends as an exhausted heap ends it:
// its folder goes, one line says what ran out and the status is 1. Each case
// runs in a process of its own.
TEST(SessionOutOfMemoryDeathTest, EndsTheSessionWithOneLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Case cases[] = {
      {"new while compiling", Failure::New, true,
       "out of memory while compiling"},
      {"new while running", Failure::New, false, "out of memory"},
      {"LLVM while compiling", Failure::LLVMAllocation, true,
       "out of memory while compiling"},
      {"LLVM while running", Failure::LLVMAllocation, false, "out of memory"},
      {"JIT mapping", Failure::JITMapping, false,
       "out of memory while compiling"},
      {"JIT mapping among others", Failure::JITMappingAmongOthers, false,
       "out of memory while compiling"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Q::Testing::ScopedTempDir root("session-out-of-memory");
    std::string folder = root.at("kelvo-session.test");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    EXPECT_EXIT(
        {
          watchedFolder = folder.c_str();
          Q::Korvo::TCMallocGlobals::setOutOfMemoryHook(reportFolder);
          installSessionOutOfMemoryHandlers();
          SessionFolderSignalGuard guard(folder);
          std::optional<CompilingScope> compiling;
          if (c.compiling)
            compiling.emplace();
          fail(c.failure);
          std::_Exit(2);
        },
        testing::ExitedWithCode(1),
        std::string("^folder gone\n") + c.line + "\n$");
  }
}

// An error of the JIT that is not about memory is printed as LLVM prints it,
// and the session goes on.
TEST(SessionOutOfMemoryTest, OtherJITErrorsArePrinted) {
  testing::internal::CaptureStderr();
  reportJITError(llvm::joinErrors(
      llvm::createStringError("symbol 'f' is missing"),
      llvm::errorCodeToError(std::make_error_code(std::errc::io_error))));
  llvm::errs().flush();
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, "JIT session error: symbol 'f' is missing\n" +
                         std::make_error_code(std::errc::io_error).message() +
                         "\n");
}

} // namespace
