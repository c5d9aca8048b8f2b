//===- Signatures.cpp - Parsed parameter, argument and capture lists ------===//

#include "BROX/ZarnParser/Signatures.h"
#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ParserBase.h"
#include "BROX/ZarnParser/SharedState.h"
#include "BROX/ZarnParser/TypeCheckedParams.h"

#include "llvm/ADT/StringExtras.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using mlir::failure;
using mlir::ParseResult;
using mlir::success;

// Turns the source text of function signatures into records: parameter lists in square brackets,
// argument lists with their effects and result, trailing constraints and capture lists.
// ParsedArgument::parse reads one entry or marker, and parseArgOrParamList drives it across a
// list, applying the rules that span entries, such as marker order and which arguments may be
// unnamed. Argument lists hand over their result field as the slot for an 'out' argument, so
// parseResultIfPresent has to run after parseArgumentListAndEffects to see a clash between the
// two. Some errors are reported and parsing goes on with a repaired record, while others return
// failure and end the list. The type-checked signature at the end sets up an empty signature and
// builds function types from its fields.
static bool isParamList(ArgListKind kind) {
  return kind == ArgListKind::ParamList || kind == ArgListKind::FnTypeParamList;
}
static bool isFnTypeList(ArgListKind kind) {
  return kind == ArgListKind::FnTypeArgList ||
         kind == ArgListKind::FnTypeParamList;
}
static llvm::StringRef listWord(ArgListKind kind) {
  return isParamList(kind) ? "parameter" : "argument";
}
// Tokens that end a list; they are left for the caller to consume. An arrow also stops a parameter
// list, and since parseParametersIfPresent then asks for ']', an unclosed list is reported there.
static llvm::SmallVector<Token::Kind, 2> terminatorsOf(ArgListKind kind) {
  if (isParamList(kind))
    return {Token::r_square, Token::arrow};
  return {Token::r_paren};
}

// The handling is the one in force where the entry starts, so entries after a '*' begin as
// keyword-only. Later markers may still rewrite entries already collected.
static ParsedArgument freshEntry(ParsedArgument::KWArgHandling handling) {
  ParsedArgument entry;
  entry.kwArgHandling = handling;
  return entry;
}

