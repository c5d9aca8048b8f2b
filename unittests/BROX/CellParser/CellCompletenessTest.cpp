//===- CellCompletenessTest.cpp - Completeness of cells and cursors -------===//

#include "BROX/CellParser/CellCursor.h"
#include "BROX/CellParser/InteractiveParser.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "CellParserImpl.h"
#include "FrontEndFixture.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <optional>
#include <string>
#include <vector>

using namespace kelvo;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Pins down, mostly by tables, the verdict and suggested indent for a cell still being typed, and
// the conversion between code point cursors and byte offsets. The fixture's tests go through an
// InteractiveParser, while the lexer test calls checkCompleteness with a state of its own so that
// it can read the error flags. The cursor tests call free functions and need no parser. Statuses
// are compared by name in the first table, so a failure there prints a word.
const char *statusName(CompletenessStatus status) {
  switch (status) {
  case CompletenessStatus::Complete:
    return "complete";
  case CompletenessStatus::Incomplete:
    return "incomplete";
  case CompletenessStatus::Invalid:
    return "invalid";
  }
  // Reached only by a value outside the three enumerators. Having no default label lets a compiler
  // warn when an enumerator is added.
  return "?";
}

class CellCompletenessTest : public ::testing::Test {
protected:
  void SetUp() override {
    options = Q::BROX::LIT::Testing::makeOptions();
    // The options must be filled in first, as they are dereferenced here.
    parser.emplace(context, *options, std::vector<std::string>());
  }

  // Declared ahead of the options and the parser: members are destroyed in reverse order, so the
  // parser goes before the context and options it was built from.
  mlir::MLIRContext context;
  std::optional<Q::BROX::CompilationOptions> options;
  std::optional<InteractiveParser> parser;
};

TEST_F(CellCompletenessTest, StatusAndIndentTable) {
  struct Case {
    const char *code;
    CompletenessStatus status;
    // An incomplete cell expects the indentation of its deciding line plus two spaces: `    if x:`
    // gives six. The step is added once however many brackets are open, so `[1, {2: (3` still
    // gives two. Complete and invalid cells expect an empty string.
    const char *indent;
  } cases[] = {
      {"", CompletenessStatus::Complete, ""},
      {"   \n\t\n", CompletenessStatus::Complete, ""},
      {"# a comment\n# another\n", CompletenessStatus::Complete, ""},
      {"x = 1", CompletenessStatus::Complete, ""},
      {"x = 1\n", CompletenessStatus::Complete, ""},
      {"def f():", CompletenessStatus::Incomplete, "  "},
      {"def f():\n", CompletenessStatus::Incomplete, "  "},
      // The indentation is the last line's that began with a token.
      {"def f():\n    if x:", CompletenessStatus::Incomplete, "      "},
      {"def f():\n    if x:\n\n", CompletenessStatus::Incomplete, "      "},
      {"def f():\n    return 1\n", CompletenessStatus::Complete, ""},
      {"f(", CompletenessStatus::Incomplete, "  "},
      {"f(1,\n  2", CompletenessStatus::Incomplete, "    "},
      {"[1, {2: (3", CompletenessStatus::Incomplete, "  "},
      {"f(1)[2]{3}", CompletenessStatus::Complete, ""},
      {")", CompletenessStatus::Invalid, ""},
      {"(]", CompletenessStatus::Invalid, ""},
      {"[)", CompletenessStatus::Invalid, ""},
      {"{)", CompletenessStatus::Invalid, ""},
      // A mismatch wins over whatever else keeps the cell open.
      {"(]\nx +", CompletenessStatus::Invalid, ""},
      // A stray closer leaves the stack alone: the "(" still matches.
      {"(])", CompletenessStatus::Invalid, ""},
      {"1 +", CompletenessStatus::Incomplete, "  "},
      {"  1 +", CompletenessStatus::Incomplete, "    "},
      {"def f() ->", CompletenessStatus::Complete, ""},
      {"x = 'abc", CompletenessStatus::Incomplete, "  "},
      {"x = \"abc", CompletenessStatus::Incomplete, "  "},
      {"x = \"\"\"abc\n", CompletenessStatus::Incomplete, "  "},
      {"x = 1 # trailing +", CompletenessStatus::Complete, ""},
  };
  for (const Case &c : cases) {
    CompletenessResult result = parser->isComplete(c.code);
    EXPECT_STREQ(statusName(result.status), statusName(c.status)) << c.code;
    EXPECT_EQ(result.indent, c.indent) << c.code;
  }
}

