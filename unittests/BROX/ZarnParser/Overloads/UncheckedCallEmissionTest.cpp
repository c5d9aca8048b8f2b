//===- UncheckedCallEmissionTest.cpp - Calls of a chosen callee -----------===//
//
// Calls of hand-built functions from the body of a hand-built caller: the
// IR each argument convention gives, the call operations with their tail
// marks, result and error slots, write-backs and the compile-time form,
// with the reports at their exact texts.
//
//===----------------------------------------------------------------------===//

#include "CallEmissionFixture.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Verifier.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using UncheckedCallEmissionTest = CallEmissionTest;

// Covers the two register forms of an argument, owned as `SRValue` and borrowed as `SBValue`. Both
// must reach the call in the order given, and the call may be marked as a tail call because its
// operands are plain values.
TEST_F(UncheckedCallEmissionTest, ReadArgumentsPassTheirRegisters) {
  Function callee = function("f", "!lit.fn<(\"a\": i64, \"b\": i64) -> i64>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue()),
      b(at(34), AnyValue());
  mlir::Value one = constantRegister(emitter, 1);
  mlir::Value two = constantRegister(emitter, 2);
  CValue result = emitCall(emitter, symbolOf(callee),
                           {{SRValue(one), &a}, {SBValue(two), &b}}, &call);
  // The assertions that stop the test guard what follows: the result and the operation are used
  // directly in the later checks, so a failed emission must end here instead of reaching a null
  // handle.
  ASSERT_TRUE(result);
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  // Registers are passed as they are; nothing reaches the caller's frame.
  EXPECT_EQ(op.getOperands()[0], one);
  EXPECT_EQ(op.getOperands()[1], two);
  EXPECT_EQ(op.getTailKind(), TailKind::tail);
  // The value handed back is the operation's own result in register form, so no load or temporary
  // stands between the call and its user.
  EXPECT_EQ(result.getIfSRValue().get(), op.getResult(0));
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

// One argument for each memory convention: `read_mem` and `mut` take a place (`MLValue`), while
// `owned_in_mem` takes a value that is given up (`MRValue`). All three formal types are
// references, so the operands are addresses and not loaded integers.
TEST_F(UncheckedCallEmissionTest, MemoryConventions) {
  Function callee = function(
      "f",
      "!lit.fn<(\"a\": !lit.ref<i64, imm #lit.any.origin> read_mem, "
      "\"b\": !lit.ref<i64, mut #lit.any.origin> mut, "
      "\"c\": !lit.ref<i64, mut #lit.any.origin> owned_in_mem) -> !brox.none>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue()),
      b(at(34), AnyValue()), c(at(36), AnyValue());
  // Three separate locals keep the origins apart. Using one local for a `mut` parameter and for
  // another parameter would bring in the aliasing report and spoil the check for empty messages.
  mlir::Value x = local(emitter, "x");
  mlir::Value y = local(emitter, "y");
  mlir::Value z = local(emitter, "z");
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee),
                       {{MLValue(x), &a}, {MLValue(y), &b}, {MRValue(z), &c}},
                       &call));
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  // A possibly mutable reference read as immutable goes through
  // `lit.ref.immut`; a place in the default address space is passed as is.
  auto immut = peel(op.getOperands()[0]).getDefiningOp<RefImmutOp>();
  ASSERT_TRUE(immut);
  // The cast must wrap `x` itself, which shows that the read-only argument is a view of the
  // caller's variable and not a copy of it.
  EXPECT_EQ(immut.getRef(), x);
  EXPECT_EQ(peel(op.getOperands()[1]), y);
  EXPECT_EQ(peel(op.getOperands()[2]), z);
  // Locals of the caller are reached: no tail call.
  EXPECT_EQ(op.getTailKind(), TailKind::none);
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

// The counterpart of the previous test: the argument is again passed as `mut`, but the reference
// comes from outside the caller. Its storage does not lie in the caller's frame, so it outlives
// that frame and the tail mark is allowed.
TEST_F(UncheckedCallEmissionTest, ArgumentsDeclaredByTheCallerAllowATailCall) {
  Function callee = function(
      "f",
      "!lit.fn<(\"a\": !lit.ref<i64, mut #lit.any.origin> mut) -> !brox.none>");
  Function caller =
      function("caller", "!lit.fn<(\"p\": !lit.ref<i64, mut p_o> mut) -> ()>",
               20, {"p_o"});
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  // Argument 0 of the entry block is the caller's own parameter `p`, already a reference, so it is
  // wrapped as a place without declaring a local.
  mlir::Value p = caller.op.getBodyRegion().front().getArgument(0);
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee), {{MLValue(p), &a}}, &call));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(onlyCall());
  EXPECT_EQ(onlyCall().getTailKind(), TailKind::tail);
}

