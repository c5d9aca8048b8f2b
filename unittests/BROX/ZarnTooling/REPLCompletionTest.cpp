//===- REPLCompletionTest.cpp - Completing REPL expressions not run yet ---===//

#include "RecordingREPLListener.h"
#include "ToolingFixture.h"

#include "BROX/ZarnTooling/CodeCompletionListener.h"
#include "BROX/ZarnTooling/REPLListener.h"

#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::BROX::Zarn::CodeCompletionResult;
using Q::Testing::ToolingTest;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Kind = CodeCompletionResult::Kind;

/// Completion over the test library, which holds what the wrapper text
/// imports.
class REPLCompletionTest : public ToolingTest {
protected:
  // Runs before each test, so every test gets a parser whose chain of expressions is empty. The
  // chain then grows with parseOk() and shrinks with removeLastREPLExpression().
  void SetUp() override { parser = makeContext(); }

  // Adds `text` to the session as its next expression. The buffer is registered first because the
  // parser takes its id, and a null entryDecl is a non-fatal failure that shows the text, so the
  // calling test still runs on.
  ASTDecl *parseOk(llvm::StringRef entry, llvm::StringRef text) {
    // The source manager owns a copy, so `text` may be a temporary.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, entry), llvm::SMLoc());
    ZarnParserContext::ParsedREPLExpr parsed =
        parser->parseREPLExpression(listener, id, entry, {});
    EXPECT_NE(parsed.entryDecl, nullptr) << text.str();
    return parsed.moduleDecl;
  }

  // Keeps just the names of the results, in the order they came and with repeats, which a test
  // that counts a name depends on. `offset` is the cursor's position in `text`, counted in
  // characters from its start.
  std::vector<std::string> complete(llvm::StringRef text, size_t offset) {
    std::vector<std::string> names;
    for (const CodeCompletionResult &result :
         parser->codeCompleteREPLExpression(text, offset, {}))
      names.push_back(result.name);
    return names;
  }

  std::unique_ptr<ZarnParserContext> parser;
  Q::Testing::RecordingREPLListener listener;
};

TEST_F(REPLCompletionTest, EarlierDeclarationsWithoutTouchingTheSession) {
  parseOk("cell1", "def alpha_fn() -> Int:\n    return 1\n");
  // Counted after the parse, which adds a buffer itself, so that any later growth could only come
  // from completing.
  unsigned buffers = sourceMgr.getNumBuffers();
  // Asks the parser directly rather than through complete(), which would lose the kind checked
  // below.
  std::vector<CodeCompletionResult> results =
      parser->codeCompleteREPLExpression("alp", 3, {});
  auto alpha = std::find_if(results.begin(), results.end(),
                            [](const CodeCompletionResult &result) {
                              return result.name == "alpha_fn";
                            });
  // Fatal on purpose: the next line dereferences the iterator.
  ASSERT_NE(alpha, results.end());
  EXPECT_EQ(alpha->kind, Kind::Function);
  // The session's own context gains nothing.
  EXPECT_EQ(sourceMgr.getNumBuffers(), buffers);
  EXPECT_THAT(messages, IsEmpty());

  // A second request sees the same; a later expression's names join.
  EXPECT_THAT(complete("alp", 3), Contains("alpha_fn"));
  parseOk("cell2", "def beta_fn() -> Int:\n    return 2\n");
  // With the cursor before the "x" the partial name is empty, so nothing is filtered by prefix and
  // one request can show the names of both expressions.
  std::vector<std::string> both = complete("x", 0);
  EXPECT_THAT(both, Contains("alpha_fn"));
  EXPECT_THAT(both, Contains("beta_fn"));
}

TEST_F(REPLCompletionTest, AReplacedExpressionIsRebuiltNotCounted) {
  parseOk("cell1", "def alpha_fn() -> Int:\n    return 1\n");
  parseOk("cell2", "def beta_fn() -> Int:\n    return 2\n");
  // This request is needed to fill the cache with cell1 and cell2. Without it the replacement
  // below would meet no outdated entry.
  EXPECT_THAT(complete("x", 0), Contains("beta_fn"));
  // As many modules as before, but the last is another one.
  parser->removeLastREPLExpression();
  parseOk("cell3", "def gamma_fn() -> Int:\n    return 3\n");
  std::vector<std::string> names = complete("x", 0);
  EXPECT_THAT(names, Contains("alpha_fn"));
  EXPECT_THAT(names, Contains("gamma_fn"));
  // A cache that compared only lengths would find two modules both times and still offer beta_fn.
  EXPECT_THAT(names, Not(Contains("beta_fn")));
  // A shorter chain drops what the cache had beyond it.
  parser->removeLastREPLExpression();
  // The chain is now cell1 alone, while the request before it had seen two modules.
  names = complete("x", 0);
  EXPECT_THAT(names, Contains("alpha_fn"));
  EXPECT_THAT(names, Not(Contains("gamma_fn")));
}

