//===- RequirementSignaturesTest.cpp - Trait requirements for one type ----===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/Parser/Parser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

/// A trait `Eq` of the test file whose methods are read from their text.
class RequirementSignaturesTest : public ConformanceTest {
protected:
  // Parses the trait from text, moves it into the fixture's file and registers it as a
  // declaration, then adds a struct S that conforms to it. The three methods cover Self in plain
  // arguments, Self inside a nested function type, and Self beside a parameter of the method's
  // own.
  void SetUp() override {
    start();
    const char *text = R"(
lit.trait.decl @Eq<Self: !lit.trait<@main::@Eq>>(!lit.trait<@main::@Eq>) memory_only {
  lit.fn @eq(%self: !brox.param<:!lit.trait<@main::@Eq> Self> read, %other: !brox.param<:!lit.trait<@main::@Eq> Self> read) -> !brox.scalar<bool> {
    lit.end_fn
  }
  lit.fn @apply(%self: !brox.param<:!lit.trait<@main::@Eq> Self> read, %f: !brox.generator<<>!lit.fn<(!brox.param<:!lit.trait<@main::@Eq> Self>) -> ()> metadata #brox.pog_list<[]>>) {
    lit.end_fn
  }
  lit.fn @convert<U: !brox.type>(%self: !brox.param<:!lit.trait<@main::@Eq> Self> read, %u: !brox.param<:!brox.type U> read) {
    lit.end_fn
  }
}
)";
    mlir::ParserConfig config(&context);
    parsed = mlir::parseSourceString<mlir::ModuleOp>(text, config);
    ASSERT_TRUE(parsed);
    mlir::Operation *op = &parsed->getBody()->front();
    // remove() unlinks the trait without destroying it. An operation can sit in one block at a
    // time, so this has to come before the insert that hands it over to the file.
    op->remove();
    mlir::OpBuilder builder = endOf(file);
    builder.insert(op);
    eq = resolver->addDecl(op, at(3), name("Eq"), file, {}, {}, -1);
    eq->setResolvedness(DeclResolvedness::body);
    // Members that are not functions are skipped. The keys are the symbol names, here "eq",
    // "apply" and "convert"; looking up any other name gives a null FnOp.
    for (mlir::Operation &member : op->getRegion(0).front())
      if (auto fn = llvm::dyn_cast<FnOp>(member))
        methods[*fn.getSymName()] = fn;
    s = addStruct("S", file);
    conform(s, eq);
  }

  /// Every positional reference and every parameter of the trait's self
  /// type left in `type`.
  unsigned countSelfTypedParams(mlir::Type type) {
    // The walk descends into nested types and attributes, so a Self inside the function type taken
    // by `apply` is found too. MLIR's walker visits a repeated attribute once, which makes this a
    // count of distinct references; the tests only compare it with zero.
    unsigned count = 0;
    TraitType self = traitOf({eq});
    type.walk([&](mlir::Attribute attr) {
      if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(attr))
        if (llvm::isa<ParamIndexRefAttr, ParamDeclRefAttr>(attr) &&
            typed.getType() == mlir::Type(self))
          ++count;
    });
    return count;
  }
  // Attributes are uniqued in the context, so comparing handles is enough to recognize one that
  // the test has just built.
  bool mentions(mlir::Type type, mlir::Attribute what) {
    bool found = false;
    type.walk([&](mlir::Attribute attr) { found |= attr == what; });
    return found;
  }
  // Looks for this exact type; another spelling with the same canonical form does not count.
  bool mentionsType(mlir::Type type, mlir::Type what) {
    bool found = false;
    type.walk([&](mlir::Type sub) { found |= sub == what; });
    return found;
  }

  // Owns the module the text was parsed into, which no longer holds the trait once SetUp has moved
  // it out.
  mlir::OwningOpRef<mlir::ModuleOp> parsed;
  ASTDecl *eq = nullptr;
  ASTDecl *s = nullptr;
  llvm::StringMap<FnOp> methods;
};