// The same local goes to a `mut` and to a `read_mem` parameter. One mutable side is enough for a
// conflict, since the callee could write through `a` and see the change through `b`.
TEST_F(UncheckedCallEmissionTest, AliasingArgumentsAreReported) {
  Function callee = function(
      "f",
      "!lit.fn<(\"a\": !lit.ref<i64, mut #lit.any.origin> mut, "
      "\"b\": !lit.ref<i64, imm #lit.any.origin> read_mem) -> !brox.none>");
  Function caller = function("caller", "!lit.fn<() -> ()>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue()),
      b(at(34), AnyValue());
  mlir::Value x = local(emitter, "x");
  // The call is still emitted after the report.
  emitCall(emitter, symbolOf(callee), {{MLValue(x), &a}, {MLValue(x), &b}},
           &call);
  // Two messages come out for one conflict, in this order: the first names both parameters and the
  // callee, the second names the shared origin `x` and the parameter it reaches again.
  EXPECT_THAT(messages,
              ElementsAre("aliasing values passed mutably to a argument and "
                          "passed immutably to b argument in f call",
                          "'origin_of(x)' value is passed through "
                          "aliasing 'imm' argument b"));
  EXPECT_TRUE(onlyCall());
}

// The same shape as the aliasing test with `a` made read-only as well. With no writer among the
// two references, sharing `x` is harmless and must stay silent.
TEST_F(UncheckedCallEmissionTest, TwoReadOnlyArgumentsMayAlias) {
  Function callee = function(
      "f",
      "!lit.fn<(\"a\": !lit.ref<i64, imm #lit.any.origin> read_mem, "
      "\"b\": !lit.ref<i64, imm #lit.any.origin> read_mem) -> !brox.none>");
  Function caller = function("caller", "!lit.fn<() -> ()>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue()),
      b(at(34), AnyValue());
  mlir::Value x = local(emitter, "x");
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee),
                       {{MLValue(x), &a}, {MLValue(x), &b}}, &call));
  EXPECT_THAT(messages, IsEmpty());
}

