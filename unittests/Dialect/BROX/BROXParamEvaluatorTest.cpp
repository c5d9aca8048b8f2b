//===- BROXParamEvaluatorTest.cpp - Binding and substituting parameters ---===//
//
// The parameter evaluator: references by name and by position, the depth
// shift of bound values, rebinding to canonically equal types, narrowing of
// "cond", partial bindings, deferred MLIR types, the context step, and how
// rebinding interacts with the memo.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSIMDWidth.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"

#include "gtest/gtest.h"

#include <atomic>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace mlir;
using namespace Q::BROX;

namespace {

using Errors = std::vector<std::string>;

/// A context that answers every "add" expression with a fixed value and
/// records materialization errors.
class RecordingContext : public ParameterEvaluationContext {
public:
  void
  withEvaluator(ArrayRef<ParamDeclAttr> decls, ArrayRef<TypedAttr> values,
                llvm::function_ref<void(ParameterEvaluator &)> fn) override {
    ParameterEvaluator evaluator(decls, values);
    evaluator.setContext(this);
    fn(evaluator);
  }
  std::optional<TypedAttr>
  evaluateContextSpecific(ContextuallyEvaluatedAttrInterface attr) override {
    auto op = dyn_cast<ParamOperatorAttr>(attr);
    if (!op || op.getOpcode() != POC::add || !answerAdd)
      return std::nullopt;
    // Builtin index expressions compute in the scalar type; answer in it.
    if (!*answerAdd)
      return TypedAttr();
    return CastFromBuiltinAttr::get(*answerAdd, cast<SIMDType>(op.getType()));
  }
  bool isMaterializationContext() const override { return materializing; }
  void emitMaterializationError(const llvm::Twine &message) override {
    errors.push_back(message.str());
  }
  std::optional<ResolvedStructHandle> resolveStructOp(TypedAttr,
                                                      bool) override {
    return std::nullopt;
  }
  FuncInterface resolveFunctionDecl(SymbolRefAttr) override { return {}; }

  std::optional<TypedAttr> answerAdd;
  bool materializing = false;
  std::vector<std::string> errors;
};

class BROXParamEvaluatorTest : public Q::Testing::DialectTestFixture {
protected:
  BROXParamEvaluatorTest() : b(&context) {}

  TypedAttr A(int64_t n) { return b.getIndexAttr(n); }
  Type I() { return b.getIndexType(); }
  ParamIndexRefAttr idx(uint64_t depth, uint64_t index, Type type = {}) {
    return ParamIndexRefAttr::get(&context, depth, index, type ? type : I());
  }
  ParamDeclRefAttr ref(StringRef name, Type type = {}) {
    return ParamDeclRefAttr::get(b.getStringAttr(name), type ? type : I());
  }
  ParamDeclAttr decl(StringRef name, Type type = {}) {
    return ParamDeclAttr::get(&context, b.getStringAttr(name),
                              type ? type : I());
  }
  TypedAttr list(ArrayRef<TypedAttr> values) {
    return ParamListAttr::get(&context, values,
                              ParamListType::get(&context, I()));
  }
  GeneratorAttr gen(TypedAttr body) {
    return GeneratorAttr::get(&context, body, {I()}, PogListAttr());
  }
  /// A type that holds an attribute and is no binder.
  Type holder(TypedAttr a) { return MLIRDeferredType::get(&context, a); }
  TypedAttr add(TypedAttr x, TypedAttr y) {
    return getParamOperator(&context, POC::add, {x, y}, I());
  }
  TypedAttr cond(TypedAttr c, TypedAttr t, TypedAttr e) {
    return getParamOperator(&context, POC::cond, {c, t, e}, I());
  }
  Type boolType() { return SIMDType::getScalarBoolType(&context); }
  TypedAttr boolean(bool v) { return SIMDAttr::getScalarBool(&context, v); }
  Type deferred(ArrayRef<TypedAttr> pieces) {
    return MLIRDeferredType::get(&context, AttrCtorDeferredAttr::get(pieces));
  }
  TypedAttr str(StringRef s) { return b.getStringAttr(s); }
  TypedAttr show(Attribute a, bool elide) {
    return ToStringDeferredAttr::get(a, elide);
  }

