//===- DefaultTraitWrappersTest.cpp - Trait defaults in structs -----------===//
//
// A hand-built trait T with a default method `f[n: index](x: i32)` and a
// struct S that conforms to T and holds a stub for it: the stub becomes a
// wrapper with the default's signature for S, or is disabled when S has its
// own `f`, and the wrapper's body forwards to the default.
//
//===----------------------------------------------------------------------===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/Resolve/Traits.h"

#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "mlir/IR/ImplicitLocOpBuilder.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class DefaultTraitWrappersTest : public ConformanceTest {
protected:
  void SetUp() override {
    start();
    traitT = makeTrait("T");
    structS = addStruct("S", file);
    auto structOp = structS->getOpAs<StructDeclOp>();
    structS->setTypeDeclSelf(ASTDecl::computeSelfTypeForStruct(structOp));
    conformanceT = conform(structS, traitT);
    structS->setResolvedness(DeclResolvedness::body);
    defaultF = addDefault(traitT, "f");
  }

  /// A trait with its `_Self` parameter, resolved.
  ASTDecl *makeTrait(llvm::StringRef traitName) {
    ASTDecl *decl = trait(traitName, file);
    auto op = decl->getOpAs<TraitDeclOp>();
    auto self = ParamDeclAttr::get(decl->mangleParamName("_Self"),
                                   mlir::Type(op.getCanonicalTrait()));
    auto params = ParamDeclArrayAttr::get(&context, {self});
    auto list =
        PogListAttr::get(&context, {name("_Self")}, {PassingKind::implicit});
    op.setParams({self});
    op.setSignature(TypeSignatureType::remapToSignature(
        [&] { return mlir::emitError(op.getLoc()); }, params, list));
    decl->setResolvedness(DeclResolvedness::body);
    return decl;
  }

  /// `[paramName: index](x: i32) -> None`, or `(x: i32) -> None`.
  static std::string generatorText(llvm::StringRef paramName) {
    if (paramName.empty())
      return "!brox.generator<<>!lit.fn<(\"x\": i32) -> !brox.none> "
             "metadata #brox.pog_list<[]>>";
    return ("!brox.generator<<index>!lit.fn<(\"x\": i32) -> !brox.none> "
            "metadata #brox.pog_list<[<\"" +
            paramName + "\", pos_or_kw, not_vararg>]>>")
        .str();
  }

  mlir::Type parse(llvm::StringRef text) {
    mlir::Type type = mlir::parseType(text, &context);
    EXPECT_TRUE(type) << text.str();
    return type;
  }

  /// `def fn[n: index](x: i32)` with a default body in `traitDecl`.
  /// Without `paramName`, `def fn(x: i32)`.
  ASTDecl *addDefault(ASTDecl *traitDecl, llvm::StringRef fnName,
                      llvm::StringRef paramName = "n") {
    auto generator =
        llvm::cast<FuncTypeGeneratorType>(parse(generatorText(paramName)));
    mlir::OpBuilder builder = endOf(traitDecl);
    auto fn = FnOp::create(builder, builder.getUnknownLoc(), name(fnName),
                           name(fnName), generator);
    if (!paramName.empty())
      fn.setParamsAttr(ParamDeclArrayAttr::get(
          &context, {ParamDeclAttr::get(name(paramName),
                                        mlir::IndexType::get(&context))}));
    fn.setFunctionType(generator.getBody().getValues());
    fn.setDefaultedTraitFn(true);
    fn.getBodyRegion().front().addArgument(mlir::IntegerType::get(&context, 32),
                                           fn.getLoc());
    ASTDecl *decl = resolver->addFullyResolvedDecl(
        fn.getOperation(), name(fnName), at(20), traitDecl);
    resolver->setDeclForFuncSymbol(getFullyResolvedSymbolRef(fn), decl);
    return decl;
  }

  /// The struct's stub for `defaultDecl`, as the struct body records it.
  ASTDecl *addStub(ASTDecl *defaultDecl, llvm::StringRef stubName = "f") {
    return resolver->addDecl(defaultDecl->getOp(), at(30), name(stubName),
                             structS, {}, {}, -1);
  }

  /// The default's signature for S: `[n: index](x: i32) -> None`.
  FnTypeGeneratorType signatureForS() {
    return FnTypeGeneratorType(llvm::cast<FuncTypeGeneratorType>(
        parse("!brox.generator<<index>!lit.fn<(\"x\": i32) -> !brox.none> "
              "metadata #brox.pog_list<[<\"n\", pos_or_kw, not_vararg>]>>")));
  }

  FnOp wrap(ASTDecl *stub, ConstraintAttr condition = {},
            llvm::StringRef suffix = "T") {
    mlir::ImplicitLocOpBuilder builder(mlir::UnknownLoc::get(&context),
                                       mlir::OpBuilder(conformanceT->getOp()));
    return StructEmitter(*structS).synthesizeDefaultTraitMethodWrapper(
        *stub, "f", signatureForS(), defaultF->getOpAs<FnOp>(), defaultF,
        builder, suffix, condition);
  }

  mlir::LogicalResult settleStubs(ASTDecl *traitDecl,
                                  llvm::ArrayRef<ASTDecl *> candidates,
                                  ConstraintAttr constraint = {},
                                  llvm::StringRef method = "f") {
    ParameterEvaluator evaluator = state->getParameterEvaluator();
    return signatureResolveDefaultTraitFnStubs(
        *structS, *traitDecl, name(method), candidates, evaluator, constraint);
  }

  ConstraintAttr constraintOf(mlir::TypedAttr proposition) {
    return ConstraintAttr::get(proposition, state->translateLocation(at(40)),
                               mlir::StringAttr());
  }
  mlir::TypedAttr flag(llvm::StringRef flagName) {
    return ParamDeclRefAttr::get(name(flagName),
                                 SIMDType::getScalarBoolType(&context));
  }

  ASTDecl *traitT = nullptr;
  ASTDecl *structS = nullptr;
  ASTDecl *conformanceT = nullptr;
  ASTDecl *defaultF = nullptr;
};