// The parameter after `?` is not supplied at the call site: the argument list is empty, yet the
// call has an operand. Emission fills that result slot from the destination, here the variable
// being initialized.
TEST_F(UncheckedCallEmissionTest, MemoryOnlyResultIsBuiltInTheDestination) {
  Function callee = function(
      "f",
      "!lit.fn<(?, \"r\": !lit.ref<i64, mut #lit.any.origin> byref_result) "
      "-> !brox.none>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue());
  mlir::Value v = local(emitter, "v");
  CValue result = emitCall(emitter, symbolOf(callee), {}, &call,
                           ExprDest(LValue(MLValue(v)), EC_VarInitializer));
  ASSERT_TRUE(result);
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  EXPECT_EQ(peel(op.getOperands()[0]), v);
  // The count of one is the declaration of `v`. A result built in a temporary and then moved over
  // would raise it to two, even if the final value were right.
  EXPECT_EQ(countOps("lit.var.decl"), 1u);
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

// Here `v` is both the argument read and the destination written. If the slot were `v` itself, the
// callee could overwrite its input while still reading it, so the result has to be built elsewhere
// first.
TEST_F(UncheckedCallEmissionTest, ResultSlotAliasingAnArgumentUsesATemporary) {
  Function callee = function(
      "f", "!lit.fn<(\"a\": !lit.ref<i64, imm #lit.any.origin> read_mem, "
           "?, \"r\": !lit.ref<i64, mut #lit.any.origin> byref_result) -> "
           "!brox.none>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  mlir::Value v = local(emitter, "v");
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee), {{MLValue(v), &a}}, &call,
                       ExprDest(LValue(MLValue(v)), EC_Assignment)));
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  // Operand 0 is the argument `a`, so the result slot is operand 1.
  auto temporary = peel(op.getOperands()[1]).getDefiningOp<VarDeclOp>();
  ASSERT_TRUE(temporary);
  // The name and the kind tell the temporary from `v`, which is a variable declaration too.
  // Finding a `VarDeclOp` behind the operand would not by itself prove that the two slots differ.
  EXPECT_EQ(temporary.getName(), "__call_result_tmp__");
  EXPECT_EQ(temporary.getKind(), VarDeclKind::synth);
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

// The callee needs a slot to write its error to, but the caller's signature has neither `throws`
// nor a `byref_error` parameter, and no enclosing construct offers one. The call is refused with
// one message and two hints.
TEST_F(UncheckedCallEmissionTest, RaisingCalleeOutsideAnyErrorSlot) {
  Function callee = function(
      "f", "!lit.fn<(?, \"e\": !lit.ref<i64, mut #lit.any.origin> byref_error, "
           "\"r\": !lit.ref<!brox.none, mut #lit.any.origin> byref_result) "
           "throws -> !brox.scalar<bool>>");
  Function caller = function("caller", "!lit.fn<() -> ()>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue());
  EXPECT_FALSE(emitCall(emitter, symbolOf(callee), {}, &call));
  EXPECT_THAT(messages,
              ElementsAre("cannot call function that may raise in a context "
                          "that cannot raise",
                          "try surrounding the call in a 'try' block",
                          "or mark surrounding function as 'raises'"));
  // Unlike the aliasing report, this one stops emission: the result is empty and no call operation
  // is left in the module.
  EXPECT_FALSE(onlyCall());
}

// The error type is `!brox.never`, so the call is accepted although the caller cannot raise. The
// callee's signature still demands an address for the error, and a throwaway variable supplies it.
TEST_F(UncheckedCallEmissionTest, NeverRaisingCalleeGetsAFreshSlot) {
  Function callee = function(
      "f", "!lit.fn<(?, \"e\": !lit.ref<!brox.never, mut #lit.any.origin> "
           "byref_error, \"r\": !lit.ref<!brox.none, mut #lit.any.origin> "
           "byref_result) throws -> !brox.scalar<bool>>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue());
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee), {}, &call));
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  auto slot = peel(op.getOperands()[0]).getDefiningOp<VarDeclOp>();
  ASSERT_TRUE(slot);
  // The checked name separates the error slot from the slot for the `!brox.none` result, which the
  // callee also takes by reference.
  EXPECT_EQ(slot.getName(), "__never_error__");
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

// Caller and callee share one signature string, so their error types match exactly and the callee
// can write straight into the slot that the caller was given. An error then needs no copy on its
// way out.
TEST_F(UncheckedCallEmissionTest, RaisingCalleeUsesTheCallersErrorSlot) {
  const char *raising =
      "!lit.fn<(?, \"e\": !lit.ref<i64, mut #lit.any.origin> byref_error, "
      "\"r\": !lit.ref<!brox.none, mut #lit.any.origin> byref_result) throws "
      "-> !brox.scalar<bool>>";
  Function callee = function("f", raising);
  Function caller = function("caller", raising, 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue());
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee), {}, &call));
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  // Block argument 0 is the caller's own `byref_error` parameter. Finding it behind the call's
  // operand 0 proves the slot is forwarded and not replaced by a local one.
  EXPECT_EQ(peel(op.getOperands()[0]),
            caller.op.getBodyRegion().front().getArgument(0));
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

