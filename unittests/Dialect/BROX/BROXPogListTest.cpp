//===- BROXPogListTest.cpp - Argument and parameter lists -----------------===//
//
// The list attribute's builders, queries and verifier, its specialization
// for bound parameters, prepending inferred parameters, the demangling of
// parameter names, and the signature text with its passing-kind markers.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"

#include "gtest/gtest.h"

#include <functional>
#include <string>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

/// The one attribute of the test dialect; its text is whatever the hook
/// writes.
class PrintHookAttr
    : public Attribute::AttrBase<PrintHookAttr, Attribute, AttributeStorage> {
public:
  // Types in an anonymous namespace need an explicit type ID in MLIR, because the fallback ID is
  // derived from the type's name and such names are not unique across translation units.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(PrintHookAttr)
  using Base::Base;
  static constexpr StringLiteral name = "pogtest.hook";
  static PrintHookAttr get(MLIRContext *context) { return Base::get(context); }
};

// MLIR hands out an AsmParser or AsmPrinter only while it parses or prints something. This dialect
// forwards its attribute callbacks to two replaceable functions, so a test can call a parse or
// print helper directly with a real parser or printer.
class PogTestDialect : public Dialect {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(PogTestDialect)
  explicit PogTestDialect(MLIRContext *context)
      : Dialect(getDialectNamespace(), context, TypeID::get<PogTestDialect>()) {
    // The attribute has to be registered with the context before PrintHookAttr::get can create
    // one.
    addAttributes<PrintHookAttr>();
  }
  static constexpr StringLiteral getDialectNamespace() { return "pogtest"; }
  Attribute parseAttribute(DialectAsmParser &parser, Type) const override {
    // The attribute returned on success is only a marker that the hook accepted its input;
    // whatever the hook read travels out through the variables it captured. With no hook installed
    // the parse fails as well.
    if (parseHook && succeeded(parseHook(parser)))
      return PrintHookAttr::get(getContext());
    // A null attribute tells the outer parser that parsing failed. The message, if there is one,
    // must already have come from the hook.
    return {};
  }
  void printAttribute(Attribute, DialectAsmPrinter &printer) const override {
    // The hook is called without a check, so one must be installed before anything prints the
    // attribute.
    printHook(printer);
  }
  // Both hooks are static because the tests never hold the dialect instance that MLIR calls. They
  // are therefore shared by all contexts and keep their value until replaced or cleared.
  static inline std::function<void(AsmPrinter &)> printHook;
  static inline std::function<ParseResult(AsmParser &)> parseHook;
};

using Errors = std::vector<std::string>;

// Each test gets its own context with the hook dialect loaded. The helpers turn a parse or
// verifier run into a list of error strings, and a print into a plain string, so the tests compare
// simple values.
class BROXPogListTest : public Q::Testing::DialectTestFixture {
protected:
  BROXPogListTest() : b(&context) {
    context.getOrLoadDialect<PogTestDialect>();
  }
  // The hooks outlive the fixture and often capture test locals by reference. Clearing them keeps
  // a later test from running a closure whose variables are gone.
  ~BROXPogListTest() override {
    PogTestDialect::printHook = nullptr;
    PogTestDialect::parseHook = nullptr;
  }

  /// Reads `body` with `fn`; the errors it reported, in order.
  Errors parse(StringRef body, std::function<ParseResult(AsmParser &)> fn) {
    PogTestDialect::parseHook = std::move(fn);
    // The body is wrapped as a dialect attribute to route it to the hook: `<index>` becomes
    // `#pogtest<<index>>`, and the hook reads from the inner `<`.
    std::string text = "#pogtest<" + body.str() + ">";
    Attribute attr;
    Errors errors = Q::Testing::collectErrors(
        context, [&] { attr = parseAttribute(text, &context); });
    if (!attr && errors.empty())
      errors.push_back("failed without a message");
    return errors;
  }

  // Prints through the hook attribute and strips the wrapper MLIR puts around it. A hook that
  // writes `[ owned]` yields `#pogtest<[ owned]>`, and `[ owned]` is returned.
  std::string print(std::function<void(AsmPrinter &)> fn) {
    PogTestDialect::printHook = std::move(fn);
    std::string text =
        Q::Testing::printed(Attribute(PrintHookAttr::get(&context)));
    StringRef body(text);
    if (body.consume_front("#pogtest<") && body.consume_back(">"))
      return body.str();
    // MLIR uses the dotted form without enclosing angle brackets when the body is simple enough,
    // starting with a letter. Text such as `#pogtest.abc<1>` then gives `abc<1>`, with no closing
    // bracket to remove.
    if (body.consume_front("#pogtest."))
      return body.str();
    return text;
  }

