//===- CellCompleteness.cpp - Whether a cell needs more lines -------------===//
//
// An editor asks after every line whether the cell can run or wants another
// line. The answer comes from the tokens alone, without parsing: brackets
// that close what was never opened make the cell invalid, while an open
// bracket, an unterminated literal or a trailing operator that expects an
// operand asks for a continuation line indented one step further.
//
// The text is lexed where it lies, in no buffer of the session: an editor
// asks this of the same growing cell again and again, and a copy kept per
// request would make the session grow with requests that keep nothing.
//
//===----------------------------------------------------------------------===//

#include "CellParserImpl.h"

#include "BROX/ZarnParser/Lex/Lexer.h"

using namespace kelvo;
using namespace kelvo::detail;
using namespace Q::BROX::LIT;

namespace {

/// An operator or keyword that cannot end a statement.
bool wantsOperand(Token::Kind kind) {
  switch (kind) {
  case Token::percent:
  case Token::amp:
  case Token::star:
  case Token::plus:
  case Token::comma:
  case Token::minus:
  case Token::period:
  case Token::slash:
  case Token::colon:
  case Token::less:
  case Token::equal:
  case Token::greater:
  case Token::at:
  case Token::caret:
  case Token::pipe:
  case Token::exclaimequal:
  case Token::starstar:
  case Token::starequal:
  case Token::plusequal:
  case Token::minusequal:
  case Token::slashslash:
  case Token::slashequal:
  case Token::lessequal:
  case Token::equalequal:
  case Token::greaterequal:
  case Token::kw_and:
  case Token::kw_not:
  case Token::kw_or:
    return true;
  default:
    return false;
  }
}

/// The opener a closing bracket matches; `eof` for any other token.
Token::Kind getOpener(Token::Kind kind) {
  switch (kind) {
  case Token::r_paren:
    return Token::l_paren;
  case Token::r_square:
    return Token::l_square;
  case Token::r_brace:
    return Token::l_brace;
  default:
    return Token::eof;
  }
}

} // namespace

CompletenessResult kelvo::detail::checkCompleteness(SharedState &state,
                                                    llvm::SourceMgr &sourceMgr,
                                                    llvm::StringRef text) {
  llvm::SourceMgr::DiagHandlerTy handler = sourceMgr.getDiagHandler();
  void *handlerContext = sourceMgr.getDiagContext();
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});

  llvm::SmallVector<Token::Kind, 12> open;
  bool mismatch = false;
  bool lexerError = false;
  std::optional<Token::Kind> last;
  int64_t indentation = 0;
  for (Lexer lexer(state, text, text.begin(), /*silent=*/true);
       lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    Token::Kind kind = token.getKind();
    last = kind;
    if (token.isFirstOnLine())
      indentation = token.getIndentation();
    if (kind == Token::error) {
      lexerError = true;
    } else if (token.isAny(Token::l_paren, Token::l_square, Token::l_brace)) {
      open.push_back(kind);
    } else if (Token::Kind opener = getOpener(kind); opener != Token::eof) {
      // The stack stays as it was, so that one stray closer does not hide
      // what is still open.
      if (!open.empty() && open.back() == opener)
        open.pop_back();
      else
        mismatch = true;
    }
  }

  // Complaints about a half-typed cell must not count against the session.
  state.clearEmittedFlags();
  sourceMgr.setDiagHandler(handler, handlerContext);

  if (mismatch)
    return {CompletenessStatus::Invalid, ""};
  if (lexerError || !open.empty() || (last && wantsOperand(*last)))
    return {CompletenessStatus::Incomplete,
            std::string(static_cast<size_t>(indentation) + 2, ' ')};
  return {CompletenessStatus::Complete, ""};
}