// Both functions can raise, but the callee writes an `i64` and the caller's slot holds an `i32`.
// The slot cannot be shared, and no conversion is attempted, so the call fails with both types
// named.
TEST_F(UncheckedCallEmissionTest, ErrorTypesThatDifferAreReported) {
  Function callee = function(
      "f", "!lit.fn<(?, \"e\": !lit.ref<i64, mut #lit.any.origin> byref_error, "
           "\"r\": !lit.ref<!brox.none, mut #lit.any.origin> byref_result) "
           "throws -> !brox.scalar<bool>>");
  Function caller =
      function("caller",
               "!lit.fn<(?, \"e\": !lit.ref<i32, mut #lit.any.origin> "
               "byref_error, \"r\": !lit.ref<!brox.none, mut "
               "#lit.any.origin> byref_result) throws -> !brox.scalar<bool>>",
               20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue());
  EXPECT_FALSE(emitCall(emitter, symbolOf(callee), {}, &call));
  EXPECT_THAT(
      messages,
      ElementsAre("cannot call function that may raise '__mlir_type.i64' "
                  "in context that supports an error type of "
                  "'__mlir_type.i32'"));
}

TEST_F(UncheckedCallEmissionTest, CompileTimeFormAppliesTheCallee) {
  Function callee = function("f", "!lit.fn<(\"a\": i64) -> i64>");
  Function caller = function("caller", "!lit.fn<() -> ()>", 20);
  // The emitter is made directly from the declaration in the type parameter context and not
  // through `bodyOf`, because the result is to be an attribute and not an operation in a body.
  IREmitter emitter(*caller.decl, EC_TypeParameter);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  CValue result =
      emitCall(emitter, symbolOf(callee), {{PValue(intValue(3)), &a}}, &call,
               ExprDest(EC_TypeParameter));
  ASSERT_TRUE(result);
  EXPECT_THAT(messages, IsEmpty());
  auto apply = llvm::dyn_cast<ParamOperatorAttr>(result.getIfPValue().get());
  ASSERT_TRUE(apply);
  EXPECT_EQ(apply.getOpcode(), POC::apply);
  // For `f(3)` the operands are the callee's symbol followed by the arguments, so one argument
  // gives two operands: `f` at 0 and `3` at 1.
  ASSERT_EQ(apply.getOperands().size(), 2u);
  EXPECT_EQ(apply.getOperands()[0], symbolOf(callee).get());
  EXPECT_EQ(apply.getOperands()[1], intValue(3));
  // The application exists only as an attribute; a `lit.call` here would mean that run-time code
  // was emitted as well.
  EXPECT_EQ(countOps("lit.call"), 0u);
}

