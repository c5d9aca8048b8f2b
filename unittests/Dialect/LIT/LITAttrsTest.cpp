//===- LITAttrsTest.cpp ---------------------------------------------------===//
//
// The enumerations and the declaration metadata: keywords, uniquing, the
// import path's invariant, sub-element walks and the bodies the dialect
// printer writes.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITDialect.h"

#include "mlir/IR/Builders.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

class LITAttrsTest : public DialectTestFixture {
protected:
  // MLIR can build an attribute only once its dialect is loaded in the context, so this has to
  // come before the first `get` of a test.
  LITAttrsTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  StringAttr str(llvm::StringRef text) {
    return StringAttr::get(&context, text);
  }
  // With level 0 at least one name is needed; the path would otherwise break the invariant that
  // ImportPathInvariant checks.
  LIT::ImportPathAttr path(unsigned level,
                           std::initializer_list<llvm::StringRef> names) {
    llvm::SmallVector<StringAttr> components;
    for (llvm::StringRef name : names)
      components.push_back(str(name));
    return LIT::ImportPathAttr::get(&context, level, components);
  }
};

TEST_F(LITAttrsTest, EnumerationKeywordsRoundTrip) {
  // The raw number stands beside the keyword, so renumbering a case fails the test just as
  // renaming it does.
  struct Case {
    uint32_t value;
    llvm::StringRef keyword;
  };
  const Case conventions[] = {{0, "memory_only"},
                              {1, "register_passable"},
                              {2, "register_passable_trivial"},
                              {3, "unspecified"}};
  for (const Case &c : conventions) {
    auto value = static_cast<LIT::TypeConvention>(c.value);
    EXPECT_EQ(LIT::stringifyTypeConvention(value), c.keyword);
    // The lookup gives an optional, so this holds when the keyword is known and leads back to the
    // same case.
    EXPECT_EQ(LIT::symbolizeTypeConvention(c.keyword), value);
  }
  // The kinds run from 0 to 7, which is why the next test can take 9 as a value outside them.
  const Case kinds[] = {{0, "var"},   {1, "ref"},       {2, "bind"},
                        {3, "bound"}, {4, "imp"},       {5, "synth"},
                        {6, "arg"},   {7, "initoutarg"}};
  for (const Case &c : kinds) {
    auto value = static_cast<LIT::VarDeclKind>(c.value);
    EXPECT_EQ(LIT::stringifyVarDeclKind(value), c.keyword);
    EXPECT_EQ(LIT::symbolizeVarDeclKind(c.keyword), value);
  }
  const Case conversions[] = {{0, "none"}, {1, "implicit"}, {2, "deprecated"}};
  for (const Case &c : conversions) {
    auto value = static_cast<LIT::ImplicitConversionKind>(c.value);
    EXPECT_EQ(LIT::stringifyImplicitConversionKind(value), c.keyword);
    EXPECT_EQ(LIT::symbolizeImplicitConversionKind(c.keyword), value);
  }
  // Matching is exact: same length, same bytes, same case.
  EXPECT_FALSE(LIT::symbolizeVarDeclKind("Var"));
  // A prefix of "var" does not match, nor does the keyword with a trailing space below: input is
  // neither completed nor trimmed.
  EXPECT_FALSE(LIT::symbolizeVarDeclKind("va"));
  EXPECT_FALSE(LIT::symbolizeTypeConvention("memory_only "));
  // 4 is one past the last convention, 3. The lookup answers without a keyword instead of
  // stopping.
  EXPECT_EQ(LIT::stringifyTypeConvention(static_cast<LIT::TypeConvention>(4)),
            "");
}

TEST_F(LITAttrsTest, EnumerationValuesOutsideTheCasesPrintNoKeyword) {
  // The cast makes a value that belongs to no case, and building the attribute does not refuse it,
  // so the printer has to cope. The space after the mnemonic stays, with nothing behind it.
  auto convention = LIT::TypeConventionAttr::get(
      &context, static_cast<LIT::TypeConvention>(4));
  EXPECT_EQ(printed(Attribute(convention)), "#lit<type_convention >");
  auto kind =
      LIT::VarDeclKindAttr::get(&context, static_cast<LIT::VarDeclKind>(9));
  EXPECT_EQ(printed(Attribute(kind)), "#lit<var.decl.kind >");
  // One attribute per case.
  EXPECT_EQ(LIT::VarDeclKindAttr::get(&context, LIT::VarDeclKind::bind),
            parseAttr("#lit<var.decl.kind bind>"));
}

