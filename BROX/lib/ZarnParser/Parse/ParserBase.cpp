//===- ParserBase.cpp - The recursive-descent parser base -----------------===//

#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"

#include "Dialect/LIT/IR/LITOps.h"

#include <algorithm>
#include <cassert>
#include <utility>

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using mlir::failure;
using mlir::ParseResult;
using mlir::success;

// Moves the parser from token to token and supplies the building blocks that expressions,
// statements, decorators and doc strings are parsed with. The lexer holds one current token:
// consumeToken hands it back and lexes the next, while peekToken looks one further and rewinds.
// Most helpers report a diagnostic before they return failure, but the two parseOptionalIdentifier
// forms fail silently and consume nothing. Expression entry points build a short-lived ExprParser
// carrying the column limit that isStatementBoundary tests. Nesting depth and its reported flag
// live in the shared state, so NestingGuard counts across every parser using that state. The end
// of input must not be consumed.
Token ParserBase::consumeToken() {
  assert(getToken().isNot(Token::eof) && "shouldn't advance past EOF");
  Token token = getToken();
  lexer.lexToken();
  return token;
}

Token ParserBase::consumeToken(Token::Kind kind) {
  assert(getToken().is(kind) && "consumed an unexpected token");
  return consumeToken();
}

Token ParserBase::consumeIdentifier() {
  assert(getToken().isIdentifier() && "consumed an unexpected token");
  return consumeToken();
}

// Lexes one token and then puts the cursor back, so the current token is unchanged afterwards. The
// lexer is silenced meanwhile because the same text is lexed again once the parser gets there,
// which would repeat its errors. The earlier silent setting is restored rather than cleared, so a
// peek during a silent scan leaves that scan silent.
Token ParserBase::peekToken() const {
  LexerCursor cursor = lexer.getCursor();
  bool wasSilent = lexer.isSilent();
  lexer.setSilent(true);
  lexer.lexToken();
  Token next = lexer.getToken();
  lexer.restoreCursor(cursor);
  lexer.setSilent(wasSilent);
  return next;
}

// While the current token is Token::error the diagnostic is abandoned, whatever loc points at.
// Callers still get an object to attach notes to, and they return failure as usual.
ZarnInflightDiag ParserBase::emitError(SMLoc loc, const llvm::Twine &message) {
  ZarnInflightDiag diag = state.emitError(loc, message);
  if (getToken().is(Token::error))
    diag.abandon();
  return diag;
}

ZarnInflightDiag ParserBase::emitWarning(SMLoc loc,
                                         const llvm::Twine &message) {
  return state.emitWarning(loc, message);
}

ParseResult ParserBase::rejectTokenAtStartOfLine(const Token &token,
                                                 const llvm::Twine &what) {
  if (!token.isFirstOnLine())
    return success();
  emitError(token.getLoc(), what + " may not appear at the start of the line");
  return failure();
}

// Places a "missing token" report behind the last thing written. If the current token opens a new
// line, the end of the previous line is used; otherwise the token's own location is.
SMLoc ParserBase::getTokenLocOrEndOfPreviousLineIfOnNewLine() const {
  const Token &token = getToken();
  if (token.isFirstOnLine())
    return lexer.findEndOfPreviousLine(token.getLoc());
  return token.getLoc();
}

// On a mismatch nothing is consumed, so the caller can recover from the same token. loc receives
// the current token's location in both cases, which differs from where the error is placed when
// that token starts a line.
ParseResult ParserBase::parseToken(Token::Kind kind, const llvm::Twine &message,
                                   SMLoc *loc) {
  const Token &token = getToken();
  if (loc)
    *loc = token.getLoc();
  if (token.is(kind)) {
    consumeToken();
    return success();
  }
  SMLoc at = getTokenLocOrEndOfPreviousLineIfOnNewLine();
  ZarnInflightDiag diag = emitError(at, message);
  if (kind == Token::identifier && token.isKeyword())
    diag.attachNote(at) << "escape keyword '" << token.getSpelling()
                        << "' with backticks to use it as an identifier";
  return failure();
}