  Builder b;
};

TEST_F(BROXParamEvaluatorTest, NoBindingsLeaveEverythingIdentical) {
  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  std::vector<Attribute> attrs = {A(3),
                                  ref("x"),
                                  idx(0, 0),
                                  idx(2, 1),
                                  list({ref("x"), idx(1, 0)}),
                                  gen(idx(1, 0)),
                                  add(ref("x"), A(1)),
                                  cond(ref("c", boolType()), ref("x"), A(2))};
  for (Attribute attr : attrs)
    EXPECT_EQ(evaluator.replace(attr), attr);
  std::vector<Type> types = {I(), holder(ref("x")), holder(idx(0, 2)),
                             deferred({str("i"), show(ref("w"), true)})};
  for (Type type : types)
    EXPECT_EQ(evaluator.replace(type), type);
  EXPECT_EQ(evaluator.replace(Attribute()), Attribute());
}

TEST_F(BROXParamEvaluatorTest, ReferencesTable) {
  TypedAttr sugared = SugarAttr::getAlias(ref("alias"), add(ref("q"), A(1)));
  ASSERT_TRUE(isa<SugarAttr>(sugared));
  Type sugaredType = holder(sugared);
  Type plainType = holder(add(ref("q"), A(1)));
  ASSERT_NE(sugaredType, plainType);

  struct Case {
    const char *name;
    std::vector<std::pair<const char *, TypedAttr>> named;
    std::vector<TypedAttr> positional;
    Attribute input;
    Attribute expected;
  };
  TypedAttr canonValue = ref("v", plainType);
  std::vector<Case> cases = {
      {"unbound name keeps the reference, its type rewritten",
       {{"y", A(4)}},
       {},
       ref("x", holder(ref("y"))),
       ref("x", holder(A(4)))},
      {"bound name gives the value", {{"x", A(7)}}, {}, ref("x"), A(7)},
      {"bound name inside an expression folds it",
       {{"x", A(7)}},
       {},
       add(ref("x"), A(1)),
       A(8)},
      {"unbound position with an unchanged type is kept",
       {},
       {TypedAttr()},
       idx(0, 0),
       idx(0, 0)},
      {"unbound position gets its type rewritten",
       {{"y", A(4)}},
       {TypedAttr()},
       idx(0, 0, holder(ref("y"))),
       idx(0, 0, holder(A(4)))},
      {"bound position gives the value", {}, {A(1), A(9)}, idx(0, 1), A(9)},
      {"positions of other levels only get their type rewritten",
       {{"y", A(4)}},
       {A(1)},
       idx(1, 0, holder(ref("y"))),
       idx(1, 0, holder(A(4)))},
      {"canonically equal type is rebound",
       {{"x", canonValue}},
       {},
       ref("x", sugaredType),
       getRebind(canonValue, sugaredType)},
      {"unrelated type keeps the value as it is",
       {{"x", A(5)}},
       {},
       ref("x", b.getI32Type()),
       A(5)},
      {"a value bound at depth 0 moves under a binder",
       {},
       {idx(0, 5)},
       gen(list({idx(1, 0)})),
       gen(list({idx(1, 5)}))},
      {"a value's own binder is not shifted",
       {{"x", gen(idx(0, 0))}},
       {},
       gen(ref("x")),
       gen(gen(idx(0, 0)))},
  };
  for (const Case &c : cases) {
    llvm::DenseMap<StringAttr, TypedAttr> named;
    for (auto &[name, value] : c.named)
      named[b.getStringAttr(name)] = value;
    ParameterEvaluator evaluator(std::move(named), c.positional, 0);
    EXPECT_EQ(evaluator.replace(c.input), c.expected) << c.name;
  }
  // The rebind expression keeps the value and takes the reference's type.
  auto rebind = dyn_cast<ParamOperatorAttr>(getRebind(canonValue, sugaredType));
  ASSERT_TRUE(rebind);
  EXPECT_EQ(rebind.getOpcode(), POC::rebind);
  EXPECT_EQ(rebind.getType(), sugaredType);
  EXPECT_EQ(getRebind(A(3), I()), A(3));
}

TEST_F(BROXParamEvaluatorTest, BaseDepthAddsToTheShift) {
  for (uint64_t base : {0u, 1u, 3u}) {
    ParameterEvaluator evaluator(llvm::DenseMap<StringAttr, TypedAttr>(),
                                 {idx(0, 2)}, base);
    EXPECT_EQ(evaluator.replace(Attribute(idx(0, 0))), idx(base, 2));
    EXPECT_EQ(evaluator.replace(Attribute(gen(idx(1, 0)))),
              gen(idx(base + 1, 2)));
  }
}

// A long bound list is substituted by every instance over it; whether it
// holds a positional reference for the shift to move is found once per list
// and context, and a list that holds one is still shifted.
TEST_F(BROXParamEvaluatorTest, LongBoundListsAreShiftedOnlyWhenTheyMustBe) {
  auto *dialect = context.getLoadedDialect<BROXDialect>();
  ASSERT_TRUE(dialect);
  SharedValueMemo<bool> &known = dialect->getPositionFreeLists();
  size_t before = known.size();
  for (int64_t count : {16, 32}) {
    SCOPED_TRACE(count);
    SmallVector<TypedAttr> constants, positional, shifted;
    for (int64_t k = 0; k < count; ++k) {
      constants.push_back(gen(A(k)));
      positional.push_back(gen(A(k + count)));
      shifted.push_back(gen(A(k + count)));
    }
    // Inside a generator, depth 1 names the binder outside the list.
    positional.back() = gen(idx(1, 0));
    shifted.back() = gen(idx(3, 0));
    struct Case {
      const char *what;
      TypedAttr bound, placed;
      bool free;
    } cases[] = {
        {"no positional reference", list(constants), list(constants), true},
        {"a reference outside the list", list(positional), list(shifted),
         false},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      for (int instance = 0; instance < 3; ++instance) {
        // Bound one binder level further out than where it is used, twice.
        ParameterEvaluator evaluator(llvm::DenseMap<StringAttr, TypedAttr>(),
                                     {c.bound}, /*baseDepth=*/2);
        EXPECT_EQ(evaluator.replace(Attribute(idx(0, 0, c.bound.getType()))),
                  c.placed);
        EXPECT_EQ(known.lookup(c.bound), std::optional(c.free));
      }
    }
  }
  EXPECT_EQ(known.size(), before + 4);
  // A short list is shifted as before, and not remembered.
  ParameterEvaluator evaluator(llvm::DenseMap<StringAttr, TypedAttr>(),
                               {list({gen(idx(1, 0))})}, /*baseDepth=*/2);
  EXPECT_EQ(evaluator.replace(Attribute(idx(0, 0, list({A(0)}).getType()))),
            list({gen(idx(3, 0))}));
  EXPECT_FALSE(known.lookup(list({gen(idx(1, 0))})));
  EXPECT_EQ(known.size(), before + 4);
}

TEST_F(BROXParamEvaluatorTest, IndexOutsideTheBindingsFailsTheRewrite) {
  ParameterEvaluator evaluator({A(1)});
  EXPECT_EQ(evaluator.replace(Attribute(idx(0, 1))), Attribute());
  EXPECT_EQ(evaluator.replace(Attribute(list({A(1), idx(0, 3)}))), Attribute());
  EXPECT_EQ(evaluator.replace(holder(idx(0, 1))), Type());
  // A reference under a binder to that binder is not the evaluator's.
  EXPECT_EQ(evaluator.replace(Attribute(gen(idx(0, 7)))), gen(idx(0, 7)));
  // Failures are not memoised: the same evaluator still works.
  EXPECT_EQ(evaluator.replace(Attribute(idx(0, 0))), A(1));
}

TEST_F(BROXParamEvaluatorTest, SIMDCountOutOfRangeFailsTheRewrite) {
  // A count bound from outside is checked as the type is built: one out of
  // the type's range fails the rewrite instead of stopping the process.
  auto simd =
      SIMDType::get(&context, ref("n"),
                    DTypeConstantAttr::get(&context, BROXDType(Q::DType::F32)));
  struct Case {
    int64_t count;
    bool fits;
  };
  for (Case c : {Case{4, true}, Case{0, true}, Case{SIMDType::kMaxCount, true},
                 Case{-4, false}, Case{-1, false},
                 Case{SIMDType::kMaxCount + 1, false}}) {
    SCOPED_TRACE(c.count);
    ParameterEvaluator evaluator({decl("n")}, {A(c.count)});
    Type replaced = evaluator.replace(Type(simd));
    if (!c.fits) {
      EXPECT_EQ(replaced, Type());
      continue;
    }
    auto built = dyn_cast_or_null<SIMDType>(replaced);
    ASSERT_TRUE(built);
    EXPECT_EQ(built.getResolvedSize(), c.count);
    EXPECT_EQ(built.getDType(), simd.getDType());
  }
}

TEST_F(BROXParamEvaluatorTest, SIMDWidthIsReportedWhereValuesBecomeConcrete) {
  // Where values become concrete, a bound count is a width the program gave:
  // one that is not a power of two from 1 to 2^15 is reported once, in the
  // program's terms, and fails the rewrite. Elsewhere only the type's own
  // range applies, silently.
  auto simd =
      SIMDType::get(&context, ref("n"),
                    DTypeConstantAttr::get(&context, BROXDType(Q::DType::F32)));
  struct Case {
    int64_t count;
    bool width;
    bool fits;
  };
  for (Case c : {Case{1, true, true}, Case{4, true, true},
                 Case{kMaxSIMDWidth, true, true}, Case{3, false, true},
                 Case{0, false, true}, Case{kMaxSIMDWidth * 2, false, true},
                 Case{-4, false, false}}) {
    for (bool materializing : {true, false}) {
      SCOPED_TRACE(std::to_string(c.count) + (materializing ? " m" : ""));
      RecordingContext ctx;
      ctx.materializing = materializing;
      ParameterEvaluator evaluator({decl("n")}, {A(c.count)});
      evaluator.setContext(&ctx);
      Type replaced = evaluator.replace(Type(simd));
      bool built = materializing ? c.width : c.fits;
      EXPECT_EQ(static_cast<bool>(replaced), built);
      if (built)
        EXPECT_EQ(cast<SIMDType>(replaced).getResolvedSize(), c.count);
      if (materializing && !c.width)
        EXPECT_EQ(ctx.errors, Errors{"SIMD width " + std::to_string(c.count) +
                                     " is not a power of two from 1 to 32768"});
      else
        EXPECT_TRUE(ctx.errors.empty());
    }
  }
}

TEST_F(BROXParamEvaluatorTest, CondKeepsOnlyTheTakenBranch) {
  TypedAttr c = ref("c", boolType());
  // The else-branch refers to a position that is not bound: rewriting it
  // would fail.
  TypedAttr broken = idx(0, 4);
  struct Case {
    const char *name;
    TypedAttr condValue;
    TypedAttr input;
    Attribute expected;
  };
  std::vector<Case> cases = {
      {"true takes then", boolean(true), cond(c, ref("x"), broken), A(10)},
      {"false takes else", boolean(false), cond(c, broken, ref("x")), A(10)},
      {"unknown condition rewrites both and fails on the broken one",
       TypedAttr(), cond(c, ref("x"), broken), Attribute()},
  };
  for (const Case &test : cases) {
    ParameterEvaluator evaluator({A(0)});
    evaluator.setDeclBinding(b.getStringAttr("x"), A(10));
    if (test.condValue)
      evaluator.setDeclBinding(b.getStringAttr("c"), test.condValue);
    EXPECT_EQ(evaluator.replace(Attribute(test.input)), test.expected)
        << test.name;
  }
  // A condition that cannot be rewritten fails the whole rewrite.
  ParameterEvaluator evaluator({A(0)});
  TypedAttr badCond = idx(0, 3, boolType());
  EXPECT_EQ(evaluator.replace(Attribute(cond(badCond, A(1), A(2)))),
            Attribute());
  auto [value, failed] =
      evaluator.narrowCondOp(cond(badCond, A(1), A(2)), /*depth=*/0);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(value);
  auto [none, notFailed] = evaluator.narrowCondOp(A(1), 0);
  EXPECT_FALSE(notFailed);
  EXPECT_FALSE(none);
}

TEST_F(BROXParamEvaluatorTest, UnchangedPartialBindingIsIdentical) {
  // A generator that is still a parameter keeps the binding symbolic.
  TypedAttr generator =
      ref("g", GeneratorType::get(&context, {I(), I()}, I(), PogListAttr()));
  auto bind = dyn_cast<BindParamsAttr>(
      BindParamsAttr::get(&context, generator, {ref("x")}, nullptr));
  ASSERT_TRUE(bind);
  RecordingContext ctx;
  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  evaluator.setContext(&ctx);
  EXPECT_EQ(evaluator.replace(Attribute(bind)), bind);
  // A changed bound value re-forms the binding.
  ParameterEvaluator bound({decl("x")}, {A(3)});
  auto rebound =
      dyn_cast_if_present<BindParamsAttr>(bound.replace(Attribute(bind)));
  ASSERT_TRUE(rebound);
  EXPECT_EQ(rebound.getGenerator(), generator);
  EXPECT_EQ(rebound.getParamValues(), ArrayRef<TypedAttr>{A(3)});
}

TEST_F(BROXParamEvaluatorTest,
       GeneratorValueSubstitutedIntoABindingSpecializes) {
  // The generator adds one to its input; the binding names it by a
  // parameter until the evaluator knows its value.
  GeneratorAttr generator = gen(add(idx(0, 0), A(1)));
  TypedAttr bind = BindParamsAttr::get(&context, ref("g", generator.getType()),
                                       {A(3)}, nullptr);
  ASSERT_TRUE(isa<BindParamsAttr>(bind));
  EXPECT_EQ(bind.getType(), I());
  ParameterEvaluator evaluator({decl("g", generator.getType())}, {generator});
  EXPECT_EQ(evaluator.replace(Attribute(bind)), Attribute(add(A(3), A(1))));
  // With a context attached the binding is rebuilt against that context.
  RecordingContext ctx;
  ParameterEvaluator withContext({decl("g", generator.getType())}, {generator});
  withContext.setContext(&ctx);
  EXPECT_EQ(withContext.replace(Attribute(bind)), Attribute(add(A(3), A(1))));
}

TEST_F(BROXParamEvaluatorTest, DeferredTypes) {
  // "i" followed by the width: complete once the width is known.
  Type pending = deferred({str("i"), show(ref("w"), true)});
  ParameterEvaluator evaluator({decl("w")}, {A(32)});
  EXPECT_EQ(evaluator.replace(pending), b.getI32Type());

  // A piece that refers to the binder around the type keeps it deferred.
  Type escaping = deferred({str("i"), show(idx(0, 0), true)});
  ParameterEvaluator unbound({TypedAttr()});
  EXPECT_EQ(unbound.replace(escaping), escaping);

  // Unparsable text stays deferred; only a materialization context hears
  // of it.
  Type bogus = deferred({str("not_a_type<"), show(A(1), true)});
  ScopedDiagnosticHandler seen(&context, [&](Diagnostic &) {
    ADD_FAILURE() << "a swallowed parse diagnostic reached the handler";
    return success();
  });
  for (bool materializing : {false, true}) {
    RecordingContext ctx;
    ctx.materializing = materializing;
    ParameterEvaluator withContext(ArrayRef<TypedAttr>{});
    withContext.setContext(&ctx);
    EXPECT_EQ(withContext.replace(bogus), bogus);
    if (materializing) {
      ASSERT_EQ(ctx.errors.size(), 1u);
      EXPECT_EQ(ctx.errors[0], "invalid MLIR type in deferred_type: "
                               "not_a_type<1");
    } else {
      EXPECT_TRUE(ctx.errors.empty());
    }
  }
}

TEST_F(BROXParamEvaluatorTest, DeferredTypeParsingSilencesOnlyItsThread) {
  // While one thread keeps failing to parse deferred types, another emits
  // errors: every one of those, and none of the parse errors, reaches the
  // handler.
  constexpr unsigned kRounds = 300;
  std::vector<Type> bogus;
  for (unsigned i = 0; i != kRounds; ++i)
    bogus.push_back(deferred({str("not_a_type<"), show(A(i), true)}));
  Location loc = UnknownLoc::get(&context);
  std::atomic<unsigned> seen = 0;
  std::atomic<unsigned> fromOther = 0;
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
    ++seen;
    if (diag.str() == "other")
      ++fromOther;
    return success();
  });
  std::atomic<bool> go = false;
  std::thread other([&] {
    while (!go)
      std::this_thread::yield();
    for (unsigned i = 0; i != kRounds; ++i)
      emitError(loc) << "other";
  });
  go = true;
  for (Type type : bogus) {
    ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
    EXPECT_EQ(evaluator.replace(type), type);
  }
  other.join();
  EXPECT_EQ(fromOther.load(), kRounds);
  EXPECT_EQ(seen.load(), kRounds);
}

