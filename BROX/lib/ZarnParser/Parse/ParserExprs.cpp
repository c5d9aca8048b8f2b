//===- ParserExprs.cpp - The expression parser ----------------------------===//
//
// Precedence climbing over the infix operator table, then the operands:
// names, literals, bracketed forms, prefix operators and the suffixes that
// bind tighter than every operator.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ErrorHandling.h"

#include <cassert>

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using mlir::failure;
using mlir::ParseResult;
using mlir::success;

namespace {

// Turns tokens into expression nodes. parseExpression reads one operand through parsePrimaryExpr,
// which lets parseSuffixes wrap calls, subscripts and attributes around it, and then folds in
// infix operators for as long as their level allows. Operands after an operator go through
// parseOperand, which decides whether a line end means that the operand is missing. Bracketed
// forms record their opener in openBracket, which parseOperand, reportMissingOperand and
// parseClosingBracket consult to choose where an error is placed. Errors are reported where they
// are found and failure is passed up. Arrays collected in local vectors are copied through the
// shared state before a node receives them.
enum class Assoc { Left, Right, Chained };

struct InfixInfo {
  ExprNode::Kind kind = ExprNode::kInvalid;
  // A higher level binds tighter. parseExpression takes an operator only if its level is at least
  // the precedence it was called with.
  ParserBase::Precedence level = 0;
  Assoc assoc = Assoc::Left;
};

} // namespace

/// The operator the current token stands for; level 0 ends the expression.
static InfixInfo getInfixInfo(const ExprParser &parser) {
  using K = ExprNode;
  switch (parser.getToken().getKind()) {
  case Token::percent:
    return {K::kMod, 14, Assoc::Left};
  case Token::amp:
    return {K::kAnd, 11, Assoc::Left};
  case Token::star:
    return {K::kMul, 14, Assoc::Left};
  case Token::plus:
    return {K::kAdd, 13, Assoc::Left};
  case Token::minus:
    return {K::kSub, 13, Assoc::Left};
  case Token::slash:
    return {K::kTrueDiv, 14, Assoc::Left};
  case Token::less:
    return {K::kCmpLT, 7, Assoc::Chained};
  case Token::greater:
    return {K::kCmpGT, 7, Assoc::Chained};
  case Token::at:
    return {K::kMatMul, 14, Assoc::Left};
  case Token::caret:
    return {K::kXor, 10, Assoc::Left};
  case Token::pipe:
    return {K::kOr, 9, Assoc::Left};
  case Token::exclaimequal:
    return {K::kCmpNE, 7, Assoc::Chained};
  case Token::starstar:
    return {K::kPow, 16, Assoc::Right};
  case Token::slashslash:
    return {K::kFloorDiv, 14, Assoc::Left};
  case Token::colonequal:
    // The right side is parsed at level 3, which admits the ternary: `n := a if b else c` gives n
    // the whole conditional.
    return {K::kWalrus, 2, Assoc::Left};
  case Token::lessless:
    return {K::kLShift, 12, Assoc::Left};
  case Token::lessequal:
    return {K::kCmpLE, 7, Assoc::Chained};
  case Token::equalequal:
    return {K::kCmpEQ, 7, Assoc::Chained};
  case Token::greaterequal:
    return {K::kCmpGE, 7, Assoc::Chained};
  case Token::greatergreater:
    return {K::kRShift, 12, Assoc::Left};
  case Token::kw_and:
    return {K::kBoolAnd, 5, Assoc::Left};
  case Token::kw_if:
    return {K::kIfElse, 3, Assoc::Right};
  case Token::kw_in:
    return {K::kCmpIn, 7, Assoc::Chained};
  case Token::kw_is:
    return {K::kCmpIs, 7, Assoc::Chained};
  case Token::kw_not:
    // `not` is infix only as the first word of `not in`. Alone it gets level 0 and ends the
    // expression, as its other use is as a prefix operator.
    if (parser.peekToken().is(Token::kw_in))
      return {K::kCmpNotIn, 7, Assoc::Chained};
    return {};
  case Token::kw_or:
    return {K::kBoolOr, 4, Assoc::Left};
  case Token::kw_ref:
    return {K::kRefPat, 8, Assoc::Left};
  case Token::kw_var:
    return {K::kVarPat, 8, Assoc::Left};
  default:
    return {};
  }
}

/// Consumes a comparison operator with the second word of "not in" and
/// "is not"; answers its kind.
static ExprNode::Kind consumeComparison(ExprParser &parser,
                                        ExprNode::Kind kind) {
  // A `not` gets here only after getInfixInfo has seen `in` behind it, so the checked consume
  // below holds. For `is` the second word is optional and changes the kind to kCmpIsNot.
  Token op = parser.consumeToken();
  if (op.is(Token::kw_not))
    parser.consumeToken(Token::kw_in);
  if (op.is(Token::kw_is) && parser.getToken().is(Token::kw_not)) {
    parser.consumeToken();
    return ExprNode::kCmpIsNot;
  }
  return kind;
}

