//===- LexerTest.cpp - The lexer's cursors, slices and line ends ----------===//

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;

namespace {

// Tests the lexer on small texts: its cursors, slices and line ends, its error reports, and the
// token kinds. A test calls load, which registers the text with the source manager and builds a
// new shared state, then steps a Lexer over the buffer. A Lexer holds its first token as soon as
// it is built, so tests read getToken before the first lexToken. Reports reach the messages vector
// through the diagnostic handler, and many tests end by checking that it stayed empty.
class LexerTest : public ::testing::Test {
protected:
  /// Loads `text` as the main buffer and makes a shared state over it.
  const llvm::MemoryBuffer *load(llvm::StringRef text) {
    // The source manager owns the buffer from here on and keeps those of earlier calls too, so
    // pointers into an older text stay valid. Only the state is replaced by a second call.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "test.zarn"), {});
    // The handler is a plain function pointer, so the lambda can't capture and the vector travels
    // through the context argument instead.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *messages) {
          static_cast<std::vector<std::string> *>(messages)->push_back(
              diag.getMessage().str());
        },
        &messages);
    ParserConfig config;
    config.context = &context;
    state = std::make_unique<SharedState>(sourceMgr, config);
    return sourceMgr.getMemoryBuffer(id);
  }

  // Starts with the token the lexer already holds, so the first spelling is not lost. The end
  // token is left out, while an error token would be listed like any other.
  static std::vector<std::string> spellings(Lexer &lexer) {
    std::vector<std::string> out;
    while (lexer.getToken().isNot(Token::eof)) {
      out.push_back(lexer.getToken().getSpelling().str());
      lexer.lexToken();
    }
    return out;
  }

  // Members are destroyed in reverse order, so the state goes before the source manager and the
  // context it was built from. Keep it declared after them.
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<SharedState> state;
  std::vector<std::string> messages;
};

TEST_F(LexerTest, EndOfFileRepeats) {
  const llvm::MemoryBuffer *buffer = load("x");
  Lexer lexer(*state, buffer);
  lexer.lexToken();
  ASSERT_TRUE(lexer.getToken().is(Token::eof));
  EXPECT_EQ(lexer.getToken().getStart(), buffer->getBufferEnd());
  // The end token starts at the buffer's end but still has length 1. Its indentation is 0 although
  // no line break precedes it, whereas an ordinary token in the middle of a line has -1.
  EXPECT_EQ(lexer.getToken().getLength(), 1u);
  EXPECT_EQ(lexer.getToken().getIndentation(), 0);
  lexer.lexToken();
  EXPECT_TRUE(lexer.getToken().is(Token::eof));
}

TEST_F(LexerTest, ASliceEndsAtItsEnd) {
  // Whatever follows the slice, even the rest of a token or an open string,
  // is not read.
  const llvm::MemoryBuffer *buffer = load("abc + 'open");
  llvm::StringRef text = buffer->getBuffer();
  struct Case {
    size_t length;
    std::vector<std::string> tokens;
  } cases[] = {
      {1, {"a"}},
      {3, {"abc"}},
      {5, {"abc", "+"}},
      {0, {}},
  };
  for (const Case &c : cases) {
    // The third argument is where lexing starts, and the slice's end is where it stops. A length
    // of 0 gives the end token at once, hence the empty list.
    Lexer lexer(*state, text.take_front(c.length), text.data());
    EXPECT_EQ(spellings(lexer), c.tokens) << c.length;
  }
  // A slice that cuts a string in two sees an unterminated string.
  Lexer cut(*state, text.take_front(8), text.data() + 6);
  EXPECT_TRUE(cut.getToken().is(Token::error));
  EXPECT_EQ(messages, std::vector<std::string>{"unterminated string"});
}