// Three things have no compile-time form: an argument known only at run time, a callee that
// raises, and a callee held in a register. The first two share a table; the third needs another
// entry point and follows the loop.
TEST_F(UncheckedCallEmissionTest, CompileTimeFormReports) {
  Function callee = function("f", "!lit.fn<(\"a\": i64) -> i64>");
  Function raising = function(
      "g",
      "!lit.fn<(?, \"e\": !lit.ref<i64, mut #lit.any.origin> byref_error, "
      "\"r\": !lit.ref<!brox.none, mut #lit.any.origin> byref_result) "
      "throws -> !brox.scalar<bool>>",
      8);
  Function caller = function("caller", "!lit.fn<() -> ()>", 20);
  Function outer = function("outer", "!lit.fn<() -> ()>", 40);
  // A dynamic value has to be defined by an operation in some body. It is placed in `outer`, so
  // `caller` stays free of run-time code while its parameter emitter is handed the register.
  IREmitter body = bodyOf(outer);
  mlir::Value dynamic = constantRegister(body, 5);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());

  // The callee is a `PValue`, so a row can vary the function and its arguments but cannot describe
  // a callee that is itself dynamic.
  struct Case {
    const char *name;
    PValue callee;
    llvm::SmallVector<ASTExprAnd<AnyValue>, 1> args;
    const char *message;
  };
  Case cases[] = {
      {"dynamic argument",
       symbolOf(callee),
       {{SRValue(dynamic), &a}},
       "cannot use a dynamic value in type parameter"},
      {"raising callee",
       symbolOf(raising),
       {},
       "cannot call raising function "
       "in type parameter"},
  };
  for (Case &row : cases) {
    SCOPED_TRACE(row.name);
    // The recorded messages are shared by the rows. Without clearing them, the second row would
    // see two entries and its exact match on one would fail.
    messages.clear();
    IREmitter emitter(*caller.decl, EC_TypeParameter);
    EXPECT_FALSE(emitCall(emitter, row.callee, row.args, &call,
                          ExprDest(EC_TypeParameter)));
    EXPECT_THAT(messages, ElementsAre(row.message));
  }

  // A dynamic callee has no compile-time application.
  messages.clear();
  IREmitter emitter(*caller.decl, EC_TypeParameter);
  // The operands are built by hand so that `emitCallUnchecked` can be given a register as callee.
  // The argument is a compile-time `1`, which leaves the callee as the only dynamic part, so the
  // report must be about it.
  CallOperands operands(CallSyntax::kIndirectCall, &call,
                        ExprDest(EC_TypeParameter),
                        {{PValue(intValue(1)), &a}});
  // The symbol of `f` is turned into a run-time value by a constant operation in the body of
  // `outer`. Although the constant's value is known, the wrapper `SRValue` makes it count as
  // dynamic.
  mlir::Value function =
      ParamConstantOp::create(body.getBuilder(),
                              body.getBuilder().getUnknownLoc(),
                              symbolOf(callee).get())
          .getResult();
  EXPECT_FALSE(
      emitter.emitCallUnchecked(SRValue(function), std::move(operands)));
  EXPECT_THAT(messages,
              ElementsAre("cannot use a dynamic value in type parameter"));
}

// In compile-time form a `read_mem` parameter still expects a reference, and there is no variable
// to point at. Both an owned and a borrowed memory value must therefore arrive as an attribute
// that stores the value into compile-time memory.
TEST_F(UncheckedCallEmissionTest, CompileTimeMemoryArgumentsPassTheirValue) {
  Function callee = function(
      "f", "!lit.fn<(\"a\": !lit.ref<i64, imm #lit.any.origin> read_mem) -> "
           "i64>");
  Function caller = function("caller", "!lit.fn<() -> ()>", 20);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  for (bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "owned" : "borrowed");
    messages.clear();
    IREmitter emitter(*caller.decl, EC_TypeParameter);
    PValue three(intValue(3));
    AnyValue argument = owned ? AnyValue(PMRValue::getFromPValue(three))
                              : AnyValue(PMBValue::getFromPValue(three));
    CValue result = emitCall(emitter, symbolOf(callee), {{argument, &a}}, &call,
                             ExprDest(EC_TypeParameter));
    ASSERT_TRUE(result);
    EXPECT_THAT(messages, IsEmpty());
    auto apply = llvm::cast<ParamOperatorAttr>(result.getIfPValue().get());
    ASSERT_EQ(apply.getOperands().size(), 2u);
    // The wrappers come off from the inside of this expression outwards: first a possible rebind
    // to the parameter's type, then type sugar. Only then can the attribute's real kind be tested.
    EXPECT_TRUE(llvm::isa<Q::StoreToMemAttr>(SugarAttr::strip(
        ParamOperatorAttr::stripRebind(apply.getOperands()[1]))));
  }
}