  TypedAttr A(int64_t n) { return b.getIndexAttr(n); }
  Type I() { return b.getIndexType(); }
  StringAttr S(StringRef s) { return b.getStringAttr(s); }
  // A null `value` means the entry has no default, which is different from a default of
  // UnknownAttr.
  PogMetadataAttr pog(StringRef name, PassingKind kind,
                      VariadicKind variadic = VariadicKind::not_vararg,
                      TypedAttr value = {}) {
    return PogMetadataAttr::get(S(name), kind, variadic, value);
  }
  // The location is always the unknown one. Attributes are uniqued, so two constraints built from
  // the same proposition and message compare equal.
  ConstraintAttr constraint(TypedAttr proposition, StringRef message) {
    return ConstraintAttr::get(proposition, UnknownLoc::get(&context),
                               S(message));
  }
  // Calls the static verifier directly, because building an invalid list through `get` would trip
  // MLIR's assertion in debug builds instead of returning the diagnostics. The success flag is
  // dropped; callers judge by the errors alone.
  Errors verify(ArrayRef<PogMetadataAttr> pogs, ArrayRef<ConstraintAttr> cs,
                ArgConvention convention) {
    return Q::Testing::collectErrors(context, [&] {
      (void)PogListAttr::verify(
          [&] { return emitError(UnknownLoc::get(&context)); }, pogs, cs,
          convention);
    });
  }

  Builder b;
};

// In a list's convention slot this value stands for "no variadic convention": the empty list
// reports it, and the verifier treats a positional variadic that carries it as unspecified.
constexpr ArgConvention kNone = ArgConvention::byref_error;

TEST_F(BROXPogListTest, EmptyListAnswersForUnnamedPositionalEntries) {
  PogListAttr empty = PogListAttr::get(&context);
  // The list has no entries, so even index 0 is past the end. Queries must still answer with the
  // defaults rather than fail, whatever the index.
  for (size_t i : {0u, 3u, 100u}) {
    EXPECT_EQ(empty.getName(i).getValue(), "");
    EXPECT_EQ(empty.getPassingKind(i), PassingKind::pos);
    EXPECT_EQ(empty.getVariadicKind(i), VariadicKind::not_vararg);
    EXPECT_FALSE(empty.isAnyVarArg(i));
    EXPECT_FALSE(empty.getDefault(i));
  }
  EXPECT_FALSE(empty.hasAnyVarArg());
  EXPECT_EQ(empty.getOrigVariadicConvention(), kNone);
}

TEST_F(BROXPogListTest, BuildersAndQueries) {
  // Building by count gives unnamed entries that may be passed by position or keyword, unlike the
  // positional-only answer of the empty list.
  PogListAttr two = PogListAttr::get(&context, 2);
  ASSERT_EQ(two.getPogs().size(), 2u);
  EXPECT_EQ(two.getPassingKind(1), PassingKind::pos_or_kw);
  EXPECT_EQ(two.getName(0).getValue(), "");

  // Three names meet two kinds, so the list stops after `b` and `c` is dropped.
  PogListAttr named = PogListAttr::get(&context, {S("a"), S("b"), S("c")},
                                       {PassingKind::pos, PassingKind::kw});
  ASSERT_EQ(named.getPogs().size(), 2u) << "as many as the shorter column";
  EXPECT_EQ(named.getName(1).getValue(), "b");
  EXPECT_EQ(named.getPassingKind(1), PassingKind::kw);

  TypedAttr unknown = UnknownAttr::get(&context, I());
  ConstraintAttr c = constraint(SIMDAttr::getScalarBool(&context, true), "m");
  // The columns run in parallel, one slot per entry. `k` has a null default, meaning none, while
  // the pack `xs` carries UnknownAttr, the one default the verifier allows a variadic entry.
  PogListAttr full = PogListAttr::get(
      &context, {S("x"), S("xs"), S("k")},
      {PassingKind::pos, PassingKind::pos_or_kw, PassingKind::kw},
      {VariadicKind::not_vararg, VariadicKind::pack_vararg,
       VariadicKind::kw_vararg},
      {A(3), unknown, TypedAttr()}, ArgConvention::owned, {c});
  EXPECT_EQ(full.getDefault(0), A(3));
  EXPECT_TRUE(full.isPack(1));
  EXPECT_TRUE(full.isKwVarArg(2));
  // The query matches the exact kind: a pack is variadic, but it is not a `pos_vararg`.
  EXPECT_FALSE(full.isPosVarArg(1));
  EXPECT_TRUE(full.hasAnyVarArg());
  EXPECT_EQ(full.getOrigVariadicConvention(), ArgConvention::owned);
  EXPECT_EQ(full.getBodyConstraints(), ArrayRef<ConstraintAttr>{c});

  // Only the entries are replaced; constraints and variadic convention carry over. The new entry
  // is a pack again, since the kept `owned` convention would be invalid in a list without one.
  PogListAttr clone = full.cloneWith(
      {pog("ys", PassingKind::pos, VariadicKind::pack_vararg, unknown)});
  EXPECT_EQ(clone.getPogs().size(), 1u);
  EXPECT_EQ(clone.getBodyConstraints(), full.getBodyConstraints());
  EXPECT_EQ(clone.getOrigVariadicConvention(), ArgConvention::owned);
}

