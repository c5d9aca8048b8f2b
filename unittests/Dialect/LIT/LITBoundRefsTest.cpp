//===- LITBoundRefsTest.cpp -----------------------------------------------===//
//
// The values that stand for a lit function: its bound references, with the
// values fitted to the inputs of its full signature, and the generator of
// its literal.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITSymbolTableContext.h"

#include "mlir/IR/BuiltinOps.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;
namespace BROX = Q::BROX;

namespace {

// Each function takes its parameters in another way: `pair` has two independent ones, `dep` a
// second whose type is the first, `checked` a constraint on its own t, and `m` one that comes
// after the T of its struct. `value` is declared by a parameter and has no symbol, so `find` knows
// it by the name of that parameter.
constexpr llvm::StringLiteral kModule = R"(
  lit.fn @pair<a: index, b: index>(%v: index) -> index {
    lit.return %v : index
    lit.end_fn
  }
  lit.fn @dep<T: !brox.type, x: !brox.param<T>>(%v: index) {
    lit.end_fn
  }
  lit.fn @checked<a: index, t: !brox.scalar<bool>,
      {<#brox.param.decl.ref<"t"> : !brox.scalar<bool>, loc("c.zn":1:1)>}>(%v: index) {
    lit.end_fn
  }
  lit.struct.decl @S<T: !brox.type> {
    lit.fn @m<k: index>(%v: index) {
      lit.end_fn
    }
  }
  lit.fn value<n: index>(%v: index) {
    lit.end_fn
  })";

class LITBoundRefsTest : public DialectTestFixture {
protected:
  // ASSERT_TRUE needs a function it can return from, so the parse happens here and not in a
  // constructor. When it fails, gtest does not run the test body.
  void SetUp() override {
    module = parseModule(kModule);
    ASSERT_TRUE(module);
    // The evaluation context is made from the module and the symbol tables, so it has to wait for
    // the parse; the optional holds its place until then.
    evaluation.emplace(*module, symbolTables);
  }

  /// The function named `name` by its symbol or its parameter.
  LIT::FnOp find(StringRef name) {
    LIT::FnOp found;
    module->walk([&](LIT::FnOp fn) {
      // A function may lack one of the two names, so each is tested before it is read. The walk
      // enters structs too, which is how `m` is found. The last match wins, so names in kModule
      // have to differ.
      StringAttr symbol = fn.getSymNameAttr();
      BROX::ParamDeclAttr decl = fn.getParamDeclAttr();
      if ((symbol && symbol.getValue() == name) ||
          (decl && decl.getName() == name))
        found = fn;
    });
    EXPECT_TRUE(found) << name.str();
    return found;
  }

  // An empty list gives an attribute without elements, which is not the null attribute that `{}`
  // passes. The tests use both for "nothing bound".
  BROX::ParameterExprArrayAttr values(ArrayRef<TypedAttr> list) {
    return BROX::ParameterExprArrayAttr::get(&context, list);
  }
  TypedAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  TypedAttr i64(int64_t value) {
    return IntegerAttr::get(IntegerType::get(&context, 64), value);
  }
  TypedAttr i32(int64_t value) {
    return IntegerAttr::get(IntegerType::get(&context, 32), value);
  }
  // A placeholder for an input that is left open, typed like that input.
  TypedAttr unbound(Type type) { return BROX::UnboundAttr::get(type); }
  // Wraps a type as a value of type !brox.type, the form in which it can be bound to a parameter
  // such as T.
  TypedAttr typeValue(Type type) {
    return BROX::TypeParamAttr::get(type, parseType("!brox.type"));
  }

  static std::vector<std::string> printedAll(ArrayRef<TypedAttr> list) {
    std::vector<std::string> out;
    for (TypedAttr value : list)
      out.push_back(printed(value));
    return out;
  }

  // Members are destroyed in reverse order, so `evaluation` goes before the symbol tables and the
  // module it was made from. Keep it declared last.
  OwningOpRef<ModuleOp> module;
  SymbolTableCollection symbolTables;
  std::optional<LIT::LITSymTabEvaluationContext> evaluation;
};

