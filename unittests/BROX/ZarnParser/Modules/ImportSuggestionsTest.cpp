//===- ImportSuggestionsTest.cpp - The package to import a name from ------===//

#include "Modules/ImportSuggestions.h"

#include "FrontEndFixture.h"

#include "BROX/Support/PackageFile.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "TestUtils/ScopedTempDir.h"

#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using Q::BROX::CompilationOptions;

namespace {

// Checks how a name is mapped to the one standard library package it can be imported from. The
// first part feeds candidate lists straight to uniqueImportPath, which picks a path or gives up.
// The rest asks findUniqueStdlibImportFor, first without a precompiled `std` and then with one
// that is parsed from text, written to a temporary directory and loaded back. Those tests also
// look at the bytecode reader and at `messages`, since a search should load little and report
// nothing.
struct ChoiceCase {
  const char *what;
  std::vector<std::string> declaring;
  std::vector<std::string> reexporting;
  std::optional<std::string> expected;
};

class UniqueImportPathTest : public ::testing::TestWithParam<ChoiceCase> {};

// The shallowest path is chosen only if the other candidates are nested in it. For `std.a.b`,
// `std` and `std.a` that is `std`, while `std.a` and `std.b.c` give nothing because `std.a` does
// not enclose the other.
TEST_P(UniqueImportPathTest, ChoosesTheShallowestOfOneChain) {
  const ChoiceCase &c = GetParam();
  EXPECT_EQ(uniqueImportPath(c.declaring, c.reexporting), c.expected);
}

// Re-exporting paths count only when nothing declares the name: with `std.a` declaring, the answer
// is `std.a` even though `std` re-exports it and is shallower.
const ChoiceCase kChoices[] = {
    {"NoCandidates", {}, {}, std::nullopt},
    {"OneDeclaring", {"std.collections"}, {}, "std.collections"},
    {"RootAndNested", {"std.collections", "std"}, {}, "std"},
    {"AChainOfThree", {"std.a.b", "std", "std.a"}, {}, "std"},
    {"TheSamePathTwice", {"std.a", "std.a"}, {}, "std.a"},
    {"TwoSiblings", {"std.a", "std.b"}, {}, std::nullopt},
    {"CousinsAtDifferentDepths", {"std.a", "std.b.c"}, {}, std::nullopt},
    // A common prefix is not nesting: "std.ab" is not inside "std.a".
    {"APrefixThatIsNotAParent", {"std.a", "std.ab"}, {}, std::nullopt},
    {"DeclaringWinsOverReexporting", {"std.a"}, {"std", "std.b"}, "std.a"},
    {"ReexportingWhenNothingDeclares", {}, {"std.b"}, "std.b"},
    {"ReexportingSiblings", {}, {"std.a", "std.b"}, std::nullopt},
    // Fewer full stops first, even when the deeper path sorts earlier.
    {"DepthBeforeBytes", {"std.a.z", "std.b"}, {}, std::nullopt},
    {"DepthBeforeBytesInOneChain", {"a.b.c", "a.b"}, {}, "a.b"},
};

INSTANTIATE_TEST_SUITE_P(Choices, UniqueImportPathTest,
                         ::testing::ValuesIn(kChoices), [](const auto &info) {
                           // The `what` text becomes part of the test name, so it must be unique
                           // within the table and free of spaces and punctuation.
                           return std::string(info.param.what);
                         });

class FindUniqueStdlibImportTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }
};

TEST_F(FindUniqueStdlibImportTest, NothingWithoutAPrecompiledStdlib) {
  for (const char *name : {"List", "", "_private"})
    EXPECT_EQ(resolver->findUniqueStdlibImportFor(name), std::nullopt) << name;
  // Asked after the searches, this also shows that looking up a name does not bring in a
  // precompiled library by itself.
  EXPECT_EQ(state->getPrecompiledStdlibPackage(), nullptr);
  EXPECT_TRUE(messages.empty());
}

} // namespace

namespace {

// `List` is declared in the initializer of `collections`, `Deque` reaches it through the wildcard
// import of a sibling, and `Secret` sits in a module that no initializer imports.
constexpr llvm::StringLiteral kStdlib = R"mlir(
module {
  lit.package @std {
    lit.file_module @__init__ {
    }
    lit.file_module @prelude {
    }
    lit.package @collections {
      lit.file_module @__init__ {
        lit.unresolved_wildcard_import from <1, ["deque"]>
        lit.struct.decl @List {
        }
      }
      lit.file_module @deque {
        lit.struct.decl @Deque {
        }
      }
      lit.file_module @hidden {
        lit.struct.decl @Secret {
        }
      }
    }
  }
}
)mlir";

