//===- ParserBaseTest.cpp - Token helpers, lists, recovery, decorators ----===//

#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/State/CrashReporter.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"

#include <memory>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Tests the parser's shared helpers: token and identifier parsing, comma lists, error recovery,
// decorators, expression entry points, source ranges and crash reports. Each test calls `load`,
// which puts a text in the source manager and builds a state, a lexer and a parser on it, then
// calls one helper and looks at three things: the result, the current token through `spelling`,
// and the diagnostics gathered in `messages`. A test may load several texts in turn; buffers and
// messages pile up across them, but a reference returned by an earlier `load` is no longer valid.
class ParserBaseTest : public ::testing::Test {
protected:
  /// Loads `text` and starts a lexer and a parser on it.
  ParserBase &load(llvm::StringRef text) {
    // Buffer ids start at 1, so tests that load one text find it under id 1.
    unsigned id = sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, "t.zarn"), {});
    // Each diagnostic becomes "line:column: message". The column is stored from 0, hence the added
    // 1. The handler is in place before the lexer is built, so errors found while reading the
    // first token are recorded too.
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diag, void *out) {
          static_cast<std::vector<std::string> *>(out)->push_back(
              (llvm::Twine(diag.getLineNo()) + ":" +
               llvm::Twine(diag.getColumnNo() + 1) + ": " + diag.getMessage())
                  .str());
        },
        &messages);
    ParserConfig config;
    config.context = &context;
    state = std::make_unique<SharedState>(sourceMgr, config);
    // The old parser was built on the old lexer, so it has to go before the lexer is replaced.
    parser.reset();
    lexer = std::make_unique<Lexer>(*state, sourceMgr.getMemoryBuffer(id));
    parser = std::make_unique<ParserBase>(*state, *lexer);
    return *parser;
  }
  /// The current token's text; empty at the end of the buffer.
  llvm::StringRef spelling() const {
    // The end of the buffer is handled apart, so that tests can write it as an empty string.
    const Token &token = parser->getToken();
    return token.is(Token::eof) ? "" : token.getSpelling();
  }

  // Members are destroyed in reverse order, so the parser goes before the lexer, and both go
  // before the state, the buffers and the context they were built on.
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<SharedState> state;
  std::unique_ptr<Lexer> lexer;
  std::unique_ptr<ParserBase> parser;
  std::vector<std::string> messages;
};

// After the four tokens of "def f()" the current one is "body" on the next line. The missing colon
// is reported where it should have been written, at column 8 just past the seven characters of the
// first line, and "body" is left for the caller.
TEST_F(ParserBaseTest, MissingTokensAtTheEndOfThePreviousLine) {
  ParserBase &p = load("def f()\n    body\n");
  for (int i = 0; i < 4; ++i)
    p.consumeToken();
  EXPECT_TRUE(failed(p.parseToken(Token::colon, "expected ':'")));
  EXPECT_THAT(messages, ElementsAre("1:8: expected ':'"));
  EXPECT_EQ(spelling(), "body");
}

// A keyword in place of a name fails with a second message that suggests backticks. The same word
// is accepted when it is quoted, and also bare when the caller passes `allowKeywords`.
TEST_F(ParserBaseTest, KeywordsWhereAnIdentifierIsExpected) {
  ParserBase &p = load("if `if` if");
  EXPECT_TRUE(failed(p.parseToken(Token::identifier, "expected a name")));
  EXPECT_THAT(messages,
              ElementsAre("1:1: expected a name",
                          "1:1: escape keyword 'if' with backticks to use it "
                          "as an identifier"));
  messages.clear();
  p.consumeToken();
  mlir::StringAttr name;
  EXPECT_TRUE(succeeded(p.parseIdentifier(name, "expected a name")));
  EXPECT_EQ(name.getValue(), "if");
  EXPECT_TRUE(succeeded(p.parseIdentifier(name, "expected a name", nullptr,
                                          false, /*allowKeywords=*/true)));
  EXPECT_EQ(name.getValue(), "if");
  EXPECT_THAT(messages, IsEmpty());
}

