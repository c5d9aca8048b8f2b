//===- LITCallOpsTest.cpp -------------------------------------------------===//
//
// The call operations through their builders, accessors and the core call
// interface: direct and parametric callees, the default tail kind, the
// coroutine result of an asynchronous call, and which calls answer the
// interface.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"

#include "TestUtils/DialectTestFixture.h"

#include "gtest/gtest.h"

using namespace mlir;
using namespace Q::Testing;
namespace LIT = Q::BROX::LIT;

namespace {

// Exercises the call operations on one function that holds a direct call, a call of a parameter,
// an indirect call and an asynchronous call. Most tests parse this text afresh, pick the
// operations out by class or name, and compare what the accessors, the call interface and the
// builders say about them. Two of the calls share the class LIT::CallOp, and a walk meets them in
// textual order, so calls[0] is the direct call of @f and calls[1] the call of the parameter "h".
// Reordering the text would break those indices.
constexpr llvm::StringLiteral kCalls = R"(
  lit.fn @f(%a: index, %g: !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>) -> index {
    %r = lit.call musttail @f(%a, %g) : !brox.generator<<>!lit.fn<("a": index, "g": !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>) -> index> metadata #brox.pog_list<[]>>
    %p = lit.call [!brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>: #brox.param.decl.ref<"h"> : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>](%r)
    %i = lit.call_indirect %g(%p) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
    %c = lit.async.call [!brox.generator<<>!lit.fn<("x": index) async -> index> metadata #brox.pog_list<[]>>: #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<("x": index) async -> index> metadata #brox.pog_list<[]>>](%i)
    lit.return %i : index
    lit.end_fn
  })";

class LITCallOpsTest : public DialectTestFixture {};

TEST_F(LITCallOpsTest, OnlyCallsWithAnAttributeCalleeAnswerTheCallInterface) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  SmallVector<LIT::CallOp> calls;
  module->walk([&](LIT::CallOp op) { calls.push_back(op); });
  // Two and not four, because the indirect and the asynchronous call are operations of their own
  // classes. The check is fatal as the indexing below relies on it.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(isa<Q::BROX::BROXCallOpInterface>(calls[0].getOperation()));
  Operation *async = findOp(*module, "lit.async.call");
  EXPECT_TRUE(isa<Q::BROX::BROXCallOpInterface>(async));
  // Its callee is the SSA operand %g, so there is no callee attribute for the interface to hand
  // out.
  EXPECT_FALSE(
      isa<Q::BROX::BROXCallOpInterface>(findOp(*module, "lit.call_indirect")));
  // The callee's signature returns index, yet the call yields a coroutine instead of the plain
  // value.
  EXPECT_TRUE(isa<Q::BROX::CO::CoroutineType>(async->getResult(0).getType()));
  Operation *indirect = findOp(*module, "lit.call_indirect");
  // Operand 0 is the callee, so the arguments start at operand 1. The direct call keeps its callee
  // in an attribute, and both of its operands count as arguments.
  EXPECT_EQ(LIT::getCalleeArguments(indirect).size(), 1u);
  EXPECT_EQ(LIT::getCalleeArguments(indirect).front(), indirect->getOperand(1));
  EXPECT_EQ(LIT::getCalleeArguments(calls[0].getOperation()).size(), 2u);
}

TEST_F(LITCallOpsTest, TheSignatureOfACall) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  // A value callee of another dialect holds no function-type generator.
  OwningOpRef<ModuleOp> upstream = parseModule(R"(
    func.func @g(%fn: (index) -> index, %x: index) -> index {
      %r = func.call_indirect %fn(%x) : (index) -> index
      %s = func.call @g(%fn, %r) : ((index) -> index, index) -> index
      return %s : index
    })");
  ASSERT_TRUE(upstream);
  auto signature = [](Operation *op) {
    LIT::FnTypeGeneratorType type = LIT::getFnTypeFromCall(*op);
    return type ? printed(type.getBody().getArguments().front()) : "<none>";
  };
  SmallVector<LIT::CallOp> calls;
  module->walk([&](LIT::CallOp op) { calls.push_back(op); });
  ASSERT_EQ(calls.size(), 2u);
  struct Case {
    const char *what;
    Operation *op;
    const char *firstArgument;
  };
  const Case cases[] = {
      {"a direct call", calls[0], "index"},
      {"a call of a parameter", calls[1], "index"},
      {"an indirect call", findOp(*module, "lit.call_indirect"), "index"},
      {"an asynchronous call", findOp(*module, "lit.async.call"), "index"},
      {"no call", findOp(*module, "lit.return"), "<none>"},
      {"an upstream indirect call", findOp(*upstream, "func.call_indirect"),
       "<none>"},
      {"an upstream direct call", findOp(*upstream, "func.call"), "<none>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Must come before the lambda call, which dereferences the operation; a name that is not found
    // then fails under the row's label.
    ASSERT_TRUE(c.op);
    EXPECT_EQ(signature(c.op), c.firstArgument);
  }
  // The table compares the first argument alone, so this checks the complete type once.
  EXPECT_EQ(LIT::getFnTypeFromCall(*findOp(*module, "lit.call_indirect")),
            cast<LIT::CallIndirectOp>(findOp(*module, "lit.call_indirect"))
                .getCalleeType());
}

TEST_F(LITCallOpsTest, ADirectCallNamesItsSymbol) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  SmallVector<LIT::CallOp> calls;
  module->walk([&](LIT::CallOp op) { calls.push_back(op); });
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].getDirectCallee().getRootReference(), "f");
  EXPECT_EQ(calls[0].getTailKind(), Q::BROX::TailKind::musttail);
  // The callee is a parameter reference and no symbol, so the result is null. The text gives this
  // call no tail kind either, which reads back as none.
  EXPECT_FALSE(calls[1].getDirectCallee());
  EXPECT_EQ(calls[1].getTailKind(), Q::BROX::TailKind::none);

  auto call = cast<Q::BROX::BROXCallOpInterface>(calls[1].getOperation());
  IRRewriter rewriter(&context);
  // With a parameter as callee there is no known function body to inline, and the empty optional
  // says so.
  EXPECT_FALSE(call.prepInline(rewriter).has_value());
  EXPECT_EQ(call.getArguments().size(), 1u);
  TypedAttr other = calls[0].getCallee();
  // Replaces the callee attribute and nothing else. The call keeps its one operand although @f
  // takes two, which is why the operand count is checked and the call is not verified afterwards.
  call.setCalleeAttr(other);
  EXPECT_EQ(calls[1].getCallee(), other);
  EXPECT_EQ(calls[1]->getNumOperands(), 1u);
}