TEST_F(BROXParamEvaluatorTest, ContextStep) {
  TypedAttr expr = add(ref("x"), A(1));
  struct Case {
    const char *name;
    std::optional<TypedAttr> answer;
    Attribute expected;
  };
  std::vector<Case> cases = {
      {"the context's answer wins", A(42), A(42)},
      {"a null answer fails", TypedAttr(), Attribute()},
      {"no answer keeps the expression", std::nullopt, expr},
  };
  for (const Case &c : cases) {
    RecordingContext ctx;
    ctx.answerAdd = c.answer;
    ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
    evaluator.setContext(&ctx);
    EXPECT_EQ(evaluator.replace(Attribute(expr)), c.expected) << c.name;
  }
  // withEvaluator binds by name and attaches the context.
  RecordingContext ctx;
  ctx.withEvaluator({decl("x")}, {A(5)}, [&](ParameterEvaluator &evaluator) {
    EXPECT_EQ(evaluator.getContext(), &ctx);
    EXPECT_EQ(evaluator.replace(Attribute(ref("x"))), A(5));
  });
}

TEST_F(BROXParamEvaluatorTest, RebindingRefreshesTheMemo) {
  TypedAttr value = list({idx(0, 0), ref("x")});
  ParameterEvaluator evaluator({A(1)});
  evaluator.setDeclBinding(decl("x"), A(2));
  EXPECT_EQ(evaluator.replace(Attribute(value)), list({A(1), A(2)}));
  EXPECT_GT(evaluator.getMemoSize(), 0u);

  evaluator.overwriteIndexBinding(0, A(1));
  EXPECT_GT(evaluator.getMemoSize(), 0u) << "an equal value keeps the memo";
  evaluator.overwriteIndexBinding(0, A(3));
  EXPECT_EQ(evaluator.replace(Attribute(value)), list({A(3), A(2)}));

  EXPECT_TRUE(evaluator.overwriteDeclBinding(decl("x"), A(4)));
  EXPECT_EQ(evaluator.replace(Attribute(value)), list({A(3), A(4)}));
  EXPECT_FALSE(evaluator.overwriteDeclBinding(decl("fresh"), A(4)));
  evaluator.setDeclBinding(decl("x"), A(6), /*overwrite=*/true);
  EXPECT_EQ(evaluator.lookupDeclBinding(b.getStringAttr("x")), A(6));
}

