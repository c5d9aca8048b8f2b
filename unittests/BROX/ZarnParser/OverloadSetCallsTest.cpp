//===- OverloadSetCallsTest.cpp - Method, constructor and indirect calls --===//
//
// Calls emitted into a caller's body through the emitter's entry points,
// with operands built by hand: the dispatch of a called value (function
// literal, function value, object with "__call__"), the reports of missing
// methods and of types that cannot be constructed, the "Bool" made from a
// scalar, and calls wrapped in a try block.
//
//===----------------------------------------------------------------------===//

#include "CallsFixture.h"

#include "BROX/ZarnParser/CallOperands.h"
#include "BROX/ZarnParser/ExprDest.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The reports below follow from the positions given to node(): offsets count from 0 and columns
// from 1. A call at node(10) is reported at 1:11, a first operand at node(20) is highlighted as
// 21-21, and a second at node(30) as 31-31.
class OverloadSetCallsTest : public CallsTest {};

//===----------------------------------------------------------------------===//
// Missing methods
//===----------------------------------------------------------------------===//

TEST_F(OverloadSetCallsTest, AnObjectWithoutCallMethodIsReported) {
  ASTDecl *s = addStruct("S", file);
  // Marks the struct as fully resolved with no members added, so the lookup of `__call__` has a
  // finished declaration to search and finds nothing.
  s->setResolvedness(DeclResolvedness::body);
  IREmitter emitter = bodyEmitter();
  CValue object = MLValue(variable(structType(s)));
  CallOperands operands(CallSyntax::kIndirectCall, node(10),
                        ExprDest(EC_ExprStatement));
  EXPECT_FALSE(emitter.emitIndirectCall(object, std::move(operands)));
  // An indirect call highlights nothing.
  EXPECT_THAT(messages, ElementsAre("1:11: error: 'S' does not implement the "
                                    "'__call__' method"));
}

