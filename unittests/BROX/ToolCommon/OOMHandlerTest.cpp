//===- OOMHandlerTest.cpp - The out-of-memory report ----------------------===//

#include "BROX/ToolCommon/OOMHandler.h"

#include "Config/ProjectLinks.h"

#include "llvm/Support/ErrorHandling.h"

#include "gtest/gtest.h"

#include <new>
#include <string>

namespace {

// Checks that running out of memory prints one fixed piece of advice and exits with code 1. Each
// test installs the handler in a child process and triggers it there, and expectedReport gives the
// pattern for the whole error output.
std::string expectedReport() {
  return std::string("^error: the Zarn compiler ran out of memory\\.\n"
                     "If your program has excessive compile-time computations "
                     "or comptime recursion, try simplifying it\\.\n"
                     "If that does not help, this may be a Zarn compiler bug; "
                     "please file a report at ") +
         Q::kIssueTrackerURL + "\n$";
}

TEST(OOMHandlerTest, FailedAllocationPrintsAdviceAndExitsWithOne) {
  EXPECT_EXIT(
      {
        Q::BROX::installOOMHandler();
        llvm::report_bad_alloc_error("allocation failed");
      },
      testing::ExitedWithCode(1), expectedReport());
}

TEST(OOMHandlerTest, ExhaustedOperatorNewGoesThroughTheHandler) {
  // No memory is used up: calling LLVM's new-handler directly takes the path a failing operator
  // new would take and ends in the same report.
  EXPECT_EXIT(
      {
        Q::BROX::installOOMHandler();
        llvm::install_out_of_memory_new_handler();
        std::get_new_handler()();
      },
      testing::ExitedWithCode(1), expectedReport());
}

} // namespace