/// Two children named "m": only a writer that skips verification makes it.
constexpr llvm::StringLiteral kDuplicateLeaf = R"mlir(
module {
  lit.package @std {
    lit.file_module @__init__ {
      lit.unresolved_wildcard_import from <1, ["m"]>
    }
    lit.file_module @prelude {
    }
    lit.file_module @m {
      lit.struct.decl @First {
      }
    }
    lit.package @m {
      lit.file_module @__init__ {
        lit.struct.decl @Second {
        }
      }
    }
  }
}
)mlir";

class PrecompiledStdlibSearchTest : public FrontEndTest {
protected:
  /// Imports `text` as the precompiled `std`; the fixture need not verify.
  void importStdlib(llvm::StringRef text) {
    options = makeOptions(0, CompilationOptions::DebugInfoLevel::None,
                          tree.path().str());
    enableBuiltins = true;
    start(&options);
    // Verification has to be off for kDuplicateLeaf, whose two children named `m` would be
    // rejected as a redefined symbol.
    mlir::ParserConfig config(&context, /*verifyAfterParse=*/false);
    mlir::Block block;
    // A failed ASSERT leaves this helper but not the test that called it, which is why the tests
    // check for the package again before they use it.
    ASSERT_TRUE(mlir::succeeded(mlir::parseSourceString(text, &block, config)));
    std::string bytes;
    llvm::raw_string_ostream os(bytes);
    ASSERT_TRUE(
        mlir::succeeded(Q::BROX::writePrecompiledFile(&block.front(), os)));
    // The file has to be in the directory named in the options before the builtin modules are
    // imported, as that step looks for it.
    tree.write("std.zarnc", bytes);
    state->importBuiltinModules(*file);
  }

  /// The operation at the symbol path `names` below the package.
  mlir::Operation *find(PackageOp package,
                        llvm::ArrayRef<llvm::StringRef> names) {
    mlir::Operation *op = package;
    for (llvm::StringRef leaf : names) {
      mlir::Operation *next = nullptr;
      // Children must be symbols, since getSymbolName requires a name, so a path may not lead
      // through an initializer that holds a wildcard import. If several children share a name, the
      // last one is returned.
      for (mlir::Operation &child : op->getRegion(0).front())
        if (mlir::SymbolTable::getSymbolName(&child) == leaf)
          next = &child;
      if (!next)
        return nullptr;
      op = next;
    }
    return op;
  }

  // start() receives a pointer to these options, so they are a member and outlive importStdlib.
  CompilationOptions options = makeOptions();
  Q::Testing::ScopedTempDir tree{"import-suggestions"};
};

TEST_F(PrecompiledStdlibSearchTest, ReadsOnlyInitializersAndTheirSiblings) {
  importStdlib(kStdlib);
  PackageOp stdlib = state->getPrecompiledStdlibPackage();
  ASSERT_TRUE(stdlib);
  mlir::BytecodeReader &reader = *state->getStdlibModuleState()->bytecodeReader;

  EXPECT_EQ(resolver->findUniqueStdlibImportFor("Deque"), "std.collections");
  EXPECT_EQ(resolver->findUniqueStdlibImportFor("List"), "std.collections");
  EXPECT_EQ(resolver->findUniqueStdlibImportFor("Secret"), std::nullopt);
  mlir::Operation *hidden = find(stdlib, {"collections", "hidden"});
  ASSERT_TRUE(hidden);
  // Still materializable means that the body has not been read. The three searches above, `Secret`
  // included, passed over `hidden` but had to load `deque`.
  EXPECT_TRUE(reader.isMaterializable(hidden));
  mlir::Operation *deque = find(stdlib, {"collections", "deque"});
  ASSERT_TRUE(deque);
  EXPECT_FALSE(reader.isMaterializable(deque));
  EXPECT_TRUE(messages.empty());
}