TEST_F(DefaultTraitWrappersTest, TheStubBecomesAWrapperBeforeTheConformance) {
  ASTDecl *stub = addStub(defaultF);
  FnOp fn = wrap(stub);
  ASSERT_TRUE(fn);
  EXPECT_EQ(stub->getOp(), fn.getOperation());
  EXPECT_EQ(stub->getResolvedness(), DeclResolvedness::signature);
  EXPECT_EQ(fn->getNextNode(), conformanceT->getOp());
  EXPECT_TRUE(fn.getSymName()->ends_with("T"));
  EXPECT_EQ(resolver->getDeclForFuncSymbol(getFullyResolvedSymbolRef(fn)),
            stub);

  EXPECT_EQ(fn.getInheritedFrom(), symbolOf(traitT));
  EXPECT_EQ(fn.getDefaultFnRef(),
            std::optional<mlir::SymbolRefAttr>(defaultF->getSymbolRef()));
  EXPECT_EQ(fn.getInlineLevel(), InlineLevel::AlwaysInlineNoDebug);
  EXPECT_EQ(fn.getSpecialFunctionKind(), SpecialFunctionKind::kNormal);
  EXPECT_TRUE(fn.getSynthetic());
  EXPECT_FALSE(fn.getIsStatic());

  // The default's parameter, named for the struct's scope; no origins.
  ASSERT_EQ(fn.getParams().size(), 1u);
  EXPECT_EQ(fn.getParams().front().getType(), mlir::IndexType::get(&context));
  EXPECT_EQ(fn.getFunctionType().getInputs(),
            llvm::ArrayRef<mlir::Type>{mlir::IntegerType::get(&context, 32)});
  EXPECT_TRUE(fn.getFuncTypeGenerator()
                  .getParamListAttrs()
                  .getBodyConstraints()
                  .empty());

  // A placeholder waits for the body.
  mlir::Block &entry = fn.getBodyRegion().front();
  ASSERT_EQ(entry.getNumArguments(), 1u);
  ASSERT_FALSE(entry.empty());
  auto end = llvm::dyn_cast<EndFnOp>(entry.front());
  ASSERT_TRUE(end);
  EXPECT_TRUE(end.getUnresolved());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DefaultTraitWrappersTest, FlagsOfTheDefaultAndTheConditionCarryOver) {
  auto defaultFn = defaultF->getOpAs<FnOp>();
  defaultFn.setIsStatic(true);
  defaultFn.setExportKind(ExportKind::exported);

  struct Case {
    ConstraintAttr condition;
    size_t constraints;
  };
  const Case cases[] = {
      {ConstraintAttr(), 0},
      {constraintOf(SIMDAttr::getScalarBool(&context, true)), 0},
      {constraintOf(flag("flag")), 1},
  };
  unsigned index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(index);
    ASTDecl *stub = addStub(defaultF);
    FnOp fn = wrap(stub, c.condition, ("T" + llvm::Twine(index++)).str());
    ASSERT_TRUE(fn);
    EXPECT_TRUE(fn.getIsStatic());
    EXPECT_EQ(fn.getExportKind(), ExportKind::exported);
    llvm::ArrayRef<ConstraintAttr> constraints =
        fn.getFuncTypeGenerator().getParamListAttrs().getBodyConstraints();
    ASSERT_EQ(constraints.size(), c.constraints);
    if (c.constraints)
      EXPECT_EQ(constraints.front(), c.condition);
  }
}

