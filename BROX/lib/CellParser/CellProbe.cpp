//===- CellProbe.cpp - What the tokens of a cell tell the wrapper ---------===//
//
// Two questions about a cell need its tokens rather than its lines: which
// variables its top level declares with `var`, and whether its last
// top-level statement is an expression whose value is displayed. Both look
// only at tokens outside brackets at the cell's top indentation.
//
// The module build parses the same text again through the wrapper and
// reports every problem there, in the cell's coordinates; these passes stay
// quiet so that one problem gives one message.
//
//===----------------------------------------------------------------------===//

#include "CellParserImpl.h"

#include "BROX/CellParser/CellText.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "llvm/ADT/StringMap.h"

using namespace kelvo;
using namespace kelvo::detail;
using namespace Q::BROX::LIT;

void kelvo::detail::updateBrackets(const Token &token, BracketStack &stack) {
  auto close = [&](Token::Kind opener) {
    if (!stack.empty() && stack.back() == opener)
      stack.pop_back();
    else
      stack.clear();
  };
  switch (token.getKind()) {
  case Token::l_paren:
  case Token::l_square:
  case Token::l_brace:
    stack.push_back(token.getKind());
    break;
  case Token::r_paren:
    close(Token::l_paren);
    break;
  case Token::r_square:
    close(Token::l_square);
    break;
  case Token::r_brace:
    close(Token::l_brace);
    break;
  default:
    break;
  }
}

namespace {

/// A silent lexer over the whole cell buffer.
Lexer makeCellLexer(SharedState &state, unsigned bufferId) {
  Lexer lexer(state,
              state.getSourceMgr().getMemoryBuffer(bufferId)->getBuffer(),
              state.getSourceMgr().getMemoryBuffer(bufferId)->getBufferStart(),
              /*silent=*/true);
  return lexer;
}

/// The smallest indentation of a token that begins a line; none when no
/// token but the end of input does.
std::optional<int64_t> findTopIndentation(SharedState &state,
                                          unsigned bufferId) {
  std::optional<int64_t> top;
  for (Lexer lexer = makeCellLexer(state, bufferId);
       lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    if (token.isFirstOnLine())
      top =
          top ? std::min(*top, token.getIndentation()) : token.getIndentation();
  }
  return top;
}

/// A backtick name is kept without its backticks.
std::string getIdentifierName(const Token &token) {
  llvm::StringRef spelling = token.getSpelling();
  if (token.is(Token::backtick_identifier) && spelling.size() >= 2 &&
      spelling.front() == '`' && spelling.back() == '`')
    spelling = spelling.drop_front().drop_back();
  return spelling.str();
}

/// Puts the source manager's handler back when the probe is done.
class QuietDiagnostics {
public:
  explicit QuietDiagnostics(llvm::SourceMgr &sourceMgr)
      : sourceMgr(sourceMgr), handler(sourceMgr.getDiagHandler()),
        context(sourceMgr.getDiagContext()) {
    sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  }
  ~QuietDiagnostics() { sourceMgr.setDiagHandler(handler, context); }

private:
  llvm::SourceMgr &sourceMgr;
  llvm::SourceMgr::DiagHandlerTy handler;
  void *context;
};

/// Follows a cell's tokens to tell where a statement begins at the cell's
/// top level: at the start of a line of the top indentation, or after a
/// ";" on such a line, with no bracket open.
class TopLevelStatements {
public:
  explicit TopLevelStatements(int64_t top) : top(top) {}

  /// Whether `token`, the next one, begins a top-level statement; call
  /// `advance` after it.
  bool begins(const Token &token) {
    if (token.isFirstOnLine())
      topLine = token.getIndentation() == top;
    if (!brackets.empty())
      return false;
    return token.isFirstOnLine() ? topLine : afterTopSemicolon && topLine;
  }
  void advance(const Token &token) {
    updateBrackets(token, brackets);
    afterTopSemicolon = token.is(Token::semicolon) && brackets.empty();
  }
  bool inBrackets() const { return !brackets.empty(); }

private:
  int64_t top;
  BracketStack brackets;
  bool topLine = false;
  // Whether the last token was a ";" after which no bracket was open.
  bool afterTopSemicolon = false;
};

bool isAssignment(ExprNode::Kind kind) {
  return kind == ExprNode::kTypePattern ||
         (kind >= ExprNode::kAssign && kind <= ExprNode::kIPow);
}

} // namespace