// The cache rebuilds each expression's declarations after the last one's,
// handing one table of names on from module to module, also to those of a
// later request: what an earlier module declared, redefined, overloaded or
// extended stays as later modules see it.
TEST_F(REPLCompletionTest, TheCachedChainHandsItsNamesOn) {
  // Each declaration has its own part in what follows: Point is used by later modules, twice gains
  // an overload, and gone_fn is redefined.
  parseOk("cell1", "struct Point:\n    var north: Int\n\n"
                   "def twice(x: Int) -> Int:\n    return x + x\n\n"
                   "def gone_fn() -> Int:\n    return 1\n");
  // Caches cell1 on its own, so that cell2 and cell3 are added on top of the names left by an
  // earlier request.
  EXPECT_THAT(complete("tw", 2), Contains("twice"));
  // Declares twice again for Int and adds a Bool overload, repeats gone_fn with the same
  // signature, and reaches back to cell1 for Point.
  parseOk("cell2", "def twice(x: Int) -> Int:\n    return x * 2\n\n"
                   "def twice(x: Bool) -> Bool:\n    return x\n\n"
                   "def gone_fn() -> Int:\n    return 2\n\n"
                   "def uses(p: Point) -> Int:\n    return twice(p.north)\n");
  // Resolves only if names travel over two modules: uses and twice come from cell2, Point from
  // cell1.
  parseOk("cell3", "def later_fn(p: Point) -> Int:\n"
                   "    return uses(p) + twice(p.north)\n");
  std::vector<std::string> names = complete("x", 0);
  for (const char *name : {"Point", "twice", "gone_fn", "uses", "later_fn"})
    EXPECT_THAT(names, Contains(name)) << name;
  // Offset 27 is the end of the text, right behind the dot: 16 characters in the first line, its
  // line break, and 10 in the second.
  EXPECT_THAT(complete("def f(p: Point):\n    _ = p.", 27), Contains("north"));
  // Two modules define gone_fn with one signature, so the later one must replace the earlier
  // instead of standing beside it.
  EXPECT_EQ(std::count(names.begin(), names.end(), "gone_fn"), 1);
  // A module the session dropped is rebuilt with those after it.
  parser->removeLastREPLExpression();
  // Takes the place of cell3, so the chain is three long again. The call to twice needs the names
  // as cell2 left them, without those of the removed module.
  parseOk("cell4", "def fourth_fn() -> Int:\n    return twice(4)\n");
  names = complete("x", 0);
  EXPECT_THAT(names, Contains("fourth_fn"));
  EXPECT_THAT(names, Contains("uses"));
  EXPECT_THAT(names, Not(Contains("later_fn")));
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_THAT(messages, IsEmpty()) << messages.front();
}

TEST_F(REPLCompletionTest, TheFirstExpressionsImportsStayVisible) {
  // Before any expression the completion wrapper imports them itself.
  EXPECT_THAT(complete("Unsa", 4), Contains("UnsafePointer"));
  // Later expressions see them through the chain, and so does completion.
  parseOk("cell1", "def alpha_fn() -> Int:\n    return 1\n");
  EXPECT_THAT(complete("Unsa", 4), Contains("UnsafePointer"));
  // Names UnsafePointer without importing it in its own text, so this parse succeeds only if the
  // name is visible from before.
  parseOk("cell2", "var p: UnsafePointer[mut=True, Int, MutAnyOrigin]\n");
  EXPECT_THAT(complete("Unsa", 4), Contains("UnsafePointer"));
  EXPECT_THAT(complete("x", 0), Contains("alpha_fn"));
}

TEST_F(REPLCompletionTest, GeneratedNamesAreFilteredUserNamesAreNot) {
  // Holds the generated prefix in its middle, which tells a filter on the start of a name from one
  // that searches the whole name.
  parseOk("cell1", "def my__zarn_repl_fn() -> Int:\n    return 1\n");
  std::vector<std::string> names = complete("x", 0);
  EXPECT_THAT(names, Contains("my__zarn_repl_fn"));
  for (const std::string &name : names)
    EXPECT_FALSE(llvm::StringRef(name).starts_with("__zarn_repl")) << name;
}