TEST_F(CellCompletenessTest, LastTokenTable) {
  // Operators and keywords that want an operand keep the cell open.
  const char *incomplete[] = {"%",  "&",  "*",  "+",  ",",   "-",   ".",
                              "/",  ":",  "<",  "=",  ">",   "@",   "^",
                              "|",  "!=", "**", "*=", "+=",  "-=",  "//",
                              "/=", "<=", "==", ">=", "and", "not", "or"};
  for (const char *token : incomplete) {
    // The line starts at column zero, so the expected indent is exactly one step of two spaces.
    std::string code = std::string("a ") + token;
    CompletenessResult result = parser->isComplete(code);
    EXPECT_EQ(result.status, CompletenessStatus::Incomplete) << code;
    EXPECT_EQ(result.indent, "  ") << code;
  }
  // None of these holds the cell open, though some are operators too: `<<` and `%=` count as
  // complete where `<` and `+=` above do not.
  const char *complete[] = {"%=", "&=", "->",  ":=",  "<<",  ">>",  "@=",
                            "^=", "|=", "**=", "//=", "<<=", ">>=", "...",
                            "~",  "b",  "1",   "'s'", ")",   ";",   "in"};
  // Brackets balance in every text built here, `(a ) ~` for `~` and `(a  )` for `)`, so the last
  // token alone decides the status.
  for (const char *token : complete) {
    // A ")" closes the "(" the prefix opens.
    std::string code =
        std::string("(a ") + (token[0] == ')' ? "" : ")") + " " + token;
    CompletenessResult result = parser->isComplete(code);
    EXPECT_EQ(result.status, CompletenessStatus::Complete) << code;
    EXPECT_THAT(result.indent, IsEmpty()) << code;
  }
}

// An editor asks again after every line typed: the checks, of a large
// cell too, keep nothing in the session and say nothing.
TEST_F(CellCompletenessTest, ChecksKeepNoBufferAndStayQuiet) {
  llvm::SourceMgr &sourceMgr = parser->getSourceManager();
  std::vector<std::string> messages;
  Q::BROX::LIT::Testing::recordMessages(sourceMgr, messages);
  // Taken before the first check, so a buffer left behind by any of the checks below shows up as a
  // higher count.
  unsigned before = sourceMgr.getNumBuffers();
  EXPECT_EQ(parser->isComplete("x = 'abc").status,
            CompletenessStatus::Incomplete);
  EXPECT_EQ(parser->isComplete("x = \x01").status,
            CompletenessStatus::Incomplete);
  std::string large;
  // Whole functions are appended until the text reaches 256 KiB; on their own they would make a
  // complete cell.
  for (int i = 0; large.size() < 256 * 1024; ++i)
    large += "def f_" + std::to_string(i) + "(x: Int) -> Int:\n    return x\n";
  // The two brackets left open at the very end make the cell incomplete, so the expected status
  // depends on the check taking in the whole text.
  large += "print(f_1(";
  for (int i = 0; i < 100; ++i) {
    CompletenessResult result = parser->isComplete(large);
    ASSERT_EQ(result.status, CompletenessStatus::Incomplete);
    // Compared inside the loop so that the first check to leave a buffer is the one reported, not
    // just the total after a hundred.
    ASSERT_EQ(sourceMgr.getNumBuffers(), before) << "after check " << i;
  }
  // Has to come before the PrintMessage call below, which adds an entry on purpose.
  EXPECT_THAT(messages, IsEmpty());
  // The recording handler is back in place.
  sourceMgr.PrintMessage(llvm::SMLoc(), llvm::SourceMgr::DK_Error, "after");
  // Had a check left another handler installed, this message would not be recorded and the list
  // would still be empty.
  EXPECT_THAT(messages, ElementsAre("after"));
}

