//===- LITOriginPrinterTest.cpp -------------------------------------------===//
//
// The user-facing text of origins: the base printer pretty and plain, a
// derived printer's hooks, the kinds without a spelling of their own, and
// the nested symbol paths.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOriginPrinter.h"
#include "Dialect/LIT/IR/LITDialect.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

/// The base printer's plain form.
class PlainPrinter : public LIT::OriginPrinter {
public:
  // Turns off the wrapper and the plain names: a parameter x is written as a quoted "x" instead of
  // origin_of(x).
  bool isPrettyPrint() const override { return false; }
};

/// The form a message for users quotes: interiors written as their bases.
class MessagePrinter : public LIT::OriginPrinter {
public:
  // With interiors hidden, x["elements"] is written as origin_of(x).
  bool showsInteriors() const override { return false; }
};

/// A front end's printer: positional references have source names, implicit
/// origins and sugar their own spellings.
class NamingPrinter : public LIT::OriginPrinter {
public:
  // The context is kept as a plain pointer and is not owned, so it has to outlive the printer.
  explicit NamingPrinter(MLIRContext *context) : context(context) {}

  // Replaces the spelling of the name and nothing else. The base printer still adds the wrapper
  // and the field suffix, as in origin_of('self'.f).
  void printDeclRef(llvm::raw_ostream &os,
                    Q::BROX::ParamDeclRefAttr ref) const override {
    os << '\'' << ref.getName().getValue() << '\'';
  }
  // Gives a name to index 0 and returns null for the others, upon which the base printer falls
  // back to the positional form, such as *(0,1). The new reference keeps the type of the old one,
  // so its mutability is unchanged.
  Q::BROX::ParamDeclRefAttr
  resolveIndexRef(llvm::raw_ostream &,
                  Q::BROX::ParamIndexRefAttr ref) const override {
    if (ref.getIndex() != 0)
      return {};
    return Q::BROX::ParamDeclRefAttr::get(StringAttr::get(context, "self"),
                                          ref.getType());
  }
  // The returned text is the whole spelling and gets no wrapper: index 2 prints as implicit2, not
  // origin_of(implicit2).
  std::optional<std::string>
  resolveImplicitOriginRef(llvm::raw_ostream &,
                           LIT::ImplicitOriginRefAttr ref) const override {
    return "implicit" + std::to_string(ref.getIndex());
  }
  // Chooses the alias side of the sugar. The base printer follows the expanded side instead.
  TypedAttr prepareSugarParam(llvm::raw_ostream &,
                              Q::BROX::SugarAttr sugar) const override {
    return sugar.getSugared();
  }

private:
  MLIRContext *context;
};

// Helpers that build origins of chosen mutability and print them to a string. The dialect is
// loaded up front, because its attributes and types cannot be created before that.
class LITOriginPrinterTest : public DialectTestFixture {
protected:
  LITOriginPrinterTest() { context.getOrLoadDialect<LIT::LITDialect>(); }

  LIT::OriginType originType(bool isMutable) {
    return LIT::OriginType::get(&context, isMutable);
  }
  // A reference to a boolean parameter M, which stands for a mutability that is neither known to
  // be true nor known to be false.
  TypedAttr symbolicMutability() {
    return Q::BROX::ParamDeclRefAttr::get(
        StringAttr::get(&context, "M"),
        Q::BROX::SIMDType::getScalarBoolType(&context));
  }
  LIT::OriginType symbolicOriginType() {
    return LIT::OriginType::get(symbolicMutability());
  }
  TypedAttr param(llvm::StringRef name, Type type) {
    return Q::BROX::ParamDeclRefAttr::get(StringAttr::get(&context, name),
                                          type);
  }
  // Builds a mutable origin unless told otherwise, so the tests mention mutability just where it
  // matters.
  TypedAttr param(llvm::StringRef name, bool isMutable = true) {
    return param(name, originType(isMutable));
  }
  TypedAttr field(TypedAttr base, llvm::StringRef name) {
    return LIT::OriginFieldAttr::get(base, StringAttr::get(&context, name));
  }
  // By itself this origin has no source spelling; its "__constants__" field is what prints as
  // ImmStaticOrigin.
  TypedAttr staticOrigin() {
    return LIT::StaticOriginAttr::get(&context, originType(false));
  }
  // A union without members prints as one of the untracked origins, and the mutability in its type
  // decides which one.
  TypedAttr emptyUnion(LIT::OriginType type) {
    return LIT::OriginUnionAttr::get(Type(type));
  }
  TypedAttr stringValue(llvm::StringRef text) {
    return StringAttr::get(text, Q::BROX::StringType::get(&context));
  }

