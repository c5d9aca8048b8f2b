//===- JITTestSupport.h - What the JIT tests share --------------*- C++ -*-===//
//
// A host target machine, the runtime library configured as the engine finds
// it, and the C objects compiled from Inputs/ at build time.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_EXECUTIONENGINE_JITTESTSUPPORT_H
#define UNITTESTS_BROX_EXECUTIONENGINE_JITTESTSUPPORT_H

#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/Buffer.h"

#include "TestUtils/ScopedEnvironment.h"

#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

namespace Q::BROX::JITTesting {

/// Where the engine reads the runtime library's path from.
constexpr const char *kCompilerRTVariable = "VANTREL_ZARN_QEL_COMPILERRT_PATH";

inline std::string fixturePath(llvm::StringRef name) {
  return (llvm::Twine(JIT_FIXTURE_DIR) + "/" + name).str();
}

/// The bytes of the fixture `name`; a missing one fails the test.
inline RCRef<Buffer> fixture(llvm::StringRef name) {
  ErrorOr<RCRef<Buffer>> buffer = Buffer::getFile(fixturePath(name));
  EXPECT_TRUE(buffer) << name.str() << ": " << buffer.getError();
  return buffer ? buffer.takeValue() : RCRef<Buffer>();
}

/// The library's symbols, their states and units, as ORC prints them.
inline std::string dump(llvm::orc::JITDylib &library) {
  std::string text;
  llvm::raw_string_ostream os(text);
  library.dump(os);
  return text;
}

class JITTest : public ::testing::Test {
protected:
  void SetUp() override {
    environment.set(kCompilerRTVariable, llvm::StringRef(JIT_TOSKRT_PATH));
    CompilationOptions options(
        0, CompilationOptions::DebugInfoLevel::None, std::nullopt,
        Sanitizers::None, llvm::sys::getProcessTriple(), "", "", "", 20, false,
        CompilationOptions::ErrorVerboseLevel::SimpleParams, 1,
        CompilationOptions::DebugInfoLanguage::Zarn, "", {});
    ErrorOr<std::unique_ptr<llvm::TargetMachine>> made =
        createTargetMachine(options, /*isJIT=*/true);
    ASSERT_TRUE(made) << made.getError();
    machine = made.takeValue();
  }

  ErrorOr<std::unique_ptr<ExecutionEngine>>
  createEngine(ExecutionEngineOptions options = {}) {
    return ExecutionEngine::createWithStandardLayers(std::move(options),
                                                     *machine);
  }

  /// An engine with the archive layer; a failure fails the test.
  std::unique_ptr<ExecutionEngine> engine(ExecutionEngineOptions options = {}) {
    ErrorOr<std::unique_ptr<ExecutionEngine>> made =
        createEngine(std::move(options));
    EXPECT_TRUE(made) << made.getError();
    return made ? made.takeValue() : nullptr;
  }

  /// Looks `symbol` up in `dylib` and calls it as `long ()`.
  static ErrorOr<long> call(ExecutionEngine &engine, llvm::StringRef dylib,
                            llvm::StringRef symbol) {
    ErrorOr<CompiledFunc> found = engine.lookup(dylib, symbol);
    if (!found)
      return found.takeError();
    return found->toPtr<long()>()();
  }

  /// Collects what the session reports instead of printing it: a failed
  /// link reports the missing symbols there and fails the lookup with the
  /// names it could not materialize.
  void captureSessionErrors(llvm::orc::ExecutionSession &session) {
    session.setErrorReporter([this](llvm::Error error) {
      sessionErrors.push_back(llvm::toString(std::move(error)));
    });
  }

  Testing::ScopedEnvironment environment;
  std::vector<std::string> sessionErrors;
  std::unique_ptr<llvm::TargetMachine> machine;
};

} // namespace Q::BROX::JITTesting

#endif // UNITTESTS_BROX_EXECUTIONENGINE_JITTESTSUPPORT_H
