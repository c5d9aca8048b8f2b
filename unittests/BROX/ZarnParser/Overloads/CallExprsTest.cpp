//===- CallExprsTest.cpp - Gathering and dispatching call expressions -----===//
//
// What a call expression does before any candidate is looked at: the
// callee first, the arguments in order with their pass kinds, the errors
// that end the call early, and the dispatch by the callee's category. An
// overloaded callee hands its operand list to the listener, which lets the
// tests read the list as it was gathered.
//
//===----------------------------------------------------------------------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Parse/ParserListener.h"
#include "ZarnParser/SimpleStatements.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"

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

/// What one overloaded call told the listener.
struct HeardCall {
  std::vector<ASTDecl *> candidates;
  llvm::SMLoc loc;
  CallSyntax syntax;
  /// "keyword=style:expression-kind" per operand.
  std::vector<std::string> operands;
};

class RecordingListener : public ParserListener {
public:
  bool isInterestedInLoc(llvm::SMLoc) override { return true; }
  void onCall(llvm::ArrayRef<ASTDecl *> candidates, llvm::SMLoc loc,
              const CallOperands &operands) override {
    HeardCall heard{
        {candidates.begin(), candidates.end()}, loc, operands.getSyntax(), {}};
    for (const OperandValue &operand : operands.getOperands())
      heard.operands.push_back(
          (operand.keyword ? operand.keyword.getValue().str() + "=" : "") +
          stringifyArgUnpackStyle(operand.unpackStyle).str() + ":" +
          stringifyExprKind(operand.value.expr->getKind()).str());
    calls.push_back(std::move(heard));
  }
  std::vector<HeardCall> calls;
};

class CallExprsTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    state->setListener(&listener);
    builder.emplace(mlir::OpBuilder::atBlockEnd(module->getBody()));
  }

  /// The call `text` parses to, in a buffer of its own.
  const CallNode *parse(llvm::StringRef text) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "c.zarn"), {});
    buffer = sourceMgr.getMemoryBuffer(id)->getBufferStart();
    Lexer lexer(*state, sourceMgr.getMemoryBuffer(id));
    ParserBase parser(*state, lexer);
    const ExprNode *result = nullptr;
    ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
      if (!result)
        result = node;
    });
    return llvm::dyn_cast_if_present<CallNode>(result);
  }

  AnyValue emit(const CallNode *node) {
    IREmitter emitter(*file, *builder);
    ExprDest dest(EC_ExprStatement);
    AnyValue value = node->emitIR(dest, emitter);
    EXPECT_FALSE(dest.isSpecified());
    return value;
  }
  AnyValue emit(llvm::StringRef text) {
    const CallNode *node = parse(text);
    EXPECT_TRUE(node) << text.str();
    return node ? emit(node) : AnyValue();
  }
  /// The column (from 1) of `loc` in the last parsed buffer.
  size_t column(llvm::SMLoc loc) const { return loc.getPointer() - buffer + 1; }

  RecordingListener listener;
  std::optional<mlir::OpBuilder> builder;
  const char *buffer = nullptr;
};