TEST_F(BROXParamEvaluatorTest, InvariantValuesComeOutAsTheWalkMakesThem) {
  std::vector<Attribute> attrs = {
      A(3),
      str("s"),
      list({A(1), A(2)}),
      list({ref("x")}),
      list({idx(0, 1)}),
      gen(A(1)),
      gen(idx(0, 0)),
      gen(idx(1, 0)),
      gen(idx(1, 1)),
      gen(list({idx(1, 0), idx(0, 0)})),
      add(A(1), A(2)),
      cond(boolean(true), A(1), A(2)),
      b.getArrayAttr({A(1), str("t")}),
      b.getArrayAttr({ref("x"), A(1)}),
      TypeAttr::get(b.getFunctionType({I()}, {I()})),
      TypeAttr::get(b.getFunctionType({holder(ref("x"))}, {})),
      TypeAttr::get(boolType()),
      TypeAttr::get(deferred({str("i32")})),
  };
  std::vector<Type> types = {
      I(),
      b.getFunctionType({I(), ParamListType::get(&context, I())}, {I()}),
      b.getFunctionType({holder(idx(0, 0))}, {}),
      holder(A(1)),
      boolType(),
      deferred({str("i"), show(A(8), true)}),
  };
  struct Setup {
    const char *name;
    std::function<void(ParameterEvaluator &)> bind;
  };
  std::vector<Setup> setups = {
      {"no bindings", [](ParameterEvaluator &) {}},
      {"by name",
       [&](ParameterEvaluator &e) {
         e.setDeclBinding(decl("x"), A(5));
         e.setDeclBinding(decl("c", boolType()), boolean(false));
       }},
      {"by position",
       [&](ParameterEvaluator &e) {
         e.appendIndexBinding(A(7));
         e.appendIndexBinding(A(8));
       }},
      // Bound values land under binders and are shifted there.
      {"by position, values with and without references",
       [&](ParameterEvaluator &e) {
         e.appendIndexBinding(list({idx(0, 0)}));
         e.appendIndexBinding(list({A(1), A(2)}));
       }},
  };
  RewriteInvariantValues invariant(&context);
  for (const Setup &setup : setups) {
    // The walk without the table answers; the table may only skip walks
    // that give the value back.
    RecordingContext plain, tabled;
    tabled.setInvariantValues(&invariant);
    ParameterEvaluator slow(ArrayRef<TypedAttr>{}), fast(ArrayRef<TypedAttr>{});
    slow.setContext(&plain);
    fast.setContext(&tabled);
    setup.bind(slow);
    setup.bind(fast);
    for (auto [i, attr] : llvm::enumerate(attrs)) {
      Attribute walked = slow.replace(attr);
      EXPECT_EQ(fast.replace(attr), walked) << setup.name << ", attr #" << i;
      if (invariant.contains(attr))
        EXPECT_EQ(walked, attr) << setup.name << ", attr #" << i;
    }
    for (auto [i, type] : llvm::enumerate(types)) {
      Type walked = slow.replace(type);
      EXPECT_EQ(fast.replace(type), walked) << setup.name << ", type #" << i;
      if (invariant.contains(type))
        EXPECT_EQ(walked, type) << setup.name << ", type #" << i;
    }
  }

  // What the table holds: values with references, expressions or deferred
  // parts are walked, the others are not.
  EXPECT_TRUE(invariant.contains(A(3)));
  EXPECT_TRUE(invariant.contains(list({A(1), A(2)})));
  EXPECT_TRUE(invariant.contains(b.getArrayAttr({A(1), str("t")})));
  EXPECT_TRUE(invariant.contains(I()));
  EXPECT_TRUE(invariant.contains(b.getFunctionType({I()}, {I()})));
  EXPECT_FALSE(invariant.contains(ref("x")));
  EXPECT_FALSE(invariant.contains(idx(0, 0)));
  EXPECT_FALSE(invariant.contains(list({A(1), ref("x")})));
  EXPECT_FALSE(invariant.contains(gen(idx(0, 0))));
  EXPECT_FALSE(invariant.contains(add(ref("x"), A(2))));
  EXPECT_FALSE(invariant.contains(b.getFunctionType({holder(A(1))}, {})));
  EXPECT_FALSE(invariant.contains(boolType()));

  // An invariant value skips the walk and the memo; others still fill it.
  RecordingContext tabled;
  tabled.setInvariantValues(&invariant);
  ParameterEvaluator evaluator({A(1)});
  evaluator.setContext(&tabled);
  EXPECT_EQ(evaluator.replace(Attribute(list({A(1), A(2)}))),
            list({A(1), A(2)}));
  EXPECT_EQ(evaluator.getMemoSize(), 0u);
  EXPECT_EQ(evaluator.replace(Attribute(list({idx(0, 0)}))), list({A(1)}));
  EXPECT_GT(evaluator.getMemoSize(), 0u);
}