ParseResult ParserBase::parseIdentifier(const llvm::Twine &message, SMLoc *loc,
                                        bool notAtLineStart,
                                        bool allowKeywords) {
  mlir::StringAttr ignored;
  return parseIdentifier(ignored, message, loc, notAtLineStart, allowKeywords);
}

// name is written only on success. The line-start check comes before the kind check's failure
// path, yet covers acceptable tokens only, so a token that is no name still gets the caller's
// message.
ParseResult ParserBase::parseIdentifier(mlir::StringAttr &name,
                                        const llvm::Twine &message, SMLoc *loc,
                                        bool notAtLineStart,
                                        bool allowKeywords) {
  const Token &token = getToken();
  if (loc)
    *loc = token.getLoc();
  bool acceptable =
      token.isIdentifier() || (allowKeywords && token.isKeyword());
  if (notAtLineStart && acceptable && token.isFirstOnLine()) {
    emitError(token.getLoc(),
              "identifier may not appear at the start of the line");
    return failure();
  }
  // The current token is no identifier here, so parseToken takes its failing path: it reports the
  // message and adds the backtick note for a keyword. loc has been filled above.
  if (!acceptable)
    return parseToken(Token::identifier, message);
  name = mlir::StringAttr::get(state.getContext(), token.getSpelling());
  consumeToken();
  return success();
}

// Failure means "no name here" and is not an error: nothing is reported, consumed or written.
// Backticked names and keywords are not accepted.
ParseResult ParserBase::parseOptionalIdentifier(mlir::StringAttr &name) {
  if (getToken().isNot(Token::identifier))
    return failure();
  name = mlir::StringAttr::get(state.getContext(), getToken().getSpelling());
  consumeToken();
  return success();
}

// Takes the name only if the token after it is follow, which stays current. The peek runs only for
// an identifier, so other tokens cost no extra lexing.
ParseResult ParserBase::parseOptionalIdentifier(mlir::StringAttr &name,
                                                Token::Kind follow) {
  if (getToken().isNot(Token::identifier) || peekToken().isNot(follow))
    return failure();
  return parseOptionalIdentifier(name);
}

// Matches a word that is special only in some places. A backticked spelling has another token kind
// and never matches, so it stays an ordinary name.
bool ParserBase::consumeIfSoftIdentifier(llvm::StringRef text) {
  if (getToken().isNot(Token::identifier) || getToken().getSpelling() != text)
    return false;
  consumeToken();
  return true;
}

// Needs at least one element; callers handle an empty list first. A trailing comma is allowed: in
// `a, b,` followed by a terminator or a statement boundary the list ends there, with that token
// left current. Without a comma the list simply stops, and the caller checks what follows.
// firstComma must come in invalid, since only an invalid location is overwritten.
ParseResult
ParserBase::parseCommaSeparatedList(llvm::function_ref<ParseResult()> element,
                                    llvm::ArrayRef<Token::Kind> terminators,
                                    std::optional<uint64_t> limit,
                                    SMLoc *firstComma) {
  if (failed(element()))
    return failure();
  while (getToken().is(Token::comma)) {
    if (firstComma && !firstComma->isValid())
      *firstComma = getToken().getLoc();
    consumeToken();
    if (llvm::is_contained(terminators, getToken().getKind()) ||
        isStatementBoundary(getToken(), limit))
      return success();
    if (failed(element()))
      return failure();
  }
  return success();
}

static bool closes(Token::Kind open, Token::Kind close) {
  return (open == Token::l_paren && close == Token::r_paren) ||
         (open == Token::l_square && close == Token::r_square) ||
         (open == Token::l_brace && close == Token::r_brace);
}