TEST_F(CallExprsTest, AFailedCalleeEmitsNoArgument) {
  // Both names are unknown: only the callee is reported.
  EXPECT_FALSE(emit("nowhere(neither)"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("nowhere"), std::string::npos) << messages[0];
  EXPECT_THAT(listener.calls, IsEmpty());
}

TEST_F(CallExprsTest, AFailedArgumentEndsTheCallBeforeResolution) {
  addFn("f", file);
  addValue("a", intValue(1), file);
  EXPECT_FALSE(emit("f(a, missing, alsoMissing)"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("missing"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[0].find("alsoMissing"), std::string::npos);
  EXPECT_THAT(listener.calls, IsEmpty());
}

TEST_F(CallExprsTest, AnUnboundPackArgumentIsReportedAtTheAsterisk) {
  addFn("f", file);
  addValue("a", intValue(1), file);
  const CallNode *node = parse("f(a, *_)");
  ASSERT_TRUE(node);
  EXPECT_FALSE(emit(node));
  EXPECT_THAT(messages,
              ElementsAre("unbound packs not supported yet in runtime "
                          "arguments"));
  EXPECT_EQ(column(node->operands[1].loc), 6u);
  EXPECT_THAT(listener.calls, IsEmpty());
}

TEST_F(CallExprsTest, OperandsKeepTheirPassKindsAndExpressions) {
  ASTDecl *f = addFn("f", file);
  addValue("a", intValue(1), file);
  addValue("b", intValue(2), file);
  const CallNode *node = parse("f(a, k=b, *a, **b)");
  ASSERT_TRUE(node);
  (void)emit(node);
  ASSERT_EQ(listener.calls.size(), 1u);
  const HeardCall &heard = listener.calls[0];
  EXPECT_THAT(heard.candidates, ElementsAre(f));
  EXPECT_EQ(heard.loc, node->rParenLoc);
  EXPECT_EQ(heard.syntax, CallSyntax::kDirectCall);
  // The unpacked operands are paired with the names, not the asterisks.
  EXPECT_THAT(heard.operands,
              ElementsAre("positional:DeclRef", "k=keyword:DeclRef",
                          "star:DeclRef", "starstar:DeclRef"));
}

TEST_F(CallExprsTest, ACallWithoutArgumentsStillDispatches) {
  // A function that returns None, as every declared one without a result.
  auto generator = llvm::cast<FuncTypeGeneratorType>(
      mlir::parseType("!brox.generator<<>!lit.fn<() -> !brox.none> metadata "
                      "#brox.pog_list<[]>>",
                      &context));
  mlir::OpBuilder inFile = endOf(file);
  FnOp fn = FnOp::create(inFile, inFile.getUnknownLoc(), name("f"), name("f"),
                         generator);
  resolver->addDecl(fn.getOperation(), at(4), name("f"), file, {}, {}, -1);
  (void)emit("f()");
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_THAT(listener.calls[0].operands, IsEmpty());
}

TEST_F(CallExprsTest, AStructIsConstructed) {
  ASTDecl *s = addStruct("S", file);
  s->setResolvedness(DeclResolvedness::body);
  addValue("a", intValue(1), file);
  const CallNode *node = parse("S(a)");
  ASSERT_TRUE(node);
  (void)emit(node);
  // Constructor emission tells of the initializers it weighs.
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0].syntax, CallSyntax::kTypeCall);
  EXPECT_THAT(listener.calls[0].operands, ElementsAre("positional:DeclRef"));
}

TEST_F(CallExprsTest, ATypeWithoutDeclarationCannotBeConstructed) {
  addValue("I", PValue(mlir::Type(mlir::IntegerType::get(&context, 64))).get(),
           file);
  addValue("a", intValue(1), file);
  EXPECT_FALSE(emit("I(a)"));
  EXPECT_THAT(messages, ElementsAre("cannot construct type '__mlir_type.i64'"));
  // The arguments come first: one that fails is the only report.
  messages.clear();
  EXPECT_FALSE(emit("I(missing)"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("missing"), std::string::npos) << messages[0];
}

TEST_F(CallExprsTest, AnUnresolvedLiteralCannotBeCalled) {
  SyntheticNode elements(at(10), AnyValue());
  InitializerUValue literal =
      InitializerUValue::create(InitializerUValue::Syntax::ListLiteral,
                                CallOperands(CallSyntax::kDirectCall, &elements,
                                             ExprDest(EC_CollectionLiteral)));
  SyntheticNode callee(at(11), literal);
  CallNode call(&callee, at(12), {}, at(13));
  EXPECT_FALSE(emit(&call));
  EXPECT_THAT(messages, ElementsAre("cannot call this unresolved expression"));
}

} // namespace
