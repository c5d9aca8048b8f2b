//===- OOMHandler.cpp - Running out of memory while compiling -------------===//

#include "BROX/ToolCommon/OOMHandler.h"

#include "Config/ProjectLinks.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

// Nothing may allocate here: the text goes out through LLVM's unbuffered
// error stream.
static void reportOutOfMemory(void *, const char *, bool) {
  llvm::errs() << "error: the Zarn compiler ran out of memory.\n"
               << "If your program has excessive compile-time computations "
                  "or comptime recursion, try simplifying it.\n"
               << "If that does not help, this may be a Zarn compiler bug; "
                  "please file a report at "
               << Q::kIssueTrackerURL << "\n";
  std::_Exit(1);
}

void Q::BROX::installOOMHandler() {
  llvm::install_bad_alloc_error_handler(reportOutOfMemory, nullptr);
}