// Skips ahead after an error and leaves the stopping token current. Stops are tested only while
// open is empty, so a semicolon or keyword inside a bracket opened during the skip is passed over.
// If the current token already qualifies, nothing is consumed, so a caller that loops must make
// progress itself.
void ParserBase::skipUntilIndentation(
    uint64_t column, bool stopAtSemicolon,
    llvm::function_ref<bool(const Token &)> stop) {
  llvm::SmallVector<Token::Kind, 8> open;
  while (getToken().isNot(Token::eof)) {
    const Token &token = getToken();
    if (open.empty()) {
      if (isStatementBoundary(token, column))
        return;
      if (stop && stop(token))
        return;
      if (stopAtSemicolon && token.is(Token::semicolon))
        return;
    }
    switch (token.getKind()) {
    case Token::l_paren:
    case Token::l_square:
    case Token::l_brace:
      open.push_back(token.getKind());
      break;
    case Token::r_paren:
    case Token::r_square:
    case Token::r_brace:
      // A closer that does not match the innermost opener empties the stack: after `( [ )` nothing
      // counts as open. Stops are then tested again from the next token, instead of being hidden
      // by a bracket that never pairs up.
      if (!open.empty() && closes(open.back(), token.getKind()))
        open.pop_back();
      else
        open.clear();
      break;
    default:
      break;
    }
    consumeToken();
  }
}

ParseResult ParserBase::parseExpression(ExprNode *&out,
                                        std::optional<uint64_t> limit,
                                        Precedence precedence) {
  return ExprParser(*this, limit).parseExpression(out, precedence);
}

ParseResult
ParserBase::parseExpressionList(ExprNode *&out, std::optional<uint64_t> limit,
                                llvm::ArrayRef<Token::Kind> terminators) {
  out = nullptr;
  ExprParser parser(*this, limit);
  llvm::SmallVector<ExprNode *, 4> elements;
  SMLoc firstComma;
  if (failed(parser.parseNodeList(
          elements, terminators,
          [&](ExprNode *&element) {
            return parser.parseExpression(element, kFullExpr);
          },
          &firstComma)))
    return failure();
  // The comma, not the count, makes a tuple: `a` yields the element itself, while `a,` yields a
  // TupleNode with one element.
  if (elements.size() == 1 && !firstComma.isValid())
    out = elements.front();
  else
    out = state.allocPersistent<TupleNode>(
        firstComma, state.copyArray<ExprNode *>(elements));
  return success();
}

ParseResult ParserBase::parseStarredItem(ExprNode *&out) {
  return ExprParser(*this, std::nullopt).parseStarredItem(out, /*full=*/true);
}

ParseResult ParserBase::parseVarInitExpression(ExprNode *&out,
                                               uint64_t column) {
  return ExprParser(*this, column)
      .parseStarredExprListAsTuple(out, {}, /*full=*/true);
}

// With full off, items are parsed at kPattern rather than kWalrus, which leaves the `in` of a
// `for` for the caller to read.
ParseResult ParserBase::parseTargetListExpr(ExprNode *&out,
                                            std::optional<uint64_t> limit) {
  return ExprParser(*this, limit)
      .parseStarredExprListAsTuple(out, {}, /*full=*/false);
}

static std::optional<ExprNode::Kind> getAssignmentKind(Token::Kind kind) {
  switch (kind) {
  case Token::equal:
    return ExprNode::kAssign;
  case Token::plusequal:
    return ExprNode::kIAdd;
  case Token::minusequal:
    return ExprNode::kISub;
  case Token::starequal:
    return ExprNode::kIMul;
  case Token::atequal:
    return ExprNode::kIMatMul;
  case Token::slashequal:
    return ExprNode::kITrueDiv;
  case Token::slashslashequal:
    return ExprNode::kIFloorDiv;
  case Token::percentequal:
    return ExprNode::kIMod;
  case Token::ampequal:
    return ExprNode::kIAnd;
  case Token::pipeequal:
    return ExprNode::kIOr;
  case Token::caretequal:
    return ExprNode::kIXor;
  case Token::lesslessequal:
    return ExprNode::kILShift;
  case Token::greatergreaterequal:
    return ExprNode::kIRShift;
  case Token::starstarequal:
    return ExprNode::kIPow;
  default:
    return std::nullopt;
  }
}

