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

#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace kelvo::Testing {

/// Adds every file below `root` to `entries`, keyed by its relative path.
inline void readEntries(const std::filesystem::path &root,
                        std::map<std::string, std::string> &entries,
                        llvm::StringRef label) {
  std::error_code error;
  if (!std::filesystem::is_directory(root, error))
    return;
  for (const auto &file :
       std::filesystem::recursive_directory_iterator(root, error)) {
    if (!file.is_regular_file())
      continue;
    llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> content =
        llvm::MemoryBuffer::getFile(file.path().string());
    ASSERT_TRUE(content) << file.path();
    entries[(label + "/" +
             std::filesystem::relative(file.path(), root).string())
                .str()] = (*content)->getBuffer().str();
  }
}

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
