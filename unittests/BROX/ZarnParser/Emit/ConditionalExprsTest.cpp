//===- ConditionalExprsTest.cpp - What each arm of a conditional knows ----===//
//
// A conditional on a compile-time condition emits each arm in a scope that
// assumes the condition (the true arm) or its negation (the false arm); the
// arms here record what their scope assumes when they are emitted.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Resolve/Constraints.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/Support/IndentedOstream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

/// An arm that gives `value` and records the assumptions of the scope it is
/// emitted in.
class RecordingArm : public ExprNode {
public:
  RecordingArm(llvm::SMLoc loc, AnyValue value)
      : ExprNode(kSynthetic), loc(loc), value(std::move(value)) {}
  llvm::SMLoc getLoc() const override { return loc; }
  Q::SourceRange getRange() const override { return {loc, loc}; }
  void print(mlir::raw_indented_ostream &os) const override { os << "arm"; }
  AnyValue emitIR(ExprDest &dest, IREmitter &emitter) const override {
    assumptions = ASTDecl::getAssumptionsFromScope(&emitter.getDecl());
    return emitter.emitResult(value, this, dest);
  }

  llvm::SMLoc loc;
  AnyValue value;
  mutable llvm::SmallVector<ConstraintAttr, 6> assumptions;
};

class ConditionalExprsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    i64 = mlir::IntegerType::get(&context, 64);
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
    // A compile-time condition that is not a constant.
    condition = ParamDeclRefAttr::get(llvm::StringRef("c"),
                                      SIMDType::getScalarBoolType(&context));
  }
  mlir::Value reg() {
    return ParamConstantOp::create(
               *builder, builder->getUnknownLoc(),
               llvm::cast<mlir::TypedAttr>(SingletonAttr::get(i64)))
        .getResult();
  }

  mlir::Type i64;
  mlir::TypedAttr condition;
  std::optional<mlir::OpBuilder> builder;
};

TEST_F(ConditionalExprsTest, EachArmAssumesItsSideOfTheCondition) {
  IREmitter emitter(*file, *builder);
  SyntheticNode cond(at(6), AnyValue(PValue(condition)));
  RecordingArm whenTrue(at(2), AnyValue(SRValue(reg())));
  RecordingArm whenFalse(at(12), AnyValue(SRValue(reg())));
  IfElseOpNode node(&whenTrue, at(4), &cond, at(10), &whenFalse);

  ExprDest dest(EC_ExprStatement);
  AnyValue result = emitter.emitExpr(&node, dest);
  ASSERT_TRUE(result.getIfSRValue());
  EXPECT_THAT(messages, IsEmpty());

  mlir::Location loc = state->translateLocation(at(4));
  ConstraintAttr holds = buildBranchAssumption(condition, false, loc);
  ConstraintAttr fails = buildBranchAssumption(condition, true, loc);
  EXPECT_THAT(whenTrue.assumptions, Contains(holds));
  EXPECT_THAT(whenTrue.assumptions, Not(Contains(fails)));
  EXPECT_THAT(whenFalse.assumptions, Contains(fails));
  EXPECT_THAT(whenFalse.assumptions, Not(Contains(holds)));
  // The enclosing scope knows neither.
  EXPECT_THAT(ASTDecl::getAssumptionsFromScope(file), Not(Contains(holds)));
  EXPECT_THAT(ASTDecl::getAssumptionsFromScope(file), Not(Contains(fails)));

  // The arms' values are yielded from a `brox.param.if` on the condition,
  // whose one result is the expression's value.
  auto paramIf =
      llvm::dyn_cast<ParamIfOp>(result.getIfSRValue().get().getDefiningOp());
  ASSERT_TRUE(paramIf);
  EXPECT_EQ(paramIf.getCond(), condition);
  EXPECT_EQ(paramIf->getResult(0).getType(), i64);
  for (mlir::Region *region :
       {&paramIf.getThenRegion(), &paramIf.getElseRegion()}) {
    auto yield = llvm::dyn_cast<ParamYieldOp>(region->front().getTerminator());
    ASSERT_TRUE(yield);
    EXPECT_EQ(yield->getNumOperands(), 1u);
  }
}

TEST_F(ConditionalExprsTest, WithoutBuilderTheArmsFoldToACondition) {
  IREmitter emitter(*file, EC_ComptimeInitializer);
  mlir::TypedAttr one = mlir::IntegerAttr::get(i64, 1);
  mlir::TypedAttr two = mlir::IntegerAttr::get(i64, 2);
  SyntheticNode cond(at(6), AnyValue(PValue(condition)));
  RecordingArm whenTrue(at(2), AnyValue(PValue(one)));
  RecordingArm whenFalse(at(12), AnyValue(PValue(two)));
  IfElseOpNode node(&whenTrue, at(4), &cond, at(10), &whenFalse);

  ExprDest dest(EC_ComptimeInitializer);
  AnyValue result = emitter.emitExpr(&node, dest);
  EXPECT_THAT(messages, IsEmpty());
  auto folded =
      llvm::dyn_cast_if_present<ParamOperatorAttr>(result.getIfPValue().get());
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.getOpcode(), POC::cond);
  EXPECT_EQ(folded.getOperands().size(), 3u);
  EXPECT_EQ(folded.getOperands()[0], condition);
  EXPECT_EQ(folded.getOperands()[1], one);
  EXPECT_EQ(folded.getOperands()[2], two);

  mlir::Location loc = state->translateLocation(at(4));
  EXPECT_THAT(whenTrue.assumptions,
              Contains(buildBranchAssumption(condition, false, loc)));
  EXPECT_THAT(whenFalse.assumptions,
              Contains(buildBranchAssumption(condition, true, loc)));
}

} // namespace
