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

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Calls a function, method or constructor through the emitter and compares the reported messages,
// the operations left in the caller's body and the returned value. A test declares its callees
// from IR text, takes an emitter from `bodyEmitter()`, packs hand-made operands into
// `CallOperands` and passes them to one of the emitter's call entry points. Source positions come
// from node offsets: `node(10)` is reported as `1:11`, and an operand at `node(20)` as the range
// `21-21`. A failed call gives a false result, so tests check that as well as the messages.
class OverloadSetCallsTest : public CallsTest {
protected:
  /// `f(x: i1) -> i1` of the file module.
  ASTDecl *declareF() {
    // The name in quotes in the text carries the signature, while `sourceName` is the plain `f`
    // under which the declaration is registered. The two spellings have to be kept in step when
    // the signature changes.
    return declare("lit.fn @\"f(i1)\"(%x: i1) -> i1 attributes {sourceName = "
                   "\"f\"} {\n  lit.end_fn\n}",
                   file, "f", 40);
  }
  /// A trivial register-passable struct `S` of the file module with the
  /// methods written in `methods`, each declared under its source name.
  ASTDecl *
  declareStruct(llvm::ArrayRef<std::pair<const char *, const char *>> methods) {
    // The receiver types in the method texts are spelled `@main::@S`, so the symbol name given
    // here must stay `S`. The struct is declared before its methods because each method takes it
    // as its parent.
    ASTDecl *s = declare(
        "\"lit.struct.decl\"() <{canonicalTrait = !lit.trait<>, convention = "
        "2 : i32, decorators = #brox<decorators[]>, params = "
        "#brox<param.decls[]>, signature = !lit.type_signature<>, sym_name = "
        "\"S\"}> ({\n^bb0:\n}) : () -> ()",
        file, "S", 2);
    s->setResolvedness(DeclResolvedness::body);
    unsigned offset = 60;
    for (auto [methodName, text] : methods) {
      // Offsets start at 60 and grow by 10, so two methods would sit at 60 and 70, apart from each
      // other and from the struct at 2.
      declare(text, s, methodName, offset);
      offset += 10;
    }
    return s;
  }

  /// The function `decl` holds as a compile-time value.
  PValue functionValue(ASTDecl *decl) {
    // The parameter array is null and the bit vector empty, so nothing is bound beforehand. For a
    // parametric function such as `g`, the parameter is left for the call to settle. `decl` must
    // hold an `FnOp`.
    return PValue(getFuncLiteralGenerator(
        decl->getOpAs<FnOp>(), state->getEvaluationContext(),
        ParameterExprArrayAttr(), llvm::BitVector()));
  }
  /// Operands of an indirect call at offset 10 with `args` at 20, 30, ...
  CallOperands callOf(llvm::ArrayRef<CValue> args,
                      ExprDest dest = ExprDest(EC_ExprStatement)) {
    // The destination is moved into the operands, and `CallOperands` are in turn moved or passed
    // as a temporary to the emitter, so a test that needs the destination afterwards keeps its own
    // handle, such as the `VarDeclOp`.
    CallOperands operands(CallSyntax::kIndirectCall, node(10), std::move(dest));
    unsigned offset = 20;
    for (const CValue &arg : args) {
      // The arguments are positional with no keyword. With two arguments the nodes are 20 and 30,
      // which reports show as columns 21 and 31.
      operands.add({}, {AnyValue(arg), node(offset)},
                   ArgUnpackStyle::kPositional);
      offset += 10;
    }
    return operands;
  }
};

//===----------------------------------------------------------------------===//
// Function values
//===----------------------------------------------------------------------===//

