//===- DamageSweepTest.cpp - Cut-off and damaged source -------------------===//
//
// Source text is outside input: every truncation of a sample that uses each
// form, and the sample with each byte replaced by a table of troublesome
// bytes, must lex and parse to the end without stopping the process, with
// every token inside the text.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "ZarnParser/SimpleStatements.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

#include <string>

using namespace Q::BROX::LIT;

namespace {

// The doubled backslashes leave one in the text, so escapes such as \x41 reach the lexer under
// test and are not resolved by the C++ compiler.
constexpr llvm::StringLiteral kSample =
    "x: List[Int] = [a for a in b if a] ; y = {k: v for k, v in d}\n"
    "z = f(a, b=1, *c, **d)[1:2, ::3].e ^ g^ if h else not i < j <= k\n"
    "t = t'a {x + 1} {t\"{y}\"} {{b}}' ; s = \"s\\x41\" r'\\d' '''m\n"
    "l'''\n"
    "u = def[T: AnyType](x: T, /, *, y: Int = 0) thin raises -> T where True\n"
    "v = lambda [T: AnyType](mut x: T) {var a^, b} -> T: x  # c\n"
    "w = (await 0x_ff ** -1.5e-3, `if`, comptime(1), ..., _, None) \\\n"
    "    + type_of(x) @ __is_run_in_comptime_interpreter\n"
    "q = 012 + 0b\n";

// Each text gets its own source manager and state, so nothing carries over from one damaged text
// to the next except the MLIR context, which one test's runs share.
class DamageSweepTest : public ::testing::Test {
protected:
  /// Lexes `text` to the end, then parses it as statements.
  void run(llvm::StringRef text) {
    llvm::SourceMgr sourceMgr;
    // Damaged text is expected to give errors; without a handler the source manager would print
    // each one.
    sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
    // The copy ends in a null byte, which a truncated StringRef lacks: after its last byte comes
    // the rest of the sample.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "damaged.zarn"), {});
    const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
    ParserConfig config;
    config.context = &context;
    SharedState state(sourceMgr, config);
    {
      Lexer lexer(state, buffer);
      size_t tokens = 0;
      while (lexer.getToken().isNot(Token::eof)) {
        const Token &token = lexer.getToken();
        ASSERT_GE(token.getStart(), buffer->getBufferStart());
        ASSERT_LE(token.getEndLoc().getPointer(), buffer->getBufferEnd());
        // Each token before eof must account for at least one byte, so three bytes allow three
        // tokens and empty text none. A lexer that stands still fails here instead of looping
        // forever.
        ASSERT_LE(++tokens, text.size()) << "the lexer does not end";
        lexer.lexToken();
      }
    }
    Lexer lexer(state, buffer);
    ParserBase parser(state, lexer);
    size_t statements = 0;
    ZarnTest::forEachSimpleStatement(parser, [&](const ExprNode *node) {
      // This returns from the lambda only, so a null node fails the test but the parse goes on.
      ASSERT_TRUE(node);
      ++statements;
    });
    EXPECT_LE(statements, text.size());
    // Parsing must undo each level of nesting it entered, also when it gives up on an error
    // halfway.
    EXPECT_EQ(state.getNestingDepth(), 0u);
  }

  mlir::MLIRContext context;
};

TEST_F(DamageSweepTest, EveryTruncation) {
  // The bound is inclusive, so both the empty text and the whole sample are run.
  for (size_t length = 0; length <= kSample.size(); ++length) {
    SCOPED_TRACE(length);
    run(kSample.take_front(length));
  }
}

TEST_F(DamageSweepTest, EveryByteDamaged) {
  static const char damages[] = {'\0',   '\\', '\'', '"',  '{', '}',    '(',
                                 '[',    '`',  '\n', '\t', '#', '\x80', '\xC3',
                                 '\xFF', '$',  ':',  '@',  '^'};
  std::string text = kSample.str();
  for (size_t i = 0; i < text.size(); ++i) {
    char original = text[i];
    for (char damage : damages) {
      // The cast through unsigned char makes '\xFF' print as 255 even where char is signed.
      SCOPED_TRACE(testing::Message()
                   << "byte " << i << " as "
                   << int(static_cast<unsigned char>(damage)));
      // The length stays the same, and a null byte does not shorten the text, because the string
      // passes on its size.
      text[i] = damage;
      run(text);
    }
    // Restored before moving on, so that one byte at a time is damaged.
    text[i] = original;
  }
}

TEST_F(DamageSweepTest, TheSampleIsMostlySound) {
  // Only the last line's two literals are bad: the sweep starts from text
  // that reaches every form.
  llvm::SourceMgr sourceMgr;
  std::vector<std::string> messages;
  // The handler is a plain function pointer and cannot capture, so the vector travels through the
  // context argument.
  sourceMgr.setDiagHandler(
      [](const llvm::SMDiagnostic &diag, void *out) {
        static_cast<std::vector<std::string> *>(out)->push_back(
            diag.getMessage().str());
      },
      &messages);
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(kSample, "sample.zarn"), {});
  ParserConfig config;
  config.context = &context;
  SharedState state(sourceMgr, config);
  // Source manager buffer ids start at 1.
  Lexer lexer(state, sourceMgr.getMemoryBuffer(1));
  ParserBase parser(state, lexer);
  size_t statements = 0;
  ZarnTest::forEachSimpleStatement(parser,
                                   [&](const ExprNode *) { ++statements; });
  // The sample assigns nine names, x, y, z, t, s, u, v, w and q; the count leaves out the one
  // whose literals are in error.
  EXPECT_EQ(statements, 8u);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "decimal integer literals must not use leading "
                         "zeros; add '0o' for octal literals");
  EXPECT_EQ(messages[1], "no digits specified for binary literal");
}

} // namespace
