//===- ImportSuggestionsTest.cpp - The package to import a name from ------===//

#include "ImportSuggestions.h"

#include "FrontEndFixture.h"

#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Checks how one import path is picked from two lists of candidates, and that a stdlib lookup
// finds nothing when no precompiled stdlib is loaded. Each row of kChoices goes through the suite
// instantiation into the one parameterized body, which compares the result of uniqueImportPath
// with the expected path. An expected std::nullopt means that no single path can be chosen. The
// second fixture has no table and asks the resolver of a started front end directly.
struct ChoiceCase {
  const char *what;
  std::vector<std::string> declaring;
  std::vector<std::string> reexporting;
  std::optional<std::string> expected;
};

class UniqueImportPathTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(UniqueImportPathTest, ChoosesTheShallowestOfOneChain) {
  const ChoiceCase &c = GetParam();
  EXPECT_EQ(uniqueImportPath(c.declaring, c.reexporting), c.expected);
}

// A path is expected only where it encloses every other path of the list in use. "std" encloses
// "std.a" and "std.a.b", so it wins, while "std.a" and "std.b.c" have a common parent that is not
// a candidate itself. In these rows the reexporting list decides only where the declaring list is
// empty.
const ChoiceCase kChoices[] = {
    {"NoCandidates", {}, {}, std::nullopt},
    {"OneDeclaring", {"std.collections"}, {}, "std.collections"},
    {"RootAndNested", {"std.collections", "std"}, {}, "std"},
    {"AChainOfThree",
     {"std.a.b", "std", "std.a"},
     {},
     "std"},
    {"TheSamePathTwice", {"std.a", "std.a"}, {}, "std.a"},
    {"TwoSiblings", {"std.a", "std.b"}, {}, std::nullopt},
    {"CousinsAtDifferentDepths", {"std.a", "std.b.c"}, {}, std::nullopt},
    // A common prefix is not nesting: "std.ab" is not inside "std.a".
    {"APrefixThatIsNotAParent", {"std.a", "std.ab"}, {}, std::nullopt},
    {"DeclaringWinsOverReexporting",
     {"std.a"},
     {"std", "std.b"},
     "std.a"},
    {"ReexportingWhenNothingDeclares", {}, {"std.b"}, "std.b"},
    {"ReexportingSiblings", {}, {"std.a", "std.b"}, std::nullopt},
    // Fewer full stops first, even when the deeper path sorts earlier.
    {"DepthBeforeBytes", {"std.a.z", "std.b"}, {}, std::nullopt},
    {"DepthBeforeBytesInOneChain", {"a.b.c", "a.b"}, {}, "a.b"},
};

INSTANTIATE_TEST_SUITE_P(Choices, UniqueImportPathTest,
                         ::testing::ValuesIn(kChoices),
                         [](const auto &info) {
                           // GoogleTest builds the test name from this string, so each row needs a
                           // unique one made of letters and digits.
                           return std::string(info.param.what);
                         });

class FindUniqueStdlibImportTest : public FrontEndTest {
protected:
  void SetUp() override { start(); }
};

TEST_F(FindUniqueStdlibImportTest, NothingWithoutAPrecompiledStdlib) {
  for (const char *name : {"List", "", "_private"})
    EXPECT_EQ(resolver->findUniqueStdlibImportFor(name), std::nullopt)
        << name;
  EXPECT_EQ(state->getPrecompiledStdlibPackage(), nullptr);
  EXPECT_TRUE(messages.empty());
}

} // namespace