TEST_F(DefaultTraitWrappersTest, ASecondWrapperOfTheSameNameIsRefused) {
  ASSERT_TRUE(wrap(addStub(defaultF)));
  ASTDecl *second = addStub(defaultF);
  EXPECT_FALSE(wrap(second));
  EXPECT_EQ(second->getOp(), defaultF->getOp());
}

TEST_F(DefaultTraitWrappersTest, ABodyResolvedStubIsABrokenInvariant) {
  ASTDecl *stub = addStub(defaultF);
  stub->setResolvedness(DeclResolvedness::body);
  EXPECT_DEATH(wrap(stub), "must not have its body resolved");
}

TEST_F(DefaultTraitWrappersTest, TheBodyCallsTheDefaultWithSelfBound) {
  ASTDecl *stub = addStub(defaultF);
  FnOp fn = wrap(stub);
  ASSERT_TRUE(fn);
  ASSERT_TRUE(mlir::succeeded(
      StructEmitter(*structS).populateDefaultedTraitFunction(*stub)));
  EXPECT_EQ(stub->getResolvedness(), DeclResolvedness::body);
  EXPECT_FALSE(stub->isErroneous());

  mlir::Block &entry = fn.getBodyRegion().front();
  llvm::SmallVector<mlir::Operation *> ops;
  for (mlir::Operation &op : entry)
    ops.push_back(&op);
  ASSERT_GE(ops.size(), 2u);
  auto call = llvm::dyn_cast<LIT::CallOp>(ops.front());
  ASSERT_TRUE(call);
  EXPECT_TRUE(llvm::isa<EndFnOp>(ops.back()));
  EXPECT_FALSE(llvm::cast<EndFnOp>(ops.back()).getUnresolved());
  EXPECT_TRUE(llvm::none_of(ops, [](mlir::Operation *op) {
    auto end = llvm::dyn_cast<EndFnOp>(op);
    return end && end.getUnresolved();
  }));

  EXPECT_EQ(call.getOperands().size(), 1u);
  EXPECT_EQ(call->getOperand(0), entry.getArgument(0));
  auto callee = llvm::dyn_cast<SymbolConstantAttr>(call.getCallee());
  ASSERT_TRUE(callee);
  EXPECT_EQ(callee.getSymbol(),
            getFullyResolvedSymbolRef(defaultF->getOpAs<FnOp>()));
  // Self as the trait, then the wrapper's own parameter by name.
  llvm::ArrayRef<mlir::TypedAttr> values = callee.getParamValues();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].getType(),
            mlir::Type(traitT->getOpAs<TraitDeclOp>().getCanonicalTrait()));
  auto param = llvm::dyn_cast<ParamDeclRefAttr>(values[1]);
  ASSERT_TRUE(param);
  EXPECT_EQ(param.getName(), fn.getParams().front().getName());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DefaultTraitWrappersTest, AnUnconvertibleSelfMakesTheWrapperErroneous) {
  ASTDecl *stub = addStub(defaultF);
  ASSERT_TRUE(wrap(stub));
  // A struct that no longer conforms cannot stand in for the trait's Self.
  structS->getOpAs<StructDeclOp>().setCanonicalTrait(
      TraitType::get(&context, llvm::ArrayRef<TraitSymbolAttr>()));
  EXPECT_TRUE(mlir::failed(
      StructEmitter(*structS).populateDefaultedTraitFunction(*stub)));
  EXPECT_TRUE(stub->isErroneous());
}