std::vector<std::string>
kelvo::detail::collectCellVariableNames(SharedState &state, unsigned bufferId,
                                        std::vector<llvm::SMLoc> *places) {
  std::vector<std::string> names;
  std::optional<int64_t> top = findTopIndentation(state, bufferId);
  if (!top)
    return names;

  TopLevelStatements statements(*top);
  // Inside the targets of a top-level `var`, up to its "=", its type or the
  // end of its statement: `var a, (b, c) = ...` declares all three names.
  bool inTargets = false;
  // Whether the token starts a target there: it follows the `var`, a ","
  // or an opening bracket.
  bool targetStart = false;
  for (Lexer lexer = makeCellLexer(state, bufferId);
       lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    bool begins = statements.begins(token);
    if (inTargets &&
        (token.isAny(Token::equal, Token::colon, Token::semicolon) ||
         (token.isFirstOnLine() && !statements.inBrackets())))
      inTargets = false;
    if (inTargets && targetStart && token.isIdentifier()) {
      std::string name = getIdentifierName(token);
      if (!llvm::is_contained(names, name)) {
        names.push_back(std::move(name));
        if (places)
          places->push_back(token.getLoc());
      }
    }
    targetStart =
        inTargets && token.isAny(Token::comma, Token::l_paren, Token::l_square);
    if (token.is(Token::kw_var) && !statements.inBrackets())
      inTargets = targetStart = begins;
    statements.advance(token);
  }
  return names;
}

std::vector<std::string>
kelvo::detail::collectMovedOutNames(SharedState &state, unsigned bufferId,
                                    llvm::ArrayRef<std::string> names) {
  std::vector<std::string> moved;
  std::optional<int64_t> top = findTopIndentation(state, bufferId);
  if (!top || names.empty())
    return moved;
  // Whether each name's latest mention is a move, "name^", in a statement
  // of the top level, which every path through the cell runs.
  llvm::StringMap<bool> lastIsMove;
  BracketStack brackets;
  bool inTopStatement = false;
  bool afterPeriod = false;
  std::optional<std::pair<std::string, bool>> previous;
  for (Lexer lexer = makeCellLexer(state, bufferId);
       lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    if (previous)
      lastIsMove[previous->first] = previous->second && token.is(Token::caret);
    previous.reset();
    if (token.isFirstOnLine() && brackets.empty())
      inTopStatement = token.getIndentation() == *top;
    // A field of another value is not the variable of that name.
    if (token.isIdentifier() && !afterPeriod)
      if (std::string name = getIdentifierName(token);
          llvm::is_contained(names, name))
        previous.emplace(std::move(name), inTopStatement);
    afterPeriod = token.is(Token::period);
    updateBrackets(token, brackets);
  }
  if (previous)
    lastIsMove[previous->first] = false;
  for (const std::string &name : names)
    if (lastIsMove.lookup(name))
      moved.push_back(name);
  return moved;
}

std::vector<std::string>
kelvo::detail::collectNamesUsedAgain(SharedState &state, unsigned bufferId,
                                     llvm::ArrayRef<std::string> names) {
  std::vector<std::string> used;
  if (names.empty())
    return used;
  llvm::StringMap<unsigned> mentions;
  for (const std::string &name : names)
    mentions.try_emplace(name, 0);
  bool afterPeriod = false;
  for (Lexer lexer = makeCellLexer(state, bufferId);
       lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    // A field of another value is not the variable of that name.
    if (token.isIdentifier() && !afterPeriod)
      if (auto found = mentions.find(getIdentifierName(token));
          found != mentions.end())
        ++found->second;
    afterPeriod = token.is(Token::period);
  }
  for (const std::string &name : names)
    if (mentions.lookup(name) > 1)
      used.push_back(name);
  return used;
}