TEST_F(LITCallOpsTest, BuildersFillTheProperties) {
  OwningOpRef<ModuleOp> module = parseModule(kCalls);
  ASSERT_TRUE(module);
  auto indirect =
      cast<LIT::CallIndirectOp>(findOp(*module, "lit.call_indirect"));
  OpBuilder builder(indirect);
  // The empty braces stand for the implicit origins, between the callee and the arguments. The
  // tail kind differs from the default so that a builder dropping it would be noticed.
  auto copy = LIT::CallIndirectOp::create(
      builder, indirect.getLoc(), indirect->getResultTypes(),
      indirect.getCallee(), {}, indirect.getArguments(),
      Q::BROX::TailKind::tail);
  EXPECT_EQ(copy.getTailKind(), Q::BROX::TailKind::tail);
  EXPECT_TRUE(copy.getImplicitOrigins().empty());
  EXPECT_EQ(copy.getCalleeType(), indirect.getCalleeType());
  EXPECT_TRUE(succeeded(verify(copy)));
  auto async = cast<LIT::AsyncCallOp>(findOp(*module, "lit.async.call"));
  // No result type is passed; the builder has to work out the coroutine type from the callee.
  auto built = LIT::AsyncCallOp::create(
      builder, async.getLoc(), async.getCallee(), {}, async->getOperands());
  EXPECT_TRUE(isa<Q::BROX::CO::CoroutineType>(built.getResult().getType()));
  EXPECT_TRUE(succeeded(verify(built)));
  // A call created through the generic state gets the tail kind none.
  OperationState state(indirect.getLoc(), LIT::CallOp::getOperationName());
  OwningOpRef<Operation *> bare = Operation::create(state);
  EXPECT_EQ(cast<LIT::CallOp>(bare.get()).getTailKind(),
            Q::BROX::TailKind::none);
  EXPECT_TRUE(cast<LIT::CallOp>(bare.get()).getTailKindAttr());
}

TEST_F(LITCallOpsTest, ABindingInfersItsTypeAndHasNoEffects) {
  // Binding 4 to the first parameter N leaves a generator over M alone, so two index parameters go
  // in and one remains.
  OwningOpRef<ModuleOp> module = parseModule(R"(
    lit.fn @f(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
      %b = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
      lit.end_fn
    })");
  ASSERT_TRUE(module);
  auto bind = cast<LIT::BindParamsOp>(findOp(*module, "lit.bind_params"));
  EXPECT_TRUE(isMemoryEffectFree(bind));
  EXPECT_TRUE(isSpeculatable(bind));
  EXPECT_FALSE(bind.getDischargedAttr());
  OpBuilder builder(bind);
  Builder b(&context);
  // Takes no result type, so matching the type of the parsed operation shows that inference
  // arrives at the written one.
  auto built = LIT::BindParamsOp::create(
      builder, bind.getLoc(), bind.getCallee(), bind.getParamValues(),
      b.getDenseBoolArrayAttr({}));
  EXPECT_EQ(built.getResult().getType(), bind.getResult().getType());
  // Present and empty differ from absent.
  ASSERT_TRUE(built.getDischargedAttr());
  EXPECT_TRUE(built.getDischargedAttr().empty());
  EXPECT_TRUE(succeeded(verify(built)));
}

} // namespace
