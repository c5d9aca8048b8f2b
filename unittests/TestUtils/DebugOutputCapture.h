//===- DebugOutputCapture.h - Collect LLVM debug output ---------*- C++ -*-===//

#ifndef UNITTESTS_TESTUTILS_DEBUGOUTPUTCAPTURE_H
#define UNITTESTS_TESTUTILS_DEBUGOUTPUTCAPTURE_H

#include "llvm/Support/Debug.h"

#include "gtest/gtest.h"

#include <string>

namespace Q::Testing {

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

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_DEBUGOUTPUTCAPTURE_H
