//===- ParserExprsCompound.cpp - Function types, lambdas, t-strings -------===//
//
// The primary forms that carry more structure than an operand: function and
// generator types, lambdas, the built-in calls written as keywords, and
// t-strings, whose spelling is split into text and interpolated
// expressions.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "llvm/ADT/StringExtras.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using mlir::failure;
using mlir::ParseResult;
using mlir::success;

/// The end of `token`; the end-of-file token's one byte lies past the text.
static SMLoc getEndInText(const Token &token) {
  return token.is(Token::eof) ? token.getLoc() : token.getEndLoc();
}

// Reads the parts in their fixed order: optional `async`, the function keyword, parameters,
// arguments with effects, origins in square brackets, result, trailing constraints. Unless `async`
// came first, the keyword is consumed without a test, so the caller must already be at one of
// these keywords.
ParseResult ExprParser::parseFunctionType(ExprNode *&out) {
  // Stays null on each failure path, since the node is built only once all parts have parsed.
  out = nullptr;
  SMLoc start = getToken().getLoc();
  uint16_t effects = 0;
  if (getToken().is(Token::kw_async)) {
    consumeToken();
    effects |= FnEffect::Async;
    // Only a function keyword may follow, and the end of the buffer is
    // never consumed.
    if (!getToken().isAny(Token::kw_def, Token::kw_fn)) {
      emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(),
                "expected 'def' after 'async'");
      return failure();
    }
  }
  // This error does not stop the parse. `fn` is handled like `def`, so the rest of the type is
  // still checked, and the method can return success with an error reported.
  if (getToken().is(Token::kw_fn))
    emitError(getToken().getLoc(), "'fn' has been removed; use 'def' instead")
        << Q::FixIt::replaceToken(getToken().getLoc(), "def");
  consumeToken();

  ParsedParamList params;
  ParsedArgumentList args;
  if (failed(params.parseParametersIfPresent(*this,
                                             ArgListKind::FnTypeParamList)) ||
      failed(
          args.parseArgumentListAndEffects(*this, ArgListKind::FnTypeArgList)))
    return failure();
  // Stays null when no bracket follows the arguments. The brackets hold a single expression.
  ExprNode *origins = nullptr;
  if (getToken().is(Token::l_square)) {
    consumeToken();
    if (failed(parseExpression(origins, kFullExpr)) ||
        failed(parseToken(Token::r_square, "expected ']' in function origins")))
      return failure();
  }
  SMLoc end = getEndInText(getToken());
  args.parseResultIfPresent(*this, limit);
  if (failed(params.parseTrailingConstraintsIfPresent(*this)))
    return failure();
  // This can only be tested here, because constraints come last in the source while `args.thin`
  // was set earlier with the arguments.
  if (!params.constraints.empty() && !args.thin) {
    // A token that starts the next line is not where the fault is.
    emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(),
              "trailing constraints are only supported for thin functions");
    return failure();
  }
  auto *node = state.allocPersistent<FunctionTypeNode>();
  node->loc = start;
  // The parsed lists are locals that end with this call, so the node gets copies in storage owned
  // by `state`.
  node->params = state.copyArray<ParsedArgument>(params.params);
  node->args = state.copyArray<ParsedArgument>(args.args);
  node->result = state.allocPersistent<ParsedArgument>(args.result);
  // `async` before the keyword is not known to the argument parser, so its bit is merged with the
  // effects that parser found.
  node->effects = args.effects | effects;
  node->thin = args.thin;
  node->raisesType = args.raisesType;
  node->originExpr = origins;
  node->constraints = state.copyArray<ParsedConstraint>(params.constraints);
  node->endLoc = end;
  out = node;
  return success();
}

// A generator type is its keyword, an optional parameter list and a body expression. The body sets
// the end of the node and is read only after its parse has succeeded.
ParseResult ExprParser::parseGeneratorType(ExprNode *&out) {
  out = nullptr;
  SMLoc loc = consumeToken(Token::kw___generator_type).getLoc();
  ParsedParamList params;
  ExprNode *body;
  if (failed(params.parseParametersIfPresent(*this,
                                             ArgListKind::FnTypeParamList)) ||
      failed(parseExpression(body, kFullExpr)))
    return failure();
  out = state.allocPersistent<GeneratorTypeNode>(
      loc, state.copyArray<ParsedArgument>(params.params), body,
      body->getRange().getEnd());
  return success();
}