// Calling through a register must give a `CallIndirectOp` whose callee is that very value. The
// tail rule is the same as for direct calls: one plain integer argument still allows the mark.
TEST_F(UncheckedCallEmissionTest, IndirectCallsEmitTheCalleeAsARegister) {
  Function callee = function("f", "!lit.fn<(\"a\": i64) -> i64>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  mlir::Value function =
      ParamConstantOp::create(emitter.getBuilder(),
                              emitter.getBuilder().getUnknownLoc(),
                              symbolOf(callee).get())
          .getResult();
  CallOperands operands(CallSyntax::kIndirectCall, &call,
                        ExprDest(EC_ExprStatement),
                        {{SRValue(constantRegister(emitter, 1)), &a}});
  ASSERT_TRUE(
      emitter.emitCallUnchecked(SRValue(function), std::move(operands)));
  EXPECT_THAT(messages, IsEmpty());
  // The checks sit inside the walk and would pass unnoticed if no indirect call existed. Counting
  // the visits and expecting exactly one closes that gap.
  unsigned indirect = 0;
  caller.op.walk([&](LIT::CallIndirectOp op) {
    ++indirect;
    EXPECT_EQ(op.getCallee(), function);
    EXPECT_EQ(op.getTailKind(), TailKind::tail);
  });
  EXPECT_EQ(indirect, 1u);
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

TEST_F(UncheckedCallEmissionTest, ExplicitDeinitOfAPlaceWarns) {
  Function callee = function(
      "f", "!lit.fn<(\"self\": !lit.ref<i64, mut #lit.any.origin> deinit_mem) "
           "-> !brox.none>");
  // The kind is set on the operation by hand, while the function is still called `f`. The
  // `__deinit__` in the warning thus follows from this mark and not from the symbol's name.
  callee.op.setSpecialFnKind(
      static_cast<uint8_t>(SpecialFunctionKind::kDeinit));
  Function caller = function("caller", "!lit.fn<() -> ()>", 20);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  for (bool place : {true, false}) {
    SCOPED_TRACE(place ? "place" : "temporary");
    messages.clear();
    IREmitter emitter = bodyOf(caller);
    mlir::Value x = local(emitter, "x");
    // Both passes use a local made the same way; only the wrapper differs. `MLValue` says the
    // variable lives on after the call, so a copy is destroyed, whereas `MRValue` gives the value
    // up and there is nothing to warn about.
    AnyValue receiver = place ? AnyValue(MLValue(x)) : AnyValue(MRValue(x));
    emitCall(emitter, symbolOf(callee), {{receiver, &a}}, &call);
    if (place)
      EXPECT_THAT(messages,
                  ElementsAre("explicit call to '__deinit__' destroys a copy "
                              "of the value; consider removing this call"));
    else
      EXPECT_THAT(messages, IsEmpty());
  }
}

} // namespace

namespace {

// The call passes nothing, so the operand must come from the `= 4` in the callee's type. The
// default is an attribute and becomes a register through a constant operation before the call.
TEST_F(UncheckedCallEmissionTest, DefaultArgumentsComeFromTheSignature) {
  Function callee = function("f", "!lit.fn<(\"a\": i64 = 4) -> i64>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue());
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee), {}, &call));
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  auto constant = op.getOperands()[0].getDefiningOp<ParamConstantOp>();
  ASSERT_TRUE(constant);
  EXPECT_EQ(constant.getValue(), intValue(4));
  EXPECT_TRUE(finishAndVerify(caller, emitter));
}

