//===- DebugInfoAttrsTest.cpp ---------------------------------------------===//

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

// Exercises the debug info attributes directly: which interfaces they implement, how they are
// created, cloned, walked and rebuilt, and which aliases they print under. The members form one
// small graph shared by the tests, from the file and the types up to a lexical block inside a
// subprogram. They are initialised in declaration order and later ones take earlier ones as
// arguments, so that order has to stay. MLIR uniques attributes and types within a context, so
// EXPECT_EQ on two of them tests that they are the same stored object.
class DebugInfoAttrsTest : public Q::Testing::DialectTestFixture {
protected:
  DIFileAttr file = DIFileAttr::get(&context, "a.zn", "/src");
  DIBasicType int64 = DIBasicSIntType::get(&context, "Int64", 64, 64);
  DISubroutineType subroutine = DISubroutineType::get(&context, {}, {});
  SourceNameAttr fName = SourceNameAttr::get(
      StringAttr::get(&context, "f"), SourceNameKind::fn, SourceNameAttr());
  DICompileUnitAttr unit = DICompileUnitAttr::get(
      llvm::dwarf::DW_LANG_C99, file, "kelvo", false, EmissionKind::Full);
  DISubprogramAttr subprogram =
      DISubprogramAttr::get(unit, file, fName, StringAttr(), file, 3, 4,
                            SubprogramFlags::Definition, subroutine);
  DILexicalBlockAttr block = DILexicalBlockAttr::get(subprogram, file, 5, 6);
};

TEST_F(DebugInfoAttrsTest, FamiliesFollowTheClasses) {
  auto variable = DILocalVariableAttr::get(block, "x", file, 1, 0, 0, int64,
                                           DIFlags::Artificial);
  auto callLoc = DICallLocAttr::get(&context, UnknownLoc::get(&context));
  // The three flags narrow in turn: in the rows below a local scope is also a scope, and a scope
  // is also a debug info attribute.
  struct Case {
    const char *name;
    Attribute attr;
    bool isDI, isScope, isLocalScope;
  };
  // File and compile unit are scopes but not local ones, so they cannot hold a lexical block or a
  // variable. The builtin string at the end is the counterexample that no family may claim.
  Case cases[] = {
      {"file", file, true, true, false},
      {"compile unit", unit, true, true, false},
      {"subprogram", subprogram, true, true, true},
      {"lexical block", block, true, true, true},
      {"local variable", variable, true, false, false},
      {"call location", callLoc, true, false, false},
      {"source name", fName, true, false, false},
      {"expression", DIIRValueExprAttr::get(int64), true, false, false},
      {"string", StringAttr::get(&context, "x"), false, false, false},
  };
  for (const Case &c : cases) {
    // The same three expectations run for each row, so the trace is what names the failing one.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isa<DIAttr>(c.attr), c.isDI);
    EXPECT_EQ(isa<DIScopeAttr>(c.attr), c.isScope);
    EXPECT_EQ(isa<DILocalScopeAttr>(c.attr), c.isLocalScope);
  }
  // Only the expressions implement the expression interface; the typed
  // attributes answer their type field.
  EXPECT_TRUE(isa<DIExprAttr>(DIIRValueExprAttr::get(int64)));
  EXPECT_FALSE(isa<DIExprAttr>(variable));
  // Going through plain Attribute drops the static class, so the cast has to find the TypedAttr
  // interface on the value itself.
  EXPECT_EQ(cast<TypedAttr>(Attribute(variable)).getType(), int64);
  EXPECT_EQ(cast<TypedAttr>(Attribute(subprogram)).getType(), subroutine);
}