// The parts are tried in source order: parameters, arguments, captures, result, then the colon and
// body. Only the last two are required, so `lambda: 1` parses with the other parts left at their
// defaults.
ParseResult ExprParser::parseLambda(ExprNode *&out) {
  out = nullptr;
  SMLoc loc = consumeToken(Token::kw_lambda).getLoc();
  ParsedParamList params;
  if (failed(params.parseParametersIfPresent(*this, ArgListKind::ParamList)))
    return failure();
  // Catches the form `lambda x: x` before captures are tried, so that the user gets this advice
  // and not a complaint about a missing colon.
  if (getToken().isIdentifier()) {
    emitError(getToken().getLoc(),
              "unparenthesized lambda arguments are not supported; write them "
              "in parentheses, with types, e.g. `lambda (x: Int, y: Int) -> "
              "Int: x + y`");
    return failure();
  }
  ParsedArgumentList args;
  if (getToken().is(Token::l_paren) &&
      failed(args.parseArgumentListAndEffects(*this, ArgListKind::ArgList)))
    return failure();
  ParsedCaptureList captures;
  if (failed(captures.parseCaptureList(*this)))
    return failure();
  args.parseResultIfPresent(*this, limit);
  // A result type cut short by the nesting limit has its error already.
  if (getToken().isNot(Token::colon) && state.getNestingReported())
    return failure();
  // Taken before the colon is consumed, so on success `endLoc` is the end of the colon and the
  // body lies beyond it.
  SMLoc end = getEndInText(getToken());
  ExprNode *body;
  if (failed(parseToken(Token::colon, "expected ':' in lambda expression")) ||
      failed(parseExpression(body, kFullExpr)))
    return failure();
  auto *node = state.allocPersistent<LambdaNode>();
  node->loc = loc;
  node->params = state.copyArray<ParsedArgument>(params.params);
  node->args = state.copyArray<ParsedArgument>(args.args);
  node->result = state.allocPersistent<ParsedArgument>(args.result);
  node->effects = args.effects;
  node->raisesType = args.raisesType;
  node->captures =
      state.copyArray<ParsedCaptureList::Capture>(captures.captures);
  node->hasExplicitCaptures = captures.present;
  node->defaultCapture = captures.defaultConvention;
  node->body = body;
  node->endLoc = end;
  out = node;
  return success();
}

/// The magic function a keyword calls.
static ExprNode::Kind getMagicKind(Token::Kind kind) {
  switch (kind) {
  case Token::kw___get_address_as_uninit_lvalue:
    return ExprNode::kGetAddressAsUninitLValue;
  case Token::kw___get_mvalue_as_litref:
    return ExprNode::kGetMValueAsLitRef;
  case Token::kw___get_litref_as_mvalue:
    return ExprNode::kGetLitRefAsMValue;
  case Token::kw___get_address_as_owned_value:
    return ExprNode::kGetAddressAsOwned;
  case Token::kw_origin_of:
    return ExprNode::kOriginOf;
  case Token::kw_type_of:
    return ExprNode::kTypeOf;
  case Token::kw_conforms_to:
    return ExprNode::kConformsTo;
  case Token::kw___functions_in_module:
    return ExprNode::kFunctionsInModule;
  case Token::kw___get_current_function_name:
    return ExprNode::kGetCurrentFunctionName;
  case Token::kw___struct_field_ref:
    return ExprNode::kStructFieldRef;
  default:
    // Callers must have matched one of the keywords above. A new magic keyword needs a case here
    // too, as reaching this point is undefined in builds without assertions.
    llvm_unreachable("not a magic function keyword");
  }
}

// Handles each magic keyword the same way: the keyword picks the node kind, then a parenthesized
// list of expressions follows. The number of arguments is not checked here.
ParseResult ExprParser::parseMagicFunction(ExprNode *&out) {
  out = nullptr;
  // A copy, because the location and spelling are still needed after the keyword is consumed.
  Token keyword = getToken();
  ExprNode::Kind kind = getMagicKind(keyword.getKind());
  consumeToken();
  if (failed(parseToken(Token::l_paren, "expected '('")))
    return failure();
  llvm::SmallVector<ExprNode *, 2> arguments;
  SMLoc rParen;
  // An empty list is taken here, since the list parser below is used only when there is something
  // to parse.
  if (getToken().is(Token::r_paren)) {
    rParen = consumeToken().getLoc();
  } else if (failed(parseNodeList(arguments, {Token::r_paren},
                                  [&](ExprNode *&argument) {
                                    return parseExpression(argument, kFullExpr);
                                  })) ||
             failed(parseToken(Token::r_paren, "expected ')'", &rParen))) {
    return failure();
  }
  out = state.allocPersistent<MagicFunctionNode>(
      kind, keyword.getLoc(), keyword.getSpelling(),
      state.copyArray<ExprNode *>(arguments), rParen);
  return success();
}