// Each row breaks at most one rule, so its message identifies the check that fired. Sections must
// come in the order inferred, pos, pos_or_kw, kw, implicit, and sections may be absent.
TEST_F(BROXPogListTest, VerifierTable) {
  TypedAttr unknown = UnknownAttr::get(&context, I());
  using PK = PassingKind;
  using VK = VariadicKind;
  struct Case {
    const char *name;
    std::vector<PogMetadataAttr> pogs;
    ArgConvention convention;
    const char *error; // null: verifies
  };
  // Positional variadics and packs need a convention, while a keyword variadic must not bring one:
  // `k` as kw_vararg passes with kNone but fails with `read`. An inferred entry out of place has
  // two messages, a special one after `pos` and the general ordering one after `pos_or_kw`.
  std::vector<Case> cases = {
      {"empty", {}, kNone, nullptr},
      {"every section in order",
       {pog("a", PK::inferred), pog("b", PK::pos), pog("c", PK::pos_or_kw),
        pog("d", PK::kw), pog("e", PK::implicit)},
       kNone,
       nullptr},
      {"inferred after pos",
       {pog("a", PK::pos), pog("b", PK::inferred)},
       kNone,
       "'inferred' parameter follows non-inferred parameter"},
      {"inferred after pos_or_kw",
       {pog("a", PK::pos_or_kw), pog("b", PK::inferred)},
       kNone,
       "inferred passing kind cannot follow pos_or_kw"},
      {"kw after implicit",
       {pog("a", PK::implicit), pog("b", PK::kw)},
       kNone,
       "kw passing kind cannot follow implicit"},
      {"keyword variadic needs no convention",
       {pog("k", PK::kw, VK::kw_vararg)},
       kNone,
       nullptr},
      {"positional variadic needs a convention",
       {pog("xs", PK::pos_or_kw, VK::pos_vararg)},
       kNone,
       "variadic convention not specified"},
      {"a convention needs a pack",
       {pog("k", PK::kw, VK::kw_vararg)},
       ArgConvention::read,
       "pack convention specified without pack"},
      {"pack defaulting to unknown",
       {pog("xs", PK::pos_or_kw, VK::pack_vararg, unknown)},
       ArgConvention::owned,
       nullptr},
      {"pack with a real default",
       {pog("xs", PK::pos_or_kw, VK::pack_vararg, A(3))},
       ArgConvention::owned,
       "default value of variadic pack must be UnknownAttr"},
      {"positional variadic with a real default",
       {pog("x", PK::pos_or_kw, VK::pos_vararg, A(3))},
       ArgConvention::read,
       "default value of variadic must be UnknownAttr"},
      {"keyword variadic with a real default",
       {pog("k", PK::kw, VK::kw_vararg, A(3))},
       kNone,
       "default value of variadic must be UnknownAttr"},
  };
  for (const Case &c : cases) {
    Errors errors = verify(c.pogs, {}, c.convention);
    // `errors.front()` is evaluated only when the expectation fails, and then the vector is not
    // empty.
    if (!c.error)
      EXPECT_TRUE(errors.empty()) << c.name << ": " << errors.front();
    else
      EXPECT_EQ(errors, Errors{c.error}) << c.name;
  }
}

// Invalid text must produce a diagnostic and a null attribute, not an assertion. The text supplies
// the convention `read`, so the default of 3 on a variadic entry is the only rule broken.
TEST_F(BROXPogListTest, ParserRunsTheVerifier) {
  Errors errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(parseAttribute(
        R"(#brox.pog_list<[<"x", pos_or_kw, pos_vararg, default 3>], read>)",
        &context));
  });
  // Exactly one error is required: the parser must not add a second message after the verifier's.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "default value of variadic must be UnknownAttr");
}