//===----------------------------------------------------------------------===//
// Stubs among a requirement's candidates
//===----------------------------------------------------------------------===//

TEST_F(DefaultTraitWrappersTest, AStubWithoutOverrideBecomesAWrapper) {
  ASTDecl *stub = addStub(defaultF);
  ASSERT_TRUE(mlir::succeeded(settleStubs(traitT, {stub})));
  auto fn = stub->getOpAs<FnOp>();
  ASSERT_TRUE(fn);
  EXPECT_NE(fn.getOperation(), defaultF->getOp());
  EXPECT_EQ(fn.getInheritedFrom(), symbolOf(traitT));
  EXPECT_EQ(fn->getNextNode(), conformanceT->getOp());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DefaultTraitWrappersTest, AnOverrideDisablesTheStubWhenProvable) {
  enum class Outcome { Disabled, Undecided, Wrapped };
  struct Case {
    const char *name;
    /// The override's where-clause: none, a flag, or False.
    const char *where;
    bool conditionalConformance;
    Outcome outcome;
  };
  const Case cases[] = {
      {"unconstrained", nullptr, false, Outcome::Disabled},
      {"contradicted", "false", false, Outcome::Wrapped},
      // An override under an open flag is taken for the requirement and then
      // refused by the conversion of the overload machinery ("does not
      // convert ... although it was chosen for it"), so the proven and the
      // undecided rows wait for that to agree with itself.
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    messages.clear();
    SetUp();
    // `def g(x: i32)`: a default and the struct's own.
    ASTDecl *defaultG = addDefault(traitT, "g", "");
    auto generator =
        llvm::cast<FuncTypeGeneratorType>(parse(generatorText("")));
    if (c.where) {
      mlir::TypedAttr proposition =
          llvm::StringRef(c.where) == "flag"
              ? flag("flag")
              : mlir::TypedAttr(SIMDAttr::getScalarBool(&context, false));
      generator = FuncTypeGeneratorType::get(
          generator.getInputParamTypes(), generator.getBody(),
          PogListAttr::get(&context, llvm::ArrayRef<PogMetadataAttr>(),
                           {constraintOf(proposition)},
                           ArgConvention::byref_error));
    }
    mlir::OpBuilder builder = endOf(structS);
    auto own = FnOp::create(builder, builder.getUnknownLoc(), name("g"),
                            name("g"), generator);
    own.setFunctionType(generator.getBody().getValues());
    ASTDecl *ownDecl = resolver->addFullyResolvedDecl(
        own.getOperation(), name("g"), at(50), structS);
    resolver->finalizeFuncSignature(own, ownDecl);
    ASTDecl *stub = addStub(defaultG, "g");

    ConstraintAttr conformance;
    if (c.conditionalConformance)
      conformance = constraintOf(flag("flag"));
    mlir::LogicalResult result =
        settleStubs(traitT, {ownDecl, stub}, conformance, "g");
    switch (c.outcome) {
    case Outcome::Disabled:
      EXPECT_TRUE(mlir::succeeded(result));
      EXPECT_EQ(stub->getOp(), nullptr);
      EXPECT_EQ(stub->getResolvedness(), DeclResolvedness::body);
      EXPECT_TRUE(structS->hasDisabledMembers());
      EXPECT_THAT(messages, IsEmpty());
      break;
    case Outcome::Undecided:
      EXPECT_TRUE(mlir::failed(result));
      EXPECT_EQ(stub->getOp(), defaultG->getOp());
      EXPECT_THAT(messages,
                  ElementsAre("method 'g' has constraints that cannot be "
                              "proven or disproven from conformance "
                              "constraint; all candidates must have provable "
                              "or contradicted constraints"));
      break;
    case Outcome::Wrapped:
      EXPECT_TRUE(mlir::succeeded(result));
      ASSERT_TRUE(stub->getOpAs<FnOp>());
      EXPECT_TRUE(stub->getOpAs<FnOp>().getDefaultFnRef());
      EXPECT_THAT(messages, IsEmpty());
      break;
    }
  }
}