TEST_F(RequirementSignaturesTest, SelfBecomesTheConformingStruct) {
  ASTType self = typeOf(s);
  for (llvm::StringRef method : {"eq", "apply"}) {
    FnOp requirement = methods.lookup(method);
    ASSERT_TRUE(requirement) << method.str();
    FnTypeGeneratorType full = requirement.getFullSignature();
    // Before specialization the one input parameter is Self, so the list has to go from one entry
    // to none.
    ASSERT_EQ(full.getInputParamTypes().size(), 1u) << method.str();
    // Makes the later check for zero meaningful: there must be references to Self to replace in
    // the first place.
    EXPECT_GT(countSelfTypedParams(full), 0u) << method.str();

    FnTypeGeneratorType specialized =
        specializeSignature(requirement, self, *resolver);
    ASSERT_TRUE(specialized) << method.str();
    // The self input is gone and nothing refers to it any more, not even
    // from inside the nested function-type generator.
    EXPECT_THAT(specialized.getInputParamTypes(), IsEmpty()) << method.str();
    EXPECT_EQ(countSelfTypedParams(specialized), 0u) << method.str();
    EXPECT_TRUE(mentionsType(specialized, self.getMlirType())) << method.str();
    // Both entry points have to give the same signature. Types are uniqued, so this compares
    // identity, not just structure.
    EXPECT_EQ(createRequirementSignature(requirement, self, *resolver),
              specialized);
  }
  // `eq` takes Self twice, as %self and %other, so both arguments must have become S.
  FnTypeGeneratorType eqOfS =
      specializeSignature(methods.lookup("eq"), self, *resolver);
  llvm::ArrayRef<mlir::Type> arguments = eqOfS.getBody().getArguments();
  ASSERT_EQ(arguments.size(), 2u);
  for (mlir::Type argument : arguments)
    EXPECT_TRUE(ASTType(argument).isEqualCanon(self));
  EXPECT_THAT(messages, IsEmpty());
}

// `convert` has two inputs, Self and U. Binding Self leaves one, and its type shows that it is U:
// a plain type parameter, not one of the trait's type. References to U are not counted as Self for
// the same reason.
TEST_F(RequirementSignaturesTest, TheMethodsOwnParametersStayOpen) {
  FnTypeGeneratorType specialized =
      specializeSignature(methods.lookup("convert"), typeOf(s), *resolver);
  ASSERT_TRUE(specialized);
  ASSERT_EQ(specialized.getInputParamTypes().size(), 1u);
  EXPECT_TRUE(llvm::isa<TypeType>(specialized.getInputParamTypes().front()));
  EXPECT_EQ(countSelfTypedParams(specialized), 0u);
}

// Here the conforming type is itself a parameter, T bounded by Eq, so there is no struct to put in
// place of Self. The self input still disappears, and the signature refers to the upcast of T to
// Eq.
TEST_F(RequirementSignaturesTest, ABoundedParameterIsSelfThroughItsBound) {
  mlir::TypedAttr t = boundedBy("T", traitOf({eq}));
  FnTypeGeneratorType specialized = specializeSignature(
      methods.lookup("eq"), ASTType(ParamType::get(t)), *resolver);
  ASSERT_TRUE(specialized);
  EXPECT_THAT(specialized.getInputParamTypes(), IsEmpty());
  EXPECT_TRUE(mentions(specialized, UpcastAttr::get(traitOf({eq}), t)));
}

// T has the plain type kind and no trait to reach Self through. The caller must rule this out
// beforehand: the call ends the process instead of reporting a message. EXPECT_DEATH runs it in a
// child process, so this one carries on.
TEST_F(RequirementSignaturesTest, AnUnboundedParameterIsABrokenInvariant) {
  mlir::TypedAttr t = ParamDeclRefAttr::get("T", TypeType::get(&context));
  EXPECT_DEATH(specializeSignature(methods.lookup("eq"),
                                   ASTType(ParamType::get(t)), *resolver),
               "bounded by a trait");
}

//===----------------------------------------------------------------------===//
// Meta-type to trait conversion
//===----------------------------------------------------------------------===//

class MetaTypeToTraitTest : public RequirementSignaturesTest {
protected:
  // Converts a compile-time type value to the composition of the single trait `trait`. A null
  // result means that the conversion was refused.
  PValue convert(IREmitter &emitter, mlir::TypedAttr value, ASTDecl *trait) {
    return emitter.emitMetaTypeToTraitConversion({CValue(PValue(value)), {}},
                                                 traitOf({trait}));
  }
};