// The current token 'b' opens a new line, and both helpers refuse it for that reason alone.
// Neither consumes it, so it can still start the next statement.
TEST_F(ParserBaseTest, IdentifiersAndTokensAtTheStartOfALine) {
  ParserBase &p = load("a\nb");
  p.consumeToken();
  EXPECT_TRUE(failed(p.parseIdentifier("expected a name", nullptr,
                                       /*notAtLineStart=*/true)));
  EXPECT_TRUE(failed(p.rejectTokenAtStartOfLine("argument list")));
  EXPECT_THAT(messages,
              ElementsAre("2:1: identifier may not appear at the start of "
                          "the line",
                          "2:1: argument list may not appear at the start of "
                          "the line"));
  EXPECT_EQ(spelling(), "b");
}

TEST_F(ParserBaseTest, OptionalIdentifiersLeaveTheLexerAlone) {
  ParserBase &p = load("name: x `quoted` where");
  mlir::StringAttr name;
  // The second argument is the token that must follow the name. Here a colon follows and not '=',
  // so the call fails and the name stays current.
  EXPECT_TRUE(failed(p.parseOptionalIdentifier(name, Token::equal)));
  EXPECT_EQ(spelling(), "name");
  EXPECT_TRUE(succeeded(p.parseOptionalIdentifier(name, Token::colon)));
  EXPECT_EQ(name.getValue(), "name");
  EXPECT_EQ(spelling(), ":");
  p.consumeToken();
  p.consumeToken();
  // A quoted name is not taken as an optional identifier. It fails without a message, because
  // absence is no error here.
  EXPECT_TRUE(failed(p.parseOptionalIdentifier(name)));
  EXPECT_EQ(spelling(), "quoted");
  p.consumeToken();
  // A soft keyword is compared by its text and consumed just on a match, so the failed attempt
  // with "when" leaves "where" for the next line.
  EXPECT_FALSE(p.consumeIfSoftIdentifier("when"));
  EXPECT_TRUE(p.consumeIfSoftIdentifier("where"));
  EXPECT_TRUE(p.getToken().is(Token::eof));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParserBaseTest, CommaListsEndAtTerminatorsAndStatementLines) {
  struct Case {
    const char *text;
    // Column of the statement. A later line continues the list only when it is indented deeper, so
    // with limit 4 the 'c' at column 8 belongs to it and the 'd' at column 4 does not. Without a
    // limit, line breaks do not matter.
    std::optional<uint64_t> limit;
    size_t elements;
    const char *next;
  } cases[] = {
      // A trailing comma before the terminator.
      {"a, b, )", std::nullopt, 2, ")"},
      // A trailing comma at the end of a statement line.
      {"a, b,\nc", 0, 2, "c"},
      // A deeper line continues the list.
      {"a, b,\n        c\n    d", 4, 3, "d"},
      {"a\n, b", std::nullopt, 2, ""},
  };
  for (const Case &c : cases) {
    ParserBase &p = load(c.text);
    size_t count = 0;
    // Receives the position of the first comma. Every text in the table has one, so it is set in
    // each round.
    mlir::SMLoc firstComma;
    EXPECT_TRUE(succeeded(p.parseCommaSeparatedList(
        [&] {
          ++count;
          p.consumeToken();
          return mlir::success();
        },
        {Token::r_paren}, c.limit, &firstComma)))
        << c.text;
    EXPECT_EQ(count, c.elements) << c.text;
    EXPECT_EQ(spelling().str(), c.next) << c.text;
    // Each round adds a buffer, and ids start at 1, so the number of buffers is the id of the
    // latest one.
    const char *text =
        sourceMgr.getMemoryBuffer(sourceMgr.getNumBuffers())->getBufferStart();
    EXPECT_EQ(firstComma.getPointer(), text + llvm::StringRef(c.text).find(','))
        << c.text;
  }
  EXPECT_THAT(messages, IsEmpty());
}

// The first token is consumed before recovery starts, as it would be after a failed statement.
// Brackets are matched on the way: in "f(a,\nb)\nnext" the 'b' at column 0 is still inside and
// does not stop the skip. An unclosed bracket runs to the end of the text, a stray closing one is
// passed over, and a semicolon stops the skip just when asked for and outside brackets.
TEST_F(ParserBaseTest, RecoverySkipsBracketsAndStopsAtStatements) {
  struct Case {
    const char *text;
    bool stopAtSemicolon;
    const char *stop;
  } cases[] = {
      {"f(a,\nb)\nnext", false, "next"}, {"f(a,\nb\nc", false, ""},
      {"x) y\nnext", false, "next"},     {"a; b", true, ";"},
      {"x (a; b)\nnext", true, "next"},  {"a; b\n  c\nnext", false, "next"},
  };
  for (const Case &c : cases) {
    ParserBase &p = load(c.text);
    p.consumeToken();
    p.skipUntilIndentation(0, c.stopAtSemicolon);
    EXPECT_EQ(spelling().str(), c.stop) << c.text;
  }
}