TEST_F(REPLCompletionTest, OnlyNamesThatContinueThePartialOne) {
  parseOk("cell1", "struct Point:\n"
                   "    var north: Int\n"
                   "    var east: Int\n"
                   "    var nothing: Int\n"
                   "\n"
                   "def north_of(p: Point) -> Int:\n"
                   "    return p.north\n"
                   "\n"
                   "def east_of(p: Point) -> Int:\n"
                   "    return p.east\n");
  // One request with the cursor at the end of `text`. The names in `offered` must come back, and
  // those in `left` must not, since they do not continue `partial` or do not belong at that place.
  struct Case {
    const char *text;
    // Every returned name must start with this. When it is empty, as after "p.", that check holds
    // for any name and the two lists do the work.
    const char *partial;
    std::vector<std::string> offered;
    std::vector<std::string> left;
  } cases[] = {
      {"nor", "nor", {"north_of"}, {"east_of", "Point", "Int"}},
      {"_ = north_of(Point()) + ea", "ea", {"east_of"}, {"north_of"}},
      // Members of a value's type.
      {"def f(p: Point):\n    _ = p.no",
       "no",
       {"north", "nothing"},
       {"east", "__init__", "north_of"}},
      {"def f(p: Point):\n    _ = p.", "", {"north", "east", "nothing"}, {}},
      // Module paths and the names a module offers for import.
      {"from std.coll", "coll", {"collections"}, {"math", "time"}},
      {"import std.co", "co", {"collections"}, {"math"}},
      {"from std.collections import Li", "Li", {"List"}, {"Dict", "Set"}},
      {"from std.collections import ", "", {"List", "Dict", "Set"}, {}},
      {"from std.collections import (Dict, Se", "Se", {"Set"}, {"Dict"}},
      {"from std import coll", "coll", {"collections"}, {"math"}},
  };
  for (const Case &c : cases) {
    llvm::StringRef text = c.text;
    std::vector<std::string> names = complete(text, text.size());
    // Passes on an empty answer too; the `offered` list, filled in each case, is what catches
    // that.
    for (const std::string &name : names)
      EXPECT_TRUE(llvm::StringRef(name).starts_with(c.partial))
          << text.str() << ": " << name;
    for (const std::string &name : c.offered)
      EXPECT_THAT(names, Contains(name)) << text.str();
    for (const std::string &name : c.left)
      EXPECT_THAT(names, Not(Contains(name))) << text.str();
  }
}

TEST_F(REPLCompletionTest, OffsetsAtTheStartTheEndAndBeyond) {
  parseOk("cell1", "def alpha_fn() -> Int:\n    return 1\n");
  llvm::StringRef text = "alpha_fn() + alp";
  std::vector<std::string> atEnd = complete(text, text.size());
  EXPECT_THAT(atEnd, Contains("alpha_fn"));
  // The text has 16 characters, so this asks at offset 21, which must give the same answer as the
  // end.
  EXPECT_EQ(complete(text, text.size() + 5), atEnd);
  EXPECT_THAT(complete(text, 0), Contains("alpha_fn"));
  // Inside an indented block the cursor travels with its line.
  EXPECT_THAT(complete("if True:\n    alp", 16), Contains("alpha_fn"));
}

TEST_F(REPLCompletionTest, ACacheServesItsLimitThenIsMadeAnew) {
  parseOk("cell1", "def alpha_fn() -> Int:\n    return 1\n");
  // Read from the environment so that the loop below fits the limit in force. With the variable
  // unset it is 50.
  int32_t limit = Q::detail::parseCompletionCacheLimit(
      std::getenv("ZARN_REPL_COMPLETION_CACHE_LIMIT"));
  std::vector<std::string> first = complete("alp", 3);
  // Together with the request above this makes limit + 2 requests, 52 for a limit of 50, so the
  // limit is passed and the answers on both sides of it are compared.
  for (int32_t i = 0; i < limit + 1; ++i)
    ASSERT_EQ(complete("alp", 3), first) << "request " << i;
}

// Leading digits count and text after them is ignored, while zero, a negative number or no number
// at all gives the default of 50. A value too large for 32 bits keeps its low bits: 4294967298 is
// 2^32 + 2 and yields 2.
TEST(CompletionCacheLimitTest, LimitTable) {
  struct Case {
    const char *text;
    int32_t limit;
  } cases[] = {
      {nullptr, 50}, {"", 50},    {"2", 2},     {"7 requests", 7},
      {"0", 50},     {"-3", 50},  {"many", 50}, {"4294967298", 2},
      {"+9", 9},     {" 12", 12},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Q::detail::parseCompletionCacheLimit(c.text), c.limit)
        << (c.text ? c.text : "(unset)");
}

} // namespace