TEST_F(BROXParamEvaluatorTest, OuterReferencesAreThoseADepthShiftMoves) {
  struct Case {
    const char *what;
    TypedAttr value;
  };
  RewriteInvariantValues table(&context);
  const Case cases[] = {
      {"a constant", A(3)},
      {"a reference by name", ref("x")},
      {"an expression over names", add(ref("x"), A(1))},
      {"a reference at the top", idx(0, 0)},
      {"a deeper reference at the top", idx(2, 1)},
      {"a generator's reference to its own inputs", gen(idx(0, 0))},
      {"a generator's reference past its inputs", gen(idx(1, 0))},
      {"two generators, the inner one's reference to the outer",
       gen(gen(idx(1, 0)))},
      {"two generators, a reference past both", gen(gen(idx(2, 0)))},
      {"a reference in a reference's type", ref("x", holder(idx(0, 0)))},
      {"an own reference and an outer one", gen(list({idx(0, 0), idx(1, 0)}))},
      // The depth that a shift wraps around to a binder's own.
      {"a reference of the largest depth",
       gen(idx(std::numeric_limits<uint64_t>::max(), 0))},
  };
  for (const Case &c : cases) {
    // The table says a value holds one exactly when a shift changes it.
    bool moved = IndexDepthAdjuster(1).replace(c.value) != c.value;
    EXPECT_EQ(table.holdsOuterReference(Attribute(c.value)), moved) << c.what;
  }
  EXPECT_FALSE(table.holdsOuterReference(Type(holder(A(1)))));
  EXPECT_TRUE(table.holdsOuterReference(Type(holder(idx(0, 0)))));
}

