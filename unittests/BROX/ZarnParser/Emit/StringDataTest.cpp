//===- StringDataTest.cpp - String expressions as compile-time data -------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Tests emitStringExprAsDataToStr, which turns a string expression into a compile-time data_to_str
// attribute or gives null. The setup declares a StringSpan struct, whose self type is the type the
// conversion aims at, and each test passes in one sort of value: symbolic, null, of the wrong
// type, or known only at run time. The result is checked together with the collected messages,
// since a failure must report exactly the expected errors.
class StringDataTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    ASTDecl *spanDecl = addStruct("StringSpan", file);
    span = ASTDecl::computeSelfTypeForStruct(spanDecl->getOpAs<StructDeclOp>());
    // Emplaced here because the module must exist first, which is also why the member is optional.
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }

  /// A compile-time value of type `type` that is not a constant.
  PValue symbolic(mlir::Type type) {
    return PValue(ParamDeclRefAttr::get(name("s"), type));
  }

  mlir::Type span;
  std::optional<mlir::OpBuilder> builder;
};

TEST_F(StringDataTest, SpanValueBecomesDataToStr) {
  IREmitter emitter(*file, *builder);
  PValue value = symbolic(span);
  SyntheticNode node(at(3), value);
  mlir::TypedAttr data =
      emitter.emitStringExprAsDataToStr(value, &node, at(3), EC_ComptimeAssert);
  // Fatal, since dyn_cast must not be given a null attribute.
  ASSERT_TRUE(data);
  EXPECT_THAT(messages, IsEmpty());
  auto op = llvm::dyn_cast<ParamOperatorAttr>(data);
  ASSERT_TRUE(op);
  EXPECT_EQ(op.getOpcode(), POC::data_to_str);
  ASSERT_EQ(op.getOperands().size(), 2u);
  // The value has the span type already, so it must arrive as the first operand without any
  // conversion around it.
  EXPECT_EQ(op.getOperands()[0], value.get());
  auto list = llvm::dyn_cast<ParamListAttr>(op.getOperands()[1]);
  ASSERT_TRUE(list);
  EXPECT_TRUE(list.getValues().empty());
  EXPECT_EQ(list.getType(), ParamListType::get(span));
}

// A null value gives a null result and stays silent, so passing one on adds no further error.
TEST_F(StringDataTest, NullValueReportsNothing) {
  IREmitter emitter(*file, *builder);
  SyntheticNode node(at(3), AnyValue());
  EXPECT_FALSE(emitter.emitStringExprAsDataToStr(CValue(), &node, at(3),
                                                 EC_ComptimeAssert));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(StringDataTest, ValueWithoutConversionToSpanIsOneError) {
  IREmitter emitter(*file, *builder);
  PValue value(intValue(3));
  SyntheticNode node(at(3), value);
  EXPECT_FALSE(
      emitter.emitStringExprAsDataToStr(value, &node, at(3), EC_Decorator));
  // ElementsAre with a single string demands exactly one message, so a follow-up error after the
  // failed conversion would fail the test.
  EXPECT_THAT(
      messages,
      ElementsAre(
          "cannot implicitly convert '__mlir_type.i64' to a `StringSpan`"));
}

TEST_F(StringDataTest, RunTimeSpanIsADynamicValue) {
  IREmitter emitter(*file, *builder);
  // The register comes from a constant operation and has the span type, so neither conversion nor
  // type is at fault. Wrapped as an SRValue it must still count as dynamic, even though its
  // defining operation holds a constant.
  mlir::Value reg = ParamConstantOp::create(
                        *builder, builder->getUnknownLoc(),
                        llvm::cast<mlir::TypedAttr>(SingletonAttr::get(span)))
                        .getResult();
  SyntheticNode node(at(3), AnyValue());
  EXPECT_FALSE(emitter.emitStringExprAsDataToStr(SRValue(reg), &node, at(3),
                                                 EC_ComptimeAssert));
  EXPECT_THAT(messages, ElementsAre("cannot use a dynamic value in 'comptime "
                                    "assert' expression"));
}

} // namespace