TEST_F(OverloadSetCallsTest, AMissingOperatorHighlightsItsReceiver) {
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  struct Case {
    CallSyntax syntax;
    const char *report;
  };
  // The syntax decides what is highlighted, while the text stays the same. Operators and both
  // kinds of method call mark the first operand, the reversed operator marks the second, and a
  // subscript marks nothing.
  Case cases[] = {
      {CallSyntax::kOperator,
       "1:11: error: 'S' does not implement the '__add__' method "
       "[range 21-21]"},
      {CallSyntax::kMethodCall,
       "1:11: error: 'S' does not implement the '__add__' method "
       "[range 21-21]"},
      {CallSyntax::kMethodCallSynthetic,
       "1:11: error: 'S' does not implement the '__add__' method "
       "[range 21-21]"},
      // The reflected form points at the other operand.
      {CallSyntax::kReversedOperator,
       "1:11: error: 'S' does not implement the '__add__' method "
       "[range 31-31]"},
      {CallSyntax::kSubscript,
       "1:11: error: 'S' does not implement the '__add__' method"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(getCallSyntaxName(c.syntax).str());
    IREmitter emitter = bodyEmitter();
    // The operands are moved into the emitter and cannot be used again, so each case builds its
    // own.
    CallOperands operands(c.syntax, node(10), ExprDest(EC_ExprStatement));
    operands.add({}, {AnyValue(MLValue(variable(structType(s)))), node(20)},
                 ArgUnpackStyle::kPositional);
    // The operand order is the same in every case, also for the reversed operator. That its report
    // shows 31-31 is the emitter's choice and not an effect of how the operands were added.
    operands.add({}, {AnyValue(PValue(intValue(1))), node(30)},
                 ArgUnpackStyle::kPositional);
    EXPECT_FALSE(emitter.emitNamedMethodCall("__add__", std::move(operands)));
    EXPECT_THAT(messages, ElementsAre(c.report));
    // Each case expects exactly one report, so the list has to be emptied before the next one.
    messages.clear();
  }
}

TEST_F(OverloadSetCallsTest, AMemberThatIsNoFunctionEndsTheLookupWithAReport) {
  // A trait's member that holds a value ends its lookup without the
  // lookup's own report; the call still says what is missing.
  ASTDecl *trait = addTrait("T", file);
  trait->setResolvedness(DeclResolvedness::body);
  addValue("m", intValue(3), trait);
  TraitType traitType = TraitType::get(
      &context, {Q::BROX::TraitSymbolAttr::get(trait->getSymbolRef())});
  // The receiver is a reference to a parameter `x` whose type is the trait, so the member is
  // looked up in the trait itself and the value `m` is what the lookup meets.
  PValue receiver(Q::BROX::ParamDeclRefAttr::get("x", traitType));
  IREmitter emitter = bodyEmitter();
  CallOperands operands(CallSyntax::kMethodCall, node(10),
                        ExprDest(EC_ExprStatement));
  operands.add({}, {AnyValue(receiver), node(20)}, ArgUnpackStyle::kPositional);
  EXPECT_FALSE(emitter.emitNamedMethodCall("m", std::move(operands)));
  EXPECT_THAT(messages, ElementsAre("1:11: error: 'T' does not implement "
                                    "the 'm' method [range 21-21]"));
}

TEST_F(OverloadSetCallsTest, AFailedReceiverResetsTheDestination) {
  IREmitter emitter = bodyEmitter();
  // The variable starts with an unresolved type and is the destination of its own initializer, so
  // its type depends on how the call turns out.
  mlir::Value slot = variable(UnresolvedType::get(&context), "r");
  auto var = slot.getDefiningOp<VarDeclOp>();
  CallOperands operands(CallSyntax::kMethodCall, node(10),
                        ExprDest(var, EC_VarInitializer));
  // An empty value stands for a receiver that has already failed. The emitter has to give up
  // without a second report.
  operands.add({}, {AnyValue(), node(20)}, ArgUnpackStyle::kPositional);
  EXPECT_FALSE(emitter.emitNamedMethodCall("m", std::move(operands)));
  // Nothing more is reported, and the variable takes the error type.
  EXPECT_THAT(messages, IsEmpty());
  // Had the variable kept its unresolved type, later code would meet a type that nothing is going
  // to settle. The error type marks it as already dealt with.
  EXPECT_TRUE(ASTType(var.getType().getElementType()).isTypeCheckErrorType());
}

//===----------------------------------------------------------------------===//
// Constructors
//===----------------------------------------------------------------------===//

TEST_F(OverloadSetCallsTest, AnMLIRTypeIsNotBuiltWithConstructorSyntax) {
  IREmitter emitter = bodyEmitter();
  CallOperands operands(CallSyntax::kTypeCall, node(10),
                        ExprDest(EC_ExprStatement));
  operands.add({}, {AnyValue(PValue(intValue(1))), node(20)},
               ArgUnpackStyle::kPositional);
  // The target is the bare `i1` type, which has no declaration to take constructors from. The
  // emitter has to recognise this before it looks for any, or the report would be about
  // constructors instead.
  EXPECT_FALSE(emitter.emitConstructorCall(ASTType(i1()), std::move(operands)));
  EXPECT_THAT(
      messages,
      ElementsAre(
          "1:11: error: MLIR type '__mlir_type.i1' must be created with "
          "an MLIR operation, not constructor syntax"));
}

TEST_F(OverloadSetCallsTest, TheErrorTypeIsConstructedSilently) {
  IREmitter emitter = bodyEmitter();
  CallOperands operands(CallSyntax::kTypeCall, node(10),
                        ExprDest(EC_ExprStatement));
  // The error type stands for a failure reported earlier. The call still yields no value, but a
  // message here would report the same mistake twice.
  EXPECT_FALSE(emitter.emitConstructorCall(state->getTypeCheckErrorType(),
                                           std::move(operands)));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetCallsTest, ImplicitConversionsWithoutConstructors) {
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  struct Case {
    const char *name;
    ASTType target;
    CValue operand;
    ExprContext context;
    const char *report;
  };
  // Three things pick the wording. A type given as the operand gets the hint about instantiating
  // it, and a value does not. Call arguments and parameters say "cannot pass", where an assignment
  // says "cannot implicitly convert". A struct target is reported for its lack of constructors. An
  // operand without a value leaves its type out of the text. Where a range is given it is 11-11,
  // the call at node(10), not the operand at node(20).
  Case cases[] = {
      {"type as a call argument", ASTType(i1()), PValue(i1()), EC_CallArgument,
       "1:11: error: cannot pass '__mlir_type.i1' type as a value, expected an "
       "instance "
       "of '__mlir_type.i1' in call argument; did you mean to instantiate "
       "'__mlir_type.i1'? "
       "[range 11-11]"},
      {"type as a call parameter", ASTType(i1()), PValue(i1()),
       EC_CallParameter,
       "1:11: error: cannot pass '__mlir_type.i1' type as a value, expected an "
       "instance "
       "of '__mlir_type.i1' in call parameter; did you mean to instantiate "
       "'__mlir_type.i1'? "
       "[range 11-11]"},
      {"type in an assignment", ASTType(i1()), PValue(i1()), EC_Assignment,
       "1:11: error: cannot implicitly convert '__mlir_type.i1' type as a "
       "value to an "
       "instance of '__mlir_type.i1' in assignment; did you mean to "
       "instantiate '__mlir_type.i1'? "
       "[range 11-11]"},
      {"value as a call argument", ASTType(i1()), PValue(intValue(4)),
       EC_CallArgument,
       "1:11: error: cannot pass '__mlir_type.i64' value, expected "
       "'__mlir_type.i1' in call argument "
       "[range 11-11]"},
      {"value in an assignment", ASTType(i1()), PValue(intValue(4)),
       EC_Assignment,
       "1:11: error: cannot implicitly convert '__mlir_type.i64' value to "
       "'__mlir_type.i1' in "
       "assignment [range 11-11]"},
      {"unresolved operand", ASTType(i1()), CValue(), EC_Assignment,
       "1:11: error: cannot implicitly convert value to '__mlir_type.i1' in "
       "assignment "
       "[range 11-11]"},
      {"struct without constructors", structType(s), PValue(intValue(4)),
       EC_Assignment,
       "1:11: error: invalid implicit conversion to 'S': no constructors "
       "found"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IREmitter emitter = bodyEmitter();
    // The context travels in the destination, so the same operand and target can give "in call
    // argument" in one case and "in assignment" in another.
    CallOperands operands(CallSyntax::kImplicitConvert, node(10),
                          ExprDest(c.context));
    operands.add({}, {AnyValue(c.operand), node(20)},
                 ArgUnpackStyle::kPositional);
    EXPECT_FALSE(emitter.emitConstructorCall(c.target, std::move(operands)));
    EXPECT_THAT(messages, ElementsAre(c.report));
    messages.clear();
  }
}

TEST_F(OverloadSetCallsTest, ABoolFromAScalarIsAConstantWithoutCall) {
  ASTDecl *boolDecl =
      declare("lit.struct.decl @Bool {\n"
              "  lit.struct.field _mlir_value : !brox.scalar<bool>\n"
              "}",
              file, "Bool");
  boolDecl->setResolvedness(DeclResolvedness::body);
  IREmitter emitter = bodyEmitter();
  CallOperands operands(CallSyntax::kTypeCall, node(10),
                        ExprDest(EC_ExprStatement));
  mlir::TypedAttr scalar = SIMDAttr::getScalarBool(&context, true);
  // The scalar is passed by the keyword `mlir_value`, while the struct's field is named
  // `_mlir_value`. The struct declares no constructor, so a result can only come from the
  // emitter's own handling of this form.
  operands.add(name("mlir_value"), {AnyValue(PValue(scalar)), node(20)},
               ArgUnpackStyle::kKeyword);
  CValue value =
      emitter.emitConstructorCall(structType(boolDecl), std::move(operands));
  EXPECT_THAT(messages, IsEmpty());
  // The result must be a compile-time value holding a struct attribute. The cast accepts a null
  // attribute and gives null, so an absent constant is caught by the assertion below.
  auto record =
      llvm::dyn_cast_if_present<LITStructAttr>(value.getIfPValue().get());
  ASSERT_TRUE(record);
  // A constant alone would not prove that no call was made; counting the `lit.call` operations
  // shows that none was emitted along the way.
  EXPECT_EQ(count("lit.call"), 0u);
}

} // namespace