TEST_F(BROXParamEvaluatorTest,
       BoundValuesWithOnlyTheirOwnReferencesAreNotShifted) {
  // A value of each level asks a binder of its own and holds a reference by
  // name: it is no invariant value, yet no shift moves it.
  auto level = [&](TypedAttr inner) {
    return gen(list({inner, idx(0, 0), ref("free")}));
  };
  RewriteInvariantValues table(&context);
  RecordingContext plain, tabled;
  tabled.setInvariantValues(&table);
  // Asked about a nest of 8 levels and then of 16 around it, the table
  // walks each new level once: its list and its generator are all it adds.
  TypedAttr value = A(1);
  size_t knownAt8 = 0;
  for (unsigned depth : {8u, 16u}) {
    for (unsigned k = depth == 8 ? 0 : 8; k < depth; ++k)
      value = level(value);
    for (int ask = 0; ask < 2; ++ask)
      EXPECT_FALSE(table.holdsOuterReference(Attribute(value)));
    if (depth == 8)
      knownAt8 = table.getNumKnownReaches();
  }
  EXPECT_EQ(table.getNumKnownReaches(), knownAt8 + 2 * 8);
  EXPECT_FALSE(table.contains(Attribute(value)));
  // Substituted under a binder, it comes out as the walk makes it.
  for (TypedAttr bound : {value, list({value, idx(0, 0)})}) {
    ParameterEvaluator slow({bound}), fast({bound});
    slow.setContext(&plain);
    fast.setContext(&tabled);
    TypedAttr use = gen(list({idx(1, 0), A(2)}));
    EXPECT_EQ(fast.replace(use), slow.replace(use))
        << Q::Testing::printed(bound);
  }
}

TEST_F(BROXParamEvaluatorTest, InvariantValuesOfAnotherContextAreWalked) {
  std::unique_ptr<MLIRContext> other = Q::Testing::makeSystemContext();
  Builder ob(other.get());
  Attribute foreign = ob.getArrayAttr({ob.getStringAttr("s")});
  RewriteInvariantValues invariant(&context);
  EXPECT_FALSE(invariant.contains(foreign));
  EXPECT_FALSE(invariant.contains(Type(ob.getFunctionType({}, {}))));
  // Nothing about the foreign value was kept.
  EXPECT_FALSE(invariant.contains(foreign));
  EXPECT_TRUE(invariant.contains(b.getArrayAttr({b.getStringAttr("s")})));
}

TEST_F(BROXParamEvaluatorTest, CopyAndMove) {
  ParameterEvaluator evaluator({decl("x"), decl("y")}, {A(1)});
  EXPECT_EQ(evaluator.lookupDeclBinding(b.getStringAttr("x")), A(1));
  EXPECT_FALSE(evaluator.lookupDeclBinding(b.getStringAttr("y")));
  RecordingContext ctx;
  evaluator.setContext(&ctx);
  evaluator.appendIndexBinding(A(7));
  EXPECT_EQ(evaluator.replace(Attribute(list({ref("x"), idx(0, 0)}))),
            list({A(1), A(7)}));

  ParameterEvaluator copy = evaluator;
  EXPECT_EQ(copy.getMemoSize(), evaluator.getMemoSize());
  EXPECT_EQ(copy.getContext(), &ctx);

  ParameterEvaluator moved = std::move(evaluator);
  EXPECT_EQ(moved.getIndexBindings(), ArrayRef<TypedAttr>{A(7)});
  EXPECT_EQ(evaluator.getMemoSize(), 0u);
  EXPECT_TRUE(evaluator.getIndexBindings().empty());
  EXPECT_FALSE(evaluator.lookupDeclBinding(b.getStringAttr("x")));
  EXPECT_EQ(evaluator.getContext(), nullptr);
}

TEST_F(BROXParamEvaluatorTest, ResetForgetsEverythingButBindsAnew) {
  ParameterEvaluator evaluator({decl("x"), decl("y")}, {A(1), A(2)});
  RecordingContext ctx;
  evaluator.setContext(&ctx);
  evaluator.appendIndexBinding(A(7));
  TypedAttr value = list({ref("x"), ref("z"), idx(0, 0)});
  EXPECT_EQ(evaluator.replace(Attribute(value)), list({A(1), ref("z"), A(7)}));
  EXPECT_GT(evaluator.getMemoSize(), 0u);

  evaluator.reset({decl("z")}, {A(5)});
  EXPECT_EQ(evaluator.getMemoSize(), 0u);
  EXPECT_TRUE(evaluator.getIndexBindings().empty());
  EXPECT_EQ(evaluator.getContext(), nullptr);
  EXPECT_EQ(evaluator.getBaseDepth(), 0u);
  EXPECT_FALSE(evaluator.lookupDeclBinding(b.getStringAttr("x")));
  EXPECT_FALSE(evaluator.lookupDeclBinding(b.getStringAttr("y")));
  EXPECT_EQ(evaluator.lookupDeclBinding(b.getStringAttr("z")), A(5));
  // Nothing of the earlier bindings survives in what it rewrites.
  EXPECT_EQ(evaluator.replace(Attribute(list({ref("x"), ref("z")}))),
            list({ref("x"), A(5)}));
}

TEST_F(BROXParamEvaluatorTest, InternalErrorsStop) {
  EXPECT_DEATH(
      {
        ParameterEvaluator evaluator({decl("x")}, {A(1)});
        evaluator.setDeclBinding(decl("x"), A(2));
      },
      "parameter already declared!");
  EXPECT_DEATH(
      {
        ParameterEvaluator evaluator({A(1)});
        evaluator.overwriteIndexBinding(1, A(2));
      },
      "invalid index");
}

//===----------------------------------------------------------------------===//
// Partial specialization
//===----------------------------------------------------------------------===//

class PartialSpecializationTest : public BROXParamEvaluatorTest {
protected:
  TypedAttr unbound(Type type = {}) {
    return UnboundAttr::get(&context, type ? type : I());
  }
  std::function<InFlightDiagnostic()> reporter() {
    return [this] { return emitError(UnknownLoc::get(&context)); };
  }
  /// The result of `from` and the errors it reported.
  std::pair<std::optional<PartiallySpecializedInputParams>, Errors>
  bind(ArrayRef<Type> inputs, ArrayRef<TypedAttr> values, bool report = true) {
    std::optional<PartiallySpecializedInputParams> params;
    Errors errors = Q::Testing::collectErrors(context, [&] {
      auto emit = reporter();
      auto result = PartiallySpecializedInputParams::from(
          inputs, values, nullptr,
          report ? function_ref<InFlightDiagnostic()>(emit) : nullptr, {});
      if (result)
        params.emplace(std::move(*result));
    });
    return {std::move(params), errors};
  }
};