// Reads one entry in fixed order: convention, marker or stars, name, type, 'where', default. When
// marker comes back as anything but None, parsing stopped early and name and type were not read,
// so the caller must test marker before using the rest.
ParseResult ParsedArgument::parse(ParserBase &parser, KWArgMarkerInfo &marker,
                                  ArgListKind kind) {
  mlir::MLIRContext *context = parser.getState().getContext();
  const Token &start = parser.getToken();
  loc = start.getLoc();
  // Saved before anything is consumed, because loc may later move to the name. The 'var' fix-it
  // for '**' entries needs the position of the entry's very first token.
  cursor = parser.getLexer().getCursor();
  bool paramList = isParamList(kind);

  // The convention.
  if (start.is(Token::kw_ref)) {
    parser.consumeToken();
    (void)parser.parseRefSpecifier(refOriginExpr);
    convention = Ref;
  } else if (start.is(Token::kw_var)) {
    parser.consumeToken();
    convention = Var;
  } else if (start.is(Token::identifier) &&
             llvm::is_contained({"out", "mut", "imm", "read", "deinit"},
                                start.getSpelling())) {
    Token word = parser.consumeToken();
    llvm::StringRef text = word.getSpelling();
    if (paramList) {
      // These words are ordinary identifiers in a parameter list, so `[out: Int]` declares a
      // parameter named out. With name already set, the name step below is skipped.
      name = mlir::StringAttr::get(context, text);
    } else if (text == "out") {
      convention = Out;
      (void)parser.parseRefSpecifier(refOriginExpr);
    } else if (text == "mut") {
      convention = Mut;
    } else if (text == "imm") {
      convention = Imm;
    } else if (text == "read") {
      // The old spelling maps to the same convention as 'imm', so later steps need no case for it.
      convention = Imm;
      parser.emitWarning(loc, "'read' is deprecated; use 'imm'")
          << Q::FixIt::replaceToken(word.getLoc(), "imm");
    } else if (kind == ArgListKind::FnTypeArgList) {
      parser.emitError(loc, "function types do not support 'deinit'; replace "
                            "with 'var'")
          << Q::FixIt::replaceToken(word.getLoc(), "var");
      // Continues as if 'var' had been written, matching the fix-it, so the rest of the entry is
      // still parsed.
      convention = Var;
    } else {
      convention = Deinit;
    }
  }
  // Surplus keywords are reported and dropped, and the first convention stands: `var ref x` stays
  // Var.
  while (parser.getToken().isAny(Token::kw_var, Token::kw_ref)) {
    parser.emitError(parser.getToken().getLoc(),
                     "argument already has a convention specified");
    parser.consumeToken();
  }

  // Markers and variadics.
  marker = KWArgMarkerInfo::None;
  switch (parser.getToken().getKind()) {
  case Token::star:
    parser.consumeToken();
    // A star followed directly by a comma or closing bracket is the bare keyword-only marker;
    // followed by anything else it starts a variadic such as `*args`.
    if (parser.getToken().isAny(Token::r_paren, Token::comma,
                                Token::r_square)) {
      marker = KWArgMarkerInfo::KeywordOnly;
      return success();
    }
    vararg = PosVararg;
    break;
  case Token::slash:
    parser.consumeToken();
    marker = KWArgMarkerInfo::PositionalOnly;
    return success();
  case Token::starstar:
    parser.consumeToken();
    vararg = KwVararg;
    // Overrides the handling given by freshEntry, since '**' collects keywords even when no '*'
    // came before it.
    kwArgHandling = KeywordOnly;
    break;
  case Token::slashslash:
    if (!paramList)
      parser.emitError(parser.getToken().getLoc(),
                       "'//' is reserved for parameter lists; it marks the end "
                       "of 'infer-only' parameter listings");
    parser.consumeToken();
    marker = KWArgMarkerInfo::InferOnly;
    return success();
  default:
    break;
  }
  // Dropping the variadic flag lets the rest of the parse and the list rules treat `out *x` as a
  // plain 'out' argument, with erroneous recording that it was repaired.
  if (isVariadic() && convention == Out) {
    parser.emitError(loc, "'out' convention must not be variadic");
    erroneous = true;
    vararg = NotVararg;
  }

  // The name.
  if (!name) {
    // Names are optional in function types. When none is taken, name stays null and the text is
    // parsed as a type below, so `(Int)` holds one unnamed argument of type Int.
    if (isFnTypeList(kind)) {
      mlir::StringAttr optional;
      if (succeeded(parser.parseOptionalIdentifier(optional, Token::colon)))
        name = optional;
    } else {
      SMLoc nameLoc;
      if (failed(parser.parseIdentifier(
              name, "expected " + listWord(kind) + " name", &nameLoc)))
        return failure();
      // From here diagnostics point at the name rather than at the convention. Entries of function
      // types skip this and keep the position of their first token.
      loc = nameLoc;
    }
  }

  // The type.
  bool parseType = false;
  if (parser.getToken().is(Token::colon)) {
    parser.consumeToken();
    parseType = true;
  } else if (!name) {
    // Without a name the entry itself must be the type. A named entry without a colon, such as
    // `x`, gets no type and leaves typeExpr as it was.
    parseType = true;
  }
  if (parseType) {
    if (parser.getToken().is(Token::star)) {
      SMLoc starLoc = parser.consumeToken().getLoc();
      // A star before the type turns a positional variadic into a pack, as in `*args: *Ts`. On `x:
      // *Ts` or `**kw: *Ts` there is nothing to unpack into, so both fail.
      if (vararg != PosVararg) {
        auto diag = parser.emitError(
            starLoc,
            "variadic unpacking with '*' requires a variadic argument");
        if (hasName())
          diag.attachNote(loc)
              << "'" << name.getValue() << "' is not a variadic argument";
        return failure();
      }
      if (paramList) {
        parser.emitError(starLoc, "parameters must not be variadic packs");
        return failure();
      }
      vararg = PackVararg;
    }
    if (failed(parser.parseStarredItem(typeExpr)))
      return failure();
  }
  // Null served above as the sign that no name had been read. From here name holds an attribute,
  // so it can be compared or printed without a null check.
  if (!name)
    name = mlir::StringAttr::get(context, "");

  // Constraints inside the list are gone.
  while (parser.getToken().is(Token::identifier) &&
         parser.getToken().getSpelling() == "where") {
    SMLoc whereLoc = parser.consumeToken().getLoc();
    if (!paramList) {
      // Arguments fail at once here, while parameters get an error and carry on, so that one
      // old-style clause does not stop the whole list from being parsed.
      parser.emitError(loc, "'where' clauses must be used with parameters and "
                            "cannot be used with arguments");
      return failure();
    }
    parser.emitError(whereLoc,
                     "'where' clauses inside parameter lists are no longer "
                     "supported")
            .attachNote(whereLoc)
        << (kind == ArgListKind::FnTypeParamList
                ? "use a trailing 'where' clause after the result type of a "
                  "'thin' function type instead"
                : "use a trailing 'where' clause after the signature instead");
    // The condition is parsed just to move past it; nothing is kept. The loop then handles a
    // second 'where' the same way.
    ExprNode *discarded;
    if (failed(parser.parseExpression(discarded, std::nullopt)))
      return failure();
  }

  // The default.
  if (parser.getToken().is(Token::equal)) {
    SMLoc equalLoc = parser.consumeToken().getLoc();
    if (failed(parser.parseExpression(initExpr, std::nullopt)))
      return failure();
    if (convention == Mut || convention == Out) {
      parser.emitError(equalLoc,
                       llvm::Twine(convention == Mut ? "'mut'" : "'out'") +
                           " arguments must not have defaults")
          << initExpr->getRange();
      // The expression had to be parsed to get past it, but it is not kept. Clearing it also keeps
      // the next check quiet: `mut *x = 1` yields one error about its default, not two.
      initExpr = nullptr;
    }
    if (isVariadic() && initExpr) {
      parser.emitError(equalLoc, "variadic arguments must not have defaults")
          << initExpr->getRange();
      initExpr = nullptr;
    }
  }
  return success();
}