TEST_F(BROXPogListTest, SpecializedMetadata) {
  TypedAttr unknown = UnknownAttr::get(&context, I());
  TypedAttr t = SIMDAttr::getScalarBool(&context, true);
  ConstraintAttr keep = constraint(t, "kept");
  ConstraintAttr drop = constraint(t, "dropped");
  // The default of `d` refers to its parameter by position, index 0, which is `n`. The constraints
  // are stored as `drop`, then `keep`, and the discharge mask below follows that order.
  PogListAttr list = PogListAttr::get(
      &context,
      {pog("n", PassingKind::pos_or_kw),
       pog("xs", PassingKind::pos_or_kw, VariadicKind::pos_vararg, unknown),
       pog("d", PassingKind::kw, VariadicKind::not_vararg,
           ParamIndexRefAttr::get(size_t(0), I()))},
      {drop, keep}, ArgConvention::owned);
  ASSERT_TRUE(succeeded(PogListAttr::verify(
      [&] { return emitError(UnknownLoc::get(&context)); }, list.getPogs(),
      list.getBodyConstraints(), list.getOrigVariadicConvention())));

  // Bind n = 5 and xs; d's default refers to n and gets its value.
  ParameterEvaluator evaluator({A(5), A(6), TypedAttr()});
  // One bit per entry, where a set bit removes it. With bits 0 and 1 set only `d` survives, and it
  // moves from index 2 to index 0.
  llvm::BitVector bound(3);
  bound.set(0);
  bound.set(1);
  // This mask counts constraints, not entries. Bit 0 removes `drop` and leaves `keep`.
  llvm::BitVector discharged(2);
  discharged.set(0);
  PogListAttr specialized =
      list.getSpecializedMetadata(evaluator, bound, nullptr, discharged);
  ASSERT_TRUE(specialized);
  ASSERT_EQ(specialized.getPogs().size(), 1u);
  EXPECT_EQ(specialized.getName(0).getValue(), "d");
  // The reference is resolved against the evaluator's slot 0, which holds 5. It must not be reread
  // against the shortened list, where index 0 is now `d` itself.
  EXPECT_EQ(specialized.getDefault(0), A(5));
  EXPECT_EQ(specialized.getBodyConstraints(), ArrayRef<ConstraintAttr>{keep});
  // Once `xs` is gone the convention has to be reset, because the verifier rejects a convention in
  // a list without a variadic that uses it.
  EXPECT_EQ(specialized.getOrigVariadicConvention(), kNone)
      << "the only variadic entry is bound";

  // Leaving the variadic entry open keeps the convention.
  llvm::BitVector onlyFirst(1);
  // The mask has one bit for three entries; entries beyond its end count as unbound, so `xs` and
  // `d` stay. The empty discharge mask likewise keeps both constraints.
  onlyFirst.set(0);
  PogListAttr open =
      list.getSpecializedMetadata(evaluator, onlyFirst, nullptr, {});
  ASSERT_TRUE(open);
  EXPECT_EQ(open.getPogs().size(), 2u);
  EXPECT_EQ(open.getBodyConstraints().size(), 2u);
  EXPECT_EQ(open.getOrigVariadicConvention(), ArgConvention::owned);

  // A discharge mask made for another list fails the specialization.
  EXPECT_FALSE(list.getSpecializedMetadata(evaluator, bound, nullptr,
                                           llvm::BitVector(3)));
  // So does a rewrite that fails.
  PogListAttr broken = PogListAttr::get(
      &context, {pog("d", PassingKind::pos_or_kw, VariadicKind::not_vararg,
                     ParamIndexRefAttr::get(size_t(7), I()))});
  // The evaluator has slots 0 to 2, so index 7 cannot be resolved. The result is a null list, not
  // a list with the reference left in place, so callers must test it before use.
  EXPECT_FALSE(broken.getSpecializedMetadata(evaluator, {}, nullptr, {}));
}

TEST_F(BROXPogListTest, PrependInferredParams) {
  ConstraintAttr mine =
      constraint(SIMDAttr::getScalarBool(&context, true), "a");
  ConstraintAttr theirs =
      constraint(SIMDAttr::getScalarBool(&context, false), "b");
  // The empty variadic and default columns mean "use the defaults" and do not shorten the list to
  // zero entries, unlike the shorter kinds column in BuildersAndQueries.
  PogListAttr list =
      PogListAttr::get(&context, {S("x")}, {PassingKind::pos_or_kw}, {}, {},
                       std::nullopt, {mine});
  // The new entries go in front and become inferred, the only place where the ordering rule allows
  // that kind. `T` gets the default 1 and `U` gets none, so the list grows from one entry to three
  // and `x` moves to index 2.
  PogListAttr prepended = list.prependAsInferredParams(
      {S("T"), S("U")}, {A(1), TypedAttr()}, {theirs});
  ASSERT_EQ(prepended.getPogs().size(), 3u);
  EXPECT_EQ(prepended.getPassingKind(0), PassingKind::inferred);
  EXPECT_EQ(prepended.getPassingKind(1), PassingKind::inferred);
  EXPECT_EQ(prepended.getDefault(0), A(1));
  EXPECT_EQ(prepended.getName(2).getValue(), "x");
  // Constraints follow the same order as the entries: those of the prepended parameters come
  // first.
  EXPECT_EQ(prepended.getBodyConstraints(),
            (ArrayRef<ConstraintAttr>{theirs, mine}));
  // With no operations to draw on, the added parameter gets no default value.
  PogListAttr contextual =
      list.prependContextualParamsFromOps({S("T")}, ArrayRef<Operation *>());
  EXPECT_EQ(contextual.getPogs().size(), 2u);
  EXPECT_FALSE(contextual.getDefault(0));
}

// The backquote and what follows it are removed first; the leaf is then the part after the last
// dot.
TEST_F(BROXPogListTest, DemangleTable) {
  struct Case {
    const char *name;
    const char *qualified;
    const char *leaf;
  };
  // If nothing follows the last dot, the leaf falls back to the whole name, so a nonempty name
  // does not turn into an empty one. "a.b.`3" first becomes "a.b." and, since its leaf would be
  // empty, stays "a.b." in both forms.
  std::vector<Case> cases = {
      {"a.b.c`7", "a.b.c", "c"},  {"plain", "plain", "plain"}, {"", "", ""},
      {"T`", "T", "T"},           {"a.b.", "a.b.", "a.b."},    {".", ".", "."},
      {"a.b.`3", "a.b.", "a.b."},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(demangleParameterName(c.name, false), c.qualified) << c.name;
    EXPECT_EQ(demangleParameterName(c.name, true), c.leaf) << c.name;
  }
}