TEST_F(PartialSpecializationTest, Table) {
  // The second input's type refers to the first input.
  Type dependent = holder(idx(0, 0));
  TypedAttr sugared = SugarAttr::getAlias(ref("alias"), add(ref("q"), A(1)));
  Type sugaredType = holder(sugared);
  Type plainType = holder(add(ref("q"), A(1)));
  TypedAttr canonValue = ref("v", plainType);

  struct Case {
    const char *name;
    std::vector<Type> inputs;
    std::vector<TypedAttr> values;
    std::vector<Type> remaining;
    std::vector<bool> bound;
    Errors errors;
  };
  std::vector<Case> cases = {
      {"nothing to bind", {}, {}, {}, {}, {}},
      {"all open",
       {I(), dependent},
       {unbound(), unbound(dependent)},
       {I(), dependent},
       {false, false},
       {}},
      {"open, bound, open",
       {I(), I(), dependent},
       {unbound(), A(4), unbound(dependent)},
       {I(), dependent},
       {false, true, false},
       {}},
      {"bound first, the dependent type gets its value",
       {I(), dependent},
       {A(2), unbound()},
       {holder(A(2))},
       {true, false},
       {}},
      {"canonically equal type is rebound",
       {sugaredType},
       {canonValue},
       {},
       {true},
       {}},
      {"unrelated type",
       {I(), I()},
       {A(1), b.getI32IntegerAttr(1)},
       {},
       {},
       {"caller input parameter #1 has type 'i32' but callee expected type "
        "'index'"}},
      {"too few values",
       {I(), I(), I()},
       {A(1), A(2)},
       {},
       {},
       {"generator type expects 3 parameters but got bindings for 2"}},
  };
  for (const Case &c : cases) {
    auto [params, errors] = bind(c.inputs, c.values);
    EXPECT_EQ(errors, c.errors) << c.name;
    if (!c.errors.empty()) {
      EXPECT_FALSE(params) << c.name;
      // Without a reporter the same binding is refused silently.
      auto [silent, none] = bind(c.inputs, c.values, /*report=*/false);
      EXPECT_FALSE(silent) << c.name;
      EXPECT_TRUE(none.empty()) << c.name;
      continue;
    }
    ASSERT_TRUE(params) << c.name;
    EXPECT_EQ(std::vector<Type>(params->remainingInputTypes.begin(),
                                params->remainingInputTypes.end()),
              c.remaining)
        << c.name;
    ASSERT_EQ(params->boundInputMask.size(), c.bound.size()) << c.name;
    for (auto [i, bit] : llvm::enumerate(c.bound))
      EXPECT_EQ(params->boundInputMask.test(i), bit) << c.name << " " << i;
    EXPECT_EQ(params->evaluator.getBaseDepth(), 1u);
  }
  // The canonically equal value is bound as a rebind to the input type.
  auto [params, errors] = bind({sugaredType}, {canonValue});
  ASSERT_TRUE(params);
  EXPECT_EQ(params->evaluator.getIndexBindings().front(),
            getRebind(canonValue, sugaredType));
}

TEST_F(PartialSpecializationTest, TableOfInvariantValuesBindsAsTheWalk) {
  Type function = b.getFunctionType({I()}, {ParamListType::get(&context, I())});
  Type dependent = holder(idx(0, 0));
  Type dependentFunction = b.getFunctionType({dependent}, {I()});
  std::vector<std::pair<std::vector<Type>, std::vector<TypedAttr>>> cases = {
      {{I(), function}, {unbound(), unbound(function)}},
      {{I(), dependent, dependentFunction},
       {unbound(), unbound(dependent), unbound(dependentFunction)}},
      {{I(), dependentFunction}, {A(3), unbound()}},
  };
  RewriteInvariantValues invariant(&context);
  for (auto [i, c] : llvm::enumerate(cases)) {
    RecordingContext plain, tabled;
    tabled.setInvariantValues(&invariant);
    auto walked = PartiallySpecializedInputParams::from(c.first, c.second,
                                                        &plain, nullptr, {});
    auto skipped = PartiallySpecializedInputParams::from(c.first, c.second,
                                                         &tabled, nullptr, {});
    ASSERT_TRUE(walked && skipped) << "case #" << i;
    EXPECT_EQ(std::vector<Type>(skipped->remainingInputTypes.begin(),
                                skipped->remainingInputTypes.end()),
              std::vector<Type>(walked->remainingInputTypes.begin(),
                                walked->remainingInputTypes.end()))
        << "case #" << i;
    EXPECT_EQ(skipped->evaluator.getIndexBindings(),
              walked->evaluator.getIndexBindings())
        << "case #" << i;
    EXPECT_EQ(skipped->boundInputMask, walked->boundInputMask) << "case #" << i;
  }
}

TEST_F(PartialSpecializationTest, OpenInputsAreRenumberedInTheBody) {
  // Open inputs 0 and 2 become inputs 0 and 1; input 1 is bound to 4.
  auto [params, errors] = bind({I(), I(), I()}, {unbound(), A(4), unbound()});
  ASSERT_TRUE(params);
  ParameterEvaluator &evaluator = params->evaluator;
  // A body one binder level inside the generator, as the body of a
  // generator value is.
  EXPECT_EQ(
      evaluator.replace(Attribute(list({idx(0, 0), idx(0, 1), idx(0, 2)}))),
      list({idx(0, 0), A(4), idx(0, 1)}));
  EXPECT_EQ(evaluator.replace(Attribute(gen(list({idx(1, 2), idx(0, 0)})))),
            gen(list({idx(1, 1), idx(0, 0)})));
}

TEST_F(PartialSpecializationTest, MovedFromRecordIsEmpty) {
  auto [params, errors] = bind({I(), I()}, {A(1), unbound()});
  ASSERT_TRUE(params);
  PartiallySpecializedInputParams moved(std::move(*params));
  EXPECT_EQ(moved.remainingInputTypes.size(), 1u);
  EXPECT_EQ(moved.boundInputMask.size(), 2u);
  EXPECT_TRUE(params->remainingInputTypes.empty());
  EXPECT_EQ(params->boundInputMask.size(), 0u);
  EXPECT_TRUE(params->evaluator.getIndexBindings().empty());
}