std::vector<std::pair<std::string, llvm::SMLoc>>
kelvo::detail::collectCellReferenceNames(SharedState &state,
                                         unsigned bufferId) {
  std::vector<std::pair<std::string, llvm::SMLoc>> names;
  std::optional<int64_t> top = findTopIndentation(state, bufferId);
  if (!top)
    return names;
  TopLevelStatements statements(*top);
  // Whether the last token was a `ref` that begins a top-level statement.
  bool afterRef = false;
  for (Lexer lexer = makeCellLexer(state, bufferId);
       lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    bool begins = statements.begins(token);
    if (afterRef && token.isIdentifier() && !token.isFirstOnLine())
      names.emplace_back(getIdentifierName(token), token.getLoc());
    afterRef = token.is(Token::kw_ref) && begins;
    statements.advance(token);
  }
  return names;
}

std::optional<llvm::SMRange>
kelvo::detail::findDisplayRange(SharedState &state, unsigned bufferId) {
  std::optional<int64_t> top = findTopIndentation(state, bufferId);
  if (!top)
    return std::nullopt;

  std::optional<LexerCursor> candidate;
  BracketStack brackets;
  Lexer lexer = makeCellLexer(state, bufferId);
  while (lexer.getToken().isNot(Token::eof)) {
    const Token &token = lexer.getToken();
    if (brackets.empty()) {
      if (token.isFirstOnLine() && token.getIndentation() == *top)
        candidate = lexer.getCursor();
      if (token.is(Token::semicolon)) {
        lexer.lexToken();
        const Token &next = lexer.getToken();
        if (next.isNot(Token::eof) && !next.isFirstOnLine())
          candidate = lexer.getCursor();
        // The token after the ";" is examined like any other.
        continue;
      }
    }
    updateBrackets(token, brackets);
    lexer.lexToken();
  }
  if (!candidate)
    return std::nullopt;

  const Token &first = candidate->token;
  if (!ParserBase::isPrimaryExprStart(first.getKind()) ||
      first.isAny(Token::ellipsis, Token::kw_async, Token::kw_comptime,
                  Token::kw_def, Token::kw_fn))
    return std::nullopt;

  QuietDiagnostics quiet(state.getSourceMgr());
  Lexer probe(state, *candidate);
  probe.setSilent(true);
  uint64_t column = first.isFirstOnLine() ? first.getIndentation() : 0;
  ExprNode *node = nullptr;
  if (mlir::failed(
          ParserBase(state, probe).parseSimpleStmtExprs(node, column)) ||
      !node || probe.getToken().isNot(Token::eof) ||
      isAssignment(node->getKind()))
    return std::nullopt;
  llvm::SMRange range = state.convertToSMRange(node->getRange());
  if (!range.Start.isValid())
    return std::nullopt;
  return range;
}

void kelvo::detail::checkCellTokens(SharedState &state, unsigned bufferId) {
  Lexer lexer(state,
              state.getSourceMgr().getMemoryBuffer(bufferId)->getBuffer(),
              state.getSourceMgr().getMemoryBuffer(bufferId)->getBufferStart(),
              /*silent=*/false);
  // The openers not closed yet. A closer that matches none is left to the
  // parser, which reports it where it stands.
  llvm::SmallVector<Token, 8> openers;
  for (; lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    // The lexer said what is wrong; the tokens after it may be anything.
    if (token.is(Token::error))
      return;
    if (token.isAny(Token::l_paren, Token::l_square, Token::l_brace)) {
      openers.push_back(token);
      continue;
    }
    Token::Kind opener = token.is(Token::r_paren)    ? Token::l_paren
                         : token.is(Token::r_square) ? Token::l_square
                         : token.is(Token::r_brace)  ? Token::l_brace
                                                     : Token::eof;
    if (opener == Token::eof)
      continue;
    if (!openers.empty() && openers.back().is(opener))
      openers.pop_back();
    else
      openers.clear();
  }
  if (openers.empty())
    return;
  // A declaration that leaves a bracket open runs to the end of the cell,
  // and the wrapper ends with the cell's declarations: the parser meets
  // that end as it meets the end of a file and says what a build says,
  // the first wrong token inside the bracket or else the bracket itself.
  const char *outermost = openers.front().getLoc().getPointer();
  llvm::StringRef cell =
      state.getSourceMgr().getMemoryBuffer(bufferId)->getBuffer();
  for (llvm::StringRef line :
       classifyCellLines(splitCellLines(cell)).declarations)
    if (outermost >= line.begin() && outermost < line.end())
      return;
  const Token &unclosed = openers.back();
  state.emitError(unclosed.getLoc(),
                  "'" + unclosed.getSpelling() + "' was never closed");
}