TEST_F(BROXPogListTest, SignatureText) {
  using PK = PassingKind;
  // Names the entries `a`, `b`, `c` and so on by position, which makes the expected texts easy to
  // match to the kinds.
  auto list = [&](ArrayRef<PK> kinds) {
    SmallVector<PogMetadataAttr> pogs;
    for (auto [i, kind] : llvm::enumerate(kinds))
      pogs.push_back(pog(std::string(1, 'a' + i), kind));
    return PogListAttr::get(&context, pogs);
  };
  struct Case {
    std::vector<PK> kinds;
    const char *text;
  };
  // `+` and `|` close the inferred and positional-only sections, so they appear even when nothing
  // follows: two `pos` entries end in `|`. `*` and `?` open the keyword-only and implicit sections
  // and are written only if the section exists. `pos_or_kw` needs no marker of its own.
  std::vector<Case> cases = {
      {{PK::inferred, PK::pos, PK::pos_or_kw, PK::kw, PK::implicit},
       R"(<"a": index, +, "b": index, |, "c": index, *, "d": index, ?, "e": index>)"},
      {{PK::pos, PK::pos}, R"(<"a": index, "b": index, |>)"},
      {{PK::inferred}, R"(<"a": index, +>)"},
      {{PK::inferred, PK::implicit}, R"(<"a": index, +, ?, "b": index>)"},
      {{PK::pos_or_kw, PK::kw}, R"(<"a": index, *, "b": index>)"},
  };
  for (const Case &c : cases) {
    SmallVector<Type> types(c.kinds.size(), I());
    EXPECT_EQ(print([&](AsmPrinter &p) {
                printOptionalParamSignature(p, types, list(c.kinds), false);
              }),
              c.text);
  }
  // The empty list prints positional-only entries without names.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              // The default-constructed list is a null attribute, and printing must accept it.
              // Both entries come out as `pos`, hence the closing `|`.
              printOptionalParamSignature(p, {I(), I()}, PogListAttr(), false);
            }),
            "<index, index, |>");
  EXPECT_EQ(print([&](AsmPrinter &p) {
              printOptionalParamSignature(p, {}, PogListAttr(), false);
            }),
            "<>");
  // The last argument decides what an empty signature writes: `<>` when false, nothing when true.
  // The brackets give the hook some output even in the second case.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              p << "[";
              printOptionalParamSignature(p, {}, PogListAttr(), true);
              p << "]";
            }),
            "[]");
}