// The list runs from the declaration outwards, so `@second(1)` is at index 0 and `@first` at index
// 1.
TEST_F(ParserBaseTest, Decorators) {
  ParserBase &p = load("@first\n@second(1)\ndef f(): pass\n");
  DecoratorList decorators = p.parseDecorators(0);
  ASSERT_EQ(decorators.size(), 2u);
  // The decorator nearest to the declaration comes first.
  EXPECT_EQ(decorators[0].first->getKind(), ExprNode::kCall);
  EXPECT_EQ(decorators[1].first->getKind(), ExprNode::kDeclRef);
  EXPECT_EQ(decorators[1].second.token.getSpelling(), "first");
  EXPECT_EQ(spelling(), "def");
  EXPECT_THAT(messages, IsEmpty());
}

// Both errors are recoverable and parsing reaches "def". The lone '@' adds no entry, while `@a` is
// kept although the declaration follows on its line.
TEST_F(ParserBaseTest, StrayAndCrowdedDecorators) {
  // "@a @b" would be one decorator, a matrix product.
  ParserBase &p = load("@\n@a def f(): pass\n");
  DecoratorList decorators = p.parseDecorators(0);
  EXPECT_EQ(decorators.size(), 1u);
  EXPECT_EQ(spelling(), "def");
  EXPECT_THAT(messages,
              ElementsAre("1:1: found stray '@'; '@' must be followed by a "
                          "decorator name",
                          "2:4: unexpected tokens after decorator, each need "
                          "to be on their own line"));
}

// One text is walked through three entry points, each of which stops where the next begins. The
// tokens between them are consumed by the test itself.
TEST_F(ParserBaseTest, ExpressionEntries) {
  ParserBase &p = load("a, b in c, *d\n[x, y]\n");
  ExprNode *targets;
  ASSERT_TRUE(succeeded(p.parseTargetListExpr(targets, 0)));
  // Items of a target list end at "in".
  ASSERT_EQ(targets->getKind(), ExprNode::kTuple);
  EXPECT_EQ(llvm::cast<TupleNode>(targets)->exprs.size(), 2u);
  p.consumeToken(Token::kw_in);
  ExprNode *init;
  ASSERT_TRUE(succeeded(p.parseVarInitExpression(init, 0)));
  // Unlike "in" for the target list, nothing cuts this one short: it runs to the end of the line
  // and takes the unpacked `*d` as its second item.
  ASSERT_EQ(init->getKind(), ExprNode::kTuple);
  EXPECT_EQ(llvm::cast<TupleNode>(init)->exprs[1]->getKind(),
            ExprNode::kUnpack);
  p.consumeToken(Token::l_square);
  ExprNode *list;
  // The closing bracket ends the list but is not consumed; that is left to the caller.
  ASSERT_TRUE(
      succeeded(p.parseExpressionList(list, std::nullopt, {Token::r_square})));
  EXPECT_EQ(list->getKind(), ExprNode::kTuple);
  EXPECT_EQ(spelling(), "]");
  EXPECT_THAT(messages, IsEmpty());
}

// A specifier is optional. At 'x' the call succeeds and sets the result to null, so callers have
// to test the pointer as well as the status. An opened bracket commits the parser, and 'd' at
// column 13 is then an error.
TEST_F(ParserBaseTest, RefSpecifiers) {
  ParserBase &p = load("[a, b] x [c d");
  ExprNode *origins;
  ASSERT_TRUE(succeeded(p.parseRefSpecifier(origins)));
  EXPECT_EQ(origins->getKind(), ExprNode::kTuple);
  ASSERT_TRUE(succeeded(p.parseRefSpecifier(origins)));
  EXPECT_EQ(origins, nullptr);
  p.consumeToken();
  EXPECT_TRUE(failed(p.parseRefSpecifier(origins)));
  EXPECT_THAT(messages, ElementsAre("1:13: expected ']' in ref specifier"));
}