// Appends the entries to out and leaves the closing token unread. Markers are not stored but
// change the handling of entries around them: `(a, /, b, *, c)` gives a as positional-only, b as
// positional-or-keyword and c as keyword-only. An 'out' argument goes to outSlot instead of the
// list. On failure, entries already appended remain in out.
ParseResult
Q::BROX::LIT::parseArgOrParamList(ParserBase &parser,
                                  llvm::SmallVectorImpl<ParsedArgument> &out,
                                  ParsedArgument *outSlot, ArgListKind kind) {
  llvm::StringRef word = listWord(kind);
  auto terminators = terminatorsOf(kind);
  ParsedArgument::KWArgHandling handling = ParsedArgument::PositionalOrKeyword;
  bool seenInferOnly = false, seenSlash = false, seenStar = false,
       seenStarStar = false, seenNamed = false;
  // The vector may already hold entries from before this call; the rules below apply from this
  // index on and leave those alone.
  size_t first = out.size();

  // Shared by the bare '*' and by `*args`, since both start the keyword-only part and a list may
  // have one such start. Thus `*args, *` fails on the second star. The `*args` entry itself keeps
  // the earlier handling, because it was created before this runs.
  auto starRule = [&](SMLoc loc, bool bare) -> ParseResult {
    if (seenStar) {
      parser.emitError(loc, "cannot have two '*' markers in the same " + word +
                                " list");
      return failure();
    }
    // The star is already consumed, so the current token is what follows it. A closing token means
    // no keyword-only entry comes after; this is reported but does not stop the parse.
    if (bare && llvm::is_contained(terminators, parser.getToken().getKind()))
      parser.emitError(loc,
                       "'*' marker is not allowed at end of " + word + " list");
    handling = ParsedArgument::KeywordOnly;
    seenStar = true;
    return success();
  };

  auto entry = [&]() -> ParseResult {
    ParsedArgument arg = freshEntry(handling);
    KWArgMarkerInfo marker;
    if (failed(arg.parse(parser, marker, kind)))
      return failure();
    // Tested before the markers are looked at, so after '**' even a '*' or '/' is refused, as is a
    // second '**'.
    if (seenStarStar) {
      parser.emitError(arg.loc,
                       "'**' marker must be at end of " + word + " list");
      return failure();
    }
    // Counts what this call has appended. An 'out' argument sits in outSlot and does not count.
    bool collected = out.size() != first;
    switch (marker) {
    case KWArgMarkerInfo::KeywordOnly:
      return starRule(arg.loc, /*bare=*/true);
    case KWArgMarkerInfo::PositionalOnly:
      if (seenSlash) {
        parser.emitError(arg.loc, "cannot have two '/' markers in the same " +
                                      word + " list");
      } else if (seenStar) {
        parser.emitError(arg.loc,
                         "cannot specify '/' marker after '*' marker in " +
                             word + " list");
      } else {
        if (!collected)
          parser.emitError(arg.loc,
                           "'/' marker cannot be used at the start of the " +
                               word + " list");
        // Works backwards over the entries so far but spares those already set by '//': in `[T,
        // //, a, /]` T stays Inferred and a becomes positional-only.
        for (ParsedArgument &previous : llvm::drop_begin(out, first))
          if (previous.kwArgHandling != ParsedArgument::Inferred)
            previous.kwArgHandling = ParsedArgument::PositionalOnly;
        seenSlash = true;
      }
      return success();
    case KWArgMarkerInfo::InferOnly:
      if (seenInferOnly) {
        parser.emitError(arg.loc, "cannot have two '//' markers in the same " +
                                      word + " list");
      } else if (seenSlash) {
        parser.emitError(arg.loc,
                         "cannot specify '//' marker after '/' marker in " +
                             word + " list");
      } else if (seenStar) {
        parser.emitError(arg.loc,
                         "cannot specify '//' marker after '*' marker in " +
                             word + " list");
      } else {
        if (!collected)
          parser.emitError(arg.loc,
                           "'//' marker cannot be used at the start of the " +
                               word + " list");
        // Every entry so far can be overwritten without a check, because the branches above have
        // ruled out an earlier '/' or '*'. The accepted order is therefore '//', then '/', then
        // '*'.
        for (ParsedArgument &previous : llvm::drop_begin(out, first))
          previous.kwArgHandling = ParsedArgument::Inferred;
        seenInferOnly = true;
      }
      return success();
    case KWArgMarkerInfo::None:
      break;
    }
    if (arg.hasName()) {
      seenNamed = true;
    } else if (seenNamed) {
      parser.emitError(arg.loc,
                       "unnamed " + word + " cannot follow named " + word);
      return failure();
    } else if (seenSlash || seenStar) {
      // An unnamed entry can be matched by position alone, which the part after '/' or '*' does
      // not guarantee.
      parser.emitError(arg.loc,
                       "unnamed " + word + " cannot follow '/' or '*'");
      return failure();
    }
    if (arg.vararg == ParsedArgument::PosVararg ||
        arg.vararg == ParsedArgument::PackVararg) {
      // Must come after the unnamed check above: starRule sets seenStar, and an unnamed variadic
      // such as `*Int` would then be refused because of its own star.
      if (failed(starRule(arg.loc, /*bare=*/false)))
        return failure();
    }
    if (arg.vararg == ParsedArgument::KwVararg) {
      seenStarStar = true;
      if (isParamList(kind)) {
        parser.emitError(arg.loc, "variadic keyword parameters not supported "
                                  "yet");
        return failure();
      }
      if (arg.convention != ParsedArgument::Unspec &&
          arg.convention != ParsedArgument::Var) {
        parser.emitError(arg.loc, "non-owned variadic keyword arguments are "
                                  "not supported yet");
        return failure();
      }
      if (arg.convention == ParsedArgument::Unspec) {
        // arg.loc may point at the name, so the insertion point comes from the saved cursor:
        // `**kw` becomes `var **kw`. The entry is then treated as Var, as if the fix had been
        // applied.
        SMLoc firstToken = arg.cursor.token.getLoc();
        parser.emitError(firstToken,
                         "variadic keyword arguments only support the 'var' "
                         "convention; add 'var' before '**'")
            << Q::FixIt::insertBeforeToken(firstToken, "var ");
        arg.convention = ParsedArgument::Var;
      }
      out.push_back(arg);
      return success();
    }
    if (arg.convention == ParsedArgument::Out) {
      if (!outSlot) {
        parser.emitError(arg.loc, "parameters cannot be 'out'");
        return failure();
      }
      // The slot's own convention shows whether it is taken, so the caller must pass in a slot
      // whose convention is not yet Out.
      if (outSlot->convention == ParsedArgument::Out) {
        parser.emitError(arg.loc,
                         "function may not have multiple 'out' arguments");
        return failure();
      }
      *outSlot = arg;
      return success();
    }
    out.push_back(arg);
    return success();
  };

  if (failed(parser.parseCommaSeparatedList(entry, terminators, std::nullopt)))
    return failure();
  // Picks out unnamed, non-variadic entries that no '/' or '//' has settled. Whether they are
  // allowed depends on the whole list, so the check waits until it has been read.
  auto isLoose = [](const ParsedArgument &arg) {
    return !arg.hasName() && !arg.isVariadic() &&
           (arg.kwArgHandling == ParsedArgument::PositionalOrKeyword ||
            arg.kwArgHandling == ParsedArgument::KeywordOnly);
  };
  for (ParsedArgument &arg : llvm::drop_begin(out, first)) {
    if (!isLoose(arg))
      continue;
    // In a mixed list an unnamed entry needs an explicit '/': `(Int, x: Int)` fails here, while
    // `(Int, /, x: Int)` passes because the slash has already made Int positional-only.
    if (seenSlash || seenStar || seenNamed) {
      parser.emitError(arg.loc, "unnamed " + word + " must be positional-only");
      return failure();
    }
    // A list made up of unnamed entries, such as `(Int, Float)`, needs no marker; all of them
    // become positional-only.
    arg.kwArgHandling = ParsedArgument::PositionalOnly;
  }
  return success();
}