TEST_F(LexerTest, ACursorRestoresWithoutLexing) {
  const llvm::MemoryBuffer *buffer = load("a\n  b c\n");
  Lexer lexer(*state, buffer);
  lexer.lexToken();
  LexerCursor cursor = lexer.getCursor();
  EXPECT_EQ(lexer.getToken().getSpelling(), "b");
  EXPECT_EQ(lexer.getToken().getIndentation(), 2);
  lexer.lexToken();
  // The lexer stands on "c" by now. Restoring must bring back the token "b" itself and not just
  // the position, as the spelling is read with no further lexToken.
  lexer.restoreCursor(cursor);
  EXPECT_EQ(lexer.getToken().getSpelling(), "b");

  Lexer restored(*state, cursor);
  EXPECT_EQ(restored.getToken().getSpelling(), "b");
  restored.lexToken();
  EXPECT_EQ(restored.getToken().getSpelling(), "c");
  // "c" is not the first token of its line, which is told by -1, while "b" has the 2 columns in
  // front of it.
  EXPECT_EQ(restored.getToken().getIndentation(), -1);
}

TEST_F(LexerTest, SilentLexersReportNothing) {
  const llvm::MemoryBuffer *buffer = load("$ 'x");
  // Both pieces of this text are lexical errors, a character that starts no token and an open
  // string. The silent flag must hold back the message and also leave the state's error mark
  // unset, while the error tokens still come out.
  Lexer lexer(*state, buffer->getBuffer(), buffer->getBufferStart(),
              /*silent=*/true);
  EXPECT_TRUE(lexer.getToken().is(Token::error));
  lexer.lexToken();
  EXPECT_TRUE(lexer.getToken().is(Token::error));
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(state->hadError());
}

TEST_F(LexerTest, EndOfPreviousLine) {
  llvm::StringRef text = "a = f(x)  # note\n"
                         "\n"
                         "   # only a comment\n"
                         "b\n";
  const llvm::MemoryBuffer *buffer = load(text);
  Lexer lexer(*state, buffer);
  const char *start = buffer->getBufferStart();
  auto at = [&](size_t offset) {
    return llvm::SMLoc::getFromPointer(start + offset);
  };
  // This finds the token on the last line only because no "b" occurs earlier, comments included.
  // Keep that letter out of the text above.
  size_t b = text.find('b');
  // Blank and comment-only lines are skipped back to the end of "f(x)".
  EXPECT_EQ(lexer.findEndOfPreviousLine(at(b)).getPointer(), start + 8);
  // On the first line the search falls back to the buffer's start: the end
  // of the last token before the location.
  EXPECT_EQ(lexer.findEndOfPreviousLine(at(4)).getPointer(), start + 3);
  EXPECT_EQ(lexer.findEndOfPreviousLine(at(0)).getPointer(), start);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LexerTest, TokenEndsOfRanges) {
  const llvm::MemoryBuffer *buffer = load("name `quoted id` 'str' $");
  const char *start = buffer->getBufferStart();
  // The adjuster moves the location it is given to the end of the token starting there. The
  // backticked name starts at 5 and takes 9 characters and two backticks, so it ends at 16 and the
  // space inside it does not cut it short.
  auto end = [&](size_t offset) {
    llvm::SMLoc loc = llvm::SMLoc::getFromPointer(start + offset);
    state->getTokenEndAdjuster()(loc);
    return loc.getPointer() - start;
  };
  EXPECT_EQ(end(0), 4);
  EXPECT_EQ(end(5), 16);
  EXPECT_EQ(end(17), 22);
  // A place that does not lex stays where it is, and nothing is reported.
  EXPECT_EQ(end(23), 23);
  EXPECT_TRUE(messages.empty());
}

TEST_F(LexerTest, StartOfNextToken) {
  const llvm::MemoryBuffer *buffer = load("x.  # note\n   $ name");
  llvm::StringRef text = buffer->getBuffer();
  // The search begins just after "x." and passes the spaces, the comment and the line break. It
  // stops at "$" although that character does not lex as a token. With nothing left, it gives the
  // end of the text.
  EXPECT_EQ(findStartOfNextToken(*state, text.drop_front(2)).getPointer(),
            text.data() + text.find('$'));
  EXPECT_EQ(
      findStartOfNextToken(*state, text.drop_front(text.size())).getPointer(),
      text.end());
  EXPECT_TRUE(messages.empty());
}

