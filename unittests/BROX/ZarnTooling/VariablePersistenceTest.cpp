//===- VariablePersistenceTest.cpp - REPL variables moved to the heap -----===//

#include "RecordingREPLListener.h"
#include "ToolingFixture.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/POP/IR/POPOps.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <set>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;
using Q::Testing::ToolingTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

/// Keeps the variables named in `kept`.
class KeepingListener : public Q::Testing::RecordingREPLListener {
public:
  bool shouldPersistVariable(llvm::StringRef name, mlir::Type type) override {
    RecordingREPLListener::shouldPersistVariable(name, type);
    return kept.count(name.str());
  }
  std::set<std::string> kept;
};

class VariablePersistenceTest : public ToolingTest {
protected:
  void SetUp() override { parser = makeContext(); }

  ZarnParserContext::ParsedREPLExpr parse(llvm::StringRef entry,
                                          llvm::StringRef text) {
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, entry), llvm::SMLoc());
    return parser->parseREPLExpression(listener, id, entry, {});
  }

  /// The names of the context struct's fields, in order.
  std::vector<std::string> contextFields(ASTDecl *module) {
    std::vector<std::string> names;
    StructDeclOp context =
        only(module, "__zarn_repl_context__")->getOpAs<StructDeclOp>();
    for (StructFieldOp field : context.getBody()->getOps<StructFieldOp>())
      names.push_back(field.getName().str());
    return names;
  }

  std::unique_ptr<ZarnParserContext> parser;
  KeepingListener listener;
};

TEST_F(VariablePersistenceTest, KeptVariablesLiveInSlotStorage) {
  listener.kept = {"a", "b"};
  ZarnParserContext::ParsedREPLExpr parsed =
      parse("cell", "var b = 2\nvar a = 1\nvar c = a\n");
  ASSERT_NE(parsed.entryDecl, nullptr);
  EXPECT_THAT(listener.located(), IsEmpty());
  // Every candidate is asked once, in name order, the generated flag too.
  EXPECT_THAT(listener.asked,
              ElementsAre("__zarn_repl_expr_failed", "a", "b", "c"));
  // One slot per kept variable, in name order.
  EXPECT_THAT(contextFields(parsed.moduleDecl),
              ElementsAre("__new_repl_var_a", "__new_repl_var_b"));

  ASTDecl *impl = only(parsed.moduleDecl, "__zarn_repl_expr_impl__");
  ASTDecl *body = only(impl, "__zarn_repl_expr_body__");
  FnOp bodyFn = body->getOpAs<FnOp>();
  std::vector<std::string> declared;
  bodyFn.walk([&](VarDeclOp var) { declared.push_back(var.getName().str()); });
  EXPECT_THAT(declared, ElementsAre("c"));

  // Each kept variable: its slot read from the context, storage of its
  // size and alignment written through the slot, the reference from it.
  // Each kept variable, right where it was declared: its slot read from
  // the context, storage of its size and alignment written through the
  // slot, the origin declared and the reference made from the storage.
  std::vector<std::string> perVariable = {
      "lit.ref.struct.ger",  "lit.ref.load",
      "brox.param.constant", "brox.param.constant",
      "pop.aligned_alloc",   "pop.store",
      "brox.param.declare",  "lit.ref.from_pointer.repl"};
  std::vector<std::string> persisted;
  bodyFn.walk([&](RefFromPointerREPLOp op) {
    persisted.push_back(op.getName().str());
    std::vector<std::string> sequence;
    for (mlir::Operation *at = op; at && sequence.size() < perVariable.size();
         at = at->getPrevNode())
      sequence.insert(sequence.begin(), at->getName().getStringRef().str());
    EXPECT_EQ(sequence, perVariable) << op.getName().str();
    auto storage = op.getPtr().getDefiningOp<POP::AlignedAllocOp>();
    ASSERT_TRUE(storage);
    auto size = storage.getSize().getDefiningOp<ParamConstantOp>();
    ASSERT_TRUE(size);
    EXPECT_EQ(llvm::cast<ParamOperatorAttr>(size.getValue()).getOpcode(),
              POC::get_sizeof);
  });
  EXPECT_THAT(persisted, ElementsAre("b", "a"));
  // The declarations now stand for the persistent references.
  for (llvm::StringRef name : {"a", "b"}) {
    ASTDecl *var = only(body, name);
    EXPECT_EQ(var->getOp(), nullptr) << name.str();
    ASSERT_NE(var->getRuntimeValue(), nullptr) << name.str();
  }
}

TEST_F(VariablePersistenceTest, DeclinedVariablesStayAsTheyAre) {
  ZarnParserContext::ParsedREPLExpr parsed =
      parse("cell", "var x = 1\nvar y = x\n");
  ASSERT_NE(parsed.entryDecl, nullptr);
  EXPECT_THAT(listener.asked, ElementsAre("__zarn_repl_expr_failed", "x", "y"));
  EXPECT_THAT(contextFields(parsed.moduleDecl), IsEmpty());
  size_t repl = 0;
  parsed.moduleDecl->getOp()->walk([&](RefFromPointerREPLOp) { ++repl; });
  EXPECT_EQ(repl, 0u);
}

TEST_F(VariablePersistenceTest, FailedExpressionsAskNothing) {
  listener.kept = {"x"};
  EXPECT_EQ(parse("cell", "var x = undefined_name\n").entryDecl, nullptr);
  EXPECT_THAT(listener.asked, IsEmpty());
}

} // namespace