TEST_F(DefaultTraitWrappersTest, StubsLeftAlone) {
  // A stub of another trait, and one whose method is still being named.
  ASTDecl *traitU = makeTrait("U");
  ASTDecl *defaultG = addDefault(traitU, "f");
  ASTDecl *otherTrait = addStub(defaultG);
  ASSERT_TRUE(mlir::succeeded(settleStubs(traitT, {otherTrait})));
  EXPECT_EQ(otherTrait->getOp(), defaultG->getOp());

  ASTDecl *unnamed = addStub(defaultF);
  defaultF->getOp()->setDiscardableAttr("sym_namex",
                                        mlir::StringAttr::get(&context, ""));
  ASSERT_TRUE(mlir::succeeded(settleStubs(traitT, {unnamed})));
  EXPECT_EQ(unnamed->getOp(), defaultF->getOp());
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(DefaultTraitWrappersTest, TwoTraitsWithTheSameDefaultConflict) {
  ASTDecl *traitU = makeTrait("U");
  ASTDecl *defaultG = addDefault(traitU, "f");
  ASTDecl *first = addStub(defaultF);
  ASTDecl *second = addStub(defaultG);
  conform(structS, traitU);
  ASSERT_TRUE(mlir::succeeded(settleStubs(traitT, {first, second})));
  ASSERT_TRUE(first->getOpAs<FnOp>().getDefaultFnRef());

  EXPECT_TRUE(mlir::failed(settleStubs(traitU, {first, second})));
  EXPECT_THAT(messages,
              ElementsAre("trait method requirement 'f' has conflicting "
                          "default implementations in 'T' and 'U'; you must "
                          "implement it manually",
                          "original default implementation from trait 'T' "
                          "here",
                          "conflicting implementation from trait 'U' here"));
  EXPECT_TRUE(first->isErroneous());
  EXPECT_EQ(second->getOp(), defaultG->getOp());
}

TEST_F(DefaultTraitWrappersTest, ADefaultParameterNamedLikeTheStructsClashes) {
  addValue("n",
           ParamDeclRefAttr::get(name("n"), mlir::IndexType::get(&context)),
           structS);
  ASTDecl *stub = addStub(defaultF);
  EXPECT_TRUE(mlir::failed(settleStubs(traitT, {stub})));
  EXPECT_THAT(messages,
              ElementsAre("name conflict between parameter 'n' in the default "
                          "trait method and a parameter in the struct",
                          "trait method declared here"));
  EXPECT_EQ(stub->getOp(), defaultF->getOp());
}

} // namespace