// Climbs by precedence: lhs grows leftwards while each right operand is parsed by a recursive call
// with its own minimum level. In `a + b * c` the right side of + (13) is parsed at 14, so it takes
// `b * c` (14) whole. The guard counts each recursion, which bounds the depth of nested input. out
// stays null on failure.
ParseResult ExprParser::parseExpression(ExprNode *&out, Precedence precedence) {
  out = nullptr;
  NestingGuard nesting(*this);
  if (nesting.failed())
    return failure();
  ExprNode *lhs;
  if (failed(parsePrimaryExpr(lhs)))
    return failure();
  while (true) {
    // Tested before the operator lookup, so that a token such as `-` or `(` opening the next
    // statement is not joined to this expression.
    if (isStatementBoundary(getToken()))
      break;
    InfixInfo info = getInfixInfo(*this);
    if (info.level == 0 || info.level < precedence)
      break;
    SMLoc opLoc = getToken().getLoc();
    if (info.kind == ExprNode::kIfElse) {
      consumeToken();
      ExprNode *condition, *falseValue;
      SMLoc elseLoc;
      // The condition is parsed at kBoolOr, above the ternary, so a conditional there needs
      // parentheses. The false branch is parsed at the ternary's own level 3, which makes `a if b
      // else c if d else e` group as `a if b else (c if d else e)`.
      if (failed(parseOperand(condition, kBoolOr)) ||
          failed(parseToken(Token::kw_else,
                            "expected 'else' clause in ternary; add 'else' "
                            "and the false branch",
                            &elseLoc)) ||
          failed(parseOperand(falseValue, info.level)))
        return failure();
      lhs = state.allocPersistent<IfElseOpNode>(lhs, opLoc, condition, elseLoc,
                                                falseValue);
      continue;
    }
    ExprNode::Kind kind = info.kind;
    if (info.assoc == Assoc::Chained)
      kind = consumeComparison(*this, kind);
    else
      consumeToken();
    ExprNode *rhs;
    // The extra 1 gives left grouping. In `a - b - c` the right side is parsed at 14, the second
    // minus (13) is too low for it, and this loop builds `(a - b) - c`. A right-associative `**`
    // keeps 16, so `a ** b ** c` becomes `a ** (b ** c)`.
    Precedence rhsLevel =
        info.assoc == Assoc::Right ? info.level : info.level + 1;
    if (failed(parseOperand(rhs, rhsLevel)))
      return failure();
    if (info.assoc == Assoc::Chained) {
      if (failed(parseComparisonExpr(lhs, rhs, kind, opLoc)))
        return failure();
      continue;
    }
    lhs = state.allocPersistent<BinOpNode>(kind, lhs, opLoc, rhs);
  }
  out = lhs;
  return success();
}

// Called once an operator or keyword has been consumed, so something has to follow.
// closesBeforeEnd scans ahead and is therefore asked last, only at a boundary inside a bracket.
// With `(a +` and then `b)` on the next line, the scan finds the closer and b is taken as the
// operand.
ParseResult ExprParser::parseOperand(ExprNode *&out, Precedence precedence) {
  out = nullptr;
  const Token &token = getToken();
  // Inside a bracket that closes later the line goes on; anywhere else a
  // line end ends the expression, so the operand is missing rather than
  // taken from the next statement.
  if ((token.is(Token::eof) || isStatementBoundary(token)) &&
      (!openBracket || token.is(Token::eof) || !closesBeforeEnd()))
    return reportMissingOperand();
  return parseExpression(out, precedence);
}

// With a bracket open, the report goes to its opener instead of the current position. That is
// right only because callers get here at the end of input or after closesBeforeEnd has found no
// closer.
ParseResult ExprParser::reportMissingOperand() {
  if (openBracket)
    emitError(openBracket->loc, "'" +
                                    llvm::StringRef(&openBracket->spelling, 1) +
                                    "' was never closed");
  else
    emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(),
              "expected an expression");
  return failure();
}

// Scans from the current token, included, for a closer that belongs to a bracket already open.
// Nested pairs cancel out: for `[b] )` the depth goes 1, 0, and the last closer is met at 0,
// giving true. Bracket kinds are not compared, only counted. The lexer is silenced and rewound, so
// the scan leaves no trace for the parser.
bool ParserBase::closesBeforeEnd() const {
  LexerCursor cursor = lexer.getCursor();
  bool wasSilent = lexer.isSilent();
  lexer.setSilent(true);
  unsigned depth = 0;
  bool closes = false;
  for (;; lexer.lexToken()) {
    const Token &token = lexer.getToken();
    if (token.is(Token::eof))
      break;
    if (token.isAny(Token::l_paren, Token::l_square, Token::l_brace)) {
      ++depth;
    } else if (token.isAny(Token::r_paren, Token::r_square, Token::r_brace)) {
      if (depth == 0) {
        closes = true;
        break;
      }
      --depth;
    }
  }
  lexer.restoreCursor(cursor);
  lexer.setSilent(wasSilent);
  return closes;
}

// Has three outcomes: the expected closer is consumed, a bracket nothing closes is reported at its
// opener, or a closer that comes too late is reported where the contents end, with a note at the
// opener. loc is set on each path, including failures. With no open bracket recorded it acts as
// plain parseToken.
ParseResult ExprParser::parseClosingBracket(Token::Kind kind,
                                            const llvm::Twine &message,
                                            SMLoc *loc) {
  if (getToken().is(kind) || !openBracket)
    return parseToken(kind, message, loc);
  // A bracket that nothing closes is reported where it opened, as the cell
  // parser's bracket check reports it, so every mode says the same.
  if (getToken().is(Token::eof) || !closesBeforeEnd()) {
    if (loc)
      *loc = getToken().getLoc();
    return reportMissingOperand();
  }
  // The closer is missing where the bracket's contents end, which may be
  // lines after the bracket: say where it opened.
  if (loc)
    *loc = getToken().getLoc();
  emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(), message)
          .attachNote(openBracket->loc)
      << "'" << llvm::StringRef(&openBracket->spelling, 1)
      << "' opened here is not closed";
  return failure();
}