// Walks the text between the quotes once, adding literal and interpolation parts in source order:
// `t"a{x}b"` gives `a`, the expression `x`, then `b`. The token must be a complete t-string, as
// its prefix and closing quotes are not verified. On failure `parts` may already hold earlier
// pieces.
ParseResult ExprParser::parseTStringFromSpelling(
    const Token &token, llvm::SmallVectorImpl<TStringExprNode::Part> &parts) {
  llvm::StringRef spelling = token.getSpelling();
  // t, tr or rt in any case; two letters make it raw.
  size_t prefix = 1;
  bool raw = false;
  if (llvm::toLower(spelling[0]) == 'r' || llvm::toLower(spelling[1]) == 'r') {
    prefix = 2;
    raw = true;
  }
  char quote = spelling[prefix];
  // The size test keeps an empty `t""` from being read as triple-quoted. For `rt"""a"""`, 9
  // characters long, the prefix is 2 and the quotes 3, so the text runs from index 5 up to 6.
  size_t quotes = spelling.size() >= prefix + 6 &&
                          spelling[prefix + 1] == quote &&
                          spelling[prefix + 2] == quote
                      ? 3
                      : 1;
  const char *p = spelling.data() + prefix + quotes;
  const char *end = spelling.end() - quotes;
  const char *pieceStart = p;
  // Adds the source text from `pieceStart` as it is spelled, with escapes and doubled braces not
  // decoded, and passes `raw` along with it. Empty pieces are dropped, so `{a}{b}` has no literal
  // between its expressions.
  auto addLiteral = [&](const char *upTo) {
    if (upTo != pieceStart)
      parts.push_back(TStringExprNode::LiteralPart{
          llvm::StringRef(pieceStart, upTo - pieceStart), raw});
  };
  while (p != end) {
    char c = *p;
    if (c == '\\') {
      const char *backslash = p++;
      if (p == end)
        break;
      // In a raw string a backslash does not protect a brace: `tr"\{x}"` gives the text `\` and
      // then the expression `x`. A pair of backslashes is stepped over together.
      if (raw) {
        if (*p == '\\')
          ++p;
        continue;
      }
      if (*p == 'u' || *p == 'U' || *p == 'x') {
        llvm::StringRef message = Lexer::checkEscape(p, end);
        if (!message.empty()) {
          emitError(SMLoc::getFromPointer(backslash), message);
          return failure();
        }
        continue;
      }
      // A backslash protects the character after it, a brace included, as
      // the lexer's scan of the token does.
      ++p;
      continue;
    }
    if (c == '}') {
      // A doubled brace is skipped as a pair, and a lone `}` is accepted as plain text.
      p += p + 1 != end && p[1] == '}' ? 2 : 1;
      continue;
    }
    if (c != '{') {
      ++p;
      continue;
    }
    // Both braces must be skipped at once, or the second would open an interpolation.
    if (p + 1 != end && p[1] == '{') {
      p += 2;
      continue;
    }
    addLiteral(p);
    const char *open = p;
    // The result points just past the closing brace, so `{}` gives `open + 2` and `{x}` gives
    // `open + 3`. The code below relies on this.
    const char *close =
        Lexer::findInterpolationEnd(open + 1, end, quotes == 3, /*depth=*/0);
    if (!close) {
      emitError(SMLoc::getFromPointer(open),
                "unmatched '{' in t-string; add '}' to close the expression "
                "or use '{{' for a literal brace");
      return failure();
    }
    if (close == open + 2) {
      emitError(SMLoc::getFromPointer(open),
                "t-string expression must not be empty; add an expression or "
                "remove these braces");
      return failure();
    }
    // A lexer over the buffer up to the closing brace, so that nothing
    // past the interpolation is read.
    const char *bufferStart = lexer.getBuffer().data();
    // It shares the start of the outer buffer, so locations inside the braces are positions in the
    // real source. The closing brace is included and serves as the final token.
    Lexer inner(lexer.getDiags(),
                llvm::StringRef(bufferStart, close - bufferStart), open + 1);
    // Sharing `state` and `limit` lets the nodes outlive this parser and carries the nesting limit
    // into the braces.
    ExprParser innerParser(ParserBase(state, inner), limit);
    // Inside the braces lines go on as in any bracket.
    auto bracket = innerParser.enterBracket(SMLoc::getFromPointer(open), '{');
    ExprNode *expr;
    if (failed(innerParser.parseExpression(expr, kFullExpr)))
      return failure();
    // The expression parser stops at the first token it cannot use, which must be the closing
    // brace. In `{x:>5}` it stops at the colon, which gets its own message.
    const Token &after = inner.getToken();
    if (after.isNot(Token::r_brace)) {
      if (after.is(Token::colon))
        innerParser.emitError(after.getLoc(),
                              "format specifiers are not supported in "
                              "t-strings; format the value manually before "
                              "interpolating");
      else
        innerParser.emitError(after.getLoc(),
                              "expected '}' to close t-string expression");
      return failure();
    }
    parts.push_back(TStringExprNode::InterpolationPart{expr});
    p = close;
    // Must move along with `p`, or the source of the interpolation would be repeated in the next
    // literal.
    pieceStart = close;
  }
  addLiteral(end);
  return success();
}