// An empty `[]` succeeds and leaves params untouched, so afterwards it cannot be told apart from
// having no list.
ParseResult ParsedParamList::parseParametersIfPresent(ParserBase &parser,
                                                      ArgListKind kind) {
  if (parser.getToken().isNot(Token::l_square))
    return success();
  parser.consumeToken();
  if (parser.getToken().is(Token::r_square)) {
    parser.consumeToken();
    return success();
  }
  if (failed(parseArgOrParamList(parser, params, nullptr, kind)))
    return failure();
  return parser.parseToken(Token::r_square, "expected ']' for parameter list");
}

// A clause is first parsed as one ordinary expression and then taken apart. In `where (cond,
// "msg")` the parentheses hold a two-element tuple, which splits into condition and message;
// `where cond` and `where (cond)` keep the whole expression and no message.
ParseResult ParsedConstraint::extractParenthesizedMessage(ParserBase &parser,
                                                          ExprNode *expr) {
  propExpr = expr;
  const auto *paren = llvm::dyn_cast<ParenNode>(expr);
  // dyn_cast must not be given a null pointer, so the inner cast waits until the outer one has
  // succeeded.
  const auto *tuple =
      paren ? llvm::dyn_cast<TupleNode>(paren->subExpr) : nullptr;
  if (!tuple)
    return success();
  if (tuple->exprs.size() != 2) {
    parser.emitError(tuple->getLoc(),
                     "a 'where' clause takes a condition and an optional "
                     "message: 'where (condition, \"message\")'");
    return failure();
  }
  const auto *text = llvm::dyn_cast<StringLiteralNode>(tuple->exprs[1]);
  if (!text) {
    parser.emitError(tuple->exprs[1]->getLoc(),
                     "the message in a 'where' clause must be a string "
                     "literal");
    return failure();
  }
  std::string value;
  // Adjacent literals count as one message: `"too " "small"` gives `too small`.
  for (llvm::StringRef piece : text->spellings)
    value += Lexer::getStringLiteralValue(piece);
  message = mlir::StringAttr::get(parser.getState().getContext(), value);
  propExpr = tuple->exprs[0];
  return success();
}