// Gathers a run of comparisons into one node instead of nesting them. `a < b <= c` yields the
// operands a, b, c and the kinds kCmpLT, kCmpLE, so there is always one operand more than kinds. A
// single comparison also becomes a ChainedCmpOpNode. loc is that of the first operator, and lhs is
// replaced only on success.
ParseResult ExprParser::parseComparisonExpr(ExprNode *&lhs, ExprNode *rhs,
                                            ExprNode::Kind kind, SMLoc loc) {
  llvm::SmallVector<ExprNode *, 4> exprs = {lhs, rhs};
  llvm::SmallVector<ExprNode::Kind, 4> ops = {kind};
  while (!isStatementBoundary(getToken())) {
    InfixInfo info = getInfixInfo(*this);
    if (info.level != kComparison)
      break;
    ExprNode::Kind next = consumeComparison(*this, info.kind);
    ExprNode *operand;
    // Parsed above comparison level, so the next comparison operator is left for this loop rather
    // than taken into the operand.
    if (failed(parseOperand(operand, kBitOr)))
      return failure();
    exprs.push_back(operand);
    ops.push_back(next);
  }
  lhs = state.allocPersistent<ChainedCmpOpNode>(
      state.copyArray<ExprNode *>(exprs), state.copyArray<ExprNode::Kind>(ops),
      loc);
  return success();
}

// full matters only without a star: it picks kWalrus over kPattern. A starred operand is parsed at
// kBitOr in both modes, so a comparison or `and` behind it is not part of what is unpacked.
ParseResult ExprParser::parseStarredItem(ExprNode *&out, bool full) {
  out = nullptr;
  if (getToken().isNot(Token::star))
    return parseExpression(out, full ? kWalrus : kPattern);
  SMLoc starLoc = consumeToken().getLoc();
  ExprNode *operand;
  if (failed(parseOperand(operand, kBitOr)))
    return failure();
  out = state.allocPersistent<UnaryOpNode>(ExprNode::kUnpack, starLoc, operand);
  return success();
}

// Adapts parseCommaSeparatedList to collect nodes under this parser's own limit. An item is
// appended only after it has parsed, so items holds no null from a failed element.
ParseResult
ExprParser::parseNodeList(llvm::SmallVectorImpl<ExprNode *> &items,
                          llvm::ArrayRef<Token::Kind> terminators,
                          llvm::function_ref<ParseResult(ExprNode *&)> element,
                          SMLoc *firstComma) {
  return parseCommaSeparatedList(
      [&]() -> ParseResult {
        ExprNode *item;
        if (failed(element(item)))
          return failure();
        items.push_back(item);
        return success();
      },
      terminators, limit, firstComma);
}

ParseResult ExprParser::parseStarredExprListAsTuple(
    ExprNode *&out, llvm::ArrayRef<Token::Kind> terminators, bool full) {
  out = nullptr;
  llvm::SmallVector<ExprNode *, 4> items;
  SMLoc firstComma;
  if (failed(parseNodeList(
          items, terminators,
          [&](ExprNode *&item) { return parseStarredItem(item, full); },
          &firstComma)))
    return failure();
  // One item without a comma is returned as it is, and `front` is valid because a successful list
  // has at least one item. `a,` becomes a one-element tuple located at the comma.
  if (!firstComma.isValid())
    out = items.front();
  else
    out = state.allocPersistent<TupleNode>(firstComma,
                                           state.copyArray<ExprNode *>(items));
  return success();
}

/// Consumes ":" or, after reporting, "=" standing for it.
static SMLoc consumeSliceSeparator(ExprParser &parser) {
  Token separator = parser.consumeToken();
  if (separator.is(Token::equal))
    parser.emitError(separator.getLoc(),
                     "expected ':' in subscript slice, not '='")
        << Q::FixIt::replaceToken(separator.getLoc(), ":");
  return separator.getLoc();
}

// Each part of a slice may be absent and is then null. `1:5` gives lower 1 and upper 5; `::2`
// gives only stride 2; `:` gives none. secondColon stays invalid unless a second separator was
// read. An expression with no separator after it is returned as it stands, without a slice node.
ParseResult ExprParser::parseExprOrSlice(ExprNode *&out) {
  out = nullptr;
  ExprNode *lower = nullptr, *upper = nullptr, *stride = nullptr;
  if (getToken().isNot(Token::colon)) {
    if (failed(parseExpression(lower, kFullExpr)))
      return failure();
    // An '=' is accepted here so that one wrong character costs a single report and the parse
    // continues. A name that leads an argument and is followed by '=' does not come this way, as
    // parseArgument has taken it as a keyword.
    if (!getToken().isAny(Token::colon, Token::equal)) {
      out = lower;
      return success();
    }
  }
  SMLoc firstColon = consumeSliceSeparator(*this);
  // A comma, another separator or ']' right behind the first colon means that the upper bound was
  // left out, so no expression is attempted.
  if (!getToken().isAny(Token::comma, Token::colon, Token::equal,
                        Token::r_square) &&
      failed(parseExpression(upper, kFullExpr)))
    return failure();
  SMLoc secondColon;
  if (getToken().isAny(Token::colon, Token::equal)) {
    secondColon = consumeSliceSeparator(*this);
    if (!getToken().isAny(Token::comma, Token::r_square) &&
        failed(parseExpression(stride, kFullExpr)))
      return failure();
  }
  out = state.allocPersistent<SliceLiteralNode>(lower, firstColon, upper,
                                                secondColon, stride);
  return success();
}