TEST_F(LITBoundRefsTest, ASymbolFunctionCarriesTheValuesItBinds) {
  LIT::FnOp pair = find("pair");
  Type indexType = IndexType::get(&context);
  // `bound` holds the values as printed after fitting, and `openInputs` counts the inputs left in
  // the type of the reference. `pair` has two inputs: one value leaves 1 open, while three values
  // leave 0 and the third does not appear.
  struct Row {
    BROX::ParameterExprArrayAttr values;
    std::vector<std::string> bound;
    size_t openInputs;
  };
  // A value of another type is rebound to its input; values past the last
  // input are dropped.
  const Row rows[] = {
      {{}, {}, 2},
      {values({}), {}, 2},
      {values({index(1)}), {"1 : index"}, 1},
      {values({index(1), index(2), index(3)}), {"1 : index", "2 : index"}, 0},
      {values({i64(1)}), {"#brox.param.expr<rebind, 1 : i64> : index"}, 1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(printed(row.values));
    auto ref = dyn_cast_or_null<BROX::SymbolConstantAttr>(
        LIT::getBoundReference(pair, *evaluation, row.values));
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref.getSymbol(), FlatSymbolRefAttr::get(&context, "pair"));
    EXPECT_EQ(printedAll(ref.getParamValues()), row.bound);
    // This holds for the i64 row as well, since the rebind around its value has type index.
    for (TypedAttr value : ref.getParamValues())
      EXPECT_EQ(value.getType(), indexType);
    EXPECT_EQ(ref.getType().getInputParamTypes().size(), row.openInputs);
    // The symbol form has to give the very same constant, which lets the tests below call it
    // directly and skip the cast.
    EXPECT_EQ(LIT::getBoundSymbolRef(pair, *evaluation, row.values), ref);
  }
  // Nothing bound: the constant has the function's own signature.
  EXPECT_EQ(LIT::getBoundSymbolRef(pair, *evaluation, {}).getType(),
            pair.getFuncTypeGenerator());
}

TEST_F(LITBoundRefsTest, ALaterInputIsSeenWithTheEarlierValuesSubstituted) {
  LIT::FnOp dep = find("dep");
  // x's type is the value bound to T: an i32 value fits it, an index value
  // is rebound to i32.
  auto ref = LIT::getBoundSymbolRef(
      dep, *evaluation,
      values({typeValue(IntegerType::get(&context, 32)), i32(5)}));
  ASSERT_TRUE(ref);
  // The value already has the type of its input, so it passes through as it is, with no rebind
  // around it.
  EXPECT_EQ(ref.getParamValues()[1], i32(5));
  ref = LIT::getBoundSymbolRef(
      dep, *evaluation,
      values({typeValue(IntegerType::get(&context, 32)), index(5)}));
  ASSERT_TRUE(ref);
  // The type is i32 although an index value was passed, so the fitting went by x's type after T
  // had been replaced.
  EXPECT_EQ(ref.getParamValues()[1].getType(), IntegerType::get(&context, 32));
  EXPECT_NE(ref.getParamValues()[1], index(5));
}

TEST_F(LITBoundRefsTest, AMethodIsNamedThroughItsStructAndLedByItsParameters) {
  LIT::FnOp m = find("m");
  // The full list of inputs is T from @S and then k, so a list of one value reaches T alone.
  auto ref = LIT::getBoundSymbolRef(
      m, *evaluation, values({typeValue(IntegerType::get(&context, 32))}));
  ASSERT_TRUE(ref);
  EXPECT_EQ(printed(ref.getSymbol()), "@S::@m");
  // T is bound; the method's own k is left.
  EXPECT_EQ(ref.getType().getInputParamTypes(),
            ArrayRef<Type>{IndexType::get(&context)});
}

TEST_F(LITBoundRefsTest, AParameterDeclaredFunctionBindsItsParameter) {
  LIT::FnOp value = find("value");
  // A bare reference to the declaring parameter, which is what comes back when nothing is bound.
  TypedAttr reference = BROX::ParamDeclRefAttr::get(value.getParamDeclAttr());
  EXPECT_EQ(LIT::getBoundReference(value, *evaluation, {}), reference);

  // The same fitting as for a symbol: rebound, surplus dropped.
  TypedAttr bound =
      LIT::getBoundReference(value, *evaluation, values({i64(1), index(2)}));
  ASSERT_TRUE(bound);
  // The i64 value is rebound to index, the type of n. index(2) has no input to go to, since n is
  // the only one.
  TypedAttr expected = BROX::BindParamsAttr::get(
      &context, reference, {BROX::getRebind(i64(1), IndexType::get(&context))},
      &*evaluation);
  EXPECT_EQ(bound, expected);
  EXPECT_NE(bound, reference);

  // Its reference is no symbol constant, and its literal is its reference.
  EXPECT_FALSE(LIT::getBoundSymbolRef(value, *evaluation, values({index(1)})));
  llvm::BitVector mask(1, true);
  // No generator is built around this function: the same values give the attribute `bound` again,
  // with the mask set.
  EXPECT_EQ(LIT::getFuncLiteralGenerator(value, *evaluation,
                                         values({i64(1), index(2)}), mask),
            bound);
}