TEST_F(LexerTest, KindPredicates) {
  // The predicates are asked about the kind alone, so these tokens are made with no text, length 0
  // and indentation -1.
  EXPECT_TRUE(Token(Token::kw_while, nullptr, 0, -1).isStatementKeyword());
  EXPECT_TRUE(Token(Token::kw_assert, nullptr, 0, -1).isStatementKeyword());
  EXPECT_FALSE(Token(Token::kw_def, nullptr, 0, -1).isStatementKeyword());
  EXPECT_FALSE(Token(Token::kw_if, nullptr, 0, -1).isStatementKeyword());
  EXPECT_TRUE(Token(Token::kw_var, nullptr, 0, -1).isDeclKeyword());
  EXPECT_TRUE(Token(Token::kw_class, nullptr, 0, -1).isDeclKeyword());
  EXPECT_FALSE(Token(Token::kw_ref, nullptr, 0, -1).isDeclKeyword());
  EXPECT_TRUE(Token(Token::kw__, nullptr, 0, -1).isKeyword());
  EXPECT_FALSE(Token(Token::greatergreaterequal, nullptr, 0, -1).isKeyword());
  EXPECT_TRUE(Token(Token::backtick_identifier, nullptr, 0, -1).isIdentifier());
  unsigned statementKeywords = 0, declKeywords = 0;
  // Going through every kind pins the size of both groups. A keyword added to either group fails
  // here until its total is updated.
  for (unsigned k = 0; k < Token::NumKinds; ++k) {
    Token token(static_cast<Token::Kind>(k), nullptr, 0, -1);
    statementKeywords += token.isStatementKeyword();
    declKeywords += token.isDeclKeyword();
  }
  EXPECT_EQ(statementKeywords, 21u);
  EXPECT_EQ(declKeywords, 6u);
  EXPECT_EQ(Token::getKindName(Token::kw___mlir_region), "kw___mlir_region");
  EXPECT_EQ(Token::getKeywordKind("__is_run_in_comptime_interpreter"),
            Token::kw___is_run_in_comptime_interpreter);
  EXPECT_EQ(Token::getKeywordKind("true"), Token::identifier);
}

TEST_F(LexerTest, PrintedStringLiteralsReadBackAsTheirBytes) {
  // Every byte value alone, then all of them in one string, where an escape
  // followed by a digit must not swallow it.
  std::vector<std::string> texts;
  std::string all;
  for (unsigned byte = 0; byte < 256; ++byte) {
    texts.push_back(std::string(1, static_cast<char>(byte)));
    all.push_back(static_cast<char>(byte));
  }
  texts.push_back(all);
  // The literal is split because a C++ hex escape takes all hex digits that follow: "\x017" would
  // be the single byte 0x17. The backslash before 101 is an ordinary character of the text and
  // must not come back as the octal escape for "A".
  texts.push_back("\"22\\101\x01"
                  "7");
  for (const std::string &text : texts) {
    // The printer writes only what stands between the quotes, so both quotes are added here.
    std::string literal = "\"";
    llvm::raw_string_ostream os(literal);
    Q::BROX::printAsZarnStringLiteral(text, os);
    os << '"';
    SCOPED_TRACE(literal);
    const llvm::MemoryBuffer *buffer = load(literal);
    Lexer lexer(*state, buffer);
    ASSERT_TRUE(lexer.getToken().is(Token::string));
    // Spelling equal to the whole literal shows that no quote or line break inside was left bare,
    // since that would end the token early.
    EXPECT_EQ(lexer.getToken().getSpelling(), literal);
    EXPECT_EQ(Lexer::getStringLiteralValue(lexer.getToken().getSpelling()),
              text);
    lexer.lexToken();
    EXPECT_TRUE(lexer.getToken().is(Token::eof));
    EXPECT_TRUE(messages.empty());
  }
}

} // namespace