// op is a copy, since its kind and location are needed after the token has been consumed. Most
// operators set a node kind and an operand level and share the code at the end; var, ref and
// comptime build their nodes in their own cases and return.
ParseResult ExprParser::parsePrefixOperator(ExprNode *&out) {
  out = nullptr;
  Token op = getToken();
  ExprNode::Kind kind;
  Precedence operandLevel = kUnaryOperand;
  switch (op.getKind()) {
  case Token::minus:
    kind = ExprNode::kNeg;
    break;
  case Token::plus:
    kind = ExprNode::kPos;
    break;
  case Token::tilde:
    kind = ExprNode::kInvert;
    break;
  case Token::star:
    kind = ExprNode::kUnpack, operandLevel = kStarOperand;
    break;
  case Token::kw_not:
    kind = ExprNode::kBoolNot, operandLevel = kNotOperand;
    break;
  case Token::kw_await:
    kind = ExprNode::kAwait, operandLevel = kAwaitOperand;
    break;
  case Token::kw_var:
  case Token::kw_ref: {
    // These patterns cover a whole comma-separated list: `var a, b` is one kVarPat over a tuple of
    // a and b, not a tuple whose first item is a pattern.
    consumeToken();
    ExprNode *pattern;
    if (failed(parseStarredExprListAsTuple(pattern, {}, /*full=*/false)))
      return failure();
    out = state.allocPersistent<UnaryOpNode>(
        op.is(Token::kw_var) ? ExprNode::kVarPat : ExprNode::kRefPat,
        op.getLoc(), pattern);
    return success();
  }
  case Token::kw_comptime: {
    consumeToken();
    if (getToken().isNot(Token::l_paren)) {
      emitError(getToken().getLoc(), "expected '(' after 'comptime'");
      return failure();
    }
    // parsePrefixLParen expects the '(' to be consumed and the bracket entered. The bracket object
    // is kept in a named local so that it lives until the closer has been parsed.
    SMLoc lParen = consumeToken().getLoc();
    auto bracket = enterBracket(lParen, '(');
    ExprNode *paren;
    if (failed(parsePrefixLParen(paren, lParen)))
      return failure();
    out = state.allocPersistent<UnaryOpNode>(ExprNode::kComptime, op.getLoc(),
                                             paren);
    return success();
  }
  default:
    // Reached only if parsePrimaryExpr sends a token that has no case here. A new prefix operator
    // needs a case in both places, and one in isPrimaryExprStart.
    llvm_unreachable("not a prefix operator");
  }
  consumeToken();
  ExprNode *operand;
  if (failed(parseOperand(operand, operandLevel)))
    return failure();
  out = state.allocPersistent<UnaryOpNode>(kind, op.getLoc(), operand);
  return success();
}

/// Whether `name` and the string literal `next` right after it spell an
/// f-string (`f"..."`, `rf"..."`, `fr"..."` in any case), which the lexer
/// reads as a name and a string because `f` is no prefix of the language.
static bool isFormattedStringPrefix(const Token &name, const Token &next) {
  // The two tokens must touch: the end of the name has to be the start of the string. In `f "x"` a
  // space separates them, so it is not treated as an f-string.
  if (!name.is(Token::identifier) || !next.is(Token::string) ||
      name.getEndLoc().getPointer() != next.getLoc().getPointer())
    return false;
  std::string prefix = name.getSpelling().lower();
  return prefix == "f" || prefix == "rf" || prefix == "fr";
}