TEST_F(PrecompiledStdlibSearchTest, InternalNamesLoadNothing) {
  importStdlib(kStdlib);
  PackageOp stdlib = state->getPrecompiledStdlibPackage();
  ASSERT_TRUE(stdlib);
  mlir::BytecodeReader &reader = *state->getStdlibModuleState()->bytecodeReader;
  mlir::Operation *collections = find(stdlib, {"collections"});
  ASSERT_TRUE(collections);
  // The state is recorded, not assumed, because importing the builtin modules may already have
  // loaded the package. What matters is that the two lookups leave it unchanged.
  bool lazyBefore = reader.isMaterializable(collections);
  EXPECT_EQ(resolver->findUniqueStdlibImportFor("_List"), std::nullopt);
  EXPECT_EQ(resolver->findUniqueStdlibImportFor(""), std::nullopt);
  EXPECT_EQ(reader.isMaterializable(collections), lazyBefore);
}

TEST_F(PrecompiledStdlibSearchTest, ADuplicateLeafNameNeverAborts) {
  importStdlib(kDuplicateLeaf);
  std::vector<std::string> before = messages;
  // The first child named "m", the module, is the one the wildcard import
  // of the initializer reaches.
  EXPECT_EQ(resolver->findUniqueStdlibImportFor("First"), "std");
  // `Second` is declared in the package `m`, the later of the two children, so the wildcard import
  // does not lead to it.
  EXPECT_EQ(resolver->findUniqueStdlibImportFor("Second"), std::nullopt);
  EXPECT_EQ(messages, before);
}

/// `std.collections` whose initializer holds `line`; `Deque` lives in its
/// module `deque` and in no initializer, `Tree` in its package `tree`, whose
/// `__init__` is missing.
std::string stdlibWithInitializerLine(llvm::StringRef line) {
  return (R"mlir(
module {
  lit.package @std {
    lit.file_module @__init__ {
    }
    lit.file_module @prelude {
    }
    lit.package @collections {
      lit.file_module @__init__ {
        )mlir" +
          line + R"mlir(
      }
      lit.file_module @deque {
        lit.struct.decl @Deque {
        }
      }
      lit.package @tree {
        lit.file_module @nodes {
          lit.struct.decl @Tree {
          }
        }
      }
    }
  }
}
)mlir")
      .str();
}

struct WildcardCase {
  const char *what;
  const char *line;
  const char *name;
  std::optional<std::string> expected;
};

// PrecompiledStdlibSearchTest is already a gtest fixture, so the parameter comes from
// WithParamInterface. TestWithParam would add a second Test base.
class WildcardShapeTest : public PrecompiledStdlibSearchTest,
                          public ::testing::WithParamInterface<WildcardCase> {};

TEST_P(WildcardShapeTest, OnlyASiblingReachesTheName) {
  const WildcardCase &c = GetParam();
  importStdlib(stdlibWithInitializerLine(c.line));
  ASSERT_TRUE(state->getPrecompiledStdlibPackage());
  std::vector<std::string> before = messages;
  EXPECT_EQ(resolver->findUniqueStdlibImportFor(c.name), c.expected);
  EXPECT_EQ(messages, before);
}

// A wildcard import is followed only at level 1 with a single component that names an existing
// sibling. The last row meets that, but `tree` has no initializer to offer names, so `Tree` in its
// module `nodes` is not found.
const WildcardCase kWildcards[] = {
    {"Sibling", R"(lit.unresolved_wildcard_import from <1, ["deque"]>)",
     "Deque", "std.collections"},
    {"MissingSibling",
     R"(lit.unresolved_wildcard_import from <1, ["nowhere"]>)", "Deque",
     std::nullopt},
    {"TwoComponents",
     R"(lit.unresolved_wildcard_import from <1, ["deque", "x"]>)", "Deque",
     std::nullopt},
    {"TwoLevelsUp", R"(lit.unresolved_wildcard_import from <2, ["deque"]>)",
     "Deque", std::nullopt},
    {"Absolute", R"(lit.unresolved_wildcard_import from <0, ["deque"]>)",
     "Deque", std::nullopt},
    {"EmptyLeaf", R"(lit.unresolved_wildcard_import from <1, [""]>)", "Deque",
     std::nullopt},
    {"PackageWithoutInitializer",
     R"(lit.unresolved_wildcard_import from <1, ["tree"]>)", "Tree",
     std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Shapes, WildcardShapeTest,
                         ::testing::ValuesIn(kWildcards), [](const auto &info) {
                           return std::string(info.param.what);
                         });

} // namespace