TEST_F(PartialSpecializationTest, GeneratorTypes) {
  PogListAttr metadata =
      PogListAttr::get(&context, {b.getStringAttr("n"), b.getStringAttr("m")},
                       {PassingKind::pos_or_kw, PassingKind::pos_or_kw});
  // !brox.generator<<index, index> body referring to both inputs>
  Type body = holder(list({idx(0, 0), idx(0, 1)}));
  auto generator = GeneratorType::get(&context, {I(), I()}, body, metadata);
  auto emit = reporter();

  EXPECT_EQ(generator.getSpecializedGenerator({}, nullptr, emit), generator);

  Errors errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(generator.getSpecializedGenerator({A(1)}, nullptr, emit));
  });
  EXPECT_EQ(errors, Errors{"generator type expects 2 parameters but got "
                           "bindings for 1"});
  errors = Q::Testing::collectErrors(context, [&] {
    EXPECT_FALSE(generator.getSpecializedGenerator({A(1), A(2), A(3)}, nullptr,
                                                   UnknownLoc::get(&context)));
  });
  EXPECT_EQ(errors.size(), 1u);

  GeneratorType partial =
      generator.getSpecializedGenerator({unbound(), A(7)}, nullptr, emit);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial.getInputParamTypes(), ArrayRef<Type>{I()});
  EXPECT_EQ(partial.getBody(), holder(list({idx(0, 0), A(7)})));
  ASSERT_TRUE(partial.getParamListAttrs());
  ASSERT_EQ(partial.getParamListAttrs().getPogs().size(), 1u);
  EXPECT_EQ(partial.getParamListAttrs().getName(0).getValue(), "n");

  GeneratorType full =
      generator.getSpecializedGenerator({A(5), A(6)}, nullptr, emit);
  ASSERT_TRUE(full);
  EXPECT_TRUE(full.isFullyBound());
  EXPECT_EQ(full.getInstantiatedBody(), holder(list({A(5), A(6)})));

  // A function-type generator keeps its view.
  auto fnBody =
      FuncType::get(b.getFunctionType({holder(idx(0, 0))}, {}), {},
                    FnEffects::none, nullptr, PogListAttr::get(&context));
  ASSERT_TRUE(fnBody);
  auto fnGen = FuncTypeGeneratorType::get({I()}, fnBody, nullptr);
  FuncTypeGeneratorType bound =
      fnGen.getSpecializedGenerator({A(3)}, nullptr, emit);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound.getInstantiatedBody().getArguments().front(), holder(A(3)));
}

TEST_F(PartialSpecializationTest, BindingSurvivesOnlyWhenTheMaskFits) {
  TypedAttr t = boolean(true);
  ConstraintAttr c =
      ConstraintAttr::get(t, UnknownLoc::get(&context), b.getStringAttr("m"));
  PogListAttr metadata =
      PogListAttr::get(&context, {b.getStringAttr("n")},
                       {PassingKind::pos_or_kw}, {}, {}, std::nullopt, {c});
  auto generator = GeneratorType::get(&context, {I()}, I(), metadata);
  for (size_t maskSize : {0u, 1u, 2u}) {
    auto [params, errors] = bind({I()}, {A(1)});
    ASSERT_TRUE(params);
    params->dischargedBodyConstraints = llvm::BitVector(maskSize, true);
    GeneratorType specialized =
        generator.getSpecializedGenerator(*params, nullptr);
    if (maskSize == 2) {
      EXPECT_FALSE(specialized) << "a mask of another generator";
      continue;
    }
    ASSERT_TRUE(specialized) << maskSize;
    EXPECT_EQ(specialized.getBodyConstraints().size(), maskSize == 1 ? 0u : 1u);
  }
}

TEST_F(PartialSpecializationTest, RemappedGeneratorsSpecializeAsNamesBind) {
  // A signature over the names T and N, remapped to positions and then
  // specialized, equals the signature with the names bound directly.
  ParamDeclAttr t = decl("T"), n = decl("N");
  FunctionType byName = b.getFunctionType(
      {holder(ref("N")), holder(add(ref("T"), ref("N")))}, {holder(ref("T"))});
  auto emit = reporter();
  FuncTypeGeneratorType generator =
      FuncTypeGeneratorType::remapToFuncTypeGenerator(
          {t, n}, byName, {}, FnEffects::none, nullptr, nullptr, emit);
  ASSERT_TRUE(generator);
  ASSERT_EQ(generator.getInputParamTypes().size(), 2u);
  EXPECT_NE(generator.getBody().getValues(), byName)
      << "the names became positions";

  struct Case {
    std::vector<TypedAttr> values;
    std::vector<TypedAttr> byNameValues;
  };
  std::vector<Case> cases = {
      {{A(3), A(4)}, {A(3), A(4)}},
      {{A(10), A(0)}, {A(10), A(0)}},
  };
  for (const Case &c : cases) {
    FuncTypeGeneratorType specialized =
        generator.getSpecializedGenerator(c.values, nullptr, emit);
    ASSERT_TRUE(specialized);
    EXPECT_TRUE(specialized.isFullyBound());
    ParameterEvaluator names({t, n}, c.byNameValues);
    auto expected = dyn_cast_if_present<FunctionType>(names.replace(byName));
    ASSERT_TRUE(expected);
    EXPECT_EQ(specialized.getInstantiatedBody().getValues(), expected);
  }

  // Binding N only keeps T as the single input, referred to at position 0.
  FuncTypeGeneratorType partial =
      generator.getSpecializedGenerator({unbound(), A(4)}, nullptr, emit);
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial.getInputParamTypes(), ArrayRef<Type>{I()});
  EXPECT_EQ(partial.getBody().getResults().front(), holder(idx(0, 0)));
  EXPECT_EQ(partial.getBody().getArguments().front(), holder(A(4)));
  // Binding T afterwards gives what binding both at once gives.
  FuncTypeGeneratorType both =
      generator.getSpecializedGenerator({A(3), A(4)}, nullptr, emit);
  EXPECT_EQ(partial.getSpecializedGenerator({A(3)}, nullptr, emit), both);
}

} // namespace
