//===- UnaryPatternsTest.cpp - The var and ref patterns -------------------===//
//
// The prefix `var` and `ref` patterns around hand-built operands: emitted
// into a destination, they set its binding kind and insist on a place; asked
// for an assignment target, they pass the request on and keep themselves
// around whatever node their operand answers with.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <variant>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// ElementsAre compares whole strings, so this must match the emitter's diagnostic to the letter.
constexpr const char *kNested =
    "nested 'var' or 'ref' patterns are redundant, remove the outer pattern";

// The operands are fixed in advance: slot() gives a value to wrap as an MLValue, a place, and
// reg() one to wrap as an SRValue, which is no place. A SyntheticNode hands that answer to the
// pattern, so a failed emission here comes from the pattern's own checks.
class UnaryPatternsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    // The builder needs the module's body to insert into, so it is an optional filled only after
    // start(); slot() and reg() dereference it and rely on this order.
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }
  // Each call appends another declaration, so two slots are different values although their names
  // are the same.
  mlir::Value slot() {
    return VarDeclOp::create(*builder, builder->getUnknownLoc(), i64, "v",
                             "v`0", VarDeclKind::var)
        .getResult();
  }
  mlir::Value reg() {
    return ParamConstantOp::create(
               *builder, builder->getUnknownLoc(),
               llvm::cast<mlir::TypedAttr>(SingletonAttr::get(i64)))
        .getResult();
  }

  mlir::Type i64;
  std::optional<mlir::OpBuilder> builder;
};

