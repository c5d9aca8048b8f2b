//===- CodeCompletionListenerTest.cpp - Candidates at a cursor ------------===//

#include "BROX/ZarnTooling/CodeCompletionListener.h"

#include "ToolingFixture.h"

#include "mlir/IR/Location.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace Q;
using namespace Q::BROX::LIT;
using Q::BROX::Zarn::CodeCompletionResult;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using Kind = CodeCompletionResult::Kind;

// Parses small sources with one cursor position and checks which candidates come back, in what
// order and of what kind. A test marks the cursor with a bar in the text or passes an explicit
// offset to complete, which strips the bar, hands the buffer to the context and resolves it as a
// module in the callback. The results are then reduced to names and searched by position. The
// parse counter tells an empty answer that came from a parse apart from one given without parsing.
class CodeCompletionListenerTest : public Q::Testing::ToolingTest {
protected:
  /// Completes at the "|" of `text` (removed first), parsing the buffer
  /// as a module of its own.
  std::vector<CodeCompletionResult> complete(llvm::StringRef marked,
                                             std::optional<size_t> at = {}) {
    size_t bar = marked.find('|');
    std::string text = marked.str();
    // The bar's index is taken before the bar is erased, so it becomes the index of the character
    // that followed it. For "import al|\n" the offset is 9, just past "al". An explicit offset
    // wins over the bar.
    size_t offset = at ? *at : bar;
    // Texts passed with an explicit offset have no bar, and erasing at npos would throw
    // std::out_of_range.
    if (bar != std::string::npos)
      text.erase(bar, 1);
    // Reset on every call, so the counter describes the latest request only.
    parses = 0;
    // The buffer reference does not own its characters; they live in the local text, which lasts
    // until this call has returned.
    return ZarnParserContext::codeCompleteInContext(
        *parser, llvm::MemoryBufferRef(text, "completion.zarn"), offset,
        [&](int bufferId) {
          ++parses;
          SharedState &state = parser->getSharedState();
          const llvm::MemoryBuffer *buffer =
              state.getSourceMgr().getMemoryBuffer(bufferId);
          ASTDecl *module = state.createModule(
              "completion", buffer,
              mlir::FileLineColLoc::get(&context, "completion.zarn", 1, 1));
          resolveForLSP(state.getDeclResolver(), *module);
        });
  }

  // Keeps the order of the results, so an index found in the names is also valid in the results
  // they came from.
  static std::vector<std::string>
  names(const std::vector<CodeCompletionResult> &results) {
    std::vector<std::string> out;
    for (const CodeCompletionResult &result : results)
      out.push_back(result.name);
    return out;
  }

  void SetUp() override { parser = makeContext(); }

  std::unique_ptr<ZarnParserContext> parser;
  unsigned parses = 0;
};

// Ends inside the body of f, so a tail indented by four spaces continues that body, with p and
// local in scope.
constexpr const char *kStruct = "struct P:\n"
                                "    var x: Int\n"
                                "    var y: Int\n"
                                "\n"
                                "def f(p: P):\n"
                                "    var local = 1\n";

// Gives the first match. A match at index 0 is still an engaged optional, so checking the result
// for truth tests presence, not position.
std::optional<size_t> indexOf(const std::vector<std::string> &names,
                              llvm::StringRef name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name)
      return i;
  return std::nullopt;
}

TEST_F(CodeCompletionListenerTest, MembersAfterADotComeFromTheValuesType) {
  std::vector<CodeCompletionResult> results =
      complete(std::string(kStruct) + "    _ = p.|x\n");
  ASSERT_GE(results.size(), 2u);
  // The fields lead in the order of their declaration, ahead of the methods.
  EXPECT_EQ(results[0].name, "x");
  EXPECT_EQ(results[0].kind, Kind::Field);
  EXPECT_EQ(results[1].name, "y");
  EXPECT_EQ(results[1].kind, Kind::Field);
  std::vector<std::string> found = names(results);
  EXPECT_FALSE(indexOf(found, "local")) << "the body's names are not members";
  // P's text declares no __init__, yet the type still offers one, as a function.
  EXPECT_TRUE(indexOf(found, "__init__"));
  EXPECT_EQ(results[*indexOf(found, "__init__")].kind, Kind::Function);
}

// The typed "lo" puts no filter on the answer: P, f and Copyable are expected too, although none
// of them starts with it. Copyable is not declared in the buffer at all.
TEST_F(CodeCompletionListenerTest, UnqualifiedNamesInnermostScopeFirst) {
  std::vector<CodeCompletionResult> results =
      complete(std::string(kStruct) + "    _ = lo|\n");
  std::vector<std::string> found = names(results);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), "local");
  EXPECT_EQ(results.front().kind, Kind::Variable);
  std::optional<size_t> structAt = indexOf(found, "P");
  std::optional<size_t> fnAt = indexOf(found, "f");
  ASSERT_TRUE(structAt && fnAt);
  EXPECT_EQ(results[*structAt].kind, Kind::Struct);
  EXPECT_EQ(results[*fnAt].kind, Kind::Function);
  std::optional<size_t> traitAt = indexOf(found, "Copyable");
  ASSERT_TRUE(traitAt);
  EXPECT_EQ(results[*traitAt].kind, Kind::Trait);
  // One candidate per declaration and name.
  std::vector<std::string> sorted = found;
  // Duplicates become neighbours only once sorted, which adjacent_find needs: P, f, P would turn
  // into P, P, f. A copy is sorted because the order of the found names carries meaning.
  llvm::sort(sorted);
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST_F(CodeCompletionListenerTest, OnlyCallbacksInsideTheRangeCount) {
  struct Case {
    const char *tail;
    const char *present;
    const char *absent;
  } cases[] = {
      // The member lookup of "x" lies before the word being completed.
      {"    _ = p.x + lo|\n", "local", "y"},
      // Blanks between the word and the cursor: the word still counts.
      {"    _ = p.  |x\n", "y", "local"},
      {"    _ = lo  |\n", "local", "y"},
  };
  // Each tail names one candidate that must appear and one that must not. In the first, local
  // comes from completing "lo", while y would appear only if the earlier lookup of x in P had
  // counted as well.
  for (const Case &c : cases) {
    std::vector<std::string> found =
        names(complete(std::string(kStruct) + c.tail));
    EXPECT_TRUE(indexOf(found, c.present)) << c.tail;
    EXPECT_FALSE(indexOf(found, c.absent)) << c.tail;
  }
}