TEST_F(OverloadSetCallsTest, ACompileTimeFunctionValueIsCalledDirectly) {
  ASTDecl *f = declareF();
  IREmitter emitter = bodyEmitter();
  CValue result =
      emitter.emitIndirectCall(functionValue(f), callOf({SRValue(reg(i1()))}));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  EXPECT_EQ(count("lit.call"), 1u);
  // The callee is known at compile time, so the call must name it directly even though it was
  // requested through the indirect entry point.
  EXPECT_EQ(count("lit.call_indirect"), 0u);
  // Counting operations says nothing about their operands and types. The verifier covers that
  // part, and the printed caller is added to the output when it fails.
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(OverloadSetCallsTest, ARunTimeFunctionValueIsCalledIndirectly) {
  IREmitter emitter = bodyEmitter();
  // The function lives in a variable, so the emitter sees just its type and has no declaration to
  // call by name. The type has to repeat the argument name `x`, since the signature is all there
  // is to match against.
  mlir::Value fn = variable(
      parseType("!brox.generator<<>!lit.fn<(\"x\": i1) -> i1> metadata "
                "#brox.pog_list<[]>>"));
  CValue result =
      emitter.emitIndirectCall(MLValue(fn), callOf({SRValue(reg(i1()))}));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  EXPECT_EQ(count("lit.call_indirect"), 1u);
  // The generator's parameter list is empty, `<<>...>`, so there is nothing to bind before the
  // call.
  EXPECT_EQ(count("lit.bind_params"), 0u);
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(OverloadSetCallsTest, InferredParametersSpecializeOrBindTheCallee) {
  // The index parameter `n` has the default 3 and the calls below pass just `x`, so the value of
  // `n` has to come from the default.
  ASTDecl *g = declare(
      "lit.fn @\"g[index](i1)\"<n = 3>(%x: i1) -> i1 attributes {sourceName "
      "= \"g\"} {\n  lit.end_fn\n}",
      file, "g", 40);
  {
    // A compile-time function is specialized: no operation binds it.
    IREmitter emitter = bodyEmitter();
    EXPECT_TRUE(emitter.emitIndirectCall(functionValue(g),
                                         callOf({SRValue(reg(i1()))})));
    EXPECT_THAT(messages, IsEmpty());
    EXPECT_EQ(count("lit.bind_params"), 0u);
    EXPECT_EQ(count("lit.call"), 1u);
  }
  {
    // A run-time one is bound by `lit.bind_params` before the call.
    IREmitter emitter = bodyEmitter();
    // The same signature as `g`, written as a type: the `pog_list` entry carries the name `n` and
    // its default 3, which the emitter could not find elsewhere for a value loaded from a
    // variable.
    mlir::Value fn = variable(
        parseType("!brox.generator<<index>!lit.fn<(\"x\": i1) -> i1> "
                  "metadata #brox.pog_list<[<\"n\", pos_or_kw, not_vararg, "
                  "default 3>]>>"));
    EXPECT_TRUE(
        emitter.emitIndirectCall(MLValue(fn), callOf({SRValue(reg(i1()))})));
    EXPECT_THAT(messages, IsEmpty());
    // The block above expects no `lit.bind_params`, so the one counted here belongs to this call.
    EXPECT_EQ(count("lit.bind_params"), 1u);
    EXPECT_EQ(count("lit.call_indirect"), 1u);
  }
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(OverloadSetCallsTest, AnInvalidIndirectCallSaysWhy) {
  IREmitter emitter = bodyEmitter();
  mlir::Value fn = variable(
      parseType("!brox.generator<<>!lit.fn<(\"x\": i1) -> i1> metadata "
                "#brox.pog_list<[]>>"));
  // The variable has no type yet and would take it from its initializer. This makes the effect of
  // a failed call on the destination visible.
  mlir::Value slot = variable(UnresolvedType::get(&context), "r");
  auto var = slot.getDefiningOp<VarDeclOp>();
  // The argument is an `index` where `x` wants an `i1`. The report is placed at the call, node 10,
  // and highlights the argument, node 20, hence `1:11` with the range `21-21`.
  EXPECT_FALSE(emitter.emitIndirectCall(
      MLValue(fn),
      callOf({SRValue(reg(indexType()))}, ExprDest(var, EC_VarInitializer))));
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: invalid indirect call: value passed "
                          "to x cannot be converted from '__mlir_type.index' "
                          "to '__mlir_type.i1' [range 21-21]"));
  // The type is read again through `var` because the failure changes the operation in place. With
  // the error type set, the variable no longer waits for a type that will not come.
  EXPECT_TRUE(ASTType(var.getType().getElementType()).isTypeCheckErrorType());
  // The conversion failure must stop the emission before a call operation reaches the caller's
  // body.
  EXPECT_EQ(count("lit.call_indirect"), 0u);
}

//===----------------------------------------------------------------------===//
// Methods and callable objects
//===----------------------------------------------------------------------===//

/// A method of `S` borrowing its receiver.
constexpr const char *kCallMethod =
    "lit.fn @__call__[imm *\"self`\"](%self: !lit.ref<!lit.struct<@main::@S>, "
    "imm *\"self`\"> read_mem, %y: i1) -> i1 attributes {sourceName = "
    "\"__call__\"} {\n  lit.end_fn\n}";

TEST_F(OverloadSetCallsTest, AnObjectIsCalledThroughItsCallMethod) {
  ASTDecl *s = declareStruct({{"__call__", kCallMethod}});
  IREmitter emitter = bodyEmitter();
  // The variable's reference is wrapped as an `MLValue`, which suits `%self`: the method takes its
  // receiver by reference as `read_mem`.
  mlir::Value object = variable(structType(s), "o");
  CValue result =
      emitter.emitIndirectCall(MLValue(object), callOf({SRValue(reg(i1()))}));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  // The call operations are collected instead of counted, because the operands of the single call
  // are examined next.
  llvm::SmallVector<LIT::CallOp> calls;
  callerFn().walk([&](LIT::CallOp call) { calls.push_back(call); });
  // This is an `ASSERT` because `calls[0]` is read right after it and would be out of bounds on an
  // empty list.
  ASSERT_EQ(calls.size(), 1u);
  // The object is the first argument.
  EXPECT_EQ(calls[0]->getNumOperands(), 2u);
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(OverloadSetCallsTest, AMethodIsCalledOnItsReceiver) {
  ASTDecl *s = declareStruct(
      {{"get", "lit.fn @get[imm *\"self`\"](%self: "
               "!lit.ref<!lit.struct<@main::@S>, imm *\"self`\"> read_mem) "
               "-> i1 attributes {sourceName = \"get\"} {\n  lit.end_fn\n}"}});
  IREmitter emitter = bodyEmitter();
  // The receiver is not a separate argument: it goes in as the first positional operand, and the
  // method is looked up by name on its type.
  CallOperands operands(CallSyntax::kMethodCall, node(10),
                        ExprDest(EC_ExprStatement));
  operands.add({}, {AnyValue(MLValue(variable(structType(s), "o"))), node(20)},
               ArgUnpackStyle::kPositional);
  CValue result = emitter.emitNamedMethodCall("get", std::move(operands));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  // `get` declares `-> i1` and has no result slot, so the type of the value is the declared return
  // type.
  EXPECT_EQ(result.getRValueType().getMlirType(), i1());
  EXPECT_EQ(count("lit.call"), 1u);
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(OverloadSetCallsTest, AConstructorBuildsTheType) {
  // The constructor returns `!brox.none` and writes the new object through `%__result__`. The
  // caller supplies just `x`; the result slot is for the emitter to provide.
  ASTDecl *s = declareStruct(
      {{"__init__",
        "lit.fn @__init__[mut *\"__result__`\"](%x: i1, ?, %__result__: "
        "!lit.ref<!lit.struct<@main::@S>, mut *\"__result__`\"> "
        "byref_result) -> !brox.none attributes {sourceName = \"__init__\"} "
        "{\n  lit.end_fn\n}"}});
  IREmitter emitter = bodyEmitter();
  CallOperands operands(CallSyntax::kTypeCall, node(10),
                        ExprDest(EC_ExprStatement));
  operands.add({}, {AnyValue(SRValue(reg(i1()))), node(20)},
               ArgUnpackStyle::kPositional);
  CValue result =
      emitter.emitConstructorCall(structType(s), std::move(operands));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  // Since the function itself returns none, the type `S` can come only from the result slot.
  // Canonical types are compared, so a different spelling of the same type does not fail the test.
  EXPECT_TRUE(result.getRValueType().isEqualCanon(structType(s)));
  EXPECT_EQ(count("lit.call"), 1u);
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();

  // Without a constructor marked as a conversion, an implicit conversion
  // does not take it.
  messages.clear();
  // The operand is the same kind of `i1` that the explicit call accepted. Just the call syntax and
  // the context differ, so the refusal depends on those and not on the argument's type.
  CallOperands conversion(CallSyntax::kImplicitConvert, node(10),
                          ExprDest(EC_Assignment));
  conversion.add({}, {AnyValue(SRValue(reg(i1()))), node(20)},
                 ArgUnpackStyle::kPositional);
  EXPECT_FALSE(
      emitter.emitConstructorCall(structType(s), std::move(conversion)));
  EXPECT_THAT(messages, ElementsAre("1:11: error: cannot implicitly convert "
                                    "'__mlir_type.i1' value to 'S' "
                                    "[range 11-11]"));
  // The emitter and the caller's body are still those of the first half, so the count stays at 1:
  // the refused conversion added no call.
  EXPECT_EQ(count("lit.call"), 1u);
}

//===----------------------------------------------------------------------===//
// Missing methods
//===----------------------------------------------------------------------===//

TEST_F(OverloadSetCallsTest, AnObjectWithoutCallMethodIsReported) {
  ASTDecl *s = addStruct("S", file);
  // The struct is marked resolved to its body while it has no methods, which settles what a lookup
  // in it can find.
  s->setResolvedness(DeclResolvedness::body);
  IREmitter emitter = bodyEmitter();
  CValue object = MLValue(variable(structType(s)));
  // No operands are added. The object being called is passed on its own as the callee, unlike the
  // receiver of a named method call.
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
  // One table row per call syntax. The text of the report is the same throughout and the
  // highlighted range varies: the first operand at node 20 gives `21-21`, the second at node 30
  // gives `31-31`, and a subscript has no range.
  struct Case {
    CallSyntax syntax;
    const char *report;
  };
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
    CallOperands operands(c.syntax, node(10), ExprDest(EC_ExprStatement));
    operands.add({}, {AnyValue(MLValue(variable(structType(s)))), node(20)},
                 ArgUnpackStyle::kPositional);
    // The second operand exists for the reflected form, whose report still names `S`, the type of
    // the first operand, but highlights this one.
    operands.add({}, {AnyValue(PValue(intValue(1))), node(30)},
                 ArgUnpackStyle::kPositional);
    EXPECT_FALSE(emitter.emitNamedMethodCall("__add__", std::move(operands)));
    EXPECT_THAT(messages, ElementsAre(c.report));
    // The list is shared by the iterations, so without this the second case would see two messages
    // and fail.
    messages.clear();
  }
}

TEST_F(OverloadSetCallsTest, AMemberThatIsNoFunctionEndsTheLookupWithAReport) {
  // A trait's member that holds a value ends its lookup without the
  // lookup's own report; the call still says what is missing.
  ASTDecl *trait = addTrait("T", file);
  trait->setResolvedness(DeclResolvedness::body);
  // `m` is found in the trait but is the constant 3 and not a function, which is a different path
  // from a name that does not exist at all.
  addValue("m", intValue(3), trait);
  TraitType traitType = TraitType::get(
      &context, {Q::BROX::TraitSymbolAttr::get(trait->getSymbolRef())});
  // The receiver is a reference to a parameter `x` whose type is the trait itself, so the member
  // is looked up in `T` and the report names `T`, not a struct.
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
  // As in the indirect case, an untyped variable serves as the destination so that its change to
  // the error type can be observed.
  mlir::Value slot = variable(UnresolvedType::get(&context), "r");
  auto var = slot.getDefiningOp<VarDeclOp>();
  CallOperands operands(CallSyntax::kMethodCall, node(10),
                        ExprDest(var, EC_VarInitializer));
  // The default `AnyValue` stands for a receiver without a value. There is no type to look `m` up
  // in, so the call has to give up before the lookup.
  operands.add({}, {AnyValue(), node(20)}, ArgUnpackStyle::kPositional);
  EXPECT_FALSE(emitter.emitNamedMethodCall("m", std::move(operands)));
  // Nothing more is reported, and the variable takes the error type.
  EXPECT_THAT(messages, IsEmpty());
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
  // `i1` is a plain MLIR type with no declaration behind it that could hold an `__init__`. The
  // call is refused for the type itself, whatever the operand, and so no operand is highlighted.
  EXPECT_FALSE(emitter.emitConstructorCall(ASTType(i1()), std::move(operands)));
  EXPECT_THAT(
      messages,
      ElementsAre(
          "1:11: error: MLIR type '__mlir_type.i1' must be created with "
          "an MLIR operation, not constructor syntax"));
}

TEST_F(OverloadSetCallsTest, AStructWithoutConstructorsHasNoCandidates) {
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  IREmitter emitter = bodyEmitter();
  CallOperands operands(CallSyntax::kTypeCall, node(10),
                        ExprDest(EC_ExprStatement));
  // With the explicit call syntax an empty constructor set is reported as a call to `__init__`
  // without candidates. The implicit conversion to the same kind of struct has its own wording,
  // seen in the last row of the table in `ImplicitConversionsWithoutConstructors`.
  EXPECT_FALSE(emitter.emitConstructorCall(structType(s), std::move(operands)));
  EXPECT_THAT(messages, ElementsAre("1:11: error: invalid call to '__init__': "
                                    "no candidates found [range 11-11]"));
}

TEST_F(OverloadSetCallsTest, TheErrorTypeIsConstructedSilently) {
  IREmitter emitter = bodyEmitter();
  CallOperands operands(CallSyntax::kTypeCall, node(10),
                        ExprDest(EC_ExprStatement));
  // A false result without a message keeps an earlier type error from causing a second report at
  // each place that uses the type.
  EXPECT_FALSE(emitter.emitConstructorCall(state->getTypeCheckErrorType(),
                                           std::move(operands)));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(OverloadSetCallsTest, ImplicitConversionsWithoutConstructors) {
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  // The rows vary three things. `PValue(i1())` is a type used as a value and gets the hint to
  // instantiate it, while `PValue(intValue(4))` is an `i64` value and does not. The context picks
  // "cannot pass" for call arguments and parameters and "cannot implicitly convert" for
  // assignments. The target decides whether constructors are looked for: `S` has none, so its
  // report says that instead.
  struct Case {
    const char *name;
    ASTType target;
    CValue operand;
    ExprContext context;
    const char *report;
  };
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
    // The destination holds a context and no place to write to, so the context affects the wording
    // alone.
    CallOperands operands(CallSyntax::kImplicitConvert, node(10),
                          ExprDest(c.context));
    // The row with an empty `CValue` has no type to print, so its message says just "value".
    // Unlike an empty receiver in a method call, this operand is not passed over in silence.
    operands.add({}, {AnyValue(c.operand), node(20)},
                 ArgUnpackStyle::kPositional);
    EXPECT_FALSE(emitter.emitConstructorCall(c.target, std::move(operands)));
    EXPECT_THAT(messages, ElementsAre(c.report));
    messages.clear();
  }
}

TEST_F(OverloadSetCallsTest, ABoolFromAScalarIsAConstantWithoutCall) {
  // `Bool` gets a field but no `__init__`, so an ordinary constructor lookup would have nothing to
  // call. The value can come only from the emitter's own handling of this case.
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
  // The scalar is passed by the keyword `mlir_value`, without the leading underscore of the field
  // `_mlir_value`.
  operands.add(name("mlir_value"), {AnyValue(PValue(scalar)), node(20)},
               ArgUnpackStyle::kKeyword);
  CValue value =
      emitter.emitConstructorCall(structType(boolDecl), std::move(operands));
  EXPECT_THAT(messages, IsEmpty());
  // The cast accepts a null attribute, so a result that is not a compile-time value ends in the
  // assertion below and not in a crash.
  auto record =
      llvm::dyn_cast_if_present<LITStructAttr>(value.getIfPValue().get());
  ASSERT_TRUE(record);
  EXPECT_EQ(count("lit.call"), 0u);
}

//===----------------------------------------------------------------------===//
// Calls in a try block
//===----------------------------------------------------------------------===//

/// `r(x: i1) -> i1` raising an `i16`.
constexpr const char *kRaising =
    "lit.fn @\"r(i1)\"[mut *\"__error__`\", mut *\"__result__`1\"](%x: i1, ?, "
    "%__error__: !lit.ref<i16, mut *\"__error__`\"> byref_error, "
    "%__result__: !lit.ref<i1, mut *\"__result__`1\"> byref_result) throws "
    "-> !brox.scalar<bool> attributes {sourceName = \"r\"} {\n"
    "  lit.end_fn\n}";

// Adds what the tests of calls in a try block share: a callee's error handler, the search for the
// resulting `TryOp` and the error variable seen by the handler.
class TryBlockTest : public OverloadSetCallsTest {
protected:
  /// A handler that records the error variable and ends the except region.
  std::function<void(VarDeclOp)> handler(IREmitter &emitter) {
    return [this, &emitter](VarDeclOp error) {
      caught = error;
      TryYieldOp::create(emitter.getBuilder(),
                         emitter.getBuilder().getUnknownLoc());
    };
  }
  // Gives a null `TryOp` when the caller has none, which the failure test relies on. If there were
  // several, the last one walked would be returned.
  TryOp theTry() {
    TryOp found;
    callerFn().walk([&](TryOp op) { found = op; });
    return found;
  }

  // Null until the handler runs, so a test that finds it set also knows that the handler was
  // called.
  VarDeclOp caught;
};

TEST_F(TryBlockTest, AResultWithoutPlaceGoesThroughATemporary) {
  ASTDecl *r = declare(kRaising, file, "r", 40);
  IREmitter emitter = bodyEmitter();
  // The destination is a plain expression statement and offers no place for the result, yet `r`
  // writes its result through a reference. A temporary has to be made for it.
  CValue result = emitter.emitIndirectCallInTryBlock(
      functionValue(r), callOf({SRValue(reg(i1()))}), handler(emitter));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  TryOp tryOp = theTry();
  ASSERT_TRUE(tryOp);
  // The call sits in the try region, writing into "anonymous*"; the error
  // variable has the thrown type and reaches the handler.
  EXPECT_EQ(tryOp.getTryRegion().front().front().getName().getStringRef(),
            "lit.call");
  ASSERT_TRUE(caught);
  EXPECT_EQ(caught.getName(), "__call_error_tmp__");
  // The 16 bits come from `%__error__`, which `r` declares as a reference to `i16`.
  EXPECT_EQ(caught.getType().getElementType(),
            mlir::IntegerType::get(&context, 16));
  // The try operation and the handler must refer to the same variable, otherwise the handler would
  // read something the call never wrote.
  EXPECT_EQ(tryOp.getErr(), caught.getResult());
  EXPECT_TRUE(tryOp.getSuppressWarnings());
  // The temporary is reached from the returned value, which shows that the result refers to the
  // variable itself and not to a loaded copy.
  auto temp = result.getMValueReference().getDefiningOp<VarDeclOp>();
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp.getName(), "anonymous*");
  EXPECT_EQ(temp.getKind(), VarDeclKind::synth);
  // The function's direct result is `!brox.scalar<bool>`, so the `i1` seen here is the type of the
  // `%__result__` slot.
  EXPECT_EQ(result.getRValueType().getMlirType(), i1());
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(TryBlockTest, APlaceOfTheDestinationIsWrittenDirectly) {
  ASTDecl *r = declare(kRaising, file, "r", 40);
  IREmitter emitter = bodyEmitter();
  // The place already has the result type `i1`, so the callee can write straight into it without a
  // conversion in between.
  mlir::Value place = variable(i1(), "target");
  CValue result = emitter.emitIndirectCallInTryBlock(
      functionValue(r),
      callOf({SRValue(reg(i1()))},
             ExprDest(LValue(MLValue(place)), EC_Assignment)),
      handler(emitter));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  unsigned temps = 0;
  // Variables are counted by name because others are expected in the caller, among them `target`
  // and the error variable. Each match adds 1 to `temps`.
  callerFn().walk(
      [&](VarDeclOp var) { temps += var.getName() == "anonymous*"; });
  EXPECT_EQ(temps, 0u);
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(TryBlockTest, AVariableOfTheDestinationIsWrittenDirectly) {
  ASTDecl *r = declare(kRaising, file, "r", 40);
  IREmitter emitter = bodyEmitter();
  mlir::Value slot = variable(UnresolvedType::get(&context), "out");
  auto var = slot.getDefiningOp<VarDeclOp>();
  CValue result = emitter.emitIndirectCallInTryBlock(
      functionValue(r),
      callOf({SRValue(reg(i1()))}, ExprDest(var, EC_VarInitializer)),
      handler(emitter));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(result);
  // The variable began without a type and must have taken `i1` from the callee's result slot,
  // since it is the storage the call writes to.
  EXPECT_EQ(var.getType().getElementType(), i1());
  unsigned temps = 0;
  callerFn().walk(
      [&](VarDeclOp other) { temps += other.getName() == "anonymous*"; });
  EXPECT_EQ(temps, 0u);
  EXPECT_TRUE(mlir::succeeded(mlir::verify(callerFn()))) << printCaller();
}

TEST_F(TryBlockTest, AFailedCallLeavesNoTryAndResetsTheDestination) {
  ASTDecl *r = declare(kRaising, file, "r", 40);
  IREmitter emitter = bodyEmitter();
  mlir::Value slot = variable(UnresolvedType::get(&context), "out");
  auto var = slot.getDefiningOp<VarDeclOp>();
  bool handled = false;
  CValue result = emitter.emitIndirectCallInTryBlock(
      functionValue(r),
      callOf({SRValue(reg(indexType()))}, ExprDest(var, EC_VarInitializer)),
      [&](VarDeclOp) { handled = true; });
  EXPECT_FALSE(result);
  EXPECT_FALSE(handled);
  // A try operation left behind without its call would stay in the caller's body as an empty
  // shell, so none may be found there.
  EXPECT_FALSE(theTry());
  EXPECT_THAT(messages,
              ElementsAre("1:11: error: invalid indirect call: value passed "
                          "to x cannot be converted from '__mlir_type.index' "
                          "to '__mlir_type.i1' [range 21-21]"));
  // The try block does not change how a failure reaches the destination: the variable ends with
  // the error type, as it does for a plain indirect call.
  EXPECT_TRUE(ASTType(var.getType().getElementType()).isTypeCheckErrorType());
}

} // namespace