ParseResult ExprParser::parsePrimaryExpr(ExprNode *&out) {
  out = nullptr;
  // Taken by value because the cases below still read its kind, spelling and location after
  // consumeToken has moved the lexer on.
  Token token = getToken();
  switch (token.getKind()) {
  case Token::eof:
    return reportMissingOperand();
  case Token::identifier:
  case Token::backtick_identifier:
    consumeToken();
    if (isFormattedStringPrefix(token, getToken())) {
      // Read as a name and a string, an f-string would be reported as a
      // string where the expression should have ended.
      emitError(token.getLoc(),
                "f-strings are not supported; use a t-string: t\"...\"");
      // Further literals in the run, as in `f"a" "b"`, are consumed too, so recovery does not
      // start in the middle of them.
      while (getToken().is(Token::string) && !isStatementBoundary(getToken()))
        consumeToken();
      return failure();
    }
    out = state.allocPersistent<DeclRefNode>(
        Identifier{token.getSpelling(), token.is(Token::backtick_identifier)});
    break;
  case Token::integer:
    consumeToken();
    out = state.allocPersistent<IntLiteralNode>(token.getSpelling());
    break;
  case Token::floatliteral:
    consumeToken();
    out = state.allocPersistent<FloatLiteralNode>(token.getSpelling());
    break;
  case Token::kw_True:
  case Token::kw_False:
    consumeToken();
    out = state.allocPersistent<BoolLiteralNode>(token.getLoc(),
                                                 token.is(Token::kw_True));
    break;
  case Token::kw_Self:
  case Token::kw_None:
  case Token::kw__:
  case Token::ellipsis: {
    consumeToken();
    ExprNode::Kind kind = token.is(Token::kw_Self)   ? ExprNode::kSelfLiteral
                          : token.is(Token::kw_None) ? ExprNode::kNoneLiteral
                          : token.is(Token::kw__) ? ExprNode::kDiscardLiteral
                                                  : ExprNode::kEllipsisLiteral;
    out = state.allocPersistent<SimpleLiteralNode>(kind, token.getLoc());
    break;
  }
  case Token::string: {
    llvm::SmallVector<llvm::StringRef, 2> spellings;
    // Adjacent literals form one node that keeps each spelling apart. The boundary test stops a
    // string that begins the next statement from being joined to this one.
    do
      spellings.push_back(consumeToken().getSpelling());
    while (getToken().is(Token::string) && !isStatementBoundary(getToken()));
    out = state.allocPersistent<StringLiteralNode>(
        state.copyArray<llvm::StringRef>(spellings));
    break;
  }
  case Token::tstring: {
    llvm::SmallVector<TStringExprNode::Part, 4> parts;
    Token last = token;
    do {
      // The pieces are read before the lexer moves on, so that their
      // diagnostics come before those of the next token.
      last = getToken();
      if (failed(parseTStringFromSpelling(last, parts)))
        return failure();
      consumeToken();
    } while (getToken().is(Token::tstring) && !isStatementBoundary(getToken()));
    out = state.allocPersistent<TStringExprNode>(
        token.getLoc(), last.getEndLoc(),
        state.copyArray<TStringExprNode::Part>(parts));
    break;
  }
  case Token::l_paren:
  case Token::l_square:
  case Token::l_brace: {
    consumeToken();
    auto bracket = enterBracket(token.getLoc(), token.getSpelling().front());
    // Each of the three methods starts behind the opener and consumes the closer itself. Leaving
    // this block ends the bracket's scope before parseSuffixes looks at what follows.
    if (failed(token.is(Token::l_paren) ? parsePrefixLParen(out, token.getLoc())
               : token.is(Token::l_square)
                   ? parsePrefixLSquare(out, token.getLoc())
                   : parsePrefixLBrace(out, token.getLoc())))
      return failure();
    break;
  }
  case Token::minus:
  case Token::plus:
  case Token::tilde:
  case Token::star:
  case Token::kw_not:
  case Token::kw_await:
  case Token::kw_var:
  case Token::kw_ref:
  case Token::kw_comptime:
    // The operand of a prefix operator has taken its suffixes already.
    return parsePrefixOperator(out);
  case Token::kw_def:
  case Token::kw_fn:
  case Token::kw_async:
    return parseFunctionType(out);
  case Token::kw___generator_type:
    return parseGeneratorType(out);
  case Token::kw_lambda:
    return parseLambda(out);
  case Token::kw___is_run_in_comptime_interpreter:
    consumeToken();
    // This keyword takes no operands in its node: the argument list is empty and the keyword's own
    // location also serves as the end.
    out = state.allocPersistent<MagicFunctionNode>(
        ExprNode::kIsRunInComptimeInterpreter, token.getLoc(),
        token.getSpelling(), llvm::ArrayRef<ExprNode *>(), token.getLoc());
    break;
  default:
    // Depends on the order of Token::Kind, like isPrimaryExprStart, but ends at
    // kw___struct_field_ref. The keyword with its own case above is thus not parsed as a magic
    // function.
    if (token.getKind() >= Token::kw___get_address_as_uninit_lvalue &&
        token.getKind() <= Token::kw___struct_field_ref) {
      if (failed(parseMagicFunction(out)))
        return failure();
      break;
    }
    emitError(token.getLoc(), "unexpected token in expression");
    return failure();
  }
  // Only cases that break out of the switch get here, so the assert does not check those that
  // return directly, such as the prefix operators and lambda.
  assert(isPrimaryExprStart(token.getKind()) &&
         "isPrimaryExprStart out of sync with grammar above");
  return parseSuffixes(out);
}

// out is both input and result: each round wraps what has been built so far, so `a.b(c)[d]`
// becomes a subscript of a call of an attribute of a. The opening token is consumed here and its
// location handed on. The boundary test keeps a '(' or '[' that starts the next statement from
// being read as a suffix.
ParseResult ExprParser::parseSuffixes(ExprNode *&out) {
  while (!isStatementBoundary(getToken())) {
    switch (getToken().getKind()) {
    case Token::l_paren: {
      SMLoc loc = consumeToken().getLoc();
      if (failed(parseCallSuffix(out, loc)))
        return failure();
      break;
    }
    case Token::period: {
      SMLoc loc = consumeToken().getLoc();
      if (failed(parseAttributeRefSuffix(out, loc)))
        return failure();
      break;
    }
    case Token::l_square: {
      SMLoc loc = consumeToken().getLoc();
      if (failed(parseSubscriptSuffix(out, loc)))
        return failure();
      break;
    }
    case Token::caret: {
      // A "^" that an operand follows on the expression's line is the
      // binary exclusive-or.
      Token next = peekToken();
      // isPrimaryExprStart includes signs and '(', so `x^ + y` is read as x exclusive-or'd with
      // `+y`. In `x^.y` or `f(x^)` no operand follows, so the caret is a transfer, and the loop
      // goes on to read `.y` as a suffix of it.
      if (isPrimaryExprStart(next.getKind()) && !isStatementBoundary(next))
        return success();
      SMLoc loc = consumeToken().getLoc();
      out = state.allocPersistent<UnaryOpNode>(ExprNode::kTransfer, loc, out);
      break;
    }
    default:
      return success();
    }
  }
  return success();
}

// The '(' has already been consumed. The ParenNode is kept even around a single expression, so
// `(a)`, `(a,)` and `()` stay distinct: a plain inner node, a one-element tuple and an empty
// tuple.
ParseResult ExprParser::parsePrefixLParen(ExprNode *&out, SMLoc loc) {
  out = nullptr;
  if (getToken().is(Token::r_paren)) {
    SMLoc rParen = consumeToken().getLoc();
    auto *empty =
        state.allocPersistent<TupleNode>(loc, llvm::ArrayRef<ExprNode *>());
    out = state.allocPersistent<ParenNode>(loc, empty, rParen);
    return success();
  }
  ExprNode *inner;
  SMLoc rParen;
  if (failed(parseStarredExprListAsTuple(inner, {Token::r_paren},
                                         /*full=*/true)) ||
      failed(parseClosingBracket(
          Token::r_paren, "expected ')' in parenthesized expression", &rParen)))
    return failure();
  out = state.allocPersistent<ParenNode>(loc, inner, rParen);
  return success();
}