// The text has neither a bar nor a final newline, so its size is the offset right after "lo". That
// is the last valid offset; one more gives no candidates, and the callback never runs.
TEST_F(CodeCompletionListenerTest, OffsetsAtAndBeyondTheEnd) {
  std::string text = std::string(kStruct) + "    _ = lo";
  std::vector<CodeCompletionResult> atEnd = complete(text, text.size());
  EXPECT_EQ(parses, 1u);
  EXPECT_TRUE(indexOf(names(atEnd), "local"));
  EXPECT_THAT(complete(text, text.size() + 1), IsEmpty());
  EXPECT_EQ(parses, 0u);
  // At offset 0 the range is the first token only.
  std::vector<CodeCompletionResult> atStart = complete(text, 0);
  EXPECT_EQ(parses, 1u);
  // The first token is the struct keyword, far from the body of f, so local stays out although the
  // whole buffer was parsed.
  EXPECT_FALSE(indexOf(names(atStart), "local"));
}

TEST_F(CodeCompletionListenerTest, QuietWhileCompletingThenReportingAgain) {
  (void)complete("def f(:\n    _ = ((|\n");
  EXPECT_THAT(messages, IsEmpty());
  // An error printed directly must arrive again. Matching exactly one message also shows that
  // nothing from the broken source was held back and delivered late.
  sourceMgr.PrintMessage(llvm::SMLoc(), llvm::SourceMgr::DK_Error, "after");
  EXPECT_THAT(messages, ElementsAre("after"));
  // The listener used for completion must not stay attached to the shared state after the request.
  EXPECT_EQ(parser->getSharedState().getListener(), nullptr);
}

TEST_F(CodeCompletionListenerTest,
       FirstImportComponentOffersStdThenTheSearchPath) {
  std::filesystem::create_directories(tree.at("root"));
  std::filesystem::copy(std::filesystem::path(KELVO_ZARN_TEST_INPUTS) / "std",
                        tree.at("root/std"),
                        std::filesystem::copy_options::recursive);
  // Creates the parent directories first, since an ofstream does not; writing "beta/__init__.zarn"
  // thus also makes the directory beta.
  auto write = [&](llvm::StringRef path, llvm::StringRef text) {
    std::filesystem::create_directories(
        std::filesystem::path(tree.at("root/" + path.str())).parent_path());
    std::ofstream(tree.at("root/" + path.str())) << text.str();
  };
  write("alpha.zarn", "def a():\n    pass\n");
  write("beta/__init__.zarn", "");
  // Offered as a package by its name alone, as the content is no package. The directory delta
  // below is offered too, although it holds no __init__.zarn.
  write("gamma.zarnc", "not a package");
  write("delta/readme.txt", "");
  write("notes.txt", "");
  // Already offered under these names.
  write("std.zarn", "");
  write("prelude.zarn", "");
  // Destroys the context from SetUp before the next one is built; a plain assignment would build
  // the new one while the old one was still alive.
  parser.reset();
  parser = makeContext({tree.at("root")});

  std::vector<CodeCompletionResult> results = complete("import al|\n");
  std::vector<std::string> found = names(results);
  // The standard library's nested modules come first.
  ASSERT_TRUE(indexOf(found, "prelude"));
  ASSERT_TRUE(indexOf(found, "collections"));
  std::optional<size_t> alpha = indexOf(found, "alpha");
  ASSERT_TRUE(alpha);
  EXPECT_GT(*alpha, *indexOf(found, "prelude"));
  EXPECT_EQ(results[*alpha].kind, Kind::Module);
  for (const char *package : {"beta", "gamma", "delta"}) {
    ASSERT_TRUE(indexOf(found, package)) << package;
    EXPECT_EQ(results[*indexOf(found, package)].kind, Kind::Package);
  }
  EXPECT_FALSE(indexOf(found, "notes"));
  EXPECT_FALSE(indexOf(found, "std"));
  // Both the standard library and the search path hold a prelude, but the name may be offered only
  // once.
  EXPECT_EQ(llvm::count(found, "prelude"), 1);
  EXPECT_FALSE(indexOf(found, "__init__"));

  // A second request reads the same entries again from what the first kept.
  EXPECT_EQ(names(complete("import al|\n")), found);
}

// After "std." the candidates are the modules inside std. Neither its own __init__ file nor a name
// like print, which is no submodule, may appear.
TEST_F(CodeCompletionListenerTest, LaterImportComponentsOfferSubmodulesOnly) {
  std::vector<CodeCompletionResult> results = complete("import std.|\n");
  std::vector<std::string> found = names(results);
  ASSERT_TRUE(indexOf(found, "collections"));
  EXPECT_EQ(results[*indexOf(found, "collections")].kind, Kind::Module);
  EXPECT_FALSE(indexOf(found, "__init__"));
  EXPECT_FALSE(indexOf(found, "print"));
}

} // namespace