// Collects any number of clauses in a row, so `where A where B` stores two constraints. A clause
// is stored once both its expression and its message have been accepted.
ParseResult
ParsedParamList::parseTrailingConstraintsIfPresent(ParserBase &parser) {
  while (parser.getToken().is(Token::identifier) &&
         parser.getToken().getSpelling() == "where") {
    parser.consumeToken();
    ParsedConstraint constraint;
    // Taken after the word 'where' is consumed, so it points at the condition.
    constraint.loc = parser.getToken().getLoc();
    ExprNode *expr;
    if (failed(parser.parseExpression(expr, std::nullopt)) ||
        failed(constraint.extractParenthesizedMessage(parser, expr)))
      return failure();
    constraints.push_back(constraint);
  }
  return success();
}

// Words that can follow 'raises' without being its error type. A new effect word has to be added
// here too, or `raises` followed by it would be read as a type.
static bool isEffectKeywordOrWhere(llvm::StringRef text) {
  return llvm::is_contained({"raises", "capturing", "thin", "abi",
                             "register_passable", "escaping", "where"},
                            text);
}

// Reads the parentheses and then the effects, which may come in any order. It stops without
// consuming at the first token that is not an identifier, or at 'where', leaving the arrow,
// capture list and constraints to the other parse methods.
ParseResult ParsedArgumentList::parseArgumentListAndEffects(ParserBase &parser,
                                                            ArgListKind kind) {
  if (failed(
          parser.parseToken(Token::l_paren, "expected '(' for argument list")))
    return failure();
  if (parser.getToken().is(Token::r_paren)) {
    parser.consumeToken();
  } else if (failed(parseArgOrParamList(parser, args, &result, kind)) ||
             failed(parser.parseToken(Token::r_paren,
                                      "expected ')' in argument list"))) {
    return failure();
  }

  auto duplicate = [&](SMLoc loc, llvm::StringRef effect) {
    parser.emitError(loc, "function effect '" + effect +
                              "' was already specified; remove the duplicate");
  };
  const char *raisesWithCABI = "'abi(\"C\")' function may not be marked "
                               "'raises'; remove 'raises' or use "
                               "'abi(\"Zarn\")'";
  while (parser.getToken().is(Token::identifier)) {
    // A copy, since its spelling and line position are still used after the parser has moved on.
    const Token word = parser.getToken();
    SMLoc loc = word.getLoc();
    llvm::StringRef text = word.getSpelling();
    if (text == "raises") {
      if (effects & FnEffect::Throws)
        duplicate(loc, "raises");
      effects |= FnEffect::Throws;
      parser.consumeToken();
      // The clash is tested in both branches because each sees just the effects written so far:
      // this one catches `abi("C") raises`, the one under 'abi' catches `raises abi("C")`.
      if (effects & FnEffect::CABI) {
        parser.emitError(loc, raisesWithCABI);
        return failure();
      }
      // The error type is optional, so the next token must look like one. Effect words and the '{'
      // of a capture list are excluded, and so is a token that starts a new line, which would
      // otherwise pull the first body line into a signature lacking its ':'.
      const Token &next = parser.getToken();
      if (!(next.is(Token::identifier) &&
            isEffectKeywordOrWhere(next.getSpelling())) &&
          next.isNot(Token::l_brace) && !next.isFirstOnLine() &&
          ParserBase::isPrimaryExprStart(next.getKind()))
        (void)parser.parseExpression(raisesType, std::nullopt,
                                     ParserBase::kAwaitOperand);
    } else if (text == "capturing") {
      if (effects & FnEffect::Capturing)
        duplicate(loc, "capturing");
      effects |= FnEffect::Capturing;
      parser.consumeToken();
    } else if (text == "thin") {
      if (kind != ArgListKind::FnTypeArgList)
        parser.emitError(loc, "function effect 'thin' must only be used on "
                              "function types");
      else if (thin)
        duplicate(loc, "thin");
      thin = true;
      parser.consumeToken();
    } else if (text == "abi") {
      parser.consumeToken();
      if (failed(parser.parseToken(Token::l_paren, "expected '(' after 'abi'")))
        return failure();
      const Token &literal = parser.getToken();
      if (literal.isNot(Token::string)) {
        parser.emitError(literal.getLoc(),
                         "expected calling convention string after 'abi('");
        return failure();
      }
      llvm::StringRef convention = literal.getSpelling();
      // Strips the quotes, so `"C"` becomes C. The length test keeps a shorter spelling from being
      // cut past its end. The comparison ignores case, so `"c"` is accepted as well.
      if (convention.size() >= 2)
        convention = convention.drop_front().drop_back();
      bool isC = convention.equals_insensitive("C");
      if (!isC && !convention.equals_insensitive("Zarn")) {
        parser.emitError(literal.getLoc(), "unsupported calling convention " +
                                               convention +
                                               ", expected \"C\" or \"Zarn\"");
        return failure();
      }
      parser.consumeToken();
      if (failed(parser.parseToken(Token::r_paren,
                                   isC ? "expected ')' after 'abi(\"C\"'"
                                       : "expected ')' after 'abi(\"Zarn\"'")))
        return failure();
      // A repeat is reported and then still applied. Because effects are only added, `abi("C")
      // abi("Zarn")` keeps the CABI effect.
      if (abi)
        parser.emitError(loc, "'abi()' effect was already specified; remove "
                              "the duplicate");
      abi = true;
      if (isC) {
        effects |= FnEffect::CABI;
        if (effects & FnEffect::Throws) {
          parser.emitError(loc, raisesWithCABI);
          return failure();
        }
      }
    } else if (text == "register_passable") {
      // The word is skipped and no effect is recorded, so the signature reads as if it had not
      // been written.
      parser.emitWarning(loc, "the 'register_passable' function effect is no "
                              "longer supported; use trait constraints like "
                              "'RegisterPassable & def(...) -> ...' instead");
      parser.consumeToken();
    } else if (text == "escaping") {
      parser.emitError(loc,
                       "the 'escaping' function effect is no longer supported");
      return failure();
    } else if (text == "where") {
      // Left unconsumed, because parseTrailingConstraintsIfPresent expects to find the word
      // itself.
      break;
    } else {
      // In a declaration, an unknown word on a new line is taken as the start of the body, so the
      // error goes to the end of the line before. Elsewhere the word is reported and skipped, and
      // the loop tries the next one.
      if (kind == ArgListKind::ArgList && word.isFirstOnLine()) {
        parser.emitError(parser.getLexer().findEndOfPreviousLine(loc),
                         "missing ':' at end of function signature");
        return failure();
      }
      parser.emitError(loc, "unknown function effect '" + text +
                                "', expected 'raises', 'capturing', or 'thin'");
      parser.consumeToken();
    }
  }
  return success();
}