ParseResult ExprParser::parsePrefixLSquare(ExprNode *&out, SMLoc loc) {
  out = nullptr;
  if (getToken().is(Token::r_square)) {
    SMLoc rSquare = consumeToken().getLoc();
    out = state.allocPersistent<ListLiteralNode>(
        loc, llvm::ArrayRef<ExprNode *>(), rSquare);
    return success();
  }
  llvm::SmallVector<ExprNode *, 4> items;
  if (failed(parseNodeList(items, {Token::r_square}, [&](ExprNode *&item) {
        return parseStarredItem(item, /*full=*/true);
      })))
    return failure();
  if (getToken().is(Token::kw_for)) {
    // Extra items are reported but do not stop the parse. `[a, b for x in y]` gives one error at b
    // and a comprehension built from a.
    if (items.size() > 1)
      emitError(items[1]->getRangeStart(),
                "list comprehension must have a single expression before "
                "'for'; remove extra expressions")
          << items[1]->getRange();
    return parseComprehension(out, ExprNode::kListComprehension, loc,
                              items.front(), nullptr);
  }
  if (getToken().is(Token::r_square)) {
    SMLoc rSquare = consumeToken().getLoc();
    out = state.allocPersistent<ListLiteralNode>(
        loc, state.copyArray<ExprNode *>(items), rSquare);
    return success();
  }
  // The same choice as in parseClosingBracket: an opener that nothing closes is reported where it
  // stands. In `[a b]` a closer does follow, so the report goes to b.
  if (openBracket && (getToken().is(Token::eof) || !closesBeforeEnd()))
    return reportMissingOperand();
  emitError(getToken().getLoc(), "expected ']' in list expression");
  return failure();
}

// Reads entries until '}' and then builds a dictionary, a set or a comprehension. The first entry
// alone decides which: only `key: value` makes a dictionary. With `{}` the loop does not run,
// isDict stays false and the result is a SetInitLiteralNode with no entries.
ParseResult ExprParser::parsePrefixLBrace(ExprNode *&out, SMLoc loc) {
  out = nullptr;
  enum class EntryForm { Plain, Colon, Equal, StarStar };
  struct Entry {
    ExprNode *key;
    ExprNode *value;
    EntryForm form;
  };
  // seen records every parsed entry and drives the decisions, while kept holds those that go into
  // the node. An entry of the wrong form is reported and left out of kept, and parsing goes on:
  // `{1: 2, 3}` yields one error and a dictionary with one entry.
  llvm::SmallVector<Entry, 4> seen;
  llvm::SmallVector<BraceLiteralNode::Entry, 4> kept;
  bool isDict = false;
  while (getToken().isNot(Token::r_brace)) {
    SMLoc entryLoc = getToken().getLoc();
    Entry entry{nullptr, nullptr, EntryForm::Plain};
    if (getToken().is(Token::starstar)) {
      consumeToken();
      entry.form = EntryForm::StarStar;
      if (failed(parseExpression(entry.value, kFullExpr)))
        return failure();
    } else {
      ExprNode *first;
      if (failed(parseExpression(first, kFullExpr)))
        return failure();
      if (getToken().isAny(Token::colon, Token::equal)) {
        entry.form =
            getToken().is(Token::colon) ? EntryForm::Colon : EntryForm::Equal;
        consumeToken();
        entry.key = first;
        // A value must follow the separator, so parseOperand is used: input that ends here is
        // reported as a missing operand.
        if (failed(parseOperand(entry.value, kFullExpr)))
          return failure();
      } else {
        entry.value = first;
      }
    }
    if (seen.empty())
      isDict = entry.form == EntryForm::Colon;
    seen.push_back(entry);
    if (entry.form == EntryForm::StarStar || seen.size() == 1)
      kept.emplace_back(entry.key, entry.value);
    else if (isDict && entry.form != EntryForm::Colon)
      emitError(entryLoc, "expected 'key: value' in dictionary expression");
    else if (!isDict && entry.form == EntryForm::Colon)
      emitError(entryLoc, "cannot have a 'key: value' pair in set initializer");
    else
      kept.emplace_back(entry.key, entry.value);

    if (getToken().is(Token::comma)) {
      consumeToken();
      continue;
    }
    if (getToken().is(Token::kw_for)) {
      // Counts seen rather than kept, so an extra entry that was already dropped still triggers
      // this report. The comprehension then continues with the first entry.
      if (seen.size() > 1)
        emitError(seen[1].value->getRangeStart(),
                  "comprehension must have a single expression before 'for'; "
                  "remove extra expressions")
            << seen[1].value->getRange();
      const Entry &first = seen.front();
      if (isDict)
        return parseComprehension(out, ExprNode::kDictComprehension, loc,
                                  first.key, first.value);
      if (first.form == EntryForm::Equal)
        emitError(first.key->getRangeStart(),
                  "cannot use keyword argument in set comprehension")
            << first.key->getRange();
      return parseComprehension(out, ExprNode::kSetComprehension, loc,
                                first.value, nullptr);
    }
    break;
  }
  SMLoc rBrace;
  if (failed(parseClosingBracket(Token::r_brace,
                                 isDict ? "expected '}' at end of dictionary"
                                        : "expected '}' at end of set",
                                 &rBrace)))
    return failure();
  auto entries = state.copyArray<BraceLiteralNode::Entry>(kept);
  if (isDict)
    out = state.allocPersistent<DictLiteralNode>(loc, entries, rBrace);
  else
    out = state.allocPersistent<SetInitLiteralNode>(loc, entries, rBrace);
  return success();
}