TEST_F(UnaryPatternsTest, APatternDeclaresWithItsOwnKind) {
  IREmitter emitter(*file, *builder);
  for (auto [kind, expected] :
       {std::pair(ExprNode::kVarPat, PatternDeclKind::kVar),
        std::pair(ExprNode::kRefPat, PatternDeclKind::kRef)}) {
    MLValue place(slot());
    SyntheticNode operand(at(12), AnyValue(place));
    UnaryOpNode pattern(kind, at(10), &operand);
    // Inside a `for` target the pattern replaces the binding kind.
    for (PatternDeclKind outer :
         {PatternDeclKind::kNone, PatternDeclKind::kForBinding}) {
      // A fresh destination for each round, because emission writes the pattern's kind into it.
      // Reused, it would enter the second round already holding kVar or kRef and be refused as a
      // nested pattern.
      ExprDest dest(EC_Assignment, outer);
      AnyValue value = emitter.emitExpr(&pattern, dest);
      // The pattern adds nothing around the result: the operand's own place comes back.
      EXPECT_EQ(value, AnyValue(place));
      EXPECT_EQ(dest.getPatternDeclKind(), expected);
    }
  }
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(UnaryPatternsTest, APatternInsideAnotherIsRedundant) {
  IREmitter emitter(*file, *builder);
  SyntheticNode operand(at(12), AnyValue(MLValue(slot())));
  UnaryOpNode pattern(ExprNode::kVarPat, at(10), &operand);
  for (PatternDeclKind outer : {PatternDeclKind::kVar, PatternDeclKind::kRef}) {
    // The kind already in the destination stands for the enclosing pattern, so no outer node has
    // to be built. kVar and kRef count as one, while kNone and kForBinding are accepted in the
    // test above.
    ExprDest dest(EC_Assignment, outer);
    EXPECT_FALSE(emitter.emitExpr(&pattern, dest));
  }
  EXPECT_THAT(messages, ElementsAre(kNested, kNested));
}

TEST_F(UnaryPatternsTest, APatternMustYieldAPlace) {
  IREmitter emitter(*file, *builder);
  SyntheticNode operand(at(12), AnyValue(SRValue(reg())));
  UnaryOpNode var(ExprNode::kVarPat, at(10), &operand);
  UnaryOpNode ref(ExprNode::kRefPat, at(10), &operand);
  for (const UnaryOpNode *pattern : {&var, &ref}) {
    ExprDest dest(EC_Assignment);
    EXPECT_FALSE(emitter.emitExpr(pattern, dest));
  }
  // One message for each round in loop order, with the keyword following the node's kind.
  EXPECT_THAT(
      messages,
      ElementsAre(
          "'var' patterns are only valid on the left side of an assignment",
          "'ref' patterns are only valid on the left side of an assignment"));
}

TEST_F(UnaryPatternsTest, AssignmentTargetsKeepThePatternAroundTheOperand) {
  IREmitter emitter(*file, *builder);
  SyntheticNode operand(at(12), AnyValue(MLValue(slot())));

  // The operand answers with itself: the pattern is the target.
  UnaryOpNode direct(ExprNode::kRefPat, at(10), &operand);
  // Called on the node itself, since the answer is a variant that may hold a node to use as the
  // target. The alternative is asserted before each std::get, which throws on a mismatch.
  ExprNode::ELVIITResult result = direct.emitLValueIfImplicitlyTyped(
      emitter, PatternDeclKind::kNone, /*isAssignmentTarget=*/true);
  ASSERT_TRUE(std::holds_alternative<const ExprNode *>(result));
  // Pointers are compared: an operand that answers with itself causes no new node.
  EXPECT_EQ(std::get<const ExprNode *>(result), &direct);

  // The operand answers with another node: a new pattern of the same kind
  // and place wraps that node.
  ParenNode paren(at(11), &operand, at(14));
  // The parentheses answer with the node inside them, so `ref` at 10 around the parentheses at 11
  // to 14 becomes `ref` at 10 directly around the operand at 12.
  UnaryOpNode wrapped(ExprNode::kRefPat, at(10), &paren);
  result = wrapped.emitLValueIfImplicitlyTyped(emitter, PatternDeclKind::kNone,
                                               /*isAssignmentTarget=*/true);
  ASSERT_TRUE(std::holds_alternative<const ExprNode *>(result));
  const auto *rewritten =
      llvm::dyn_cast<UnaryOpNode>(std::get<const ExprNode *>(result));
  ASSERT_NE(rewritten, nullptr);
  // The rewrite makes another node and does not hand back the one it was asked on.
  EXPECT_NE(rewritten, &wrapped);
  EXPECT_EQ(rewritten->getKind(), ExprNode::kRefPat);
  EXPECT_EQ(rewritten->opLoc, at(10));
  EXPECT_EQ(rewritten->subExpr, &operand);
  // Checked before the nested request below, because messages accumulate and that request adds the
  // single one expected at the end.
  EXPECT_THAT(messages, IsEmpty());

  // Inside another pattern the request is not passed on.
  result = direct.emitLValueIfImplicitlyTyped(emitter, PatternDeclKind::kVar,
                                              /*isAssignmentTarget=*/true);
  ASSERT_TRUE(std::holds_alternative<const ExprNode *>(result));
  // The error is reported, yet the answer is still the pattern itself, not an empty result.
  EXPECT_EQ(std::get<const ExprNode *>(result), &direct);
  EXPECT_THAT(messages, ElementsAre(kNested));
}

// An outer kVar makes a `var` or `ref` pattern report nesting; a negation ignores it and answers
// with itself, even though its operand is no place.
TEST_F(UnaryPatternsTest, OtherUnaryKindsAreTheirOwnTargets) {
  IREmitter emitter(*file, *builder);
  SyntheticNode operand(at(12), AnyValue(SRValue(reg())));
  UnaryOpNode neg(ExprNode::kNeg, at(10), &operand);
  ExprNode::ELVIITResult result = neg.emitLValueIfImplicitlyTyped(
      emitter, PatternDeclKind::kVar, /*isAssignmentTarget=*/true);
  ASSERT_TRUE(std::holds_alternative<const ExprNode *>(result));
  EXPECT_EQ(std::get<const ExprNode *>(result), &neg);
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