// Returns nothing: problems are reported as diagnostics and result is left in a usable state.
// Without an arrow, an 'out' argument stored by the argument list stays as the result.
void ParsedArgumentList::parseResultIfPresent(ParserBase &parser,
                                              std::optional<uint64_t> limit) {
  if (parser.getToken().isNot(Token::arrow)) {
    // Gives a result that was not written a position for later diagnostics, without moving that of
    // an 'out' argument.
    if (!result.loc.isValid())
      result.loc = parser.getToken().getLoc();
    return;
  }
  SMLoc arrowLoc = parser.consumeToken().getLoc();
  ParsedArgument saved = result;
  // A result written beside an `out` argument replaces all of it, its name
  // and origins included.
  result = freshEntry(ParsedArgument::PositionalOrKeyword);
  result.loc = parser.getToken().getLoc();
  // A result after the arrow is recorded with the same convention as an 'out' argument, so both
  // spellings end up in one form.
  ParsedArgument::PAArgConvention convention = ParsedArgument::Out;
  if (parser.getToken().is(Token::kw_ref)) {
    parser.consumeToken();
    // Noted before parseRefSpecifier can consume the bracket. Without it, `-> ref T` is reported
    // and falls back to a plain Out result.
    bool written = parser.getToken().is(Token::l_square);
    if (succeeded(parser.parseRefSpecifier(result.refOriginExpr)))
      convention = ParsedArgument::Ref;
    if (!written) {
      parser.emitError(result.loc, "'ref' result requires an origin specifier");
      convention = ParsedArgument::Out;
    }
  }
  (void)parser.parseExpression(result.typeExpr, limit);
  if (saved.convention == ParsedArgument::Out) {
    auto diag = parser.emitError(result.loc, "functions must not declare both "
                                             "an 'out' argument and a return "
                                             "type");
    // `-> None` beside an 'out' argument adds nothing, so the argument is restored and a fix-it
    // offers to remove everything from the arrow to None. With any other type the error stands and
    // the written type replaces the argument.
    if (result.typeExpr &&
        result.typeExpr->getKind() == ExprNode::kNoneLiteral) {
      diag << "; remove the '-> None' to fix it"
           << Q::FixIt::remove(Q::SourceRange(
                  arrowLoc, result.typeExpr->getRange().getEnd()));
      result = saved;
      return;
    }
  }
  result.convention = convention;
}