// Callers arrive with `for` as the current token, so the first clause is always a `for`; after it
// `for` and `if` clauses may come in any order and are stored as written. A filter clause has a
// null target. value is null except for a dictionary comprehension, and kind also selects the
// closer and the message.
ParseResult ExprParser::parseComprehension(ExprNode *&out, ExprNode::Kind kind,
                                           SMLoc open, ExprNode *element,
                                           ExprNode *value) {
  out = nullptr;
  llvm::SmallVector<ComprehensionClause, 2> clauses;
  while (getToken().isAny(Token::kw_for, Token::kw_if)) {
    Token keyword = consumeToken();
    ComprehensionClause clause{keyword.getLoc(), keyword.is(Token::kw_if),
                               nullptr, nullptr};
    if (!clause.isIf) {
      // The target list lifts the limit.
      ExprParser targets(*this, std::nullopt);
      if (failed(targets.parseStarredExprListAsTuple(clause.target, {},
                                                     /*full=*/false)) ||
          failed(parseToken(Token::kw_in, "expected 'in' after target for "
                                          "'for'")))
        return failure();
    }
    // Parsed at kBoolOr so that a following `if` stays outside: in `[x for x in a if b]` the
    // iterated expression is just a, and `if b` becomes the next clause instead of the start of a
    // ternary.
    if (failed(parseOperand(clause.expr, kBoolOr)))
      return failure();
    clauses.push_back(clause);
  }
  Token::Kind close =
      kind == ExprNode::kListComprehension ? Token::r_square : Token::r_brace;
  const char *message = kind == ExprNode::kListComprehension
                            ? "expected ']' in list comprehension"
                        : kind == ExprNode::kSetComprehension
                            ? "expected '}' in set comprehension"
                            : "expected '}' in dict comprehension";
  SMLoc closeLoc;
  if (failed(parseClosingBracket(close, message, &closeLoc)))
    return failure();
  out = state.allocPersistent<ComprehensionNode>(
      kind, open, element, value, state.copyArray<ComprehensionClause>(clauses),
      closeLoc);
  return success();
}

// Tests the forms in order: `**x`, `*x`, `name=value`, then a positional expression. Each success
// appends exactly one Operand; a failure appends none. Whether the forms may follow one another in
// this order is left to checkOperands. Slices are allowed only for subscripts, in positional and
// keyword operands.
ParseResult ExprParser::parseArgument(llvm::SmallVectorImpl<Operand> &operands,
                                      bool allowSlices) {
  Token first = getToken();
  ExprNode *expr;
  if (first.is(Token::starstar)) {
    consumeToken();
    if (failed(parseExpression(expr, kFullExpr)))
      return failure();
    operands.emplace_back(expr, first.getLoc(), ArgUnpackStyle::kKeywordUnpack);
    return success();
  }
  if (first.is(Token::star)) {
    if (failed(parseStarredItem(expr, /*full=*/true)))
      return failure();
    operands.emplace_back(expr, first.getLoc(),
                          ArgUnpackStyle::kPositionalUnpack);
    return success();
  }
  // The peek is needed because a name alone could also begin an expression. `a == b` is not
  // mistaken for a keyword, as `==` is a token of its own.
  if (first.isIdentifier() && peekToken().is(Token::equal)) {
    consumeIdentifier();
    consumeToken(Token::equal);
    auto name = mlir::StringAttr::get(state.getContext(), first.getSpelling());
    if (failed(allowSlices ? parseExprOrSlice(expr)
                           : parseExpression(expr, kFullExpr)))
      return failure();
    operands.emplace_back(expr, first.getLoc(), ArgUnpackStyle::kKeyword, name);
    return success();
  }
  if (failed(allowSlices ? parseExprOrSlice(expr)
                         : parseExpression(expr, kWalrus)))
    return failure();
  operands.emplace_back(expr, first.getLoc(), ArgUnpackStyle::kPositional);
  return success();
}

namespace {
/// Lifts a parser's indentation limit while alive.
class LiftedLimit {
public:
  explicit LiftedLimit(std::optional<uint64_t> &limit)
      : limit(limit), saved(limit) {
    limit.reset();
  }
  // Runs on every way out of the scope, so a failed argument list does not leave the parser
  // without its limit.
  ~LiftedLimit() { limit = saved; }

private:
  std::optional<uint64_t> &limit;
  std::optional<uint64_t> saved;
};
} // namespace

ParseResult ExprParser::parseCallSuffix(ExprNode *&out, SMLoc loc) {
  // The callee arrives in out and is saved before out is cleared, so a failed call leaves out null
  // rather than pointing at the callee.
  ExprNode *callee = out;
  out = nullptr;
  llvm::SmallVector<Operand, 4> operands;
  SMLoc rParen;
  if (getToken().is(Token::r_paren)) {
    rParen = consumeToken().getLoc();
  } else {
    // Inside the parentheses, line breaks and indentation do not end an argument. The scope closes
    // with the list, so the limit applies again to whatever follows the ')'.
    LiftedLimit lifted(limit);
    auto bracket = enterBracket(loc, '(');
    if (failed(parseCommaSeparatedList(
            [&] { return parseArgument(operands, /*allowSlices=*/false); },
            {Token::r_paren}, std::nullopt)) ||
        failed(parseClosingBracket(
            Token::r_paren, "expected ')' in call argument list", &rParen)))
      return failure();
  }
  // Runs after the ')' has been read, so a syntax error in the list is reported in preference to a
  // wrong order of arguments.
  if (failed(checkOperands(operands, /*isCall=*/true)))
    return failure();
  out = state.allocPersistent<CallNode>(
      callee, loc, state.copyArray<Operand>(operands), rParen);
  return success();
}

