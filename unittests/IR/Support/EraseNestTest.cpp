//===- EraseNestTest.cpp --------------------------------------------------===//

#include "IR/Support/EraseNest.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

namespace {

/// A chain of `depth` ops, each holding the next in its one region's block,
/// each using a value of the level above and its block's argument, as an
/// elif chain's arms do; the outermost is appended to `block`.
mlir::Operation *buildNest(mlir::OpBuilder &builder, mlir::Block &block,
                           unsigned depth) {
  mlir::Location loc = builder.getUnknownLoc();
  mlir::Type i1 = builder.getI1Type();
  builder.setInsertionPointToEnd(&block);
  mlir::OperationState outerState(loc, "test.value");
  outerState.addTypes(i1);
  mlir::Value above = builder.create(outerState)->getResult(0);
  mlir::Operation *outermost = nullptr;
  for (unsigned level = 0; level != depth; ++level) {
    mlir::OperationState state(loc, "test.arm");
    state.addOperands(above);
    state.addRegion();
    mlir::Operation *arm = builder.create(state);
    if (!outermost)
      outermost = arm;
    mlir::Block *body =
        builder.createBlock(&arm->getRegion(0), {}, {i1}, {loc});
    mlir::OperationState use(loc, "test.use");
    use.addOperands({above, body->getArgument(0)});
    use.addTypes(i1);
    above = builder.create(use)->getResult(0);
  }
  return outermost;
}

TEST(EraseNestTest, DeepNestsGoWithTheirUses) {
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  mlir::OpBuilder builder(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::ModuleOp::create(builder.getUnknownLoc());
  mlir::Block &top = *module->getBody();

  // A region emptied in place takes a new body, as a stored one replaces it.
  buildNest(builder, top, 10000);
  mlir::OperationState holderState(builder.getUnknownLoc(), "test.holder");
  holderState.addRegion();
  builder.setInsertionPointToEnd(&top);
  mlir::Operation *holder = builder.create(holderState);
  mlir::Block *held = builder.createBlock(&holder->getRegion(0));
  buildNest(builder, *held, 10000);
  Q::clearNest(holder->getRegion(0));
  EXPECT_TRUE(holder->getRegion(0).empty());
  builder.createBlock(&holder->getRegion(0));
  EXPECT_TRUE(holder->getRegion(0).hasOneBlock());

  // One op of a block goes with everything below it; the rest stays.
  mlir::Operation *nest = buildNest(builder, top, 10000);
  size_t before = top.getOperations().size();
  Q::eraseNest(nest);
  EXPECT_EQ(top.getOperations().size(), before - 1);

  Q::clearNest(module->getBodyRegion());
  EXPECT_TRUE(module->getBodyRegion().empty());
}

TEST(EraseNestTest, OwnersEraseTheirNests) {
  mlir::MLIRContext context;
  context.allowUnregisteredDialects();
  mlir::OpBuilder builder(&context);
  auto makeModule = [&] {
    mlir::ModuleOp module = mlir::ModuleOp::create(builder.getUnknownLoc());
    buildNest(builder, *module.getBody(), 10000);
    return module;
  };

  // Going out of scope, being assigned over, being moved from and being
  // reset each erase what is held exactly once.
  {
    Q::OwningNestRef<mlir::ModuleOp> owned = makeModule();
  }
  Q::OwningNestRef<mlir::ModuleOp> owned = makeModule();
  owned = makeModule();
  Q::OwningNestRef<mlir::ModuleOp> moved = std::move(owned);
  EXPECT_FALSE(owned);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->getBody()->getOperations().size(), 2u);
  moved.reset();
  EXPECT_FALSE(moved);
  moved.reset();

  // An owner of any op, taken over from MLIR's own.
  mlir::OwningOpRef<mlir::ModuleOp> plain = makeModule();
  Q::OwningNestRef<mlir::Operation *> generic(std::move(plain));
  EXPECT_FALSE(plain);
  EXPECT_TRUE(generic);
}

} // namespace
