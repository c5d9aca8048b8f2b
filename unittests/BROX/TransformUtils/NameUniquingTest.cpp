//===- NameUniquingTest.cpp - Fresh parameter names for inlining ----------===//

#include "BROX/TransformUtils/NameUniquing.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

class NameUniquingTest : public Q::Testing::DialectTestFixture {
protected:
  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }

  /// The new names of `callee`'s parameters after recording `caller`'s.
  std::vector<std::string> renamed(ArrayRef<StringRef> caller,
                                   ArrayRef<StringRef> callee, bool &active) {
    NameUniquer uniquer;
    for (StringRef known : caller)
      uniquer.updateWith(known);
    llvm::SetVector<StringAttr> names;
    for (StringRef text : callee)
      names.insert(name(text));
    AttrTypeMangler mangler(cache);
    active = mangler.populate(uniquer, names);
    std::vector<std::string> result;
    for (StringAttr text : names) {
      StringAttr renamed = mangler.lookupRename(text);
      result.push_back((renamed ? renamed : text).str());
    }
    return result;
  }

  AttrTypeMangler::Cache cache;
};

TEST_F(NameUniquingTest, SuffixesOfStems) {
  struct Case {
    const char *name;
    const char *stem;
    int64_t value;
  } cases[] = {{"x12", "x", 12},
               {"x", "x", -1},
               {"12", "", 12},
               {"a1b", "a1b", -1},
               {"x99999999999999999999999", "x", -1}};
  for (const Case &c : cases) {
    auto [stem, value] = splitNameSuffix(c.name);
    EXPECT_EQ(stem, c.stem) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
}

TEST_F(NameUniquingTest, ClashingCalleeNamesGetFreshSuffixes) {
  bool active = false;
  EXPECT_EQ(renamed({"x", "x2", "y"}, {"x", "z"}, active),
            (std::vector<std::string>{"x3", "z"}));
  EXPECT_TRUE(active);
  // k1 is above what the caller has of k, but is recorded before k is
  // renamed.
  EXPECT_EQ(renamed({"k"}, {"k1", "k"}, active),
            (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ(renamed({"a"}, {"b", "c"}, active),
            (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(active);
}

TEST_F(NameUniquingTest, ClashRules) {
  NameUniquer uniquer;
  uniquer.updateWith("x");
  uniquer.updateWith("x2");
  uniquer.updateWith("9");
  EXPECT_TRUE(uniquer.needsMangling(name("x")));
  EXPECT_TRUE(uniquer.needsMangling(name("x1")));
  EXPECT_FALSE(uniquer.needsMangling(name("x3")));
  EXPECT_TRUE(uniquer.needsMangling(name("7")));
  EXPECT_FALSE(uniquer.needsMangling(name("10")));
  EXPECT_FALSE(uniquer.needsMangling(name("y")));
  EXPECT_EQ(uniquer.mangle(name("x")).getValue(), "x3");
  EXPECT_EQ(uniquer.mangle(name("x1")).getValue(), "x4");
  EXPECT_EQ(uniquer.mangle(name("y")).getValue(), "y");
}

TEST_F(NameUniquingTest, ReferencesAndDeclarationsAreRenamed) {
  NameUniquer uniquer;
  uniquer.updateWith("N");
  llvm::SetVector<StringAttr> names;
  names.insert(name("N"));
  names.insert(name("M"));
  AttrTypeMangler mangler(cache);
  ASSERT_TRUE(mangler.populate(uniquer, names));

  // N was only seen bare (suffix -1), so its fresh name is N0. A reference
  // to N anywhere below is renamed; one to M keeps its name.
  Attribute simd = parseAttr("{a = #brox.param.decl.ref<\"N\"> : index, b = "
                             "#brox.param.decl.ref<\"M\"> : index}");
  bool saw = false;
  Attribute rewritten = mangler.mangleRefsIn(simd, saw);
  EXPECT_TRUE(saw);
  EXPECT_EQ(rewritten,
            parseAttr("{a = #brox.param.decl.ref<\"N0\"> : index, b = "
                      "#brox.param.decl.ref<\"M\"> : index}"));

  // An attribute without references is cached and comes back unchanged.
  Attribute plain = parseAttr("[1 : index, \"text\"]");
  saw = false;
  EXPECT_EQ(mangler.mangleRefsIn(plain, saw), plain);
  EXPECT_FALSE(saw);
  EXPECT_TRUE(cache.contains(plain.getAsOpaquePointer()));

  auto decl = ParamDeclAttr::get(name("N"), IndexType::get(&context));
  EXPECT_EQ(mangler.mangleDecl(decl, false), decl);
  EXPECT_EQ(mangler.mangleDecl(decl, true).getName().getValue(), "N0");
  auto other = ParamDeclAttr::get(name("M"), IndexType::get(&context));
  EXPECT_EQ(mangler.mangleDecl(other, true), other);
}

} // namespace