TEST_F(LITBoundRefsTest, TheLiteralIsTheFunctionAppliedToItsOwnParameters) {
  LIT::FnOp pair = find("pair");
  Type indexType = IndexType::get(&context);
  // `pair` has no constraint, so the set bit has nothing to discharge. The result has to equal the
  // one for an empty mask, as the loop below checks.
  llvm::BitVector mask(1, true);
  auto generator = dyn_cast_or_null<BROX::GeneratorAttr>(
      LIT::getFuncLiteralGenerator(pair, *evaluation, {}, mask));
  ASSERT_TRUE(generator);
  LIT::FnTypeGeneratorType signature = pair.getFullSignature();
  EXPECT_EQ(generator.getInputParamTypes(), signature.getInputParamTypes());
  // References by position to the generator's own inputs 0 and 1, so the function in its body is
  // applied to whatever the generator is later given.
  TypedAttr ownParams[] = {BROX::ParamIndexRefAttr::get(0, indexType),
                           BROX::ParamIndexRefAttr::get(1, indexType)};
  auto applied = BROX::FuncSymbolAttr::get(
      FlatSymbolRefAttr::get(&context, "pair"), signature.getBody(), ownParams);
  EXPECT_EQ(generator.getBody(),
            BROX::SingletonAttr::get(BROX::FuncLiteralType::get(applied)));

  // Without values, with none, or with placeholders only, the mask set or
  // not, the generator is unbound.
  for (BROX::ParameterExprArrayAttr list :
       {values({}), values({unbound(indexType), unbound(indexType)})}) {
    EXPECT_EQ(LIT::getFuncLiteralGenerator(pair, *evaluation, list, mask),
              generator);
    EXPECT_EQ(LIT::getFuncLiteralGenerator(pair, *evaluation, list, {}),
              generator);
  }

  // One value among placeholders binds all of them, placeholders included.
  TypedAttr bound = LIT::getFuncLiteralGenerator(
      pair, *evaluation, values({index(1), unbound(indexType)}), {});
  // The placeholder stays at its position in the list, so the second input remains open. The empty
  // mask turns into a null mask attribute here.
  EXPECT_EQ(bound, BROX::BindParamsAttr::get(&context, generator,
                                             {index(1), unbound(indexType)},
                                             nullptr, &*evaluation));
  EXPECT_NE(bound, generator);
}

TEST_F(LITBoundRefsTest, TheLiteralCarriesTheDischargeMask) {
  LIT::FnOp checked = find("checked");
  Type boolType = parseType("!brox.scalar<bool>");
  // One bit for the one constraint that `checked` declares.
  llvm::BitVector mask(1, true);
  TypedAttr generator =
      LIT::getFuncLiteralGenerator(checked, *evaluation, {}, mask);
  ASSERT_TRUE(generator);
  // index(1) matters here: a list of placeholders alone counts as nothing bound, and there would
  // be no binding to carry the mask.
  TypedAttr bound = LIT::getFuncLiteralGenerator(
      checked, *evaluation, values({index(1), unbound(boolType)}), mask);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound,
            BROX::BindParamsAttr::get(
                &context, generator, {index(1), unbound(boolType)},
                DenseBoolArrayAttr::get(&context, {true}), &*evaluation));
  // With the same values and an empty mask a different attribute comes out, so the mask is part of
  // what tells two bindings apart.
  EXPECT_NE(bound, LIT::getFuncLiteralGenerator(
                       checked, *evaluation,
                       values({index(1), unbound(boolType)}), {}));
}

TEST_F(LITBoundRefsTest, TheUserResultType) {
  EXPECT_EQ(LIT::getUserResultType(find("pair")), IndexType::get(&context));
  // Without results there is none.
  EXPECT_FALSE(LIT::getUserResultType(find("dep")));
}

} // namespace