TEST_F(DebugInfoAttrsTest, CreationFormsAgree) {
  // The short form takes no context and no name table kind. Equality shows that it fills them in
  // as the file's context and NameTableKind::Default.
  EXPECT_EQ(DICompileUnitAttr::get(llvm::dwarf::DW_LANG_C99, file, "kelvo",
                                   false, EmissionKind::Full),
            DICompileUnitAttr::get(&context, llvm::dwarf::DW_LANG_C99, file,
                                   StringAttr::get(&context, "kelvo"), false,
                                   EmissionKind::Full, NameTableKind::Default));
  EXPECT_EQ(DIFileAttr::get(&context, "a.zn", "/src"),
            DIFileAttr::get(&context, StringAttr::get(&context, "a.zn"),
                            StringAttr::get(&context, "/src")));
  EXPECT_EQ(DILexicalBlockAttr::get(subprogram, file, 5, 6),
            DILexicalBlockAttr::get(&context, subprogram, file, 5, 6));
  // DIFlags() is the value 0. The inequality at the end therefore holds because DIFlags::Zero is a
  // nonzero flag here, and the two must not be used interchangeably.
  auto byText = DILocalVariableAttr::get(block, "x", DIFileAttr(), 0, 1, 0,
                                         int64, DIFlags());
  EXPECT_EQ(byText,
            DILocalVariableAttr::get(block, StringAttr::get(&context, "x"),
                                     DIFileAttr(), 0, 1, 0, int64, DIFlags()));
  // Variables that differ only in flags differ.
  EXPECT_NE(byText, DILocalVariableAttr::get(block, "x", DIFileAttr(), 0, 1, 0,
                                             int64, DIFlags::Zero));
}

TEST_F(DebugInfoAttrsTest, CloneWithReplacesNameAndType) {
  SourceNameAttr gName = SourceNameAttr::get("g", fName);
  auto other = DISubroutineType::get(&context, {int64}, {});
  // Attributes are immutable, so this yields a new subprogram and leaves the fixture's one as it
  // was. The fields not passed in are copied, as the checks on unit, scope, lines and flags
  // confirm.
  DISubprogramAttr clone =
      subprogram.cloneWith(gName, StringAttr::get(&context, "g_1"), other);
  EXPECT_EQ(clone.getSourceName(), gName);
  EXPECT_EQ(clone.getLinkageName().getValue(), "g_1");
  EXPECT_EQ(clone.getType(), other);
  EXPECT_EQ(clone.getCompileUnit(), unit);
  EXPECT_EQ(clone.getScope(), DIScopeAttr(file));
  EXPECT_EQ(clone.getLine(), 3u);
  EXPECT_EQ(clone.getScopeLine(), 4u);
  EXPECT_EQ(clone.getSubprogramFlags(), SubprogramFlags::Definition);
  // No type keeps the old one; a null linkage name is taken as given.
  DISubprogramAttr same = clone.cloneWith(fName, StringAttr(), {});
  // The kept type is that of the receiver `clone`, not the one the fixture's subprogram started
  // with.
  EXPECT_EQ(same.getType(), other);
  EXPECT_FALSE(same.getLinkageName());
}

TEST_F(DebugInfoAttrsTest, WalksVisitSubElementsInFieldOrder) {
  // Attributes and types are gathered in separate lists, so the order is checked within each kind
  // but not between the two.
  auto walked = [](Attribute attr) {
    std::vector<Attribute> attrs;
    std::vector<Type> types;
    attr.walkImmediateSubElements([&](Attribute a) { attrs.push_back(a); },
                                  [&](Type t) { types.push_back(t); });
    return std::make_pair(attrs, types);
  };
  StringAttr x = StringAttr::get(&context, "x");
  auto withFile =
      DILocalVariableAttr::get(block, x, file, 1, 0, 0, int64, DIFlags());
  // A null field is skipped by the walk rather than reported as null, which is why this variable
  // yields two attributes and the one with a file yields three.
  auto withoutFile = DILocalVariableAttr::get(block, x, DIFileAttr(), 1, 0, 0,
                                              int64, DIFlags());
  EXPECT_EQ(walked(withFile).first, (std::vector<Attribute>{block, x, file}));
  EXPECT_EQ(walked(withFile).second, (std::vector<Type>{int64}));
  EXPECT_EQ(walked(withoutFile).first, (std::vector<Attribute>{block, x}));

  // Replacing rebuilds with the other fields kept.
  DIFileAttr other = DIFileAttr::get(&context, "b.zn", "/src");
  // Replacements are matched by position, so the list must have the length and order that the walk
  // produced: block, name, file. The line, the other numbers and the flags are not sub-elements
  // and carry over.
  Attribute replaced =
      withFile.replaceImmediateSubElements({block, x, other}, {int64});
  EXPECT_EQ(replaced, DILocalVariableAttr::get(block, x, other, 1, 0, 0, int64,
                                               DIFlags()));
}