// An empty `a[]` is accepted and gives no operands. Unlike a call, a subscript checks its operands
// before it reads the closer, so an order or duplicate error comes ahead of a missing ']'.
ParseResult ExprParser::parseSubscriptSuffix(ExprNode *&out, SMLoc loc) {
  ExprNode *base = out;
  out = nullptr;
  LiftedLimit lifted(limit);
  auto bracket = enterBracket(loc, '[');
  llvm::SmallVector<Operand, 4> operands;
  SMLoc rSquare;
  if (getToken().is(Token::r_square)) {
    rSquare = consumeToken().getLoc();
  } else if (failed(parseCommaSeparatedList(
                 [&] { return parseArgument(operands, /*allowSlices=*/true); },
                 {Token::r_square, Token::arrow}, std::nullopt)) ||
             failed(checkOperands(operands, /*isCall=*/false)) ||
             failed(parseClosingBracket(Token::r_square,
                                        "expected ']' in call argument list",
                                        &rSquare))) {
    return failure();
  }
  out = state.allocPersistent<SubscriptNode>(
      base, loc, state.copyArray<Operand>(operands), rSquare);
  return success();
}

// Succeeds in every case, so suffixes after a missing name are still parsed. Keywords are allowed
// as names, since nothing else can follow the period.
ParseResult ExprParser::parseAttributeRefSuffix(ExprNode *&out, SMLoc loc) {
  Token name = getToken();
  // The fallback name is empty but points at the current token, so it still has a position in the
  // source.
  Identifier attr{llvm::StringRef(name.getStart(), 0), false};
  // A name that begins the next statement is not this reference's.
  if (isStatementBoundary(name))
    emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(),
              "expected name in attribute reference");
  else if (succeeded(parseIdentifier("expected name in attribute reference",
                                     nullptr, /*notAtLineStart=*/false,
                                     /*allowKeywords=*/true)))
    attr = {name.getSpelling(), name.is(Token::backtick_identifier)};
  // A missing name has been reported; the reference stands with an empty
  // name and the parse goes on.
  out = state.allocPersistent<AttributeRefNode>(attr, out, loc);
  return success();
}

// Walks the operands once from left to right and stops at the first violation. Calls are held to
// stricter rules: `f(k=1, 2)` fails while `a[k=1, 2]` passes. For both, a repeated keyword and a
// plain positional operand after `**` are refused; keywords after `**` are accepted.
mlir::LogicalResult ExprParser::checkOperands(llvm::ArrayRef<Operand> operands,
                                              bool isCall) {
  llvm::StringRef noun = isCall ? "argument" : "parameter";
  const Operand *firstStar = nullptr;
  bool seenKeyword = false, seenDoubleStar = false;
  llvm::SmallDenseMap<mlir::StringAttr, const Operand *, 4> names;
  for (const Operand &operand : operands) {
    switch (operand.unpackStyle) {
    case ArgUnpackStyle::kPositionalUnpack:
      // Subscripts may unpack any number of times and in any position, so none of the ordering
      // below applies to them.
      if (!isCall)
        break;
      if (firstStar) {
        emitError(operand.loc, "unpack markers (*name syntax) must not appear "
                               "more than once in a call; remove the second "
                               "unpack")
                .attachNote(firstStar->loc)
            << "previous unpacked positional argument specified here";
        return mlir::failure();
      }
      if (seenDoubleStar) {
        emitError(operand.loc, "positional unpack must not follow keyword "
                               "unpacking; move it before the '**' unpack");
        return mlir::failure();
      }
      // Once this is set, a later plain positional argument fails as well: `f(*a, x)` is refused,
      // `f(x, *a)` is accepted. A keyword before the unpack is no obstacle, so `f(k=1, *a)`
      // passes.
      firstStar = &operand;
      break;
    case ArgUnpackStyle::kPositional:
      if (isCall && firstStar) {
        emitError(operand.loc, "positional argument must not follow an "
                               "unpack; move it before or convert to a "
                               "keyword argument")
                .attachNote(firstStar->loc)
            << "unpacked positional argument specified here";
        return mlir::failure();
      }
      if (isCall && seenKeyword) {
        emitError(operand.loc, "positional argument must not follow a "
                               "keyword argument; move it before or convert "
                               "to a keyword argument");
        return mlir::failure();
      }
      if (seenDoubleStar) {
        emitError(operand.loc, "positional " + noun +
                                   " must not follow keyword unpacking; move "
                                   "it before or convert to a keyword "
                                   "argument");
        return mlir::failure();
      }
      break;
    case ArgUnpackStyle::kKeyword: {
      seenKeyword = true;
      // StringAttr values are unique within a context, so equal names compare equal as keys. On a
      // repeat the map keeps the first operand, whose location goes into the note.
      auto [it, inserted] = names.try_emplace(operand.name, &operand);
      if (!inserted) {
        emitError(operand.loc, "keyword " + noun + " '" +
                                   operand.name.getValue() +
                                   "' was already used; remove the duplicate")
                .attachNote(it->second->loc)
            << "previously specified here";
        return mlir::failure();
      }
      break;
    }
    case ArgUnpackStyle::kKeywordUnpack:
      seenDoubleStar = true;
      break;
    }
  }
  return mlir::success();
}