// Reads `{...}`, where an entry is a convention alone, a name alone or both. An empty `{}` sets
// present with no captures, which keeps it distinct from having no list. A trailing comma is
// allowed.
ParseResult ParsedCaptureList::parseCaptureList(ParserBase &parser) {
  if (parser.getToken().isNot(Token::l_brace))
    return success();
  parser.consumeToken();
  present = true;
  if (parser.getToken().is(Token::r_brace)) {
    parser.consumeToken();
    return success();
  }
  mlir::MLIRContext *context = parser.getState().getContext();
  while (true) {
    const Token &start = parser.getToken();
    SMLoc loc = start.getLoc();
    CaptureConvention convention = CaptureConvention::Unwritten;
    mlir::StringAttr name;
    if (start.is(Token::kw_var)) {
      parser.consumeToken();
      convention = CaptureConvention::Var;
      // A caret directly after 'var' makes this a move. The caret in `var x^` comes after the name
      // and is handled further down.
      if (parser.getToken().is(Token::caret)) {
        parser.consumeToken();
        convention = CaptureConvention::MovedVar;
      }
    } else if (start.is(Token::kw_ref)) {
      parser.consumeToken();
      convention = CaptureConvention::Ref;
    } else if (start.is(Token::identifier) &&
               llvm::is_contained({"mut", "imm", "read"},
                                  start.getSpelling())) {
      Token word = parser.consumeToken();
      convention = word.getSpelling() == "mut" ? CaptureConvention::Mut
                                               : CaptureConvention::Imm;
      if (word.getSpelling() == "read")
        parser.emitWarning(word.getLoc(), "'read' is deprecated; use 'imm'")
            << Q::FixIt::replaceToken(word.getLoc(), "imm");
    } else if (start.is(Token::identifier)) {
      name = mlir::StringAttr::get(context, start.getSpelling());
      parser.consumeToken();
    } else {
      parser.emitError(loc, "expected a capture convention (like 'mut' or "
                            "'var')");
      return failure();
    }
    // A convention with no name after it sets the default for the list. Entries that began with a
    // plain name already have one and skip this test.
    if (!name && convention != CaptureConvention::Unwritten &&
        failed(parser.parseOptionalIdentifier(name))) {
      if (defaultConvention) {
        parser.emitError(loc, "default capture convention was already "
                              "specified; remove the duplicate")
                .attachNote(loc)
            << "a capture convention (like 'mut' or 'var') before the "
               "capture list sets the default for all captured variables";
        return failure();
      }
      defaultConvention = convention;
    } else {
      // A name may appear once whatever its convention, so `{x, mut x}` fails. String attributes
      // are unique within a context, which makes this a cheap handle comparison.
      if (llvm::any_of(captures,
                       [&](const Capture &c) { return c.name == name; })) {
        parser.emitError(loc, "duplicate capture of '" + name.getValue() +
                                  "'; remove the duplicate entry");
        return failure();
      }
      if (parser.getToken().isAny(Token::comma, Token::r_brace)) {
        // A plain name is recorded as Imm even when the list also sets a default: `{mut, x}`
        // stores Mut as the default and x as Imm.
        captures.push_back({name,
                            convention == CaptureConvention::Unwritten
                                ? CaptureConvention::Imm
                                : convention,
                            loc});
      } else if (parser.getToken().is(Token::caret)) {
        parser.consumeToken();
        // `x^` and `var x^` both become MovedVar. Any other convention before the name, as in `mut
        // x^`, contradicts a move and fails.
        if (convention != CaptureConvention::Var &&
            convention != CaptureConvention::Unwritten) {
          parser.emitError(loc, "'^' requires 'var' convention; write 'var "
                                "x^' to move a capture");
          return failure();
        }
        captures.push_back({name, CaptureConvention::MovedVar, loc});
      } else {
        // Anything else after the name, such as the dot in `{a.b}`, would make the entry more than
        // a simple variable.
        parser.emitError(loc, "capture lists expect references to variables");
        return failure();
      }
    }
    if (parser.getToken().isNot(Token::comma))
      return parser.parseToken(Token::r_brace, "expected '}' in capture list");
    parser.consumeToken();
    if (parser.getToken().is(Token::r_brace)) {
      parser.consumeToken();
      return success();
    }
  }
}