TEST_F(BROXPogListTest, DefaultsVariadicsAndConventions) {
  TypedAttr unknown = UnknownAttr::get(&context, I());
  // `xs` is keyword-only here, so the text needs `*` before it.
  PogListAttr list = PogListAttr::get(
      &context, {S("n"), S("xs")}, {PassingKind::pos_or_kw, PassingKind::kw},
      {VariadicKind::not_vararg, VariadicKind::pack_vararg}, {A(3), unknown},
      ArgConvention::owned, {});
  std::string text = print([&](AsmPrinter &p) {
    printOptionalParamSignature(p, {I(), I()}, list, false);
  });
  // The spelling of the unknown value is taken from the printer itself, so this test does not
  // depend on how it is written.
  std::string unknownText =
      print([&](AsmPrinter &p) { printParamValue(p, unknown); });
  // The variadic kind follows the type and comes before the default. The `owned` convention of the
  // list does not appear in this text.
  EXPECT_EQ(text, R"(<"n": index = 3, *, "xs": index pack_vararg = )" +
                      unknownText + ">");
  // A default of another type writes its type.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              // The value is i32 while the entry is index. Only the first four characters are
              // compared, enough to show that a type follows the equals sign.
              printOptionalDefaultValue(p, b.getI32IntegerAttr(2), I());
            }).substr(0, 4),
            " = :");
  EXPECT_EQ(print([&](AsmPrinter &p) {
              // Without a default not even the equals sign is written.
              printOptionalDefaultValue(p, TypedAttr(), I());
            }),
            "");
  struct Case {
    ArgConvention convention;
    VariadicKind kind;
    const char *text;
  };
  // `read` is the implied convention and is left out. Other words are joined by `|`, and the
  // leading space is written only if a word follows, so the first row prints nothing at all.
  std::vector<Case> cases = {
      {ArgConvention::read, VariadicKind::not_vararg, ""},
      {ArgConvention::read, VariadicKind::pos_vararg, " pos_vararg"},
      {ArgConvention::owned, VariadicKind::not_vararg, " owned"},
      {ArgConvention::owned, VariadicKind::pack_vararg, " owned|pack_vararg"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(print([&](AsmPrinter &p) {
                p << "[";
                printConventionAndVariadicness(p, c.convention, c.kind);
                p << "]";
              }),
              std::string("[") + c.text + "]");
}

TEST_F(BROXPogListTest, GeneratorText) {
  PogListAttr list = PogListAttr::get(&context, {S("n")}, {PassingKind::pos});
  auto generator = GeneratorType::get(&context, {I()}, I(), list);
  // The signature keeps its own angle brackets inside those of the generator, and the result type
  // follows directly: `<"n": index, |>` and then `index`.
  EXPECT_EQ(print([&](AsmPrinter &p) { list.printGenerator(p, generator); }),
            R"(!lit.generator<<"n": index, |>index>)");
  auto noInputs =
      GeneratorType::get(&context, {}, I(), PogListAttr::get(&context));
  // A generator without inputs still writes `<>`, so the result type always has a signature in
  // front of it.
  EXPECT_EQ(print([&](AsmPrinter &p) {
              PogListAttr::get(&context).printGenerator(p, noInputs);
            }),
            "!lit.generator<<>index>");
}

TEST_F(BROXPogListTest, SignaturesReadBack) {
  // Each text is already in the form the printer produces, so reading and printing must return it
  // character for character. `= :i32 3` spells out a type because the default differs from the
  // entry's index type, while plain `= 3` takes the entry's type.
  std::vector<const char *> texts = {
      R"(<"a": index, +, "b": index, |, "c": index, *, "d": index, ?, "e": index>)",
      R"(<index, index, |>)",
      R"(<"a": index, +>)",
      R"(<"a": index, +, ?, "b": index>)",
      R"(<"n": index = 3, *, "xs": i32 pos_vararg>)",
      R"(<"n": index = :i32 3>)",
      R"(<>)",
  };
  for (const char *text : texts) {
    // Types and list are fresh for each text, so no result can come from an earlier row.
    SmallVector<Type> types;
    PogListAttr list;
    Errors errors = parse(text, [&](AsmParser &parser) {
      return parseOptionalParamSignature(parser, types, list);
    });
    ASSERT_TRUE(errors.empty()) << text << ": " << errors.front();
    EXPECT_EQ(print([&](AsmPrinter &p) {
                printOptionalParamSignature(p, types, list, false);
              }),
              text);
  }
  // The kinds of the full marker set.
  SmallVector<Type> types;
  PogListAttr list;
  ASSERT_TRUE(parse(texts[0], [&](AsmParser &parser) {
                return parseOptionalParamSignature(parser, types, list);
              }).empty());
  std::vector<PassingKind> kinds;
  for (size_t i = 0; i != 5; ++i)
    kinds.push_back(list.getPassingKind(i));
  EXPECT_EQ(kinds,
            (std::vector<PassingKind>{PassingKind::inferred, PassingKind::pos,
                                      PassingKind::pos_or_kw, PassingKind::kw,
                                      PassingKind::implicit}));
  // A positional variadic of a signature is passed in memory.
  ASSERT_TRUE(parse(texts[4], [&](AsmParser &parser) {
                // `types` still holds the five types of the previous parse and is emptied so this
                // signature starts clean.
                types.clear();
                return parseOptionalParamSignature(parser, types, list);
              }).empty());
  // The text names no convention, yet the verifier demands one for a `pos_vararg` entry, so the
  // parser has to supply it.
  EXPECT_EQ(list.getOrigVariadicConvention(), ArgConvention::read_mem);
}

TEST_F(BROXPogListTest, SignatureAndSpecErrors) {
  // The parsed results are thrown away here and in `spec`; only the diagnostics matter.
  auto signature = [&](AsmParser &parser) {
    SmallVector<Type> types;
    PogListAttr list;
    return parseOptionalParamSignature(parser, types, list);
  };
  auto spec = [&](AsmParser &parser) {
    ParamDeclArrayAttr decls;
    PogListAttr list;
    return parseOptionalParameterSpec(parser, decls, list);
  };
  // The constraint's text comes from the printer in its stripped form, which is what the braces in
  // the cases below expect.
  std::string constraintText = print([&](AsmPrinter &p) {
    p.printStrippedAttrOrType(
        constraint(SIMDAttr::getScalarBool(&context, true), "m"));
  });
  struct Case {
    std::string text;
    bool isSpec;
    const char *error;
  };
  // Markers must appear in the order `+`, `|`, `*`, `?`, and the message names the earlier marker
  // first: `*` and then `|` gives "'*' cannot precede '|'". Body constraints must be the last
  // item, so a comma after the closing brace is refused. A word after the type is read as a
  // variadic kind, which is why `bogus` gets that message.
  std::vector<Case> cases = {
      {"<index, *, index, |, index>", false,
       "'*' cannot precede '|' in signature"},
      {"<index, *, index, *, index>", false,
       "only one '*' allowed in signature"},
      {"<index, ?, index, +, index>", false,
       "'?' cannot precede '+' in signature"},
      {"<index, {" + constraintText + "}, index>", false,
       "expected '>' after body constraints"},
      {"<index bogus>", false, "expected variadic kind, got: bogus"},
      {"<x: index pos_vararg = 3>", true,
       "default value of variadic must be UnknownAttr"},
      {"<xs pack_vararg = 3>", true,
       "default value of variadic pack must be UnknownAttr"},
      {"<x -> y>", true, "expected no result parameters"},
      {"<x, {" + constraintText + "}, y>", true,
       "expected '>' after body constraints"},
      {"<[1] x>", true, "expected string"},
      {"<x, |, y, +, z>", true, "'|' cannot precede '+' in signature"},
  };
  for (const Case &c : cases) {
    Errors errors = c.isSpec ? parse(c.text, spec) : parse(c.text, signature);
    ASSERT_FALSE(errors.empty()) << c.text;
    // Only the first error is compared, so follow-up messages would not fail the test. The
    // assertion before it keeps `front()` off an empty vector.
    EXPECT_EQ(errors.front(), c.error) << c.text;
  }
}

TEST_F(BROXPogListTest, ParameterSpecs) {
  ParamDeclArrayAttr decls;
  PogListAttr list;
  // The text holds six comma-separated items, but the bare `*` and `?` are markers, which leaves
  // four parameters. The first `*` belongs to the quoted name that follows it. `["kw"]` gives the
  // list a name that differs from the declared `b`.
  Errors specErrors =
      parse("<*\"a`3\", *, [\"kw\"] b, ?, c, d: i32 = :i32 4>",
            [&](AsmParser &parser) {
              return parseOptionalParameterSpec(parser, decls, list);
            });
  ASSERT_TRUE(specErrors.empty()) << specErrors.front();
  ASSERT_EQ(decls.getValue().size(), 4u);
  EXPECT_EQ(list.getName(0).getValue(), "a") << "the backquote suffix goes";
  EXPECT_EQ(list.getName(1).getValue(), "kw");
  EXPECT_EQ(list.getPassingKind(0), PassingKind::pos_or_kw)
      << "a quoted name is no keyword-only marker";
  EXPECT_EQ(list.getPassingKind(1), PassingKind::kw);
  EXPECT_EQ(list.getName(2).getValue(), "") << "implicit entries are nameless";
  EXPECT_EQ(list.getPassingKind(2), PassingKind::implicit);
  EXPECT_EQ(list.getDefault(3), b.getI32IntegerAttr(4));

  // A spec that refers to its own parameters prints their names.
  ParamDeclAttr n = ParamDeclAttr::get("n", I());
  ParamDeclAttr m = ParamDeclAttr::get("m", I());
  // The default of `m` is stored as a reference to index 0, not to the name `n`.
  PogListAttr withDefault = PogListAttr::get(
      &context, {S("n"), S("m")}, {PassingKind::pos_or_kw, PassingKind::kw}, {},
      {TypedAttr(), ParamIndexRefAttr::get(size_t(0), I())}, std::nullopt, {});
  // The evaluator starts with no values, so the name printed for index 0 has to come from the
  // declarations passed along with it.
  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  std::string text = print([&](AsmPrinter &p) {
    printOptionalParameterSpec(p, {n, m}, withDefault, evaluator);
  });
  std::string refText = print(
      [&](AsmPrinter &p) { printParamValue(p, ParamDeclRefAttr::get(n)); });
  // The index type of `n` and `m` is not written in a spec, whereas a signature prints the type of
  // each entry.
  EXPECT_EQ(text, "<n, *, m = " + refText + ">");

  // Constraints alone.
  ConstraintAttr c = constraint(SIMDAttr::getScalarBool(&context, true), "m");
  ParameterEvaluator other(ArrayRef<TypedAttr>{});
  // A list with no entries but with a constraint is not an empty spec: the braces must be printed,
  // and with no comma in front of them.
  std::string only = print([&](AsmPrinter &p) {
    printOptionalParameterSpec(p, {}, PogListAttr::get(&context, 0, {c}),
                               other);
  });
  EXPECT_EQ(only.substr(0, 2), "<{");
  EXPECT_EQ(only.substr(only.size() - 2), "}>");
}

TEST_F(BROXPogListTest, ConventionAndVariadicnessText) {
  struct Case {
    const char *text;
    ArgConvention convention;
    VariadicKind kind;
    std::optional<ArgConvention> variadicConvention;
  };
  // For `pos_vararg` the argument's own convention becomes `read_mem`, and the written one, or
  // `read` if none is written, is returned separately as the variadic convention. So
  // `owned|pos_vararg` yields `read_mem` and `owned`. A keyword variadic keeps its written
  // convention and returns no variadic one.
  std::vector<Case> cases = {
      {"", ArgConvention::read, VariadicKind::not_vararg, std::nullopt},
      {"owned", ArgConvention::owned, VariadicKind::not_vararg, std::nullopt},
      {"pos_vararg", ArgConvention::read_mem, VariadicKind::pos_vararg,
       ArgConvention::read},
      {"owned|pos_vararg", ArgConvention::read_mem, VariadicKind::pos_vararg,
       ArgConvention::owned},
      {"owned_in_mem|pack_vararg", ArgConvention::owned_in_mem,
       VariadicKind::pack_vararg, ArgConvention::owned_in_mem},
      {"mut|kw_vararg", ArgConvention::mut, VariadicKind::kw_vararg,
       std::nullopt},
  };
  for (const Case &c : cases) {
    ArgConvention convention;
    VariadicKind kind = VariadicKind::not_vararg;
    std::optional<ArgConvention> variadicConvention;
    // The brackets give the empty text a token to stop at, so "nothing written" can be parsed like
    // the other rows.
    Errors errors = parse(
        std::string("[") + c.text + "]", [&](AsmParser &p) -> ParseResult {
          // A ParseResult converts to true on failure, so the chain stops at the first step that
          // fails.
          if (p.parseLSquare() || parseConventionAndVariadicness(
                                      p, convention, kind, variadicConvention))
            return failure();
          return p.parseRSquare();
        });
    ASSERT_TRUE(errors.empty()) << c.text << ": " << errors.front();
    EXPECT_EQ(convention, c.convention) << c.text;
    EXPECT_EQ(kind, c.kind) << c.text;
    EXPECT_EQ(variadicConvention, c.variadicConvention) << c.text;
  }
  ArgConvention convention;
  VariadicKind kind = VariadicKind::not_vararg;
  std::optional<ArgConvention> variadicConvention;
  // The whole vector is compared, so an unknown word must give exactly one error.
  EXPECT_EQ(parse("foo",
                  [&](AsmParser &p) {
                    return parseConventionAndVariadicness(p, convention, kind,
                                                          variadicConvention);
                  }),
            Errors{"expected convention|variadicness, got: foo"});
}

TEST_F(BROXPogListTest, BindParamsBody) {
  // The input types index, index and i32 decide how each bound value is written and read back by
  // position.
  auto genType = GeneratorType::get(&context, {I(), I(), b.getI32Type()}, I(),
                                    PogListAttr());
  TypedAttr generator = ParamDeclRefAttr::get(S("g"), genType);
  TypedAttr openIndex = UnboundAttr::get(&context, I());
  TypedAttr openI64 = UnboundAttr::get(&context, b.getI64Type());
  struct Case {
    std::vector<TypedAttr> values;
    std::vector<bool> mask;
  };
  // The rows cover fewer values than inputs, open values of the expected types, an open i64 where
  // index is expected, and a mask without any values.
  std::vector<Case> cases = {
      {{A(1), A(2)}, {}},
      {{openIndex, A(2), UnboundAttr::get(&context, b.getI32Type())}, {}},
      {{A(1), openI64}, {true, false, true}},
      {{}, {false}},
  };
  for (const Case &c : cases) {
    // An empty `mask` in a row means a null attribute, that is, no mask at all. An empty but
    // present mask is a different value and is checked separately below.
    DenseBoolArrayAttr mask =
        c.mask.empty()
            ? DenseBoolArrayAttr()
            : DenseBoolArrayAttr::get(
                  &context, SmallVector<bool>(c.mask.begin(), c.mask.end()));
    std::string text = print(
        [&](AsmPrinter &p) { printBindParams(p, generator, c.values, mask); });
    TypedAttr readGenerator;
    SmallVector<TypedAttr> readValues;
    DenseBoolArrayAttr readMask;
    // The trailing null type means the caller expects no particular type; the generator's type is
    // read from the text.
    Errors errors = parse(text, [&](AsmParser &p) {
      return parseBindParams(p, readGenerator, readValues, readMask, Type());
    });
    ASSERT_TRUE(errors.empty()) << text << ": " << errors.front();
    EXPECT_EQ(readGenerator, generator) << text;
    EXPECT_EQ(std::vector<TypedAttr>(readValues.begin(), readValues.end()),
              c.values)
        << text;
    EXPECT_EQ(readMask, mask) << text;
  }
  // An open input of the expected type is written as the bare placeholder;
  // one of another type carries its type.
  std::string open = print([&](AsmPrinter &p) {
    printBindParams(p, generator, {openIndex, openI64}, {});
  });
  std::string placeholder =
      print([&](AsmPrinter &p) { printParamValue(p, openIndex); });
  // `openI64` sits in the second position, where index is expected, so it needs `: i64`; without
  // it the value would read back as index. The first value matches its input and stays bare.
  EXPECT_NE(open.find(", " + placeholder + ", : i64"), std::string::npos)
      << open;
  // An empty mask reads back as empty and is not written.
  std::string prefix =
      print([&](AsmPrinter &p) { printBindParams(p, generator, {A(1)}, {}); });
  TypedAttr g;
  SmallVector<TypedAttr> vs;
  DenseBoolArrayAttr m;
  // Appends an empty quoted mask by hand, since the printer does not write one.
  ASSERT_TRUE(parse(prefix + " | \"\"", [&](AsmParser &p) {
                return parseBindParams(p, g, vs, m, Type());
              }).empty());
  ASSERT_TRUE(m);
  EXPECT_TRUE(m.empty());
  // The null mask and the empty mask print the same text, so an empty mask does not survive a
  // round trip.
  EXPECT_EQ(print([&](AsmPrinter &p) { printBindParams(p, g, vs, m); }),
            prefix);

  struct Bad {
    std::string text;
    const char *error;
  };
  // The mask must be a quoted string made up of `0` and `1`. In the last case `g` has no written
  // type and is taken as index, which is not a generator type, so there are no inputs to bind.
  std::vector<Bad> bad = {
      {prefix + " | \"12\"",
       "expected discharged mask to contain only '0' and '1'"},
      {prefix + " | 5", "expected string"},
      {"g, 1", "expected a value of a generator type to bind parameters to, "
               "got 'index'; write the generator's type after ':'"},
  };
  for (const Bad &c : bad) {
    Errors errors = parse(c.text, [&](AsmParser &p) {
      TypedAttr g;
      SmallVector<TypedAttr> vs;
      DenseBoolArrayAttr m;
      return parseBindParams(p, g, vs, m, Type());
    });
    ASSERT_FALSE(errors.empty()) << c.text;
    EXPECT_EQ(errors.front(), c.error) << c.text;
  }
}

} // namespace