// Reads targets, an optional type and an optional assignment, in that order. `x: T = 3` becomes
// kAssign over a kTypePattern of x and T, with 3 as the value. Colon and equal are passed as
// terminators so that a target list may end in a comma, as in `x, = f()`.
ParseResult ParserBase::parseSimpleStmtExprs(ExprNode *&out, uint64_t column) {
  out = nullptr;
  ExprParser parser(*this, column);
  ExprNode *targets;
  if (failed(parser.parseStarredExprListAsTuple(
          targets, {Token::colon, Token::equal}, /*full=*/true)))
    return failure();
  // A ':' that starts the next line begins a statement of its own; it does
  // not annotate the line before.
  if (getToken().is(Token::colon) && !isStatementBoundary(getToken(), column)) {
    SMLoc colonLoc = consumeToken().getLoc();
    ExprNode *type;
    if (failed(parser.parseExpression(type, kFullExpr)))
      return failure();
    targets = state.allocPersistent<BinOpNode>(ExprNode::kTypePattern, targets,
                                               colonLoc, type);
  }
  std::optional<ExprNode::Kind> kind = getAssignmentKind(getToken().getKind());
  if (!kind || isStatementBoundary(getToken(), column)) {
    out = targets;
    return success();
  }
  SMLoc opLoc = consumeToken().getLoc();
  if (isStatementBoundary(getToken(), column)) {
    emitError(opLoc, "'=' must be followed by an expression on the same line");
    return failure();
  }
  ExprNode *value;
  // The value goes through this same method, so assignments group to the right: `a = b = c` gives
  // kAssign(a, kAssign(b, c)).
  if (failed(parseSimpleStmtExprs(value, column)))
    return failure();
  out = state.allocPersistent<BinOpNode>(*kind, targets, opLoc, value);
  return success();
}

// The specifier is optional: without a '[' the call succeeds, consumes nothing and leaves out
// null. An empty `[]` is an error, because the list needs an element.
ParseResult ParserBase::parseRefSpecifier(ExprNode *&out) {
  out = nullptr;
  if (getToken().isNot(Token::l_square))
    return success();
  consumeToken();
  if (failed(parseExpressionList(out, std::nullopt, {Token::r_square})))
    return failure();
  return parseToken(Token::r_square, "expected ']' in ref specifier");
}

static bool startsDeclarationOrStatement(const Token &token) {
  return token.isAny(Token::kw_alias, Token::kw_async, Token::kw_break,
                     Token::kw_class, Token::kw_comptime, Token::kw_continue,
                     Token::kw_def, Token::kw_fn, Token::kw_for, Token::kw_from,
                     Token::kw_if, Token::kw_import, Token::kw_pass,
                     Token::kw_raise, Token::kw_return, Token::kw_struct,
                     Token::kw_try, Token::kw_var, Token::kw_while,
                     Token::kw_with, Token::kw___mlir_region);
}

// Problems are only reported, never returned, and decorators read before a bad one are kept. Each
// entry pairs the expression with the cursor just behind its '@', from which it can be lexed
// again.
DecoratorList ParserBase::parseDecorators(uint64_t column) {
  DecoratorList decorators;
  // Declaration keywords also stop the skip, so a broken decorator does not swallow the
  // declaration that follows it.
  auto recover = [&] {
    skipUntilIndentation(column, /*stopAtSemicolon=*/false,
                         startsDeclarationOrStatement);
  };
  while (getToken().is(Token::at)) {
    SMLoc atLoc = consumeToken().getLoc();
    if (getToken().isFirstOnLine()) {
      emitError(atLoc,
                "found stray '@'; '@' must be followed by a decorator name");
      recover();
      continue;
    }
    LexerCursor cursor = lexer.getCursor();
    ExprNode *decorator;
    if (failed(parseExpression(decorator, column, kFullExpr))) {
      recover();
      break;
    }
    decorators.emplace_back(decorator, cursor);
    if (!isStatementBoundary(getToken(), column)) {
      emitError(getToken().getLoc(), "unexpected tokens after decorator, "
                                     "each need to be on their own line");
      recover();
    }
  }
  // The list runs from the declaration outwards: `@a` above `@b` yields b, then a.
  std::reverse(decorators.begin(), decorators.end());
  return decorators;
}