TEST_F(LITAttrsTest, ImportPathInvariant) {
  // Calling verify directly shows the refusal as a message, without an invalid attribute being
  // built.
  std::string message = diagnose([&](auto emitError) {
    return LIT::ImportPathAttr::verify(emitError, 0, {});
  });
  EXPECT_EQ(message,
            "import path must be relative or have at least one component");
  // Level 2 makes the path relative, and a relative path may have no components.
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::ImportPathAttr::verify(emitError, 2, {});
            }),
            "");
  EXPECT_EQ(diagnose([&](auto emitError) {
              return LIT::ImportPathAttr::verify(emitError, 0, {str("a")});
            }),
            "");
  // Names become one string each, in order; the path is uniqued by level
  // and components.
  auto fromNames = LIT::ImportPathAttr::get(
      &context, 0, llvm::ArrayRef<llvm::StringRef>{"std", "os"});
  EXPECT_EQ(fromNames, path(0, {"std", "os"}));
  // Level and names are the same here, so order alone makes the difference; the next check changes
  // the level alone.
  EXPECT_NE(fromNames, path(0, {"os", "std"}));
  EXPECT_NE(fromNames, path(1, {"std", "os"}));
  EXPECT_EQ(printed(Attribute(fromNames)),
            "#lit.import_path<0, [\"std\", \"os\"]>");
}

TEST_F(LITAttrsTest, SubElementWalksSkipAbsentParameters) {
  auto loc = FileLineColLoc::get(&context, "f.zarn", 3, 5);
  // `walked` holds the printed form of each sub-element in the order in which the walk meets it.
  struct Case {
    Attribute attr;
    std::vector<std::string> walked;
  };
  // Rows with and without the optional parameter show that a null one is left out, not visited as
  // null. Plain numbers and enumeration values are no sub-elements: path(1, {"a", "b"}) walks to
  // its two names and not to its level.
  const Case cases[] = {
      {LIT::DeprecationInfoAttr::get(str("w"), StringAttr()), {"\"w\""}},
      {LIT::DeprecationInfoAttr::get(str("w"), str("g")), {"\"w\"", "\"g\""}},
      {LIT::UnavailableInfoAttr::get(str("r"), StringAttr()), {"\"r\""}},
      {LIT::DocStringAttr::get(str("d"), FileLineColLoc()), {"\"d\""}},
      {LIT::DocStringAttr::get(str("d"), loc),
       {"\"d\"", "loc(\"f.zarn\":3:5)"}},
      {path(1, {"a", "b"}), {"\"a\"", "\"b\""}},
      {LIT::UnboundMLIROperationAttr::get(str("index.add"),
                                          DictionaryAttr::get(&context)),
       {"\"index.add\"", "{}"}},
      {LIT::VarDeclKindAttr::get(&context, LIT::VarDeclKind::ref), {}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(walked(c.attr), c.walked) << printed(c.attr);
    // Rebuilding has to put each walked element back in its own place and leave an absent
    // parameter absent; otherwise a different uniqued attribute would come out.
    EXPECT_EQ(rebuiltFromWalk(c.attr), c.attr) << printed(c.attr);
  }
}

TEST_F(LITAttrsTest, TypedKindsPrintTheirTypeUnlessItIsNone) {
  auto unbound = LIT::UnboundMLIROperationAttr::get(
      str("index.add"), DictionaryAttr::get(&context));
  // `get` was given no type here, and none is what the attribute then has. That is the case in
  // which the printed form below ends without a type.
  EXPECT_TRUE(llvm::isa<NoneType>(unbound.getType()));
  EXPECT_TRUE(llvm::isa<TypedAttr>(Attribute(unbound)));
  EXPECT_EQ(printed(Attribute(unbound)),
            "#lit<unbound_mlir_operation \"index.add\" {}>");
}

} // namespace