// The 257th bracket goes over the limit, so the error is at column 257. It is reported once, not
// again for each level left on the way out, and the result is null.
TEST_F(ParserBaseTest, NestingLimit) {
  std::string deep(300, '(');
  ParserBase &p = load(deep + "x" + std::string(300, ')'));
  ExprNode *node;
  EXPECT_TRUE(failed(p.parseExpression(node, std::nullopt)));
  EXPECT_EQ(node, nullptr);
  EXPECT_THAT(messages, ElementsAre("1:257: nesting is too deep; the limit "
                                    "is 256 nested blocks and brackets; move "
                                    "the inner part into a function of its "
                                    "own"));
  // The failed parse must give back each level it took; otherwise later statements would start
  // with less room.
  EXPECT_EQ(state->getNestingDepth(), 0u);

  // 255 brackets stay below the limit. `p` is not used after this point, since loading again
  // replaces its parser.
  std::string fits(255, '(');
  ParserBase &q = load(fits + "x" + std::string(255, ')'));
  messages.clear();
  EXPECT_TRUE(succeeded(q.parseExpression(node, std::nullopt)));
  EXPECT_THAT(messages, IsEmpty());
}

TEST_F(ParserBaseTest, ErrorsAboutErrorTokensAreAbandoned) {
  ParserBase &p = load("a $");
  p.consumeToken();
  // Moving past 'a' makes the lexer read '$' and report it. That message is cleared, so that the
  // test sees just what the parser adds.
  messages.clear();
  ExprNode *node;
  // Parsing still fails, but without a message of its own: the bad token has been reported
  // already, and a second error at the same place would only repeat it.
  EXPECT_TRUE(failed(p.parseExpression(node, std::nullopt)));
  EXPECT_THAT(messages, IsEmpty());
}

// The end of a token range is the start of its last token, not the position after it. The whole
// text therefore runs from 0 to 19, where '^' stands.
TEST_F(ParserBaseTest, NodeRanges) {
  llvm::StringRef text = "f(a)[1] + `x y` - z^";
  ParserBase &p = load(text);
  const char *start = sourceMgr.getMemoryBuffer(1)->getBufferStart();
  ExprNode *node;
  ASSERT_TRUE(succeeded(p.parseExpression(node, std::nullopt)));
  auto offsets = [&](const ExprNode *n) {
    Q::SourceRange range = n->getRange();
    return std::make_pair(range.getStart().getPointer() - start,
                          range.getEnd().getPointer() - start);
  };
  // (f(a)[1] + `x y`) - z^
  const auto *sub = llvm::cast<BinOpNode>(node);
  EXPECT_EQ(offsets(sub), std::make_pair(0L, 19L));
  const auto *add = llvm::cast<BinOpNode>(sub->lhs);
  // `f(a)[1]` ends at 6, the start of the closing bracket.
  EXPECT_EQ(offsets(add->lhs), std::make_pair(0L, 6L));
  const auto *quoted = llvm::cast<DeclRefNode>(add->rhs);
  EXPECT_EQ(quoted->getLoc().getPointer() - start, 10);
  // A quoted name can hold spaces, so its range counts in bytes. It starts at the opening
  // backtick, 10, and ends at 15, one past the closing backtick at 14.
  EXPECT_TRUE(quoted->getRange().isByteLevel());
  EXPECT_EQ(offsets(quoted), std::make_pair(10L, 15L));
  const auto *transfer = llvm::cast<UnaryOpNode>(sub->rhs);
  EXPECT_EQ(offsets(transfer), std::make_pair(18L, 19L));
}

// A report shows the position, the source line and a caret below it.
TEST_F(ParserBaseTest, CrashReports) {
  load("a = 1\n\tb + c\n");
  const char *start = sourceMgr.getMemoryBuffer(1)->getBufferStart();
  auto report = [&](size_t offset) {
    std::string text;
    llvm::raw_string_ostream os(text);
    CrashReporter(llvm::SMLoc::getFromPointer(start + offset),
                  "parsing statement", *state)
        .print(os);
    return text;
  };
  EXPECT_EQ(report(9), "Crash parsing statement at loc(\"t.zarn\":2:4)\n"
                       "    >> \tb + c\n"
                       "       \t  ^  \n");
  EXPECT_EQ(report(5), "Crash parsing statement at loc(\"t.zarn\":1:6)\n"
                       "    >> a = 1\n"
                       "            ^<\n");
  std::string none;
  llvm::raw_string_ostream os(none);
  // Without a location there is nothing to point at, and the report prints nothing.
  CrashReporter(llvm::SMLoc(), "parsing statement", *state).print(os);
  EXPECT_EQ(none, "");
}

} // namespace
