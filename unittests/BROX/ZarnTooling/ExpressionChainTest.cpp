//===- ExpressionChainTest.cpp - REPL expressions parsed one after another ===//

#include "RecordingREPLListener.h"
#include "ToolingFixture.h"

#include "BROX/ZarnTooling/REPLListener.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::Testing::ToolingTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace {

/// Expressions parsed over the test library, which holds what the wrapper
/// text imports.
class ExpressionChainTest : public ToolingTest {
protected:
  // Gives every test a fresh context, so its chain of expressions starts empty and entry names
  // such as cell1 can be used again. Tests feed expressions in order through parse or parseOk; the
  // declarations of one that succeeds are visible to those after it, while one that fails leaves
  // nothing behind.
  void SetUp() override { parser = makeContext(); }

  /// Parses `text` as the next expression, in a buffer of its own named
  /// after the entry.
  ZarnParserContext::ParsedREPLExpr parse(llvm::StringRef entry,
                                          llvm::StringRef text) {
    // The text is copied into a buffer that the source manager then owns, so it outlives the
    // caller's string. The entry name doubles as the buffer name, which is why reports start with
    // text such as "cell2:3: ".
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, entry), llvm::SMLoc());
    return parser->parseREPLExpression(listener, id, entry, {});
  }

  /// Parses `text`, which must succeed.
  ASTDecl *parseOk(llvm::StringRef entry, llvm::StringRef text) {
    // The listener gathers reports over all calls, so a test that has provoked an error must clear
    // them before it comes here, or the check for an empty list fails on the old ones.
    ZarnParserContext::ParsedREPLExpr parsed = parse(entry, text);
    EXPECT_NE(parsed.entryDecl, nullptr) << text.str();
    EXPECT_THAT(listener.located(), IsEmpty()) << text.str();
    return parsed.moduleDecl;
  }

  std::unique_ptr<ZarnParserContext> parser;
  // Shared by all expressions of a test: it keeps one wrapper text per expression as well as the
  // reports.
  Q::Testing::RecordingREPLListener listener;
};

TEST_F(ExpressionChainTest, LaterExpressionsSeeEarlierDeclarations) {
  ASTDecl *first = parseOk("cell1", "def twice(x: Int) -> Int:\n"
                                    "    return x\n"
                                    "struct Pair:\n"
                                    "    var a: Int\n"
                                    "comptime Width = Int\n"
                                    "from std.collections import List\n");
  ZarnParserContext::ParsedREPLExpr second =
      parse("cell2", "var y = twice(1)\n");
  ASSERT_NE(second.entryDecl, nullptr);
  EXPECT_THAT(listener.located(), IsEmpty());

  // Only the first expression imports what the wrapper needs.
  ASSERT_THAT(listener.wrapped, SizeIs(2));
  EXPECT_THAT(listener.wrapped[0], StartsWith("from std.memory import"));
  EXPECT_THAT(listener.wrapped[1], StartsWith("struct __zarn_repl_context__"));

  // Functions, structs, aliases and imports all reach the second module.
  for (llvm::StringRef name : {"twice", "Pair", "Width", "List"}) {
    // The lists hold declaration pointers, so equality means the second module finds the very
    // declarations of the first, not copies of them.
    EXPECT_EQ(second.moduleDecl->lookupInCurrentScope(name),
              first->lookupInCurrentScope(name))
        << name.str();
  }
  // The entry is a function placed directly in the module of its expression.
  EXPECT_TRUE(second.entryDecl->getOpAs<FnOp>());
  EXPECT_EQ(second.entryDecl->getParent(), second.moduleDecl);
}