  // The printer is passed by reference to its base class, so the hooks of a derived printer take
  // effect.
  static std::string show(const LIT::OriginPrinter &printer, TypedAttr origin,
                          bool nested = false) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printer.print(os, origin, nested);
    return text;
  }
  std::string show(TypedAttr origin, bool nested = false) {
    return show(LIT::OriginPrinter(), origin, nested);
  }
};

TEST_F(LITOriginPrinterTest, PrettyForms) {
  TypedAttr x = param("x"), y = param("y");
  TypedAttr subtree = LIT::OriginSubtreeAttr::get(x);
  // Stops the test if get hands back another kind of attribute, since the subtree rows would then
  // exercise a different form.
  ASSERT_TRUE(llvm::isa<LIT::OriginSubtreeAttr>(subtree));
  TypedAttr toImmutable = LIT::OriginMutCastAttr::get(x, false);
  ASSERT_TRUE(llvm::isa<LIT::OriginMutCastAttr>(toImmutable));
  struct Case {
    const char *name;
    TypedAttr origin;
    const char *expected;
  };
  // Forms that refer to a parameter are wrapped in origin_of, while fixed names such as
  // MutUntrackedOrigin stand bare. A field chain shares one wrapper, as in origin_of(x.f.g), but
  // the base of a subtree keeps a wrapper of its own. A mutability cast shows its operand alone,
  // and a mangled name is cut at the backquote, so x`3 becomes x.
  const Case cases[] = {
      {"a parameter", x, "origin_of(x)"},
      {"a union", LIT::OriginUnionAttr::get({x, y}, originType(true)),
       "origin_of(x, y)"},
      {"a field", field(x, "f"), "origin_of(x.f)"},
      {"a field of a field", field(field(x, "f"), "g"), "origin_of(x.f.g)"},
      {"a subtree", subtree, "origin_of(origin_of(x).subtree)"},
      {"the interior for a subtree",
       LIT::getInteriorForSubtreeOrigin(
           llvm::cast<LIT::OriginSubtreeAttr>(subtree)),
       "origin_of(origin_of(x).subtree)"},
      {"a named interior", LIT::InteriorOriginAttr::get(x, "buf"),
       "origin_of(x[\"buf\"])"},
      {"a mutability cast", toImmutable, "origin_of(x)"},
      {"a mangled name", param("x`3"), "origin_of(x)"},
      {"the mutable untracked origin", emptyUnion(originType(true)),
       "MutUntrackedOrigin"},
      {"the immutable untracked origin", emptyUnion(originType(false)),
       "ImmUntrackedOrigin"},
      {"the untracked origin of parametric mutability",
       emptyUnion(symbolicOriginType()), "UntrackedOrigin[M]"},
      {"an implicit origin",
       LIT::ImplicitOriginRefAttr::get(0, 1, originType(true)), "*[0,1]"},
      {"the constants", field(staticOrigin(), "__constants__"),
       "ImmStaticOrigin"},
      {"the mutable any-origin", LIT::AnyOriginAttr::get(&context, true),
       "MutUnsafeAnyOrigin"},
      {"the immutable any-origin", LIT::AnyOriginAttr::get(&context, false),
       "ImmUnsafeAnyOrigin"},
      {"an any-origin of parametric mutability",
       LIT::AnyOriginAttr::get(symbolicMutability()), "SomeUnsafeAnyOrigin"},
      {"the compile-time origin", LIT::ComptimeOriginAttr::get(&context, true),
       "ComptimeOrigin"},
      {"an unknown origin", Q::BROX::UnknownAttr::get(originType(true)), "_"},
      {"an unbound origin", Q::BROX::UnboundAttr::get(originType(true)), "_"},
      {"a positional parameter without a name",
       Q::BROX::ParamIndexRefAttr::get(1, 2, originType(true)),
       "origin_of(*(1,2))"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(show(c.origin), c.expected) << c.name;
}

TEST_F(LITOriginPrinterTest, NestedFormsHaveNoWrapper) {
  TypedAttr x = param("x"), y = param("y");
  // In a nested position the surrounding text already supplies the wrapper, so just the operand is
  // written.
  EXPECT_EQ(show(x, /*nested=*/true), "x");
  EXPECT_EQ(show(field(x, "f"), true), "x.f");
  EXPECT_EQ(show(LIT::OriginUnionAttr::get({x, y}, originType(true)), true),
            "x, y");
  // A subtree's base stands alone even in a nested position.
  EXPECT_EQ(show(LIT::OriginSubtreeAttr::get(x), true), "origin_of(x).subtree");
  // A union inside a union (only bytecode makes one) adds no second wrapper.
  auto inner = LIT::OriginUnionAttr::getFromBytecode({x, y}, originType(true));
  // The printer has to flatten the members itself here: the inner x and y are followed by z in one
  // list.
  auto outer = LIT::OriginUnionAttr::getFromBytecode({inner, param("z")},
                                                     originType(true));
  EXPECT_EQ(show(outer), "origin_of(x, y, z)");
}

TEST_F(LITOriginPrinterTest, MessagesWriteInteriorsAsTheirBases) {
  MessagePrinter message;
  TypedAttr x = param("x"), y = param("y");
  TypedAttr elements = LIT::InteriorOriginAttr::get(x, "elements");
  TypedAttr subtree = LIT::OriginSubtreeAttr::get(x);
  struct Case {
    const char *name;
    TypedAttr origin;
    bool nested;
    const char *expected;
  };
  // Stripping goes through several levels: an interior of an interior of x still ends at x. It
  // stops at a field, so an interior of x.f gives x.f and not x. Nesting affects nothing but the
  // wrapper.
  const Case cases[] = {
      {"a named interior", elements, false, "origin_of(x)"},
      {"a named interior, nested", elements, true, "x"},
      {"an interior of an interior",
       LIT::InteriorOriginAttr::get(elements, "*"), true, "x"},
      {"a subtree", subtree, false, "origin_of(x)"},
      {"the interior for a subtree",
       LIT::getInteriorForSubtreeOrigin(
           llvm::cast<LIT::OriginSubtreeAttr>(subtree)),
       true, "x"},
      {"an interior of a field",
       LIT::InteriorOriginAttr::get(field(x, "f"), "buf"), false,
       "origin_of(x.f)"},
      // A base and its interior read alike: the union names the base once.
      {"a base with its interior",
       LIT::OriginUnionAttr::get({x, elements, y}, originType(true)), false,
       "origin_of(x, y)"},
      {"a parameter", x, false, "origin_of(x)"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(show(message, c.origin, c.nested), c.expected) << c.name;
}

TEST_F(LITOriginPrinterTest, PlainForms) {
  PlainPrinter plain;
  TypedAttr x = param("x"), y = param("y");
  // Has the same name as x but an immutable type, so that the cast to mutable has something to
  // change.
  TypedAttr xImm = param("x", false);
  struct Case {
    const char *name;
    TypedAttr origin;
    const char *expected;
  };
  // The plain form shows what the pretty one hides. A cast to immutable is written muttoimm, while
  // casts to mutable or to parametric mutability are both written mutcast. Unions use braces and
  // have no origin_of. In a name, a double quote becomes \x22 and a backslash is doubled.
  const Case cases[] = {
      {"a parameter", x, "\"x\""},
      {"a union", LIT::OriginUnionAttr::get({x, y}, originType(true)),
       "{\"x\", \"y\"}"},
      {"a cast to immutable", LIT::OriginMutCastAttr::get(x, false),
       "(muttoimm \"x\")"},
      {"a cast to mutable", LIT::OriginMutCastAttr::get(xImm, true),
       "(mutcast \"x\")"},
      {"a cast to parametric mutability",
       LIT::OriginMutCastAttr::get(x, symbolicMutability()), "(mutcast \"x\")"},
      {"a field", field(x, "f"), "\"x\".f"},
      // The raw name, mangling included, as a Zarn string literal.
      {"a mangled name", param("x`3"), "\"x`3\""},
      {"a name that needs escapes", param("a\"b\\c"), "\"a\\x22b\\\\c\""},
      // Fixed spellings do not change.
      {"the immutable untracked origin", emptyUnion(originType(false)),
       "ImmUntrackedOrigin"},
      {"the constants", field(staticOrigin(), "__constants__"),
       "ImmStaticOrigin"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(show(plain, c.origin), c.expected) << c.name;
}

TEST_F(LITOriginPrinterTest, DerivedPrinterHooks) {
  NamingPrinter naming(&context);
  TypedAttr x = param("x");
  // The index is the second number, so this reference has index 0 and resolves to self, while the
  // next one has index 1 and stays unnamed.
  TypedAttr self = Q::BROX::ParamIndexRefAttr::get(0, 0, originType(true));
  TypedAttr other = Q::BROX::ParamIndexRefAttr::get(0, 1, originType(true));
  EXPECT_EQ(show(naming, x), "origin_of('x')");
  // A resolved positional reference is wrapped once, as its declaration.
  EXPECT_EQ(show(naming, self), "origin_of('self')");
  // Resolution also applies to the base of a field, not just to a reference at the top.
  EXPECT_EQ(show(naming, field(self, "f")), "origin_of('self'.f)");
  EXPECT_EQ(show(naming, other), "origin_of(*(0,1))");
  EXPECT_EQ(
      show(naming, LIT::ImplicitOriginRefAttr::get(0, 2, originType(true))),
      "implicit2");
  // The fixed spellings stay.
  EXPECT_EQ(show(naming, emptyUnion(originType(true))), "MutUntrackedOrigin");
  EXPECT_EQ(show(naming, LIT::AnyOriginAttr::get(&context, false)),
            "ImmUnsafeAnyOrigin");

  // Sugar: the base printer shows the expansion, this one the alias.
  TypedAttr expanded = param("x", Type(symbolicOriginType()));
  TypedAttr alias = param("alias", Type(symbolicOriginType()));
  TypedAttr sugar = Q::BROX::SugarAttr::getAlias(alias, expanded);
  ASSERT_TRUE(llvm::isa<Q::BROX::SugarAttr>(sugar));
  EXPECT_EQ(show(sugar), "origin_of(x)");
  EXPECT_EQ(show(naming, sugar), "origin_of('alias')");
}

TEST_F(LITOriginPrinterTest, KindsWithoutSpellingPrintAsValues) {
  // No source-level form exists for these; each shows as the parameter
  // value it is, where the printer's fixed forms would otherwise stop.
  TypedAttr x = param("x");
  TypedAttr setUnion = LIT::OriginSetUnionAttr::get(
      param("s", LIT::OriginSetType::get(&context)), originType(true));
  ASSERT_TRUE(llvm::isa<LIT::OriginSetUnionAttr>(setUnion));
  TypedAttr bare = staticOrigin();
  TypedAttr sum = Q::BROX::ParamOperatorAttr::getUniqued(
      &context, Q::BROX::POC::max, {x, param("y")}, originType(true));
  TypedAttr number = IntegerAttr::get(IndexType::get(&context), 7);
  // The expected text comes from the general parameter printer and not from a literal, so the test
  // asks for agreement between the two and does not fix the wording.
  for (TypedAttr value : {setUnion, bare, sum, number}) {
    std::string expected = Q::BROX::getParamAsString(value);
    // Guards against two empty strings that would compare equal.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(show(value), expected);
    // The plain printer must fall back to the same text, without quotes or a wrapper of its own.
    EXPECT_EQ(show(PlainPrinter(), value), expected);
  }
  // Inside a reference form the value takes the place of its operand.
  EXPECT_EQ(show(field(bare, "g")),
            "origin_of(" + Q::BROX::getParamAsString(bare) + ".g)");

  // A rebind only re-types its operand.
  TypedAttr rebind = Q::BROX::ParamOperatorAttr::getUniqued(
      &context, Q::BROX::POC::rebind, {x}, symbolicOriginType());
  // The rebind changes the type to one of symbolic mutability, and neither that type nor the
  // operator appears in the text.
  EXPECT_EQ(show(rebind), "origin_of(x)");
}

TEST_F(LITOriginPrinterTest, NestedSymbolReferences) {
  // This local show hides the one from the fixture, because symbol references do not go through an
  // origin printer.
  auto show = [](SymbolRefAttr ref) {
    std::string text;
    llvm::raw_string_ostream os(text);
    LIT::printNestedSymbolReference(os, ref);
    return text;
  };
  EXPECT_EQ(show(FlatSymbolRefAttr::get(&context, "a")), "a");
  EXPECT_EQ(
      show(SymbolRefAttr::get(StringAttr::get(&context, "std"),
                              {FlatSymbolRefAttr::get(&context, "io"),
                               FlatSymbolRefAttr::get(&context, "File")})),
      "std::io::File");
  // The name is written raw, without the "@" and the quotes that MLIR's own printer would put
  // around a name with a space.
  EXPECT_EQ(show(FlatSymbolRefAttr::get(&context, "with space")), "with space");
}

} // namespace
