//===- ParamBindingsTest.cpp - Parameters bound explicitly at a call ------===//

#include "ConformanceFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/InferenceState.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"

#include "Dialect/LIT/IR/LITAttrs.h"

#include "gmock/gmock.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

// The expressions in these tests are empty nodes that serve as the written place of a binding.
// Messages are compared as plain text without positions, unlike in the tests that use real
// offsets.
class ParamBindingsTest : public ConformanceTest {
protected:
  void SetUp() override { start(); }

  mlir::TypedAttr constant(bool value) {
    return Q::BROX::SIMDAttr::getScalarBool(&context, value);
  }

  // Its address is passed to the bindings, so it is a member and outlives the ParamBindings
  // objects local to a test.
  SyntheticNode site{llvm::SMLoc(), AnyValue()};
};

// The keyword decides the style of an operand: a null keyword gives a positional one, a name gives
// a keyword one. The operands keep the order in which they were added.
TEST_F(ParamBindingsTest, BindingsArePositionalOrKeywordOperands) {
  ParamBindings bindings(*file, &site);
  EXPECT_EQ(bindings.getBindingKind(), ParamBindings::kPlain);
  EXPECT_EQ(bindings.getOperands().getSyntax(), CallSyntax::kParamBindings);
  bindings.add(&site, PValue(constant(true)), {});
  bindings.add(&site, PValue(constant(false)), name("n"));
  // This is a view into `bindings` and owns nothing, so it is read before the object is moved from
  // below.
  llvm::ArrayRef<OperandValue> operands = bindings.getOperands().getOperands();
  ASSERT_THAT(operands, SizeIs(2));
  EXPECT_EQ(operands[0].unpackStyle, ArgUnpackStyle::kPositional);
  EXPECT_FALSE(operands[0].keyword);
  EXPECT_EQ(operands[1].unpackStyle, ArgUnpackStyle::kKeyword);
  EXPECT_EQ(operands[1].keyword, name("n"));

  // Moving keeps every member.
  bindings.setBindingKind(ParamBindings::kWithEllipsis);
  ParamBindings moved(std::move(bindings));
  EXPECT_EQ(moved.getBindingKind(), ParamBindings::kWithEllipsis);
  EXPECT_THAT(moved.getOperands().getOperands(), SizeIs(2));
  // The target of the move assignment starts without operands, so the two found afterwards must
  // have come from `moved`.
  ParamBindings assigned(*file, &site);
  assigned = std::move(moved);
  EXPECT_THAT(assigned.getOperands().getOperands(), SizeIs(2));
  EXPECT_EQ(&assigned.getDecl(), file);
}

// Kinds are compared by number: an ellipsis raises a kind below it to
// `kWithEllipsis` and keeps a higher one.
TEST(ParamBindingKindTest, KindsKeepTheirNumbers) {
  EXPECT_EQ(ParamBindings::kPlain, 0u);
  EXPECT_EQ(ParamBindings::kUsedAtOnce, 1u);
  EXPECT_EQ(ParamBindings::kWithEllipsis, 2u);
}

// The rule is enforced by ending the process, not by a message. The death test runs the statement
// in a child process and matches the text on its error output.
TEST_F(ParamBindingsTest, AnEllipsisIsNeverAValue) {
  ParamBindings bindings(*file, &site);
  EXPECT_DEATH(bindings.add(&site, PValue(EllipsisAttr::get(&context)), {}),
               "ellipsis is not allowed as a binding value");
}

TEST_F(ParamBindingsTest, ATraitTypeBindsOnlyItsSelf) {
  ASTDecl *traitDecl = trait("T", file);
  ASTType traitType(traitOf({traitDecl}));
  // A precondition of the test: the trait type must lead back to its declaration. Otherwise a
  // failure below would say nothing about the bindings.
  ASSERT_EQ(traitType.getDecl(*state), traitDecl);
  ParamBindings bindings =
      ParamBindings::getForDeclaredType(*file, traitType, &site, {});
  llvm::ArrayRef<OperandValue> operands = bindings.getOperands().getOperands();
  ASSERT_THAT(operands, SizeIs(1));
  EXPECT_EQ(operands[0].keyword, name("_Self"));
  // The trait type itself is the value of '_Self', turned into a compile-time value. It is passed
  // by keyword, so it takes up no positional slot.
  EXPECT_EQ(operands[0].value.ir.getIfPValue().get(), traitType.getPValue());
  EXPECT_THAT(bindings.getDeclaredTypeParams(), IsEmpty());
  EXPECT_THAT(bindings.getBodyConstraints(), IsEmpty());
}

TEST_F(ParamBindingsTest, AStructWithoutParametersBindsNothing) {
  ASTDecl *structDecl = addStruct("S", file);
  ParamBindings bindings =
      ParamBindings::getForDeclaredType(*file, typeOf(structDecl), &site, {});
  EXPECT_THAT(bindings.getOperands().getOperands(), IsEmpty());
  EXPECT_EQ(bindings.getNumNonKeywordParams(), 0u);
  EXPECT_EQ(bindings.getNumKeywordParams(), 0u);
}

// With nothing to bind and no parameters to fill, the function still yields a constant. The test
// asks just for a non-null value and silence, not for a particular form of the attribute.
TEST_F(ParamBindingsTest, APlainFunctionWithoutBindingsIsItsGenerator) {
  ASTDecl *fnDecl = addFn("f", file);
  ParamBindings bindings(*file, &site);
  mlir::TypedAttr bound =
      ParamBindings::getBoundConstAttrForFn(*fnDecl, bindings);
  ASSERT_TRUE(bound);
  EXPECT_THAT(messages, IsEmpty());
}

// Whether 'inner' may be named depends on where the reference stands. The same function, values
// and position are used twice, and only the referring declaration changes.
TEST_F(ParamBindingsTest, ANestedFunctionNamedInsideItselfIsRejected) {
  ASTDecl *outer = addFn("outer", file);
  FnOp innerOp = createFn("inner", outer);
  ASTDecl *inner = resolver->addDecl(innerOp.getOperation(), at(6),
                                     name("inner"), outer, {}, {}, -1);
  // The verified values are built by hand. 'inner' is treated as having no parameters, so the list
  // is empty, and the evaluation context is borrowed from the parser state.
  VerifiedParamBindings verified;
  verified.values = Q::BROX::ParameterExprArrayAttr::get(
      &context, llvm::ArrayRef<mlir::TypedAttr>());
  verified.evalContext = &state->getEvaluationContext();
  // The first argument is the function named and the fourth the declaration it is named from.
  // Passing `*inner` for both makes the reference recursive.
  EXPECT_FALSE(ParamBindings::getBoundConstAttrForFn(*inner, *state, verified,
                                                     *inner, at(7)));
  EXPECT_THAT(messages,
              ElementsAre("recursive references to nested functions are not "
                          "supported; define 'inner' at file scope",
                          "nested function declared here"));
  // From a sibling it is an ordinary reference.
  messages.clear();
  ASTDecl *sibling = addFn("sibling", file);
  EXPECT_TRUE(ParamBindings::getBoundConstAttrForFn(*inner, *state, verified,
                                                    *sibling, at(7)));
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
