//===- MLIROpCallsTest.cpp - Attribute subscripts of inline MLIR ops ------===//
//
// What the parser never hands over: a subscript whose keywords repeat. The
// parser reports a keyword written twice, so these nodes are built from a
// parsed one with a keyword renamed; the emitters must still report the
// second binding rather than let one of the two vanish.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "ZarnParser/SimpleStatements.h"

#include "Dialect/LIT/IR/LITAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class MLIROpCallsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }

  /// The subscript `text` parses to, with the keyword of its operand at
  /// `renamed` changed to `keyword`.
  const SubscriptNode *parse(llvm::StringRef text, size_t renamed = 0,
                             llvm::StringRef keyword = {}) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "s.zarn"), {});
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
    ParserBase parser(*state, lexer);
    const SubscriptNode *result = nullptr;
    ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
      if (!result)
        result = llvm::dyn_cast<SubscriptNode>(node);
    });
    if (!result || keyword.empty())
      return result;
    llvm::SmallVector<Operand, 4> operands(result->operands.begin(),
                                           result->operands.end());
    operands[renamed].name = name(keyword);
    return state->allocPersistent<SubscriptNode>(
        result->base, result->lSquareLoc,
        state->getPersistentCopy(llvm::ArrayRef<Operand>(operands)),
        result->rSquareLoc);
  }

  UnboundMLIROperationAttr unbound(IREmitter &emitter) {
    return llvm::cast<UnboundMLIROperationAttr>(
        synthesizeMLIROpFromString("index.constant", emitter));
  }

  std::optional<mlir::OpBuilder> builder;
};

TEST_F(MLIROpCallsTest, AttributesAreBoundOnceAndSortedByName) {
  IREmitter emitter(*file, *builder);
  const SubscriptNode *node = parse(
      "__mlir_op.x[value=__mlir_attr.`1 : index`, other=__mlir_attr.unit]");
  ASSERT_TRUE(node);
  auto bound = llvm::dyn_cast_if_present<UnboundMLIROperationAttr>(
      bindAttributesToMLIROperatorCall(*node, unbound(emitter), emitter));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound.getName().getValue(), "index.constant");
  std::vector<std::string> keys;
  for (mlir::NamedAttribute entry : bound.getAttrs())
    keys.push_back(entry.getName().str());
  EXPECT_THAT(keys, ElementsAre("other", "value"));
  // Written directly, an untyped attribute stays as it is written.
  EXPECT_TRUE(llvm::isa<mlir::UnitAttr>(bound.getAttrs().get("other")));
  EXPECT_THAT(messages, IsEmpty());

  EXPECT_FALSE(bindAttributesToMLIROperatorCall(*node, bound, emitter));
  EXPECT_THAT(messages, ElementsAre("operation already has attributes"));
}

TEST_F(MLIROpCallsTest, ADuplicateAttributeIsReportedAtTheSecond) {
  IREmitter emitter(*file, *builder);
  const SubscriptNode *node = parse(
      "__mlir_op.x[value=__mlir_attr.`1 : index`, other=__mlir_attr.nope]",
      /*renamed=*/1, "value");
  ASSERT_TRUE(node);
  EXPECT_FALSE(
      bindAttributesToMLIROperatorCall(*node, unbound(emitter), emitter));
  // The second value is not even parsed: its text would be an error.
  EXPECT_THAT(messages, ElementsAre("duplicate attribute 'value'"));
}

TEST_F(MLIROpCallsTest, ADuplicateResultTypeOfATemplateIsReported) {
  IREmitter emitter(*file, *builder);
  const SubscriptNode *node =
      parse("__mlir_op[`index.constant 1`, _type=nowhere, other=nowhere]",
            /*renamed=*/2, "_type");
  ASSERT_TRUE(node);
  size_t before = module->getBody()->getOperations().size();
  ExprDest dest(EC_ExprStatement);
  EXPECT_FALSE(emitFStringSubscriptMLIROp(*node, dest, emitter));
  EXPECT_THAT(messages, ElementsAre("duplicate '_type' in __mlir_op[...]"));
  EXPECT_EQ(module->getBody()->getOperations().size(), before);
}

} // namespace