// Uses an unterminated string on one line and a control byte on the next. The verdict must come
// back as incomplete while the state's error and diagnostic flags stay unset and the recording
// handler receives nothing.
TEST(CellCompletenessStateTest, LexerComplaintsLeaveNoErrorRecord) {
  mlir::MLIRContext context;
  Q::BROX::CompilationOptions options = Q::BROX::LIT::Testing::makeOptions();
  llvm::SourceMgr sourceMgr;
  std::vector<std::string> messages;
  Q::BROX::LIT::Testing::recordMessages(sourceMgr, messages);
  Q::BROX::LIT::ParserConfig config;
  // The config holds plain pointers. The context and options are declared before the state, so
  // they outlive it.
  config.context = &context;
  config.options = &options;
  Q::BROX::LIT::SharedState state(sourceMgr, config);

  CompletenessResult result =
      detail::checkCompleteness(state, sourceMgr, "x = 'abc\ny = \x01\n");
  EXPECT_EQ(result.status, CompletenessStatus::Incomplete);
  EXPECT_FALSE(state.hadError());
  EXPECT_FALSE(state.hadDiagnostic());
  EXPECT_THAT(messages, IsEmpty());
}

TEST(CellCursorTest, CodePointToByteTable) {
  struct Case {
    // A literal is split after a hex escape when the next letter is itself a hex digit, such as
    // `b`; unsplit, the escape would swallow that letter.
    const char *text;
    // Counts code points, where offset counts bytes: cursor 2 in "a€b" is byte 1 + 3 = 4. A
    // negative cursor clamps to 0 and one past the last code point to the text's size, so 100 in
    // "abc" gives 3.
    int64_t cursor;
    size_t offset;
  } cases[] = {
      {"", 0, 0},
      {"", 3, 0},
      {"abc", -1, 0},
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 3, 3},
      {"abc", 4, 3},
      {"abc", 100, 3},
      // "é" takes two bytes, "€" three and "😀" four.
      {"\xC3\xA9x", 1, 2},
      {"\xC3\xA9x", 2, 3},
      {"a\xE2\x82\xAC"
       "b",
       2, 4},
      {"\xF0\x9F\x98\x80", 1, 4},
      {"\xF0\x9F\x98\x80z", 2, 5},
      // Invalid UTF-8: stray continuation bytes join the code point before
      // them, a lone lead byte is a code point of its own.
      {"\x80\x80", 1, 2},
      {"a\x80\x80"
       "b",
       1, 3},
      {"a\x80\x80"
       "b",
       2, 4},
      {"\xC3"
       "b",
       1, 1},
      {"\xC3"
       "b",
       2, 2},
      {"\xFF\xFE", 1, 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(codePointToByteOffset(c.text, c.cursor), c.offset)
        << c.text << " at " << c.cursor;
}

TEST(CellCursorTest, ByteToCodePointTable) {
  struct Case {
    const char *text;
    // The expected cursor is the number of code points that start before this byte, and an offset
    // past the end counts the whole text. Bytes 1 and 2 of "éx" both give 1, byte 3 gives 2. Two
    // lone continuation bytes start no code point and give 0, which is why cursor 1 in the table
    // above is already past their end.
    size_t offset;
    int64_t cursor;
  } cases[] = {
      {"", 0, 0},
      {"", 5, 0},
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 3, 3},
      {"abc", 9, 3},
      {"\xC3\xA9x", 2, 1},
      // Inside a sequence: the started code point counts.
      {"\xC3\xA9x", 1, 1},
      {"\xC3\xA9x", 3, 2},
      {"a\xE2\x82\xAC"
       "b",
       5, 3},
      {"\xF0\x9F\x98\x80z", 4, 1},
      {"\x80\x80", 2, 0},
      {"a\x80\x80"
       "b",
       4, 2},
      {"\xC3"
       "b",
       2, 2},
      {"\xFF\xFE", 2, 2},
  };
  for (const Case &c : cases)
    EXPECT_EQ(byteOffsetToCodePoint(c.text, c.offset), c.cursor)
        << c.text << " at " << c.offset;
}

// Only this direction round-trips at every position. An offset inside a sequence does not come
// back: byte 1 of "é" gives cursor 1, which maps to byte 2.
TEST(CellCursorTest, RoundTripsAtEveryCodePoint) {
  const char *texts[] = {"", "plain", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC 1",
                         "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"};
  for (llvm::StringRef text : texts) {
    int64_t count = byteOffsetToCodePoint(text, text.size());
    // The bound is inclusive so that the end of the text is tested as well; the empty text still
    // runs once, at cursor 0.
    for (int64_t cursor = 0; cursor <= count; ++cursor)
      EXPECT_EQ(
          byteOffsetToCodePoint(text, codePointToByteOffset(text, cursor)),
          cursor)
          << text.str() << " at " << cursor;
  }
}

} // namespace