//===----------------------------------------------------------------------===//
// Type-checked function signatures
//===----------------------------------------------------------------------===//

TypeCheckedFnSignature::TypeCheckedFnSignature(TypeCheckedParamList &paramList,
                                               ParsedArgumentList &argList,
                                               const ExprNode *, ASTDecl *,
                                               mlir::StringAttr)
    : paramList(paramList), argList(argList),
      special(SpecialFunctionInfo::get(SpecialFunctionKind::kNormal)) {
  // Least form until the checks land: an empty signature.
  mlirResultType = paramList.getDecl().getState().getNoneType();
  // Copied from the line before, so the order matters and both fields start out as the same none
  // type.
  resultType = mlirResultType;
}

// Built anew from the current fields on each call. The context comes from the result type, so
// mlirResultType must be set by then.
mlir::FunctionType TypeCheckedFnSignature::getFunctionType() const {
  return mlir::FunctionType::get(mlirResultType.getContext(), inputTypes,
                                 mlirResultType);
}

FnTypeGeneratorType TypeCheckedFnSignature::getFnTypeGeneratorType() const {
  return {};
}

// Returns a null attribute when the result has no name, so callers must test it. A result written
// after an arrow has none; a name comes from an 'out' argument.
mlir::StringAttr TypeCheckedFnSignature::getNamedResult() const {
  return argList.result.hasName() ? argList.result.name : mlir::StringAttr();
}