TEST_F(UncheckedCallEmissionTest, ComptimeArgumentsThatCannotBeCopied) {
  // Recording is set up again so that each message carries its position, severity and fix-its.
  // This has to happen before emission, because the expected texts below depend on that form.
  recordDiagnostics(sourceMgr, messages, /*withRanges=*/false);
  ASTDecl *structDecl = addStruct("S", file);
  mlir::Type record =
      ASTDecl::computeSelfTypeForStruct(structDecl->getOpAs<StructDeclOp>());
  std::string recordText;
  // The stream is a temporary that ends with this statement, so the printed type is complete in
  // `recordText` before the signature is put together from it.
  llvm::raw_string_ostream(recordText) << record;
  Function callee =
      function("f", "!lit.fn<(\"a\": !lit.ref<" + recordText +
                        ", imm #lit.any.origin> read_mem) -> i64>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  PValue value(mlir::TypedAttr(SingletonAttr::get(record)));
  // The value is known at compile time, but a `read_mem` parameter of a run-time call needs it in
  // memory. Getting it there takes a materialization, which the type `S` does not allow.
  EXPECT_FALSE(emitCall(emitter, symbolOf(callee), {{value, &a}}, &call));
  // The size is asserted before the two entries are read by index, so a missing note ends the test
  // instead of reading past the end.
  ASSERT_EQ(messages.size(), 2u);
  // Offsets count from 0 and columns from 1: the argument at offset 32 is reported at column 33,
  // and the call at offset 30 at column 31. The fix-its print raw offsets, so `30-30` is an
  // insertion at the call that replaces no text.
  EXPECT_EQ(messages[0], "1:33: error: cannot materialize comptime value of "
                         "type 'S' to runtime because it is not "
                         "'ImplicitlyCopyable'");
  // Both fix-its stand at the synthetic call's one location; the report
  // lists them by position.
  EXPECT_EQ(messages[1], "1:31: note: use 'comptime' to evaluate the entire "
                         "call at 'comptime' and materialize its result "
                         "[fix 30-30 ')'] [fix 30-30 'comptime(']");
  EXPECT_FALSE(onlyCall());
}

// The `ref` convention is given a bare `PValue`, without the memory wrappers used for `read_mem`
// above. The caller supplies no address, so emission must create the compile-time memory itself.
TEST_F(UncheckedCallEmissionTest, RefArgumentsInParameterMode) {
  Function callee = function(
      "f", "!lit.fn<(\"a\": !lit.ref<i64, imm #lit.any.origin> ref) -> i64>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter(*caller.decl, EC_TypeParameter);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  CValue result =
      emitCall(emitter, symbolOf(callee), {{PValue(intValue(3)), &a}}, &call,
               ExprDest(EC_TypeParameter));
  ASSERT_TRUE(result);
  EXPECT_THAT(messages, IsEmpty());
  auto apply = llvm::cast<ParamOperatorAttr>(result.getIfPValue().get());
  ASSERT_EQ(apply.getOperands().size(), 2u);
  // The compile-time value goes to the callee in compile-time memory.
  auto memory = llvm::dyn_cast<Q::StoreToMemAttr>(
      ParamOperatorAttr::stripRebind(apply.getOperands()[1]));
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory.getValue(), intValue(3));
}

} // namespace

