//===- ToolingFixture.h - Parser contexts over the test library -*- C++ -*-===//
//
// A parser context whose import root is the front end's test inputs (so
// `std` is the test library), over a private folder the test writes its
// modules and packages into, recording the diagnostics' texts.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ZARNTOOLING_TOOLINGFIXTURE_H
#define UNITTESTS_BROX_ZARNTOOLING_TOOLINGFIXTURE_H

#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"

#include "TestUtils/ScopedTempDir.h"

#include "FrontEndFixture.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

namespace Q::Testing {

class ToolingTest : public ::testing::Test {
protected:
  /// A context over the source manager, with `importPaths` as import roots
  /// (the test inputs when none are given) after the library folders
  /// `searchPaths` names.
  std::unique_ptr<ZarnParserContext>
  makeContext(std::vector<std::string> importPaths = {},
              std::string searchPaths = "") {
    if (importPaths.empty())
      importPaths.push_back(KELVO_ZARN_TEST_INPUTS);
    options = BROX::LIT::Testing::makeOptions(
        0, BROX::CompilationOptions::DebugInfoLevel::None, searchPaths,
        importPaths);
    BROX::LIT::Testing::recordMessages(sourceMgr, messages);
    config.context = &context;
    config.options = &*options;
    return std::make_unique<ZarnParserContext>(sourceMgr, config);
  }

  /// The one declaration `scope` lists under `name`.
  BROX::LIT::ASTDecl *only(BROX::LIT::ASTDecl *scope, llvm::StringRef name) {
    llvm::ArrayRef<BROX::LIT::ASTDecl *> found =
        scope->lookupInCurrentScope(name);
    EXPECT_EQ(found.size(), 1u) << name.str();
    return found.empty() ? nullptr : found.front();
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::vector<std::string> messages;
  std::optional<BROX::CompilationOptions> options;
  BROX::LIT::ParserConfig config;
  ScopedTempDir tree{"zarn-tooling"};
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_ZARNTOOLING_TOOLINGFIXTURE_H
