//===- InteractiveTestSupport.h - Sessions for the tests --------*- C++ -*-===//
//
// A session needs the runtime library its JIT loads, a linker path (set so
// that no search runs) and the import path holding the test standard
// library and the support module every cell imports.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_INTERACTIVE_INTERACTIVETESTSUPPORT_H
#define UNITTESTS_BROX_INTERACTIVE_INTERACTIVETESTSUPPORT_H

#include "BROX/Interactive/InteractiveSession.h"
#include "BROX/Interactive/InteractiveSessionImpl.h"

#include "TestUtils/ScopedEnvironment.h"

#include "gtest/gtest.h"

#include <memory>

namespace kelvo::Testing {

class SessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    environment.set("VANTREL_ZARN_QEL_COMPILERRT_PATH",
                    llvm::StringRef(KELVO_TOSKRT_PATH));
    environment.set("VANTREL_ZARN_QEL_LLD_PATH",
                    llvm::StringRef(KELVO_LLD_PATH));
    environment.set("VANTREL_ZARN_QEL_IMPORT_PATH",
                    llvm::StringRef(KELVO_SESSION_IMPORT_PATH));
  }

  /// A CPU session; a failure fails the test.
  std::unique_ptr<InteractiveSession> session(SessionOptions options = {}) {
    Q::ErrorOr<std::unique_ptr<InteractiveSession>> made =
        InteractiveSession::create(std::move(options));
    EXPECT_TRUE(made) << made.getError();
    return made ? made.takeValue() : nullptr;
  }

  Q::Testing::ScopedEnvironment environment;
};

} // namespace kelvo::Testing

#endif // UNITTESTS_BROX_INTERACTIVE_INTERACTIVETESTSUPPORT_H