TEST_F(DebugInfoAttrsTest, LoadingTheDialectLoadsNoOtherDialect) {
  DialectRegistry registry;
  registry.insert<DebugInfoDialect>();
  // A separate context is needed because the fixture's own may have more loaded. Inserting into
  // the registry only makes a dialect available; the getOrLoadDialect call is what loads it, along
  // with anything it depends on.
  MLIRContext fresh(registry, MLIRContext::Threading::DISABLED);
  fresh.getOrLoadDialect<DebugInfoDialect>();
  std::vector<std::string> loaded;
  for (Dialect *dialect : fresh.getLoadedDialects())
    loaded.push_back(dialect->getNamespace().str());
  // The builtin dialect is always there.
  llvm::sort(loaded);
  EXPECT_EQ(loaded, (std::vector<std::string>{"builtin", "debuginfo"}));
}

TEST_F(DebugInfoAttrsTest, AliasesNameTheClass) {
  const auto *asmInterface =
      context.getLoadedDialect<DebugInfoDialect>()
          ->getRegisteredInterface<OpAsmDialectInterface>();
  // Stops the test here, since the helper below dereferences the pointer.
  ASSERT_NE(asmInterface, nullptr);
  // Generic so that one helper reaches the getAlias overloads for both attributes and types. Text
  // is returned only for an overridable alias; a refusal becomes "(none)".
  auto alias = [&](auto value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    OpAsmDialectInterface::AliasResult result =
        asmInterface->getAlias(value, os);
    if (result == OpAsmDialectInterface::AliasResult::NoAlias)
      return std::string("(none)");
    EXPECT_EQ(result, OpAsmDialectInterface::AliasResult::OverridableAlias);
    return text;
  };
  SourceNameAttr parent = SourceNameAttr::get(StringAttr::get(&context, "m"),
                                              SourceNameKind::module, {});
  // A source name's alias is its text plus "_name", so "foo" gives "foo_name". A dot, or the two
  // UTF-8 bytes of an accented letter, leads to no alias at all.
  EXPECT_EQ(alias(SourceNameAttr::get("foo", parent)), "foo_name");
  EXPECT_EQ(alias(SourceNameAttr::get("", parent)), "_name");
  EXPECT_EQ(alias(SourceNameAttr::get("a.b", parent)), "(none)");
  EXPECT_EQ(alias(SourceNameAttr::get("caf\xC3\xA9", parent)), "(none)");
  EXPECT_EQ(alias(fName), "(none)");
  // These aliases are one fixed word for the class and carry nothing of the contents. Two files
  // would both ask for "file", and MLIR's printer tells them apart with a number.
  EXPECT_EQ(alias(Attribute(unit)), "compile_unit");
  EXPECT_EQ(alias(Attribute(file)), "file");
  EXPECT_EQ(alias(Attribute(block)), "lexical_block");
  EXPECT_EQ(alias(Attribute(subprogram)), "subprogram");
  EXPECT_EQ(alias(Attribute(StringAttr::get(&context, "x"))), "(none)");
  EXPECT_EQ(alias(Type(int64)), "basic");
  EXPECT_EQ(alias(Type(subroutine)), "subroutine");
  EXPECT_EQ(alias(Type(IntegerType::get(&context, 32))), "(none)");
}

} // namespace
