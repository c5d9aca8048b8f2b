//===- DocPackageFixture.h - The documented fixture package -----*- C++ -*-===//
//
// A parser context over the test library with the package `docpkg`
// (Inputs/docpkg) read and resolved: a function whose doc string uses every
// section, a trait, a parametric struct with a conditional conformance,
// plain, parametric and constrained aliases, and the nested package
// `test_std_mock`, which opts into stability markers.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_ZARNTOOLING_DOCPACKAGEFIXTURE_H
#define UNITTESTS_BROX_ZARNTOOLING_DOCPACKAGEFIXTURE_H

#include "ToolingFixture.h"

#include "llvm/ADT/StringMap.h"

#include "gmock/gmock.h"

namespace Q::Testing {

class DocPackageTest : public ToolingTest {
protected:
  void SetUp() override {
    parser = makeContext();
    package = parser->parseFileOrPackageNonRecursive(KELVO_TOOLING_TEST_INPUTS
                                                     "/docpkg");
    ASSERT_NE(package, nullptr);
    stabilityPackage = importModule(package, "test_std_mock");
    for (llvm::StringRef name : {"__init__", "mathx", "shapes"})
      modules[name] = importModule(package, name);
    for (llvm::StringRef name : {"__init__", "api"})
      stabilityModules[name] = importModule(stabilityPackage, name);
    ASSERT_THAT(messages, ::testing::IsEmpty());
  }

  BROX::LIT::SharedState &state() { return parser->getSharedState(); }

  /// The file module `name` of the package, or of the nested package
  /// `test_std_mock` when `stability` is set.
  BROX::LIT::ASTDecl *module(llvm::StringRef name, bool stability = false) {
    BROX::LIT::ASTDecl *found =
        (stability ? stabilityModules : modules).lookup(name);
    EXPECT_NE(found, nullptr) << name.str();
    return found;
  }

  /// The one declaration `name` of file module `file`.
  BROX::LIT::ASTDecl *decl(llvm::StringRef file, llvm::StringRef name,
                           bool stability = false) {
    BROX::LIT::ASTDecl *scope = module(file, stability);
    return scope ? only(scope, name) : nullptr;
  }

private:
  /// The module or package `name` inside `scope`, resolved throughout.
  BROX::LIT::ASTDecl *importModule(BROX::LIT::ASTDecl *scope,
                                   llvm::StringRef name) {
    if (!scope)
      return nullptr;
    BROX::LIT::ASTDecl *found =
        state().tryImportSubModule(scope, name, llvm::SMLoc());
    EXPECT_NE(found, nullptr) << name.str();
    if (found)
      state().getDeclResolver().resolveAllWithin(found);
    return found;
  }

protected:
  std::unique_ptr<ZarnParserContext> parser;
  BROX::LIT::ASTDecl *package = nullptr;
  BROX::LIT::ASTDecl *stabilityPackage = nullptr;
  llvm::StringMap<BROX::LIT::ASTDecl *> modules;
  llvm::StringMap<BROX::LIT::ASTDecl *> stabilityModules;
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_ZARNTOOLING_DOCPACKAGEFIXTURE_H