void ParserBase::parseDocString(ASTDecl &decl) {
  // A string followed by more of its line starts an expression statement.
  if (getToken().isNot(Token::string) || !peekToken().isFirstOnLine())
    return;
  // The string is consumed before decl is examined, so a doc string that is not stored is still
  // skipped and does not turn into a statement.
  Token token = consumeToken();
  auto op = decl.getOpAs<ASTDeclInterface>();
  // Extensions keep no doc string.
  if (!op || llvm::isa<ExtensionDeclOp>(op.getOperation()))
    return;
  std::string value = Lexer::getStringLiteralValue(token.getSpelling());
  mlir::Location loc = state.ZarnDiags::translateLocation(SMLoc::getFromPointer(
      Lexer::getStringLiteralStartLoc(token.getSpelling())));
  op.setDocStringAttr(
      DocStringAttr::get(mlir::StringAttr::get(state.getContext(), value),
                         llvm::dyn_cast<mlir::FileLineColLoc>(loc)));
}

bool ParserBase::isPrimaryExprStart(Token::Kind kind) {
  switch (kind) {
  case Token::identifier:
  case Token::backtick_identifier:
  case Token::integer:
  case Token::floatliteral:
  case Token::string:
  case Token::tstring:
  case Token::l_paren:
  case Token::star:
  case Token::plus:
  case Token::minus:
  case Token::l_square:
  case Token::l_brace:
  case Token::tilde:
  case Token::ellipsis:
  case Token::kw__:
  case Token::kw_async:
  case Token::kw_await:
  case Token::kw_comptime:
  case Token::kw_def:
  case Token::kw_fn:
  case Token::kw_False:
  case Token::kw_lambda:
  case Token::kw_None:
  case Token::kw_not:
  case Token::kw_ref:
  case Token::kw_Self:
  case Token::kw___generator_type:
  case Token::kw_True:
  case Token::kw_var:
    return true;
  default:
    // These two comparisons rely on the order of Token::Kind: a keyword added between the two ends
    // counts as an expression start, and parsePrimaryExpr must then handle it.
    return kind >= Token::kw___get_address_as_uninit_lvalue &&
           kind <= Token::kw___is_run_in_comptime_interpreter;
  }
}

// The depth is raised even when the guard fails, because the destructor lowers it in either case.
// The allowance is looked up only once the plain limit is passed. std::exchange sets the reported
// flag and returns its old value, so a nest yields one report however many guards fail inside it.
ParserBase::NestingGuard::NestingGuard(ParserBase &parser) : parser(parser) {
  SharedState &state = parser.getState();
  unsigned &depth = state.getNestingDepth();
  tooDeep = ++depth > kMaxNesting;
  if (tooDeep)
    tooDeep = depth > kMaxNesting + state.getNestingAllowanceAt(
                                        parser.getToken().getLoc());
  if (tooDeep && !std::exchange(state.getNestingReported(), true))
    parser.emitError(parser.getToken().getLoc(),
                     "nesting is too deep; the limit is " +
                         llvm::Twine(kMaxNesting) +
                         " nested blocks and brackets; move the inner part "
                         "into a function of its own");
}

// Leaving the outermost level clears the flag, so the next nest can report again.
ParserBase::NestingGuard::~NestingGuard() {
  SharedState &state = parser.getState();
  if (--state.getNestingDepth() == 0)
    state.getNestingReported() = false;
}

// A declaration nested in a function's body belongs to the nest around it,
// whose one report covers it both ways; any other one is a nest of its own.
ParserBase::IndependentNesting::IndependentNesting(SharedState &state,
                                                   unsigned base)
    : state(state), base(base),
      depth(std::exchange(state.getNestingDepth(), base)),
      reported(base ? state.getNestingReported()
                    : std::exchange(state.getNestingReported(), false)) {}

// With a nonzero base the flag is left as the inner code set it. If base is 3, inner guards go to
// 4 and back to 3, never reaching 0, so a report made inside also silences the nest around it.
// With base 0 the outer flag is put back.
ParserBase::IndependentNesting::~IndependentNesting() {
  state.getNestingDepth() = depth;
  if (!base)
    state.getNestingReported() = reported;
}