// A struct or alias declared again replaces the earlier one, while a function with another
// signature joins the earlier one in an overload set.
TEST_F(ExpressionChainTest, RedefinitionsHideAndFunctionsOverload) {
  ASTDecl *first = parseOk("cell1", "struct Point:\n"
                                    "    var x: Int\n"
                                    "comptime Width = Int\n"
                                    "def f(x: Int) -> Int:\n"
                                    "    return x\n");
  ASTDecl *second = parseOk("cell2", "struct Point:\n"
                                     "    var y: Int\n"
                                     "comptime Width = Bool\n"
                                     "def f(x: Int, y: Int) -> Int:\n"
                                     "    return y\n");
  for (llvm::StringRef name : {"Point", "Width"}) {
    llvm::ArrayRef<ASTDecl *> found = second->lookupInCurrentScope(name);
    ASSERT_THAT(found, SizeIs(1)) << name.str();
    // One match alone could still be the old declaration; its parent shows that it belongs to the
    // second expression.
    EXPECT_EQ(found.front()->getParent(), second) << name.str();
  }
  llvm::ArrayRef<ASTDecl *> overloads = second->lookupInCurrentScope("f");
  // The two are f(x) from the first expression and f(x, y) from the second.
  ASSERT_THAT(overloads, SizeIs(2));
  EXPECT_TRUE(
      llvm::is_contained(overloads, first->lookupInCurrentScope("f").front()));
  // Both forms stay callable.
  parseOk("cell3", "var a = f(1)\nvar b = f(1, 2)\n");
}

// Every wrapper declares the same helper names. If these were carried forward like user functions,
// the third expression would find three of each; it must find just its own. The entry names of
// earlier expressions must not be visible at all.
TEST_F(ExpressionChainTest, GeneratedNamesAndEntriesStayInTheirModule) {
  ASTDecl *first = parseOk("cell1", "def one() -> Int:\n    return 1\n");
  parseOk("cell2", "var a = one()\n");
  ASTDecl *third = parseOk("cell3", "var b = one()\n");
  // No overload set grows by one per expression.
  for (llvm::StringRef name :
       {"__zarn_repl_expr_impl__", "__zarn_repl_context__", "cell3"})
    EXPECT_THAT(third->lookupInCurrentScope(name), SizeIs(1)) << name.str();
  for (llvm::StringRef name : {"cell1", "cell2"})
    EXPECT_THAT(third->lookupInCurrentScope(name), IsEmpty()) << name.str();
  // Reaches the third module through two earlier ones and must still be listed once.
  EXPECT_THAT(third->lookupInCurrentScope("one"), SizeIs(1));
  // What only the first wrapper imports stays reachable for later ones.
  for (llvm::StringRef name :
       {"__zarn_repl_UnsafePointer", "__zarn_repl_Python", "UnsafePointer"}) {
    ASSERT_THAT(first->lookupInCurrentScope(name), SizeIs(1)) << name.str();
    EXPECT_EQ(third->lookupInCurrentScope(name),
              first->lookupInCurrentScope(name))
        << name.str();
  }
}

TEST_F(ExpressionChainTest, FailedExpressionsAreNotChained) {
  parseOk("cell1", "def g(x: Int) -> Int:\n    return x\n");
  ZarnParserContext::ParsedREPLExpr failed =
      parse("cell2", "def h() -> Int:\n"
                     "    return 1\n"
                     "var z = undefined_name\n");
  // A failed parse still returns a module, so only the entry declaration tells success from
  // failure.
  EXPECT_NE(failed.moduleDecl, nullptr);
  EXPECT_EQ(failed.entryDecl, nullptr);
  ASSERT_THAT(listener.located(), Not(IsEmpty()));
  // Reported at the user's own line.
  EXPECT_THAT(listener.located().front(), StartsWith("cell2:3: "));
  listener.reports.clear();

  // The next expression continues after the first one.
  EXPECT_EQ(parse("cell3", "var w = h()\n").entryDecl, nullptr);
  listener.reports.clear();
  // Finds g from the first expression, past two failed ones in between.
  ASTDecl *fourth = parseOk("cell4", "var w = g(1)\n");
  EXPECT_THAT(fourth->lookupInCurrentScope("h"), IsEmpty());
}

