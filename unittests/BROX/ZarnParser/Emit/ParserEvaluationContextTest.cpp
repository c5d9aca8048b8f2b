//===- ParserEvaluationContextTest.cpp - Folding while parsing ------------===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITPropositions.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;

namespace {

// Exercises the evaluation context that the parser state owns: resolving struct values,
// conformances and functions to declarations, folding trait-related attributes, and handing out
// parameter evaluators. Each test first declares traits, structs and conformances through the
// fixture, then queries the context and compares the result with an attribute or operation built
// by hand. MLIR attributes are uniqued within their context, so an equality check here demands
// exactly the same attribute, including the order of any trait list. The failing set of the
// resolver lets a test make a chosen declaration fail to resolve.
class ParserEvaluationContextTest : public ConformanceTest {
protected:
  void SetUp() override { start(); }

  ParserEvaluationContext &context() { return state->getEvaluationContext(); }
  mlir::TypedAttr boolConstant(bool value) {
    return SIMDAttr::getScalarBool(&this->FrontEndTest::context, value);
  }
  // The context() method of this class hides the MLIRContext member of the same name in
  // FrontEndTest, hence the qualified access.
  mlir::MLIRContext *ctx() { return &this->FrontEndTest::context; }
};

TEST_F(ParserEvaluationContextTest, StructTypeValuesResolveToTheirDeclaration) {
  ASTDecl *s = addStruct("S", file);
  ASTType type = typeOf(s);
  std::optional<ResolvedStructHandle> handle =
      context().resolveStructOp(type.getPValue(), false);
  // Fatal, because the lines below dereference the optional.
  ASSERT_TRUE(handle);
  EXPECT_EQ(handle->structDecl.getOperation(), s->getOp());
  EXPECT_EQ(handle->paramValues,
            llvm::cast<LIT::StructType>(type.getMlirType()).getParamValues());
  EXPECT_EQ(handle->astDecl, s);
  EXPECT_EQ(handle->instanceOp, nullptr);
  // A returned handle implies that the struct is resolved as far as its body, not just its
  // signature.
  EXPECT_EQ(s->getResolvedness(), DeclResolvedness::body);
}

// Four values that must give an empty optional: a trait type, a function type, the integer 3, and
// a struct whose resolution fails. The index in the message tells which one did not.
TEST_F(ParserEvaluationContextTest, OtherValuesAndFailedStructsGiveNoHandle) {
  ASTDecl *t = trait("T", file);
  ASTDecl *broken = addStruct("Broken", file);
  resolver->failing.insert(broken);
  mlir::Type i64 = mlir::IntegerType::get(ctx(), 64);
  auto fnType = mlir::FunctionType::get(ctx(), {i64}, {i64});
  mlir::TypedAttr values[] = {
      traitOf({t}).getPValue(),
      ASTType(fnType).getPValue(),
      intValue(3),
      typeOf(broken).getPValue(),
  };
  for (auto [index, value] : llvm::enumerate(values))
    EXPECT_FALSE(context().resolveStructOp(value, true)) << index;
}

TEST_F(ParserEvaluationContextTest, ConformancesAreFoundInTheStructsOwnScope) {
  ASTDecl *t = trait("T", file);
  ASTDecl *u = trait("U", file);
  ASTDecl *s = addStruct("S", file);
  ASTDecl *first = conform(s, t);
  // A second record of the same trait: the first one stands.
  ASTDecl *second = conform(s, t);
  std::optional<ResolvedStructHandle> handle =
      context().resolveStructOp(typeOf(s).getPValue(), false);
  ASSERT_TRUE(handle);
  EXPECT_EQ(context().resolveConformanceForStruct(*handle, symbolOf(t)),
            first->getOp());
  // Shows that the two records are distinct operations; without this the check that the first one
  // wins would prove nothing.
  EXPECT_NE(first->getOp(), second->getOp());
  EXPECT_EQ(context().resolveConformanceForStruct(*handle, symbolOf(u)),
            nullptr);
  // The copy still names the same struct operation, so a null result shows that the search depends
  // on astDecl and gives up quietly without it.
  ResolvedStructHandle foreign = *handle;
  foreign.astDecl = nullptr;
  EXPECT_EQ(context().resolveConformanceForStruct(foreign, symbolOf(t)),
            nullptr);
}

TEST_F(ParserEvaluationContextTest, FunctionsAreFoundByTheirSymbolUnresolved) {
  ASTDecl *fn = addFn("f", file);
  fn->setResolvedness(DeclResolvedness::signature);
  resolver->finalizeFuncSignature(fn->getOpAs<FnOp>(), fn);
  // Nothing more of the function is resolved.
  resolver->failing.insert(fn);
  EXPECT_EQ(context().resolveFunctionDecl(fn->getSymbolRef()).getOperation(),
            fn->getOp());
  // An unknown symbol gives a null operation.
  EXPECT_FALSE(
      context().resolveFunctionDecl(mlir::SymbolRefAttr::get(ctx(), "none")));
  EXPECT_FALSE(context().getTargetInfo());
  EXPECT_FALSE(context().isMaterializationContext());
}

TEST_F(ParserEvaluationContextTest, RefinementFollowsTheConformanceCheck) {
  ASTDecl *t = trait("T", file);
  ASTDecl *yes = addStruct("Yes", file);
  conform(yes, t);
  ASTDecl *no = addStruct("No", file);
  ASTDecl *open = addStruct("Open", file);
  conform(open, t, openProposition());
  mlir::TypedAttr target = traitOf({t}).getPValue();

  // A recorded conformance folds to true and a missing one to false. Where the conformance hangs
  // on an open proposition, neither answer is right yet, so folding must hand back the unchanged
  // query rather than false or null.
  struct Case {
    ASTDecl *source;
    std::optional<bool> folded;
  } cases[] = {{yes, true}, {no, false}, {open, std::nullopt}};
  for (const Case &c : cases) {
    mlir::TypedAttr query =
        IsRefinedTypeAttr::get(typeOf(c.source).getPValue(), target);
    mlir::TypedAttr result = context().getAndFold<IsRefinedTypeAttr>(
        typeOf(c.source).getPValue(), target);
    if (c.folded)
      EXPECT_EQ(result, boolConstant(*c.folded));
    else
      EXPECT_EQ(result, query);
  }
}

TEST_F(ParserEvaluationContextTest,
       DowncastsOfBoundedValuesComposeTheirTraits) {
  ASTDecl *a = trait("A", file);
  ASTDecl *b = trait("B", file);
  ASTDecl *c = trait("C", file);
  mlir::TypedAttr value = boundedBy("X", traitOf({b, a}));

  TraitType toC = traitOf({c});
  mlir::TypedAttr folded = context().getAndFold<DowncastAttr>(toC, value);
  // X is bounded by A and B, so a downcast to C must keep all three traits, and the upcast then
  // narrows the view to C alone. Sorting puts the list into canonical order; as written, C, A, B
  // could form a different trait type and fail the comparison.
  llvm::SmallVector<TraitSymbolAttr> all = {symbolOf(c), symbolOf(a),
                                            symbolOf(b)};
  sortAndDeduplicateTraitSymbols(all);
  mlir::TypedAttr expected = UpcastAttr::get(
      toC, DowncastAttr::get(TraitType::get(ctx(), all), value));
  EXPECT_EQ(folded, expected);
  EXPECT_TRUE(llvm::isa<UpcastAttr>(folded));

  // A trait the value has already: only seen as it.
  TraitType toA = traitOf({a});
  mlir::TypedAttr plain = context().getAndFold<DowncastAttr>(toA, value);
  EXPECT_EQ(plain, UpcastAttr::get(toA, value));
}

// The recorded conformance lets the downcast disappear: the result is the struct type itself typed
// as the trait, with no DowncastAttr or UpcastAttr around it.
TEST_F(ParserEvaluationContextTest, DowncastsOfStructsAndConformingTypesFold) {
  ASTDecl *t = trait("T", file);
  ASTDecl *s = addStruct("S", file);
  conform(s, t);
  TraitType toT = traitOf({t});
  mlir::TypedAttr folded =
      context().getAndFold<DowncastAttr>(toT, typeOf(s).getPValue());
  // A concrete struct folds to itself, as a value of the trait.
  EXPECT_EQ(folded, TypeParamAttr::get(typeOf(s).getMlirType(), toT));
}

// No conformance is recorded here; the answer true comes from the bound of X, which lists A.
TEST_F(ParserEvaluationContextTest, ConformanceQueriesOfBoundedValuesFold) {
  ASTDecl *a = trait("A", file);
  ASTDecl *b = trait("B", file);
  mlir::TypedAttr value = boundedBy("X", traitOf({a, b}));
  EXPECT_EQ(context().getAndFold<TypeConformsToTraitAttr>(
                value, traitOf({a}).getPValue()),
            boolConstant(true));
  // Nothing else is answered here.
  EXPECT_FALSE(context().evaluateContextSpecific(
      llvm::cast<ContextuallyEvaluatedAttrInterface>(GetWitnessAttr::get(
          value, symbolOf(a), name("w"), boolConstant(true).getType()))));
}

TEST_F(ParserEvaluationContextTest, EvaluatorsBindByPositionOverTheContext) {
  mlir::Type i64 = mlir::IntegerType::get(ctx(), 64);
  ParamDeclAttr n = ParamDeclAttr::get("N", i64);
  // Proves that the callback ran; otherwise the expectations inside it could be skipped without a
  // failure.
  bool called = false;
  context().withEvaluator({n}, {intValue(7)}, [&](ParameterEvaluator &e) {
    called = true;
    EXPECT_EQ(e.lookupDeclBinding(n.getName()), intValue(7));
    EXPECT_EQ(e.getContext(), &context());
  });
  EXPECT_TRUE(called);

  ParameterEvaluator bound = state->getParameterEvaluator({n}, {intValue(9)});
  EXPECT_EQ(bound.lookupDeclBinding(n.getName()), intValue(9));
  EXPECT_EQ(bound.getContext(), &context());
  ParameterEvaluator empty = state->getParameterEvaluator();
  // Without bindings a lookup gives a null attribute, yet the evaluator still refers to the same
  // shared context.
  EXPECT_EQ(empty.lookupDeclBinding(n.getName()), mlir::TypedAttr());
  EXPECT_EQ(empty.getContext(), &context());
}

} // namespace