namespace {

TEST_F(UncheckedCallEmissionTest, PlacesOfAnotherAddressSpaceAreWrittenBack) {
  Function callee = function(
      "f", "!lit.fn<(\"a\": !lit.ref<i64, mut #lit.any.origin> mut) -> "
           "!brox.none>");
  Function caller = function("caller",
                             "!lit.fn<(\"p\": !lit.ref<i64, mut p_o> mut) -> "
                             "!brox.none>",
                             20, {"p_o"});
  mlir::BlockArgument p = caller.op.getBodyRegion().front().getArgument(0);
  auto declared = llvm::cast<RefType>(p.getType());
  // Only the block argument's type is changed, to address space 1, and this comes before the
  // emitter is used so that emission sees the new type. The callee's parameter is in the default
  // address space, so `p` cannot be passed as it stands.
  p.setType(declared.getWithAddressSpace(
      mlir::IntegerAttr::get(mlir::IndexType::get(&context), 1)));
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee), {{MLValue(p), &a}}, &call));
  EXPECT_THAT(messages, IsEmpty());
  LIT::CallOp op = onlyCall();
  ASSERT_TRUE(op);
  // The place's value goes to a temporary before the call and comes back
  // after it.
  mlir::Value passed = peel(op.getOperands()[0]);
  ASSERT_TRUE(passed.getDefiningOp<VarDeclOp>());
  // Position matters and not just existence: the temporary has to be declared ahead of the call
  // that uses it. The comparison is valid only for operations of the same block.
  EXPECT_TRUE(passed.getDefiningOp()->isBeforeInBlock(op));
  bool writtenBack = false;
  // Walks the rest of the block after the call and looks for any operation with `p` among its
  // operands. Since the call itself receives the temporary, such a later use is the sign that the
  // changed value returns to the place.
  for (mlir::Operation *after = op->getNextNode(); after;
       after = after->getNextNode())
    for (mlir::Value operand : after->getOperands())
      writtenBack |= operand == p;
  EXPECT_TRUE(writtenBack);
}

} // namespace

namespace {

// The callee's type has a `byref_result` parameter, but an async call does not supply it. Contrast
// this with the synchronous tests, where emission fills that slot from a destination or a new
// variable.
TEST_F(UncheckedCallEmissionTest, AsyncCalleesGetNoSlots) {
  Function callee = function(
      "f", "!lit.fn<[1](\"x\": i64, ?, \"r\": !lit.ref<i64, mut *[0,0]> "
           "byref_result) async -> !brox.none>");
  Function caller = function("caller", "!lit.fn<() -> !brox.none>", 20);
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), x(at(32), AnyValue());
  mlir::Value one = constantRegister(emitter, 1);
  // The coroutine is the library's, which this run has not: only the call
  // itself is looked at.
  emitCall(emitter, symbolOf(callee), {{SRValue(one), &x}}, &call);
  unsigned calls = 0;
  caller.op.walk([&](AsyncCallOp op) {
    ++calls;
    // An assertion that fails in here leaves only the lambda, not the test, so the checks after
    // the walk still run. The single operand is `x`; a result slot would have made it two.
    ASSERT_EQ(op.getOperands().size(), 1u);
    EXPECT_EQ(op.getOperands()[0], one);
    // The signature declares one implicit origin, used by the result reference. With no slot to
    // take it from, the origin is still given, as a union with no members, so the list keeps the
    // length the type asks for.
    ASSERT_EQ(op.getImplicitOrigins().size(), 1u);
    auto empty = llvm::dyn_cast<OriginUnionAttr>(op.getImplicitOrigins()[0]);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty.getOperands().empty());
  });
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(countOps("lit.var.decl"), 0u);
}

} // namespace

namespace {

// The only argument is a register, which would earn a tail mark in the first test. What differs is
// the mutable capture of `p_o` in the callee's type: the callee may reach that storage without any
// operand showing it, so the mark must be absent.
TEST_F(UncheckedCallEmissionTest, CapturingCalleesAreNeverTailCalled) {
  Function callee = function("f", "!lit.fn<:{mut p_o}:(\"a\": i64) -> i64>");
  Function caller =
      function("caller", "!lit.fn<() -> !brox.none>", 20, {"p_o"});
  IREmitter emitter = bodyOf(caller);
  SyntheticNode call(at(30), AnyValue()), a(at(32), AnyValue());
  ASSERT_TRUE(emitCall(emitter, symbolOf(callee),
                       {{SRValue(constantRegister(emitter, 1)), &a}}, &call));
  EXPECT_THAT(messages, IsEmpty());
  ASSERT_TRUE(onlyCall());
  EXPECT_EQ(onlyCall().getTailKind(), TailKind::none);
}

} // namespace