TEST_F(ExpressionChainTest, RemovingTheLastExpressionRestoresTheOneBefore) {
  parseOk("cell1", "def a() -> Int:\n    return 1\n");
  parseOk("cell2", "def b() -> Int:\n    return 2\n");
  // Takes cell2 off the chain, so b is unknown to the next expression while a from cell1 remains.
  parser->removeLastREPLExpression();
  EXPECT_EQ(parse("cell3", "var x = b()\n").entryDecl, nullptr);
  listener.reports.clear();
  ASTDecl *fourth = parseOk("cell4", "var x = a()\n");
  EXPECT_THAT(fourth->lookupInCurrentScope("b"), IsEmpty());

  // By now the chain holds cell1 and cell4, since cell3 failed and never joined. Two removals
  // empty it, and the third must abort. The death test runs that call in a child process, so the
  // parser here is not affected.
  parser->removeLastREPLExpression();
  parser->removeLastREPLExpression();
  EXPECT_DEATH(parser->removeLastREPLExpression(),
               "expected at least one REPL module");
}

// The check covers functions and variables alike, and a reserved name rejects the whole
// expression, even with a valid declaration before it as in the second case.
TEST_F(ExpressionChainTest, ReservedNamesAreRejected) {
  struct Case {
    const char *text;
    const char *diagnostic;
  } cases[] = {
      {"def __zarn_repl_helper() -> Int:\n    return 1\n",
       "cell:1: the name '__zarn_repl_helper' is reserved for the REPL; "
       "rename the declaration"},
      {"var y = 1\nvar __zarn_repl_x = 2\n",
       "cell:2: the name '__zarn_repl_x' is reserved for the REPL; rename "
       "the declaration"},
  };
  for (const Case &c : cases) {
    // Without this the reports of the previous case would still be listed, and the exact match
    // below would fail.
    listener.reports.clear();
    EXPECT_EQ(parse("cell", c.text).entryDecl, nullptr) << c.text;
    EXPECT_THAT(listener.located(), ElementsAre(c.diagnostic)) << c.text;
  }
  // Nothing of them joined the chain.
  listener.reports.clear();
  EXPECT_THAT(parseOk("next", "var y = 1\n")
                  ->lookupInCurrentScope("__zarn_repl_helper"),
              IsEmpty());
}

TEST_F(ExpressionChainTest, WrapperBuffersAreNamedAfterTheUsersBuffer) {
  unsigned id = sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("var a = 1\n\n# seventeen bytes\n"
                                           "var b = 2\n",
                                           "input"),
      llvm::SMLoc());
  llvm::StringRef whole = sourceMgr.getMemoryBuffer(id)->getBuffer();
  // The wrapper buffer comes before the modules its parse reads.
  unsigned wrapperId = sourceMgr.getNumBuffers() + 1;
  // Takes exactly the first line. A slice that starts at the beginning of its buffer gets the
  // plain wrapper name, without an offset.
  ASSERT_NE(parser
                ->parseREPLExpression(listener, id, whole.take_front(10),
                                      "at_start", {}, nullptr, false)
                .entryDecl,
            nullptr);
  EXPECT_EQ(sourceMgr.getMemoryBuffer(wrapperId)->getBufferIdentifier(),
            "input wrapper");
  // Buffer ids count from 1, so the next one is the current number plus one. It has to be worked
  // out again because the first parse added buffers of its own.
  wrapperId = sourceMgr.getNumBuffers() + 1;
  size_t offset = whole.find("var b");
  ASSERT_EQ(offset, 29u);
  ASSERT_NE(parser
                ->parseREPLExpression(listener, id, whole.drop_front(offset),
                                      "later", {}, nullptr, false)
                .entryDecl,
            nullptr);
  // The slice starts 29 bytes into its buffer, and that offset goes into the name, which keeps the
  // two wrappers apart. The trailing space is part of the expected name.
  EXPECT_EQ(sourceMgr.getMemoryBuffer(wrapperId)->getBufferIdentifier(),
            "input wrapper_at(29) ");
  EXPECT_THAT(listener.located(), IsEmpty());
}

// Id 0 is never valid, because the source manager numbers its buffers from 1, and 99 lies beyond
// the last one. Both must abort with the same message rather than report through the listener.
TEST_F(ExpressionChainTest, BuffersMustBeTheSourceManagers) {
  EXPECT_DEATH(parser->parseREPLExpression(listener, 0, "e", {}),
               "a REPL expression must be a buffer of the context's source "
               "manager");
  EXPECT_DEATH(parser->parseREPLExpression(listener, 99, "e", {}),
               "a REPL expression must be a buffer of the context's source "
               "manager");
}

} // namespace
