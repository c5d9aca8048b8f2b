//===- TupleNodeTest.cpp - Tuples asked whether they are places -----------===//

#include "FrontEndFixture.h"

#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/AsmParser/AsmParser.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <vector>

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using namespace Q::BROX::LIT::Testing;
using ::testing::IsEmpty;

namespace {

// Asks tuple nodes, through emitLValueIfImplicitlyTyped, whether they are places, and checks which
// node they hand back. The setup registers a small source buffer and an empty function, whose
// entry block receives whatever an emitter might produce. The helpers build names, parentheses and
// tuples over that buffer and keep them alive for the whole test, so results can be compared by
// pointer.
class TupleNodeTest : public FrontEndTest {
protected:
  void SetUp() override {
    start();
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "tuples.zarn"), {});
    // Refers to the copy held by the source manager, not to the literal, so names cut from it
    // point into a registered buffer.
    buffer = sourceMgr.getMemoryBuffer(id)->getBuffer();
    auto signature = llvm::cast<FuncTypeGeneratorType>(mlir::parseType(
        "!brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>",
        &context));
    mlir::OpBuilder atEnd = endOf(file);
    auto fn = FnOp::create(atEnd, atEnd.getUnknownLoc(), name("f"), name("f"),
                           signature);
    fnDecl = resolver->addDecl(fn.getOperation(), at(8), name("f"), file, {},
                               {}, -1);
    // Marks the declaration as fully resolved before any emitter is created on it.
    fnDecl->setResolvedness(DeclResolvedness::body);
    entry = &fn.getBodyRegion().front();
  }

  /// A name that no scope declares, at its first occurrence in the buffer.
  ExprNode *unknown(llvm::StringRef word) {
    // The word must occur in the text: q is found at offset 2, while a missing word would give an
    // empty name.
    size_t at = buffer.find(word);
    auto node = std::make_unique<DeclRefNode>(
        Identifier{buffer.substr(at, word.size())});
    return keep(std::move(node));
  }
  ExprNode *paren(ExprNode *inner) {
    return keep(
        std::make_unique<ParenNode>(inner->getLoc(), inner, inner->getLoc()));
  }
  // The list must not be empty, as the tuple takes its location from the first element. The
  // elements are copied to the heap because a braced argument list dies with the calling
  // statement; holding each vector by pointer keeps it in place when arrays grows.
  TupleNode *tuple(llvm::ArrayRef<ExprNode *> elements) {
    arrays.push_back(std::make_unique<std::vector<ExprNode *>>(elements.begin(),
                                                               elements.end()));
    auto node =
        std::make_unique<TupleNode>(elements.front()->getLoc(), *arrays.back());
    TupleNode *raw = node.get();
    keep(std::move(node));
    return raw;
  }
  // Takes ownership and returns a raw pointer, which stays valid when nodes grows because only the
  // owning pointers move.
  ExprNode *keep(std::unique_ptr<ExprNode> node) {
    nodes.push_back(std::move(node));
    return nodes.back().get();
  }

  // The emitter is gone by the time the caller reads the result, so a rewritten node must not
  // depend on its lifetime.
  ExprNode::ELVIITResult speculate(const TupleNode *node) {
    IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(entry),
                      mlir::OpBuilder::atBlockBegin(entry));
    return node->emitLValueIfImplicitlyTyped(emitter, PatternDeclKind::kNone,
                                             /*isAssignmentTarget=*/false);
  }

  static constexpr const char *text = "p q r";
  llvm::StringRef buffer;
  ASTDecl *fnDecl = nullptr;
  mlir::Block *entry = nullptr;
  std::vector<std::unique_ptr<ExprNode>> nodes;
  std::vector<std::unique_ptr<std::vector<ExprNode *>>> arrays;
};

TEST_F(TupleNodeTest, ElementsThatHandThemselvesBackGiveTheTupleBack) {
  TupleNode *node = tuple({unknown("p"), unknown("q")});
  ExprNode::ELVIITResult result = speculate(node);
  ASSERT_TRUE(std::holds_alternative<const ExprNode *>(result));
  // Compares pointers: the very same tuple must come back, not an equal copy.
  EXPECT_EQ(std::get<const ExprNode *>(result), node);
  EXPECT_THAT(messages, IsEmpty());
  // Asking the question must leave no operations behind in the function.
  EXPECT_TRUE(entry->empty());
}

TEST_F(TupleNodeTest, AnElementHandingBackAnotherNodeRewritesTheTuple) {
  ExprNode *inner = unknown("p");
  ExprNode *second = unknown("q");
  ExprNode *third = unknown("r");
  // The parentheses hand back what they enclose, even when nested twice, so (p), q, ((r)) must
  // become a new tuple of p, q, r.
  TupleNode *node = tuple({paren(inner), second, paren(paren(third))});
  ExprNode::ELVIITResult result = speculate(node);
  ASSERT_TRUE(std::holds_alternative<const ExprNode *>(result));
  const auto *rewritten =
      llvm::dyn_cast<TupleNode>(std::get<const ExprNode *>(result));
  ASSERT_TRUE(rewritten);
  EXPECT_NE(rewritten, node);
  // The new tuple keeps the source location of the one it replaces.
  EXPECT_EQ(rewritten->loc.getPointer(), node->loc.getPointer());
  EXPECT_THAT(rewritten->exprs, ::testing::ElementsAre(inner, second, third));
  EXPECT_THAT(messages, IsEmpty());
}

} // namespace
