//===- Signatures.cpp - Parsed parameter, argument and capture lists ------===//

#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/Analysis/LITOriginEffects.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/BitVector.h"

#include "llvm/ADT/StringExtras.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using mlir::failure;
using mlir::ParseResult;
using mlir::success;

// Parses the written parts of a function signature into records of expressions, then type-checks
// those records into a function type. One entry parser serves both square-bracket and
// parenthesised lists, and the list parser around it applies the marker rules and sends an 'out'
// argument to a separate result slot. The type-checking constructor then runs in a fixed order:
// special-method checks, arguments, result, origin set, constraints. It edits the parsed argument
// list as it goes, appending hidden error and result slots, so the parsed arguments and their
// types must grow together. The function type is built last from what that pass left behind.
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
// The tokens that may end a list. The list parser also uses them to tell whether a bare '*' is the
// last thing written. A parameter list can end at '->' as well as at ']'.
static llvm::SmallVector<Token::Kind, 2> terminatorsOf(ArgListKind kind) {
  if (isParamList(kind))
    return {Token::r_square, Token::arrow};
  return {Token::r_paren};
}

// Starts an entry with the handling in force at this point of the list, so what follows a '*'
// begins as keyword-only without a later pass.
static ParsedArgument freshEntry(ParsedArgument::KWArgHandling handling) {
  ParsedArgument entry;
  entry.kwArgHandling = handling;
  return entry;
}

// Reads one list entry in source order: convention, star or slash marker, name, type, default. A
// bare marker returns success early with `marker` set and no name or type, so callers must look at
// `marker` before using the entry. Some errors are reported and repaired so that parsing goes on;
// failure is returned only where the entry can't be continued.
ParseResult ParsedArgument::parse(ParserBase &parser, KWArgMarkerInfo &marker,
                                  ArgListKind kind) {
  mlir::MLIRContext *context = parser.getState().getContext();
  const Token &start = parser.getToken();
  loc = start.getLoc();
  // Remembers where the entry begins, before any convention or star is read. `loc` may later move
  // to the name, so this cursor is what still gives the first token, as the fix-it that inserts
  // 'var' before '**' needs.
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
    // These words are ordinary identifiers, not keywords, so they are recognised by spelling and
    // only in this position.
    Token word = parser.consumeToken();
    llvm::StringRef text = word.getSpelling();
    // Parameters have no such conventions, so in `[mut: Bool]` the word is the parameter's own
    // name. Setting `name` here also makes the name step below skip its parse.
    if (paramList) {
      name = mlir::StringAttr::get(context, text);
    } else if (text == "out") {
      convention = Out;
      (void)parser.parseRefSpecifier(refOriginExpr);
    } else if (text == "mut") {
      convention = Mut;
    } else if (text == "imm") {
      convention = Imm;
    } else if (text == "read") {
      // The deprecated word still means the same as 'imm', so only a warning is given.
      convention = Imm;
      parser.emitWarning(loc, "'read' is deprecated; use 'imm'")
          << Q::FixIt::replaceToken(word.getLoc(), "imm");
    } else if (kind == ArgListKind::FnTypeArgList) {
      parser.emitError(loc, "function types do not support 'deinit'; replace "
                            "with 'var'")
          << Q::FixIt::replaceToken(word.getLoc(), "var");
      // Carries on with the convention that the fix-it proposes, so the rest of the entry is
      // checked as if it had been applied.
      convention = Var;
    } else {
      convention = Deinit;
    }
  } else if (!paramList && start.is(Token::identifier) &&
             llvm::is_contained({"owned", "inout", "borrowed"},
                                start.getSpelling()) &&
             parser.peekToken().is(Token::identifier)) {
    // The older spellings of the conventions, before an argument's name:
    // the one that replaced each, rather than a missing ')' after the word.
    Token word = parser.consumeToken();
    // An old word is taken as a convention only when another identifier follows, so an argument
    // that is itself called `owned`, as in `owned: Int`, still parses as a name.
    llvm::StringRef text = word.getSpelling();
    llvm::StringRef now = text == "owned"   ? "var"
                          : text == "inout" ? "mut"
                                            : "imm";
    parser.emitError(loc, "'" + text +
                              "' is no longer an argument "
                              "convention; use '" +
                              now + "'")
        << Q::FixIt::replaceToken(word.getLoc(), now);
    convention = text == "owned" ? Var : text == "inout" ? Mut : Imm;
  }
  // Drops surplus 'var' and 'ref' keywords one at a time, with an error for each. The first
  // convention written is the one kept.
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
    // A star directly before ',' or a closing bracket is the bare keyword-only marker. Before
    // anything else it opens a variadic entry, as in `*args: Int`.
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
    // A '**' entry gathers keywords by nature, so it is keyword-only even if no '*' came before
    // it.
    kwArgHandling = KeywordOnly;
    break;
  case Token::slashslash:
    if (!paramList)
      parser.emitError(parser.getToken().getLoc(),
                       "'//' is reserved for parameter lists; it marks the end "
                       "of 'infer-only' parameter listings");
    // Outside a parameter list the marker has been reported, but it is still consumed and passed
    // on so that the remaining entries can be parsed.
    parser.consumeToken();
    marker = KWArgMarkerInfo::InferOnly;
    return success();
  default:
    break;
  }
  // An 'out' entry becomes the single result slot, which can't hold a variadic. The entry goes on
  // as a plain one, marked erroneous so that later checks don't report it again.
  if (isVariadic() && convention == Out) {
    parser.emitError(loc, "'out' convention must not be variadic");
    erroneous = true;
    vararg = NotVararg;
  }

  // The name.
  if (!name) {
    // In a function type the name is optional and counts only with a ':' after it: `x: Int` is
    // named, while `Int` alone is left in place to be parsed as the type.
    if (isFnTypeList(kind)) {
      mlir::StringAttr optional;
      if (succeeded(parser.parseOptionalIdentifier(optional, Token::colon)))
        name = optional;
    } else {
      SMLoc nameLoc;
      if (failed(parser.parseIdentifier(
              name, "expected " + listWord(kind) + " name", &nameLoc)))
        return failure();
      // Diagnostics about a named entry point at its name rather than at its convention or star.
      loc = nameLoc;
    }
  }

  // The type.
  bool parseType = false;
  // A type is read after ':' or when there is no name, since a nameless entry consists of its
  // type. A name without ':' leaves `typeExpr` unset.
  if (parser.getToken().is(Token::colon)) {
    parser.consumeToken();
    parseType = true;
  } else if (!name) {
    parseType = true;
  }
  if (parseType) {
    if (parser.getToken().is(Token::star)) {
      SMLoc starLoc = parser.consumeToken().getLoc();
      // A '*' before the type spreads a pack, as in `*args: *Ts`, so it makes sense only when the
      // entry itself began with a single '*'.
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
      // From here the entry is a pack, whose elements may differ in type, rather than a run of one
      // type. The list parser treats both kinds as a '*' when it applies the marker rules.
      vararg = PackVararg;
    }
    if (failed(parser.parseStarredItem(typeExpr)))
      return failure();
  }
  // Gives a nameless entry an empty string instead of a null attribute, so that later code can
  // read the name's value. Bare markers return before this and keep a null name.
  if (!name)
    name = mlir::StringAttr::get(context, "");

  // Constraints inside the list are gone.
  while (parser.getToken().is(Token::identifier) &&
         parser.getToken().getSpelling() == "where") {
    // An argument list fails here, while a parameter list reports the clause, parses its condition
    // and throws it away, which leaves the parser at the next ',' or at a default value.
    SMLoc whereLoc = parser.consumeToken().getLoc();
    if (!paramList) {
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
    ExprNode *discarded;
    if (failed(parser.parseExpression(discarded, std::nullopt)))
      return failure();
  }

  // The default.
  if (parser.getToken().is(Token::equal)) {
    // The default is parsed before it is judged, so a forbidden one is consumed in full and the
    // list can go on. Dropping `initExpr` keeps it from reaching later stages.
    SMLoc equalLoc = parser.consumeToken().getLoc();
    if (failed(parser.parseExpression(initExpr, std::nullopt)))
      return failure();
    if (convention == Mut || convention == Out) {
      parser.emitError(equalLoc,
                       llvm::Twine(convention == Mut ? "'mut'" : "'out'") +
                           " arguments must not have defaults")
          << initExpr->getRange();
      initExpr = nullptr;
    }
    // Tested after the convention check, which may already have cleared the default, so one
    // default gets at most one of these two errors.
    if (isVariadic() && initExpr) {
      parser.emitError(equalLoc, "variadic arguments must not have defaults")
          << initExpr->getRange();
      initExpr = nullptr;
    }
  }
  return success();
}

