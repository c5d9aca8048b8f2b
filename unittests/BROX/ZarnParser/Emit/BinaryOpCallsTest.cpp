//===- BinaryOpCallsTest.cpp - Operator calls of kinds without methods ----===//
//
// Every binary kind that reaches the operator call has a method when it
// comes from source; the kinds without one are refused with one error at
// the node, before either operand is asked for a method.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXOps.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;

namespace {

class BinaryOpCallsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }
  std::optional<mlir::OpBuilder> builder;
};

TEST_F(BinaryOpCallsTest, AKindWithoutAForwardMethodIsNotSupported) {
  IREmitter emitter(*file, *builder);
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);
  mlir::Value reg = ParamConstantOp::create(
                        *builder, builder->getUnknownLoc(),
                        llvm::cast<mlir::TypedAttr>(SingletonAttr::get(i64)))
                        .getResult();
  SyntheticNode lhs(at(3), AnyValue(SRValue(reg)));
  SyntheticNode rhs(at(7), AnyValue(SRValue(reg)));
  for (ExprNode::Kind kind :
       {ExprNode::kBoolOr, ExprNode::kBoolAnd, ExprNode::kWalrus,
        ExprNode::kTypePattern, ExprNode::kAssign}) {
    messages.clear();
    BinOpNode node(kind, &lhs, at(5), &rhs);
    ExprDest dest(EC_OperatorArgument);
    EXPECT_FALSE(emitBinOpCall({AnyValue(SRValue(reg)), &lhs},
                               {AnyValue(SRValue(reg)), &rhs}, kind, dest,
                               &node, emitter))
        << stringifyExprKind(kind).str();
    EXPECT_THAT(messages, ElementsAre("operator not yet supported"))
        << stringifyExprKind(kind).str();
  }
}

} // namespace