TEST_F(MetaTypeToTraitTest, AConformingStructIsUpcast) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  mlir::TypedAttr value = typeOf(s).getPValue();
  EXPECT_EQ(convert(emitter, value, eq).get(),
            UpcastAttr::get(traitOf({eq}), value));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(MetaTypeToTraitTest, ANonConformingStructIsReported) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // Plain is never made to conform to Eq, so the conversion has to return null and leave exactly
  // one message.
  ASTDecl *plain = addStruct("Plain", file);
  EXPECT_FALSE(convert(emitter, typeOf(plain).getPValue(), eq));
  EXPECT_THAT(messages, ElementsAre("cannot bind type 'Plain' to trait 'Eq'"));
}

// T is bounded by Other, which says nothing about Eq, so the conformance can be neither proved nor
// refuted here. The result depends on whether the emitter was given a place to put open
// constraints.
TEST_F(MetaTypeToTraitTest, AnOpenConformanceIsDeferredWhileInferring) {
  ASTDecl *other = trait("Other", file);
  mlir::TypedAttr t = boundedBy("T", traitOf({other}));
  mlir::TypedAttr value = ASTType(ParamType::get(t)).getPValue();

  // Declared before the emitter that receives its address, so that it outlives it.
  DeferredTypingContext deferred;
  IREmitter inferring(*file, EC_ComptimeInitializer, &deferred);
  // The downcast stands in for a conformance still to be shown, and the matching proposition is
  // recorded once for later.
  EXPECT_EQ(convert(inferring, value, eq).get(),
            DowncastAttr::get(traitOf({eq}), value));
  ASSERT_EQ(deferred.getDeferredConstraints().size(), 1u);
  EXPECT_EQ(
      deferred.getDeferredConstraints().front().constraint.getProposition(),
      TypeConformsToTraitAttr::get(value, traitOf({eq}).getPValue()));

  // With no deferred context the same value gives an upcast, and again nothing is reported.
  IREmitter plain(*file, EC_ComptimeInitializer);
  EXPECT_EQ(convert(plain, value, eq).get(),
            UpcastAttr::get(traitOf({eq}), value));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(MetaTypeToTraitTest, TheQueryFoldsWhereTheContextKnows) {
  // This local hides the fixture's MLIR context of the same name, hence `this->context` further
  // down.
  ParserEvaluationContext &context = state->getEvaluationContext();
  mlir::TypedAttr open = boundedBy("T", traitOf({trait("Other", file)}));
  mlir::TypedAttr query =
      TypeConformsToTraitAttr::get(open, traitOf({eq}).getPValue());
  // A bound on Other does not decide the question, so folding must hand back the query unchanged
  // and not answer false.
  EXPECT_EQ(context.getAndFold<TypeConformsToTraitAttr>(
                open, traitOf({eq}).getPValue()),
            query);
  // A bound on Eq itself settles the query, which folds to the constant true.
  mlir::TypedAttr bounded = boundedBy("U", traitOf({eq}));
  EXPECT_EQ(context.getAndFold<TypeConformsToTraitAttr>(
                bounded, traitOf({eq}).getPValue()),
            SIMDAttr::getScalarBool(&this->context, true));
}

TEST_F(MetaTypeToTraitTest, ANonStructTypeGoesThroughTheStub) {
  // Without builtins there is no stub to bind through: the stub's own
  // report, not a conformance refusal.
  IREmitter emitter(*file, EC_ComptimeInitializer);
  ASTType i64(mlir::IntegerType::get(&context, 64));
  EXPECT_FALSE(convert(emitter, i64.getPValue(), eq));
  EXPECT_THAT(messages, ElementsAre("malformed builtin._stubs.__MLIRType"));
}

TEST_F(MetaTypeToTraitTest, ARunTimeValueIsAnExistential) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  // Calls the emitter directly because `convert` wraps its argument in a PValue, while this case
  // needs a CValue that holds none.
  EXPECT_FALSE(
      emitter.emitMetaTypeToTraitConversion({CValue(), {}}, traitOf({eq})));
  EXPECT_THAT(messages, ElementsAre("existentials are not supported yet!"));
}

} // namespace