// Parses the entries up to, but not including, the closing token and appends them to `out`. An
// 'out' argument goes to `outSlot` instead, and a null `outSlot` means the list can't have one.
// For `[a, //, b, /, c, *, d]` the handlings become inferred, positional-only,
// positional-or-keyword and keyword-only.
ParseResult
Q::BROX::LIT::parseArgOrParamList(ParserBase &parser,
                                  llvm::SmallVectorImpl<ParsedArgument> &out,
                                  ParsedArgument *outSlot, ArgListKind kind) {
  llvm::StringRef word = listWord(kind);
  auto terminators = terminatorsOf(kind);
  // The handling given to the next entry. It changes once, at a '*', while '/' and '//' work
  // backwards by rewriting entries already collected.
  ParsedArgument::KWArgHandling handling = ParsedArgument::PositionalOrKeyword;
  bool seenInferOnly = false, seenSlash = false, seenStar = false,
       seenStarStar = false, seenNamed = false;
  // `out` may already hold entries from before this call. The rewriting loops start here so that
  // those are left alone.
  size_t first = out.size();

  // Shared by the bare '*' marker and by variadic entries such as `*args`, because either one
  // makes what follows keyword-only and a list may have just one of them.
  auto starRule = [&](SMLoc loc, bool bare) -> ParseResult {
    if (seenStar) {
      parser.emitError(loc, "cannot have two '*' markers in the same " + word +
                                " list");
      return failure();
    }
    // The star has been consumed, so the current token is the one after it. In `(a, *)` that is
    // the closing token, which means no keyword-only entry follows. The error doesn't stop the
    // parse.
    if (bare && llvm::is_contained(terminators, parser.getToken().getKind()))
      parser.emitError(loc,
                       "'*' marker is not allowed at end of " + word + " list");
    handling = ParsedArgument::KeywordOnly;
    seenStar = true;
    return success();
  };

  // Runs once for each comma-separated item. Returning failure abandons the whole list, so
  // mistakes that leave the list readable are reported and then return success.
  auto entry = [&]() -> ParseResult {
    ParsedArgument arg = freshEntry(handling);
    KWArgMarkerInfo marker;
    if (failed(arg.parse(parser, marker, kind)))
      return failure();
    // Checked before the marker is looked at, so after a '**' entry even a bare '*' or '/' is
    // refused.
    if (seenStarStar) {
      parser.emitError(arg.loc,
                       "'**' marker must be at end of " + word + " list");
      return failure();
    }
    // Counts only entries stored in `out`. An 'out' argument goes elsewhere, so in `(out self, /)`
    // the '/' counts as being at the start.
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
        // Everything before '/' becomes positional-only, except entries that an earlier '//' made
        // inferred: in `[a, //, b, /]` only `b` changes.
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
        // Needs no exception like the one for '/', because '//' is accepted only before any '/' or
        // '*', when no entry has a handling worth keeping.
        for (ParsedArgument &previous : llvm::drop_begin(out, first))
          previous.kwArgHandling = ParsedArgument::Inferred;
        seenInferOnly = true;
      }
      return success();
    case KWArgMarkerInfo::None:
      break;
    }
    // Nameless entries can be matched only by position, so they must come before the first named
    // entry and before any '/' or '*'.
    if (arg.hasName()) {
      seenNamed = true;
    } else if (seenNamed) {
      parser.emitError(arg.loc,
                       "unnamed " + word + " cannot follow named " + word);
      return failure();
    } else if (seenSlash || seenStar) {
      parser.emitError(arg.loc,
                       "unnamed " + word + " cannot follow '/' or '*'");
      return failure();
    }
    // The entry was created before `handling` changes, so `*args` keeps the handling it started
    // with and only the entries after it become keyword-only.
    if (arg.vararg == ParsedArgument::PosVararg ||
        arg.vararg == ParsedArgument::PackVararg) {
      if (failed(starRule(arg.loc, /*bare=*/false)))
        return failure();
    }
    if (arg.vararg == ParsedArgument::KwVararg) {
      // Set before the checks below, so the next entry, if there is one, is refused for following
      // '**'.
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
      // Only a missing convention is repaired. The fix-it goes at the entry's first token, taken
      // from the saved cursor, because `loc` has moved on to the name by now.
      if (arg.convention == ParsedArgument::Unspec) {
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
    // An 'out' argument is the function's result written in the argument list, so it is kept apart
    // and isn't counted among the arguments.
    if (arg.convention == ParsedArgument::Out) {
      if (!outSlot) {
        parser.emitError(arg.loc, "parameters cannot be 'out'");
        return failure();
      }
      // The slot's own convention serves as the flag for having seen an 'out', so callers must
      // pass a slot that doesn't start out as `Out`.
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
  // Picks out nameless, non-variadic entries that still have a handling that would let them be
  // passed by keyword.
  auto isLoose = [](const ParsedArgument &arg) {
    return !arg.hasName() && !arg.isVariadic() &&
           (arg.kwArgHandling == ParsedArgument::PositionalOrKeyword ||
            arg.kwArgHandling == ParsedArgument::KeywordOnly);
  };
  // Settled after the whole list is read, because a '/' further on could still have made these
  // entries positional-only. In a function type such as `def(Int, Bool)` neither entry has a name
  // or marker, so both become positional-only here.
  for (ParsedArgument &arg : llvm::drop_begin(out, first)) {
    if (!isLoose(arg))
      continue;
    if (seenSlash || seenStar || seenNamed) {
      parser.emitError(arg.loc, "unnamed " + word + " must be positional-only");
      return failure();
    }
    arg.kwArgHandling = ParsedArgument::PositionalOnly;
  }
  return success();
}

// A missing list and an empty `[]` both succeed and leave `params` as it was, so a caller can't
// tell the two apart from the return value. The null slot passed on makes any 'out' entry an
// error.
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

// Splits `where (condition, "message")` into its two parts. Only a parenthesised tuple is read
// this way; any other expression, parenthesised or not, is the condition as a whole and has no
// message.
ParseResult ParsedConstraint::extractParenthesizedMessage(ParserBase &parser,
                                                          ExprNode *expr) {
  // The default for the plain form. It is replaced at the end, once the tuple has been found
  // valid.
  propExpr = expr;
  const auto *paren = llvm::dyn_cast<ParenNode>(expr);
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
  // A literal may be written as several adjacent pieces. Each is decoded by itself and the results
  // are joined, so "a" "b" gives the message ab.
  std::string value;
  for (llvm::StringRef piece : text->spellings)
    value += Lexer::getStringLiteralValue(piece);
  message = mlir::StringAttr::get(parser.getState().getContext(), value);
  propExpr = tuple->exprs[0];
  return success();
}

// Accepts any number of 'where' clauses in a row and stores each as its own constraint, in source
// order. Having none is a success.
ParseResult
ParsedParamList::parseTrailingConstraintsIfPresent(ParserBase &parser) {
  while (parser.getToken().is(Token::identifier) &&
         parser.getToken().getSpelling() == "where") {
    parser.consumeToken();
    ParsedConstraint constraint;
    // The location is that of the condition, not of the word 'where', which has already been
    // consumed.
    constraint.loc = parser.getToken().getLoc();
    ExprNode *expr;
    if (failed(parser.parseExpression(expr, std::nullopt)) ||
        failed(constraint.extractParenthesizedMessage(parser, expr)))
      return failure();
    constraints.push_back(constraint);
  }
  return success();
}

// Words that may follow 'raises' without being its error type. A new effect has to be added here
// as well as to the effect loop, or `raises` followed by it would parse the effect's name as a
// type.
static bool isEffectKeywordOrWhere(llvm::StringRef text) {
  return llvm::is_contained({"raises", "capturing", "thin", "abi",
                             "register_passable", "escaping", "where"},
                            text);
}

// Reads the parenthesised arguments and then the effect words after ')'. It stops at the first
// token that isn't an identifier, or at 'where', and leaves the result arrow, captures and
// constraints to the other parse methods.
ParseResult ParsedArgumentList::parseArgumentListAndEffects(ParserBase &parser,
                                                            ArgListKind kind) {
  SMLoc lParen = parser.getToken().getLoc();
  if (failed(
          parser.parseToken(Token::l_paren, "expected '(' for argument list")))
    return failure();
  if (parser.getToken().is(Token::r_paren)) {
    parser.consumeToken();
  } else if (failed(parseArgOrParamList(parser, args, &result, kind))) {
    return failure();
  } else if (parser.getToken().isNot(Token::r_paren) &&
             !parser.closesBeforeEnd()) {
    // As for every other bracket: one that nothing closes is reported
    // where it opened.
    parser.emitError(lParen, "'(' was never closed");
    return failure();
  } else if (failed(parser.parseToken(Token::r_paren,
                                      "expected ')' in argument list"))) {
    return failure();
  }

  // A repeated effect is an error but doesn't stop the parse, because setting the same flag twice
  // changes nothing.
  auto duplicate = [&](SMLoc loc, llvm::StringRef effect) {
    parser.emitError(loc, "function effect '" + effect +
                              "' was already specified; remove the duplicate");
  };
  const char *raisesWithCABI = "'abi(\"C\")' function may not be marked "
                               "'raises'; remove 'raises' or use "
                               "'abi(\"Zarn\")'";
  while (parser.getToken().is(Token::identifier)) {
    // Copied, not referenced, because the branches consume the token and still use its location
    // and spelling afterwards.
    const Token word = parser.getToken();
    SMLoc loc = word.getLoc();
    llvm::StringRef text = word.getSpelling();
    if (text == "raises") {
      if (effects & FnEffect::Throws)
        duplicate(loc, "raises");
      effects |= FnEffect::Throws;
      parser.consumeToken();
      // 'raises' and the C convention can come in either order, so the clash is tested here and
      // again in the 'abi' branch, each time after the branch has set its own flag.
      if (effects & FnEffect::CABI) {
        parser.emitError(loc, raisesWithCABI);
        return failure();
      }
      const Token &next = parser.getToken();
      // The error type is optional. An expression is read only if the next token is on the same
      // line, can start one, isn't another effect word and isn't the '{' of a capture list. In
      // `raises capturing` the second word therefore stays an effect, and in `raises MyError` it
      // becomes the type.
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
      // Recorded even after an error, so a misplaced 'thin' is consumed like any other effect and
      // the loop goes on.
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
      // The spelling still has its quotes: a literal of three characters such as "C" leaves one.
      // The length test keeps both drops within the text.
      llvm::StringRef convention = literal.getSpelling();
      if (convention.size() >= 2)
        convention = convention.drop_front().drop_back();
      // Compared without regard to case, so `abi("c")` is accepted too.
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
      if (abi)
        parser.emitError(loc, "'abi()' effect was already specified; remove "
                              "the duplicate");
      // Tracked apart from the effect flags because only the C convention has a flag. Without
      // this, writing `abi("Zarn")` twice would go unnoticed.
      abi = true;
      if (isC) {
        effects |= FnEffect::CABI;
        if (effects & FnEffect::Throws) {
          parser.emitError(loc, raisesWithCABI);
          return failure();
        }
      }
    } else if (text == "register_passable") {
      // Consumed without setting any flag, so the word has no effect beyond its warning.
      parser.emitWarning(loc, "the 'register_passable' function effect is no "
                              "longer supported; use trait constraints like "
                              "'RegisterPassable & def(...) -> ...' instead");
      parser.consumeToken();
    } else if (text == "escaping") {
      parser.emitError(loc,
                       "the 'escaping' function effect is no longer supported");
      return failure();
    } else if (text == "where") {
      // Leaves the loop with 'where' unread, since parseTrailingConstraintsIfPresent expects to
      // find that word itself.
      break;
    } else {
      // In a declaration, an unknown word at the start of a line is most likely the first
      // statement of the body. The error is therefore placed at the end of the line before, where
      // the ':' belongs. Function types have no body, so there the word is reported as an unknown
      // effect.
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

// Reads `-> T` or `-> ref [origin] T` into `result`, which may already hold an 'out' argument from
// the argument list. Nothing is returned, so errors only show as diagnostics and a missing type
// expression. `limit` is passed on to the expression parser for the type.
void ParsedArgumentList::parseResultIfPresent(ParserBase &parser,
                                              std::optional<uint64_t> limit) {
  if (parser.getToken().isNot(Token::arrow)) {
    // Without an arrow the result still needs a location for later diagnostics. One set by an
    // 'out' argument is kept.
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
  // An ordinary written result counts as `Out`, the same as an 'out' argument. A function with
  // neither keeps the slot's initial convention, which is how the type checker tells an absent
  // result from a written one.
  ParsedArgument::PAArgConvention convention = ParsedArgument::Out;
  if (parser.getToken().is(Token::kw_ref)) {
    parser.consumeToken();
    // Noted before the specifier is parsed, since parsing consumes the bracket. A 'ref' without an
    // origin is reported and then handled as a plain result.
    bool written = parser.getToken().is(Token::l_square);
    if (succeeded(parser.parseRefSpecifier(result.refOriginExpr)))
      convention = ParsedArgument::Ref;
    if (!written) {
      parser.emitError(result.loc, "'ref' result requires an origin specifier");
      convention = ParsedArgument::Out;
    }
  }
  (void)parser.parseExpression(result.typeExpr, limit);
  // With both forms present, `-> None` is treated as redundant and the 'out' argument is restored.
  // Any other written type stays in place of it, so later checks see just one result.
  if (saved.convention == ParsedArgument::Out) {
    auto diag = parser.emitError(result.loc, "functions must not declare both "
                                             "an 'out' argument and a return "
                                             "type");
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

// Reads an optional `{...}` capture list. An item is a convention alone, which sets the default,
// or a variable with or without a convention. For `{mut, var x^, y}` the default is `Mut`, `x` is
// stored as `MovedVar` and `y` as `Imm`.
ParseResult ParsedCaptureList::parseCaptureList(ParserBase &parser) {
  if (parser.getToken().isNot(Token::l_brace))
    return success();
  parser.consumeToken();
  // Set even for an empty `{}`, so that writing an empty list can be told apart from writing none.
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
      // Here '^' directly follows 'var', so it belongs to the convention. The form with '^' after
      // a name is handled further down.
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
    // A convention with no identifier after it is the default for the list. When an identifier
    // does follow, the call stores it in `name` and the item is handled as a named capture.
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
      // Names are compared without their conventions, so `{x, mut x}` is a duplicate too. The scan
      // is linear over the captures read so far.
      if (llvm::any_of(captures,
                       [&](const Capture &c) { return c.name == name; })) {
        parser.emitError(loc, "duplicate capture of '" + name.getValue() +
                                  "'; remove the duplicate entry");
        return failure();
      }
      // A name with no convention of its own is stored as `Imm`, and the list's default isn't
      // consulted here.
      if (parser.getToken().isAny(Token::comma, Token::r_brace)) {
        captures.push_back({name,
                            convention == CaptureConvention::Unwritten
                                ? CaptureConvention::Imm
                                : convention,
                            loc});
      } else if (parser.getToken().is(Token::caret)) {
        parser.consumeToken();
        // Moving takes ownership, so '^' is allowed after `var x` or a bare `x` but not after `mut
        // x`, `imm x` or `ref x`.
        if (convention != CaptureConvention::Var &&
            convention != CaptureConvention::Unwritten) {
          parser.emitError(loc, "'^' requires 'var' convention; write 'var "
                                "x^' to move a capture");
          return failure();
        }
        captures.push_back({name, CaptureConvention::MovedVar, loc});
      } else {
        parser.emitError(loc, "capture lists expect references to variables");
        return failure();
      }
    }
    if (parser.getToken().isNot(Token::comma))
      return parser.parseToken(Token::r_brace, "expected '}' in capture list");
    parser.consumeToken();
    // A comma may be followed directly by '}', so a trailing comma is accepted.
    if (parser.getToken().is(Token::r_brace)) {
      parser.consumeToken();
      return success();
    }
  }
}

//===----------------------------------------------------------------------===//
// Type-checked function signatures
//===----------------------------------------------------------------------===//

namespace {

using Q::BROX::ArgConvention;
using Q::BROX::LIT::SpecialFunctionInfo;

// True only if all the bits in the mask are set, unlike a test for overlap, which would accept a
// static method that constructs nothing.
bool hasAllFlags(const SpecialFunctionInfo &info, uint32_t mask) {
  return (info.flags & mask) == mask;
}

// The three flags that together mark a constructor. They are tested as a set because a special
// method may have one of them, such as being static, without being a constructor.
constexpr uint32_t kInitFamily = SpecialFunctionInfo::isStaticMethod |
                                 SpecialFunctionInfo::constructsSelf |
                                 SpecialFunctionInfo::isInit;

bool isNoneLiteral(const ExprNode *expr) {
  return expr && expr->getKind() == ExprNode::kNoneLiteral;
}

} // namespace

// Does all the checking at once; the getters only read its results. The steps depend on one
// another: the head check may change conventions, effects and the special kind that argument and
// result checking rely on, and the result is checked against the argument types. `fnDecl` is null
// when there is no declaration behind the signature, and `name` may be null too.
TypeCheckedFnSignature::TypeCheckedFnSignature(TypeCheckedParamList &paramList,
                                               ParsedArgumentList &argList,
                                               const ExprNode *originExpr,
                                               ASTDecl *fnDecl,
                                               mlir::StringAttr name)
    : paramList(paramList), argList(argList),
      special(SpecialFunctionInfo::get(SpecialFunctionKind::kNormal)) {
  SharedState &state = paramList.getDecl().getState();
  // Starting values for a function that returns nothing. typeCheckResult replaces them where
  // needed.
  mlirResultType = state.getNoneType();
  resultType = mlirResultType;

  if (name) {
    special = SpecialFunctionInfo::get(
        SpecialFunctionInfo::lookupKind(name.getValue()));
    // Tells copy and move constructors from other `__init__` methods by their only argument. In
    // `__init__(out self, *, copy: Self)` the 'out self' was stored as the result, so `args` has
    // one entry, which is keyword-only and named `copy`.
    if (special.kind == SpecialFunctionKind::kInit &&
        argList.args.size() == 1 &&
        argList.args[0].kwArgHandling == ParsedArgument::KeywordOnly) {
      mlir::StringAttr only = argList.args[0].name;
      if (only && only.getValue() == "move")
        special = SpecialFunctionInfo::get(SpecialFunctionKind::kMoveInit);
      else if (only && only.getValue() == "copy")
        special = SpecialFunctionInfo::get(SpecialFunctionKind::kCopyInit);
    }
  }

  if (fnDecl) {
    if (ASTDecl *parent = fnDecl->tryGetMethodParentDecl()) {
      // The checks below ask whether the parent type is trivial or register-passable, which can't
      // be answered before its body is resolved. Getting here earlier is an error in the order of
      // resolution, not in the user's code, so it aborts.
      if (parent->getResolvedness() < DeclResolvedness::body)
        llvm::report_fatal_error(
            "the type of a method must be resolved before its signature");
      selfType = parent->getTypeDeclSelf();
    }
  }

  checkSpecialFunctionHead(fnDecl, name);

  // The synthesized error and result arguments are appended after these.
  for (size_t i = 0, e = argList.args.size(); i != e; ++i)
    typeCheckOneArgument(i, fnDecl);

  typeCheckResult(fnDecl);

  if (originExpr) {
    auto originSetType = OriginSetType::get(state.getContext());
    // The discard literal leaves the origin set open, to be bound later, instead of naming one.
    // Any other expression is evaluated as a value of the origin set type.
    if (originExpr->getKind() == ExprNode::kDiscardLiteral) {
      originSetValue = Q::BROX::UnboundAttr::get(originSetType);
    } else {
      IREmitter emitter(paramList.getDecl(), EC_OriginSpecifier,
                        &paramList.getDeferredTypingContext());
      // If evaluation gives no value, `originSetValue` stays unset and checking continues.
      if (PValue value = emitter.emitExprPValue(originExpr, EC_OriginSpecifier,
                                                originSetType))
        originSetValue = value.get();
    }
  }

  paramList.emitBodyConstraints();
}

// Makes later checks treat the function as an ordinary one, so a broken special method doesn't
// also fail the rules of its kind.
void TypeCheckedFnSignature::resetSpecialFunctionInfo() {
  special = SpecialFunctionInfo::get(SpecialFunctionKind::kNormal);
}

void TypeCheckedFnSignature::markErroneous(ASTDecl *fnDecl) const {
  if (fnDecl)
    fnDecl->setErroneous();
}

// Checks the rules of special methods before any argument has a type. A violation is reported at
// the declaration, marks it erroneous and turns the function into a normal one. Signatures without
// a declaration aren't checked.
void TypeCheckedFnSignature::checkSpecialFunctionHead(ASTDecl *fnDecl,
                                                      mlir::StringAttr name) {
  if (special.kind == SpecialFunctionKind::kNormal || !fnDecl)
    return;
  SharedState &state = fnDecl->getState();
  SMLoc loc = fnDecl->getLoc();
  auto fail = [&](const llvm::Twine &message) {
    state.emitError(loc, message);
    markErroneous(fnDecl);
    resetSpecialFunctionInfo();
  };

  if (hasAllFlags(special, kInitFamily)) {
    const ParsedArgument &result = argList.result;
    if (!selfType)
      return fail(llvm::Twine("'") + special.name + "' must be a method");
    // A constructor hands back its value through 'out self', which the parser stored as a named
    // result. An unnamed result is accepted here only if a type other than None is written.
    if (!result.hasName() &&
        (!result.typeExpr || isNoneLiteral(result.typeExpr)))
      return fail("__init__ method must return Self type with 'out' argument");
    if (argList.effects & FnEffect::Async) {
      // The effect is cleared as well as reported. Otherwise typeCheckResult would still treat the
      // constructor as async and force its result into memory.
      argList.effects &= ~FnEffect::Async;
      return fail("TODO: async constructors are not yet supported; declare "
                  "'__init__' with 'def' and do the awaiting in an 'async "
                  "def' method");
    }
    if (special.kind == SpecialFunctionKind::kMoveInit &&
        selfType.isRegisterPassable(loc, state))
      return fail("'RegisterPassable' types must not declare explicit move "
                  "constructors; values of these types have no identity, and "
                  "the compiler can freely move them between registers");
    if (special.kind == SpecialFunctionKind::kCopyInit &&
        selfType.isTrivial(loc, state))
      return fail("trivial types must not declare explicit copy constructors; "
                  "they are trivially copyable");
  }

  if (special.hasFlag(SpecialFunctionInfo::isStaticMethod))
    if (FnOp fn = fnDecl->getOpAs<FnOp>())
      fn.setIsStatic(true);
  if (special.hasFlag(SpecialFunctionInfo::mustBeMethod) && !selfType)
    return fail(llvm::Twine("'") + name.getValue() +
                "' must be a method, not a global function");

  // A destructor's receiver or a move constructor's source written 'var'
  // is taken as 'deinit', as the method check later makes it; made so now,
  // the argument's type is made from the convention it keeps.
  if ((special.kind == SpecialFunctionKind::kDeinit ||
       special.kind == SpecialFunctionKind::kMoveInit) &&
      !argList.args.empty() &&
      argList.args.front().convention == ParsedArgument::Var)
    argList.args.front().convention = ParsedArgument::Deinit;

  if (special.kind == SpecialFunctionKind::kDeinit &&
      selfType.isTrivial(loc, state)) {
    // Does by hand what `fail` does, because this error also needs a note attached to the
    // declaration.
    markErroneous(fnDecl);
    state.emitError(loc, llvm::Twine("trivial types must not declare '") +
                             name.getValue() +
                             "' methods; they are trivially destroyable")
            .attachNote(*fnDecl)
        << "trivial types have no identity; the compiler destroys them "
           "automatically with no observable effect";
    resetSpecialFunctionInfo();
  }
}

// Appends one argument to the function's entry block, creating the block if the body is still
// empty. Block arguments are matched to the signature by position, so calls must come in the same
// order as the additions to `inputTypes`. Without a declaration or a function operation there is
// no body to extend.
void TypeCheckedFnSignature::addBodyArgument(ASTDecl *fnDecl, mlir::Type type,
                                             SMLoc loc) {
  if (!fnDecl)
    return;
  FnOp fn = fnDecl->getOpAs<FnOp>();
  if (!fn)
    return;
  mlir::Region &body = fn.getBodyRegion();
  if (body.empty())
    body.emplaceBlock();
  body.front().addArgument(type, fnDecl->getState().translateLocation(loc));
}

/// Whether `fnDecl` is named '__init__', whatever kind of method it ends
/// as (an asynchronous one, or one a trivial type may not declare).
static bool isNamedInit(ASTDecl *fnDecl) {
  std::optional<std::string> name =
      fnDecl ? fnDecl->getUserNameIfOperation() : std::nullopt;
  return name && *name == "__init__";
}

// Reports an 'out self' on a method that isn't a constructor. The advice depends on the name: the
// two older constructor names get the `__init__` form that replaces them, and other names get the
// choice between 'mut self' and '-> Self'.
void TypeCheckedFnSignature::reportOutSelfOutsideConstructor(ASTDecl *fnDecl,
                                                             SMLoc loc) const {
  SharedState &state = paramList.getDecl().getState();
  std::optional<std::string> name =
      fnDecl ? fnDecl->getUserNameIfOperation() : std::nullopt;
  ZarnInflightDiag diag = state.emitError(
      loc, "'out self' belongs to a constructor ('__init__'); ");
  if (name && *name == "__copyinit__")
    diag << "a copy constructor is written 'def __init__(out self, *, copy: "
            "Self)'";
  else if (name && *name == "__moveinit__")
    diag << "a move constructor is written 'def __init__(out self, *, "
            "deinit move: Self)'";
  else
    diag << "a method that changes the value takes 'mut self', and one that "
            "makes a new value returns it with '-> Self'";
  markErroneous(fnDecl);
}

/// The function type `typeExpr` spells, written again with 'thin' before
/// its result; empty when the type is not spelt out on one line there.
static std::string spellThin(const ExprNode *typeExpr, SharedState &state) {
  const auto *fnType =
      llvm::dyn_cast_if_present<FunctionTypeNode>(typeExpr->getWithoutParens());
  if (!fnType)
    return {};
  llvm::SMRange whole = state.convertToSMRange(fnType->getRange());
  if (!whole.isValid())
    return {};
  const char *start = whole.Start.getPointer();
  llvm::StringRef text(start, whole.End.getPointer() - start);
  // The text goes inside a one-line diagnostic, so a type that spans lines isn't quoted.
  if (text.contains('\n'))
    return {};
  // Without a written result there is no arrow to put the word before, so it goes at the end:
  // `def(Int)` becomes `def(Int) thin`.
  if (!fnType->result || !fnType->result->typeExpr)
    return (text.rtrim() + " thin").str();
  llvm::SMRange result =
      state.convertToSMRange(fnType->result->typeExpr->getRange());
  // The result must start within the quoted text, or the offsets used below would fall outside the
  // string.
  const char *resultStart = result.Start.getPointer();
  if (!resultStart || resultStart < start || resultStart > text.end())
    return {};
  // The arrow must come directly before the result's type. Something in between, as in `-> ref [o]
  // T`, gives an empty string, and the caller then shows the general form instead.
  llvm::StringRef head = text.take_front(resultStart - start).rtrim();
  if (!head.consume_back("->"))
    return {};
  // Rebuilt around the arrow: `def(Int) -> Bool` gives the head `def(Int)` and becomes `def(Int)
  // thin -> Bool`.
  return (head.rtrim() + " thin -> " + text.drop_front(resultStart - start))
      .str();
}

/// A function type without 'thin' as a result type: no value has that
/// type, as each closure of the signature has a type of its own, so every
/// return and every call would fail on it.
static bool reportClosureTraitResult(const ExprNode *typeExpr, ASTType type,
                                     SharedState &state) {
  // Sugar is removed before the test, so an alias for such a type is found too. Ordinary traits
  // fail the closure test and are left to the check for traits named as types.
  if (!type ||
      !llvm::isa<TraitType>(Q::BROX::SugarAttr::strip(type.getMlirType())) ||
      !ClosureEmitter::isClosureType(state, type.getMlirType()))
    return false;
  ZarnInflightDiag diag = state.emitError(typeExpr->getLoc(), "");
  diag << type
       << " without 'thin' is the trait that every function and closure of "
          "its signature meets, each with a type of its own, so it cannot be "
          "a result type; return ";
  if (std::string thin = spellThin(typeExpr, state); !thin.empty())
    diag << "'" << thin << "'";
  else
    diag << "a 'thin' function type ('def(...) thin -> ...')";
  diag << ", which holds functions that capture nothing, or a struct that "
          "holds the captured values and has a '__call__' method"
       << typeExpr->getRange();
  return true;
}

// Finds the result type the caller sees, then decides how it is returned. A function that raises
// gets a hidden error argument, and a result that can't be returned directly gets a hidden slot
// after it. `resultType` keeps the caller's view, and `mlirResultType` is what the lowered
// function returns.
void TypeCheckedFnSignature::typeCheckResult(ASTDecl *fnDecl) {
  ASTDecl &scope = paramList.getDecl();
  SharedState &state = scope.getState();
  mlir::MLIRContext *context = state.getContext();
  // Works on a copy, so names and origins changed here stay out of `argList.result`, which
  // getNamedResult reads later.
  ParsedArgument result = argList.result;
  bool isAsync = argList.effects & FnEffect::Async;
  bool throws = argList.effects & FnEffect::Throws;

  // The type the caller sees.
  ASTType type;
  if (result.typeExpr) {
    if (isNoneLiteral(result.typeExpr)) {
      type = state.getNoneType();
    } else {
      IREmitter emitter(scope, EC_TypeSpecification,
                        &paramList.getDeferredTypingContext());
      type = emitter.emitExprType(result.typeExpr);
      if (IREmitter::isTraitNamedAsType(type, state)) {
        state.emitError(result.typeExpr->getLoc(), "")
            << type
            << " is a trait, not a type; return a type that conforms to it: "
               "a struct that declares it, or a compile-time parameter "
               "bounded by it ('[T: "
            << type.getAsString(ASTTypePrinterContext{&state, {}, false})
            << "]')" << result.typeExpr->getRange();
        type = ASTType();
      } else if (reportClosureTraitResult(result.typeExpr, type, state)) {
        type = ASTType();
      }
      // A failed type is replaced by the error type rather than left null, because the steps below
      // call methods on it.
      if (!type)
        type = state.getTypeCheckErrorType();
    }
    type = instantiateParametricResult(type, result);
  } else if (hasAllFlags(special, kInitFamily) &&
             result.convention == ParsedArgument::Out && selfType) {
    // A constructor's 'out self' needs no written type: it is the enclosing type.
    type = selfType;
  } else if (result.convention == ParsedArgument::Out && selfType &&
             result.hasName() && result.name.getValue() == "self" &&
             !isNamedInit(fnDecl)) {
    // Only a constructor's 'out self' has a type without writing one; an
    // '__init__' that is no constructor here has its own report.
    reportOutSelfOutsideConstructor(fnDecl, result.loc);
    type = state.getTypeCheckErrorType();
  } else {
    type = state.getNoneType();
  }

  if (result.convention == ParsedArgument::Ref) {
    if (isAsync) {
      state.emitError(result.typeExpr ? result.typeExpr->getLoc() : result.loc,
                      "TODO: ref results aren't supported in async functions "
                      "yet; return the value, or declare the function with "
                      "'def'");
      // The origin is dropped along with the report, and the result goes on as a value that, being
      // async, is returned in memory.
      result.refOriginExpr = nullptr;
    } else {
      // The written type is wrapped in a reference to the given origin, so everything after this
      // point sees the reference as the result type.
      type = processRefOriginSpecifier(result.refOriginExpr, type, "__result__",
                                       paramList, RefSpecifierKind::RefResult);
      argList.effects |= FnEffect::RefResult;
    }
  }
  resultType = type;

  CachedOriginFinder finder;
  llvm::SmallVector<mlir::TypedAttr, 3> resultOrigins =
      finder.findOriginsIn({resultType.getMlirType()}, {});
  for (mlir::TypedAttr origin : resultOrigins)
    origin.walk([&](mlir::Attribute attr) {
      // One interior or subtree origin anywhere inside the result's origins is enough. The flag is
      // passed on in the function type's origin metadata.
      if (llvm::isa<InteriorOriginAttr, OriginSubtreeAttr>(attr))
        resultInteriorOrigin = true;
    });

  checkEscapingRegisterOrigins(result, resultOrigins);

  TypeConvention passability =
      resultType.getRegisterPassability(result.loc, state);

  if (throws) {
    ASTType errorType;
    if (argList.raisesType) {
      IREmitter emitter(scope, EC_TypeSpecification,
                        &paramList.getDeferredTypingContext());
      errorType = emitter.emitExprType(argList.raisesType);
    }
    // Covers a plain 'raises' as well as a written error type that failed to resolve. Both use the
    // builtin `Error`.
    if (!errorType)
      errorType = state.lookupBuiltinType("Error", scope, result.loc);
    ParsedArgument error;
    error.loc = result.loc;
    error.name = mlir::StringAttr::get(context, "__error__");
    error.convention = ParsedArgument::RefResult;
    error.resolvedConvention = ArgConvention::byref_error;
    error.kwArgHandling = ParsedArgument::KeywordOnly;
    error.typeExpr = argList.raisesType;
    // The four lists are indexed together, so the error must be pushed onto each of them, and
    // before the result slot, which always comes last.
    argList.args.push_back(error);
    argTypes.push_back(errorType);
    defaultValues.push_back({});
    RefType errorRef = makeImplicitRefTypeForArg(argList.args.back(), 0,
                                                 errorType, /*isMutable=*/true);
    inputTypes.push_back(errorRef);
    addBodyArgument(fnDecl, errorRef, result.loc);
    // The lowered return value is taken by a Bool, so the actual result must go through memory.
    // That is why `throws` forces a slot below.
    mlirResultType = Q::BROX::SIMDType::getScalarBoolType(context);
  }

  // A slot is needed when the return value is taken (raising), when the type can live only in
  // memory, when the function is async, or when an 'out' argument names its own origin. Otherwise
  // the result is returned directly.
  resultInMemory =
      throws || passability == TypeConvention::memory_only || isAsync ||
      (result.refOriginExpr && result.convention == ParsedArgument::Out);
  if (!resultInMemory) {
    mlirResultType = resultType;
    return;
  }

  ParsedArgument slot = result;
  // Every slot needs a name. An unnamed result gets `__result__`, while an 'out' argument keeps
  // the name the body uses for it.
  if (!slot.hasName())
    slot.name = mlir::StringAttr::get(context, "__result__");
  slot.convention = ParsedArgument::RefResult;
  slot.resolvedConvention = ArgConvention::byref_result;
  slot.kwArgHandling = ParsedArgument::KeywordOnly;
  // An 'out' argument with a written origin points into that origin. Any other slot gets a fresh
  // mutable reference made for it alone.
  RefType slotType =
      slot.refOriginExpr && result.convention == ParsedArgument::Out
          ? processRefOriginSpecifier(slot.refOriginExpr, resultType,
                                      slot.name.getValue(), paramList,
                                      RefSpecifierKind::OutResult)
          : makeImplicitRefTypeForArg(slot, 0, resultType, /*isMutable=*/true);
  argList.args.push_back(slot);
  argTypes.push_back(resultType);
  defaultValues.push_back({});
  inputTypes.push_back(slotType);
  if (fnDecl) {
    addBodyArgument(fnDecl, slotType, result.loc);
    // The body binds the slot to the name; until then the name is known.
    state.getDeclResolver().addFullyResolvedDecl(DeclValue(), slot.name,
                                                 result.loc, &scope);
  }
  // A function that raises keeps the Bool set earlier. The others return nothing, as their value
  // is in the slot.
  if (!throws)
    mlirResultType = state.getNoneType();
}

// Handles a result type that is itself a parametric value. One that still needs inputs is an
// error. One without inputs may still carry constraints, so those are deferred and the value is
// bound with an empty parameter list. Types that aren't generators are returned unchanged.
ASTType TypeCheckedFnSignature::instantiateParametricResult(
    ASTType type, const ParsedArgument &result) {
  auto param = llvm::dyn_cast<Q::BROX::ParamType>(
      Q::BROX::SugarAttr::strip(type.getMlirType()));
  if (!param)
    return type;
  auto generator =
      llvm::dyn_cast<Q::BROX::GeneratorType>(param.getParam().getType());
  if (!generator)
    return type;
  SharedState &state = paramList.getDecl().getState();
  if (!generator.getInputParamTypes().empty()) {
    state.emitError(result.typeExpr->getLoc(),
                    "result type cannot be parametric");
    return state.getTypeCheckErrorType();
  }
  llvm::ArrayRef<ConstraintAttr> constraints = generator.getBodyConstraints();
  for (ConstraintAttr constraint : constraints)
    paramList.getDeferredTypingContext().defer(constraint,
                                               result.typeExpr->getLoc());
  // Each constraint has just been handed to the deferred context, so all are marked discharged
  // here and binding doesn't require them to be proven on the spot.
  llvm::BitVector discharged(constraints.size(), true);
  mlir::TypedAttr bound = Q::BROX::BindParamsAttr::get(
      state.getContext(), param.getParam(), {},
      Q::BROX::getDenseBoolArrayAttr(state.getContext(), discharged),
      &state.getEvaluationContext());
  return bound ? ASTType(bound) : ASTType(state.getTypeCheckErrorType());
}

// Refuses a result that refers to the origin of an argument whose type is, or might be,
// register-passable. Such a value has no lasting identity in memory, so a reference to it can't
// outlive the call. It maps the origin of each such argument to its index, then looks up the
// result's origins.
void TypeCheckedFnSignature::checkEscapingRegisterOrigins(
    const ParsedArgument &result, llvm::ArrayRef<mlir::TypedAttr> origins) {
  SharedState &state = paramList.getDecl().getState();
  if (argTypes.size() != argList.args.size())
    llvm::report_fatal_error("one argument type per parsed argument");
  llvm::DenseMap<mlir::Attribute, size_t> byOrigin;
  for (size_t i = 0, e = argList.args.size(); i != e; ++i) {
    const ParsedArgument &arg = argList.args[i];
    // Only these conventions give an argument an implicit reference, and so an origin of its own.
    // The rest have nothing to look up.
    switch (arg.resolvedConvention) {
    case ArgConvention::read_mem:
    case ArgConvention::owned_in_mem:
    case ArgConvention::deinit_mem:
    case ArgConvention::mut:
      break;
    default:
      continue;
    }
    // An erroneous argument has been reported already.
    if (arg.erroneous || argTypes[i].isTypeCheckErrorType() ||
        !argTypes[i].mightBeRegisterPassable(arg.loc, state))
      continue;
    auto ref = llvm::dyn_cast<RefType>(inputTypes[i]);
    if (!ref)
      llvm::report_fatal_error("an implicit reference has a reference type");
    byOrigin[ref.getOrigin()] = i;
  }
  if (byOrigin.empty())
    return;
  for (mlir::TypedAttr origin : origins) {
    // The result may refer to the origin through a cast that changes only its mutability. Removing
    // the cast makes it match the key stored for the argument.
    auto hit = byOrigin.find(OriginMutCastAttr::strip(origin));
    if (hit == byOrigin.end())
      continue;
    // Without a written type the result is None, Self or the error type, none of which should
    // mention an argument's origin. A match here means the compiler's own state is inconsistent.
    if (!result.typeExpr)
      llvm::report_fatal_error("implicit result types can't have origins");
    const ParsedArgument &arg = argList.args[hit->second];
    ASTType element = argTypes[hit->second];
    ZarnInflightDiag diag =
        state.emitError(result.typeExpr->getLoc(), "cannot return ");
    diag << arg.name << "s origin, because it ";
    // A parametric type may become register-passable only for some bindings, so the message
    // distinguishes a definite case from a possible one.
    if (element.isRegisterPassable(arg.loc, state))
      diag << "has RegisterPassable type " << element;
    else
      diag << "might expand to a RegisterPassable type";
    diag << result.typeExpr->getRange() << Q::SourceRange(arg.loc, arg.loc);
    // One report is enough, even if several origins in the result match.
    return;
  }
}

mlir::FunctionType TypeCheckedFnSignature::getFunctionType() const {
  return mlir::FunctionType::get(mlirResultType.getContext(), inputTypes,
                                 mlirResultType);
}

// Packs the checked signature into a generator type with its parameters, conventions, effects and
// metadata. It reads lists that the constructor filled, hidden slots included. An empty type is
// returned, after an error, when the signature doesn't verify.
FnTypeGeneratorType TypeCheckedFnSignature::getFnTypeGeneratorType() const {
  SharedState &state = paramList.getDecl().getState();
  mlir::MLIRContext *context = state.getContext();

  llvm::SmallVector<Q::BROX::PogMetadataAttr, 6> metadata;
  llvm::SmallVector<ArgConvention, 6> conventions;
  std::optional<ArgConvention> elementConvention;
  for (size_t i = 0, e = argList.args.size(); i != e; ++i) {
    const ParsedArgument &arg = argList.args[i];
    mlir::StringAttr argName =
        arg.name ? arg.name : mlir::StringAttr::get(context, "");
    // The defaults list may be shorter than the arguments, so a missing entry counts as having no
    // default.
    metadata.push_back(Q::BROX::PogMetadataAttr::get(
        argName, getPassingKind(arg), arg.getVariadicKind(),
        i < defaultValues.size() ? defaultValues[i] : mlir::TypedAttr()));
    conventions.push_back(arg.resolvedConvention);
    if (arg.vararg == ParsedArgument::PosVararg ||
        arg.vararg == ParsedArgument::PackVararg) {
      // The list parser already allows just one '*' entry, so a second one here is an internal
      // error. A '**' entry doesn't count.
      if (elementConvention)
        llvm::report_fatal_error("There can be at most one variadic argument");
      elementConvention = arg.resolvedElementConvention;
    }
  }
  auto argListAttr = Q::BROX::PogListAttr::get(
      context, metadata, {},
      elementConvention.value_or(ArgConvention::byref_error));
  Q::BROX::PogListAttr paramListAttr = paramList.getParamListAttr();

  auto originMetadata = FnMetaOriginDataAttr::get(
      context, implicitOriginParams.size(),
      getOriginsAccessibleByParams(paramListAttr, paramList.getParams(), state,
                                   originSetValue),
      nestedOriginsReadOnly, resultInteriorOrigin);

  // The verifier knows no source position, so its error is placed at the first argument or,
  // without arguments, at the last parameter. With neither, it goes out with an unknown location.
  SMLoc diagLoc;
  if (!argList.args.empty())
    diagLoc = argList.args.front().loc;
  else if (!paramList.getLocations().empty())
    diagLoc = paramList.getLocations().back();
  // The verifier reports through the context; its message is the run's.
  std::string message;
  Q::BROX::FuncTypeGeneratorType generator;
  {
    // Keeps the first error only. Returning success tells MLIR that the diagnostic was handled, so
    // nothing is printed from here.
    mlir::ScopedDiagnosticHandler capture(context, [&](mlir::Diagnostic &diag) {
      if (message.empty() &&
          diag.getSeverity() == mlir::DiagnosticSeverity::Error)
        message = diag.str();
      return mlir::success();
    });
    generator = Q::BROX::FuncTypeGeneratorType::remapToFuncTypeGenerator(
        paramList.getParams(), getFunctionType(), conventions,
        argList.getFnEffects(), originMetadata, paramListAttr,
        [&] { return mlir::emitError(mlir::UnknownLoc::get(context)); },
        argListAttr);
  }
  // Reported after the block above has ended, when the capturing handler is no longer installed.
  if (!generator) {
    if (diagLoc.isValid())
      state.emitError(diagLoc, message);
    else
      state.emitError(mlir::Location(mlir::UnknownLoc::get(context)), message);
  }
  return generator ? FnTypeGeneratorType(generator) : FnTypeGeneratorType();
}

// Null when the source gives the result no name. The `__result__` name exists only on the appended
// slot, so it is never returned from here.
mlir::StringAttr TypeCheckedFnSignature::getNamedResult() const {
  return argList.result.hasName() ? argList.result.name : mlir::StringAttr();
}
