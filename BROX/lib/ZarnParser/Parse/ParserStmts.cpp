//===- ParserStmts.cpp - Suites, statement dispatch and scope rules -------===//

#include "BROX/ZarnParser/Parse/StmtParser.h"

#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/CrashReporter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <array>

using namespace Q::BROX::LIT;
using llvm::SMLoc;

//===----------------------------------------------------------------------===//
// The parser of one body
//===----------------------------------------------------------------------===//

bool ParserBase::parseSuite(ASTDecl *decl) {
  // The copied ParserBase and `decl` make a parser for this one body. The doc string is read
  // first, so parseSuite starts at the first real statement, and a file that holds nothing but a
  // doc string reaches the end-of-file test below and counts as complete.
  StmtParser parser(*this, decl);
  parseDocString(*decl);
  // A file may be empty; any other body that meets the end of the file is
  // missing, which the suite loop reports.
  if (getToken().is(Token::eof) &&
      StmtParser::getDeclKind(decl) == StmtParser::DeclKind::FileModule)
    return true;
  // The declaration's own column is the limit: the lines of the body must stand further right than
  // it.
  return parser.parseSuite(decl->getIndentation());
}

// Sorts a declaration by the operation behind it. A null `decl`, or one without an operation such
// as the block scopes made by pushChildScope, comes out as Other.
StmtParser::DeclKind StmtParser::getDeclKind(const ASTDecl *decl) {
  mlir::Operation *op = decl ? decl->getOp() : nullptr;
  if (llvm::isa_and_present<FileModuleOp>(op))
    return DeclKind::FileModule;
  if (llvm::isa_and_present<FnOp>(op))
    return DeclKind::Function;
  if (llvm::isa_and_present<UnboundRegionOp>(op))
    return DeclKind::UnboundRegion;
  if (llvm::isa_and_present<StructDeclOp>(op))
    return DeclKind::Struct;
  if (llvm::isa_and_present<TraitDeclOp>(op))
    return DeclKind::Trait;
  if (llvm::isa_and_present<ExtensionDeclOp>(op))
    return DeclKind::Extension;
  return DeclKind::Other;
}

/// In a `lit.fn`, statements go in front of its `lit.end_fn`, and the
/// function builder marks the body's top level for the IR emitters.
static void
initializeBuilderForFunctions(ASTDecl *decl, mlir::OpBuilder &builder,
                              std::optional<mlir::OpBuilder> &functionBuilder) {
  // For a declaration that is not a `lit.fn` nothing changes: `builder` keeps the
  // end-of-declaration position from the constructor and `functionBuilder` stays empty, so users
  // of `functionBuilder` must test it first.
  auto fn = decl->getOpAs<FnOp>();
  if (!fn)
    return;
  mlir::Block &body = fn.getBodyRegion().front();
  // The terminator has to exist before a StmtParser is made for the function. parseFnDecl keeps
  // this rule by creating it straight after the declaration is registered; without it there would
  // be no operation to insert statements in front of.
  if (body.empty() || !llvm::isa<EndFnOp>(body.back()))
    llvm::report_fatal_error(
        "expected lit.endfn at the end of a function body");
  mlir::Operation *end = &body.back();
  builder.setInsertionPoint(end);
  functionBuilder.emplace(fn.getContext());
  // A fresh function holds nothing but its terminator, so there is no previous operation and the
  // terminator itself marks the spot. Otherwise the builder stands in front of the last operation
  // that precedes the terminator.
  mlir::Operation *before = end->getPrevNode();
  functionBuilder->setInsertionPoint(before ? before : end);
}

// `decl` and `scope` start out equal but have different roles. `decl` stays the owner of the body
// and decides which statements are legal, while `scope` moves into nested blocks and decides where
// new names are declared.
StmtParser::StmtParser(const ParserBase &base, ASTDecl *decl)
    : ParserBase(base), decl(decl), scope(decl),
      builder(decl->getDeclEndBuilder()) {
  initializeBuilderForFunctions(decl, builder, functionBuilder);
}

//===----------------------------------------------------------------------===//
// Suites and local scopes
//===----------------------------------------------------------------------===//

bool StmtParser::parseSuite(int64_t indentation) {
  // Parses the statements of one body, either on the line of its header or on lines of their own.
  // False means that parsing cannot go on from here; true also covers problems that were reported
  // and stepped over. The guard is taken first, so a suite it refuses consumes no tokens.
  NestingGuard nesting(*this);
  if (nesting.failed())
    return false;
  const Token &first = getToken();
  // The column of the first token sets the column for the whole block. In a body whose header is
  // at column 0 and whose first line is at column 4, later lines at 4 belong to it, a line at 0
  // ends it, and a line at 6 is reported but still parsed.
  int64_t suiteIndentation = first.getIndentation();
  if (first.isNot(Token::eof) && !first.isFirstOnLine()) {
    // A body such as `if x: a(); b()` shares the line of its header. One call to parseStmt is
    // enough, because it follows the semicolons itself, and `singleLine` makes it report a
    // compound statement there.
    bool compound = false;
    return parseStmt(/*singleLine=*/true, compound, kNoIndentation);
  }
  // The end of the file stands at column 0, so a body that it cuts off is
  // reported like one whose lines are not indented.
  if (first.is(Token::eof) || suiteIndentation <= indentation) {
    // A line whose indentation the lexer refused (tabs mixed with spaces)
    // has its error already: that line is the body the user wrote.
    if (getLexer().isIndentationMixed())
      return true;
    emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(),
              "body must not be empty; use 'pass' or check that the lines "
              "below are indented");
    return true;
  }
  while (true) {
    // Each round begins where the previous statement stopped, so a token here that does not start
    // a line is a leftover of that statement. For `f())` the second bracket arrives here and gets
    // the more precise message about an unmatched bracket.
    const Token &token = getToken();
    if (token.is(Token::eof))
      return true;
    int64_t column = token.getIndentation();
    if (!token.isFirstOnLine()) {
      if (token.isAny(Token::r_paren, Token::r_square, Token::r_brace))
        emitError(token.getLoc(), "unmatched '")
            << token.getSpelling()
            << "'; remove it or add the bracket it closes";
      else
        emitError(token.getLoc(),
                  "statements must start at the beginning of a line");
      return false;
    }
    // A token further left belongs to an enclosing suite. It is left unread so that the caller's
    // loop can judge its column in turn.
    if (column < suiteIndentation)
      return true;
    if (column > suiteIndentation)
      emitError(token.getLoc(), "statement indentation must match the rest "
                                "of the block; adjust to align");
    bool compound = false;
    // The statement gets its actual column, not the block's, so that a misaligned statement skips
    // and nests relative to where it really stands.
    if (!parseStmt(/*singleLine=*/false, compound, uint64_t(column)))
      return false;
  }
}

// Enters a nameless block scope. The caller owns both out parameters: it must put `savedScope`
// back into `scope` when the block ends, and keep `guard` alive until then, since the debug-info
// scope lasts as long as the guard does.
void StmtParser::pushChildScope(Q::DebugInfo::DIBuilder::ScopeGuard &guard,
                                ASTDecl *&savedScope) {
  SMLoc loc = getToken().getLoc();
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder()) {
    mlir::Location location = state.ZarnDiags::translateLocation(loc);
    // A lexical block needs a file, line and column. For a location of another kind the guard
    // stays empty, and the name scope below is still created.
    if (auto position = llvm::dyn_cast<mlir::FileLineColRange>(location)) {
      Q::DebugInfo::DIFileAttr file = debugInfo->createFile(position);
      Q::DebugInfo::DILexicalBlockAttr block =
          debugInfo->createNestedLexicalBlock(file, position.getStartLine(),
                                              position.getStartColumn());
      guard = Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, block);
    }
  }
  savedScope = scope;
  // The new declaration has no operation and no name and counts as resolved already. Its parent is
  // the old scope, which lets isInFunction walk out through it to the function.
  scope = state.getDeclResolver().addFullyResolvedDecl(
      DeclValue(), mlir::StringAttr(), loc, scope);
}

bool StmtParser::parseLocalScopeSuite(int64_t indentation) {
  Q::DebugInfo::DIBuilder::ScopeGuard guard;
  ASTDecl *savedScope;
  pushChildScope(guard, savedScope);
  // The result is kept until `scope` has been restored, so a suite that fails halfway does not
  // leave later declarations in the inner block. The debug-info guard ends by itself on return.
  bool result = parseSuite(indentation);
  scope = savedScope;
  return result;
}

//===----------------------------------------------------------------------===//
// Statement dispatch
//===----------------------------------------------------------------------===//

/// The keywords at which the skipping of a decorator stops: those that
/// begin a statement or a declaration.
static bool endsDecorator(const Token &token) {
  return token.isAny(Token::kw_alias, Token::kw_async, Token::kw_break,
                     Token::kw_class, Token::kw_comptime, Token::kw_continue,
                     Token::kw_def, Token::kw_fn, Token::kw_for, Token::kw_from,
                     Token::kw_if, Token::kw_import, Token::kw_pass,
                     Token::kw_raise, Token::kw_return, Token::kw_struct,
                     Token::kw_try, Token::kw_var, Token::kw_while,
                     Token::kw_with, Token::kw___mlir_region);
}

void StmtParser::emitControlFlowNotInFunctionError(SMLoc loc,
                                                   llvm::StringRef keyword) {
  emitError(loc, "'" + keyword + "' must be contained in a function");
}

// Walks outwards from `scope`, starting with `scope` itself, so it also answers true in block
// scopes and in declarations nested in a function. This is wider than asking whether `decl` is a
// Function.
bool StmtParser::isInFunction() const {
  for (ASTDecl *at = scope; at; at = at->getParent())
    if (at->getOpAs<FnOp>())
      return true;
  return false;
}

// Parses one statement and any others joined to it by semicolons. `compound` must be false on
// entry and is set for statements that need a line of their own. False stops the enclosing suite;
// a statement that was reported and skipped counts as handled and gives true.
bool StmtParser::parseStmt(bool singleLine, bool &compound,
                           uint64_t indentation) {
  while (true) {
    CrashReporter crashEntry(getToken().getLoc(), "parsing statement", state);
    // This position lies before any decorators. It is handed to the declaration parsers so that
    // the stored source range includes the decorators, which are merely skipped here and can be
    // read again from this point. `first` is a copy because the current token changes as parsing
    // moves on.
    LexerCursor start = lexer.getCursor();
    Token first = getToken();

    while (getToken().is(Token::at)) {
      consumeToken();
      // Decorators may be stacked, so the loop runs once for each `@`. Passing `endsDecorator`
      // stops the skip at a keyword on the decorator's own line, which is how `@foo def f()` is
      // caught by the test below.
      skipUntilIndentation(indentation, /*stopAtSemicolon=*/false,
                           endsDecorator);
      const Token &next = getToken();
      if (!next.isFirstOnLine() && endsDecorator(next)) {
        emitError(first.getLoc(), "decorators must be on their own line; add "
                                  "a newline after the decorator");
        // The rest of the line is dropped together with whatever is indented below it, so the body
        // of the rejected definition is not parsed as loose statements.
        skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
        return true;
      }
      // The end of the file stands at column 0 and follows no definition.
      if (next.is(Token::eof) ||
          uint64_t(next.getIndentation()) < indentation) {
        emitError(first.getLoc(),
                  "decorator must be followed by a definition on the next "
                  "line; remove any blank lines between them");
        return true;
      }
    }
    // With no decorator the lexer has not moved and the two pointers are equal; having skipped
    // even one makes them differ.
    bool hasDecorators = lexer.getCursor().curPtr != start.curPtr;

    // Must run while the keyword is still the current token, because the message quotes it. It
    // sets `compound` even when it reports nothing, which keeps the end of the loop from looking
    // for a semicolon after an indented body. For `a(); while x:` the second round has
    // `singleLine` set and reports the `while`.
    auto checkOwnLine = [&] {
      compound = true;
      if (singleLine)
        emitError(getToken().getLoc(), "'" + getToken().getSpelling() +
                                           "' statement must be on its own "
                                           "line");
    };
    // Reports decorators but does not stop the statement from being parsed. With both flags set
    // and `var` as the current token the message reads "'var' statement in function body does not
    // support decorators; remove the decorator", so this too must run before the keyword is
    // consumed.
    auto checkDecorators = [&](bool inFunctionBody, bool quoteKeyword) {
      if (!hasDecorators)
        return;
      std::string message;
      if (quoteKeyword)
        message = ("'" + getToken().getSpelling() + "' ").str();
      message += "statement ";
      if (inFunctionBody)
        message += "in function body ";
      message += "does not support decorators; remove the decorator";
      emitError(getToken().getLoc(), message);
    };

    bool handled;
    switch (getToken().getKind()) {
    case Token::kw_pass:
    case Token::ellipsis:
      consumeToken();
      handled = true;
      break;
    case Token::kw_def:
    case Token::kw_fn:
    case Token::kw_async:
      checkOwnLine();
      handled = parseFnDecl(start, indentation);
      break;
    case Token::kw_class:
      checkOwnLine();
      // The header and the body are skipped together, so one error stands for the whole class and
      // its members are not reported in turn.
      emitError(getToken().getLoc(), "classes are not supported yet");
      consumeToken();
      skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
      handled = true;
      break;
    case Token::kw_struct:
      checkOwnLine();
      handled = parseStructDecl(start, indentation);
      break;
    case Token::kw_trait:
      checkOwnLine();
      handled = parseTraitDecl(start, indentation);
      break;
    case Token::kw___extension:
      checkOwnLine();
      handled = parseExtensionDecl(start, indentation);
      break;
    case Token::kw_from:
      handled = parseFromImportStmt(start, hasDecorators, indentation);
      break;
    case Token::kw_import:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      handled = parseImportStmt();
      break;
    case Token::kw_var:
      // Outside a function `var` declares a field or is an error, and parseVarStmt tells these
      // apart. Inside a function it is part of the expression grammar, so the keyword is left
      // unread for parseExprStmt.
      if (getDeclKind(decl) != DeclKind::Function) {
        handled = parseVarStmt(start, hasDecorators, indentation);
        break;
      }
      checkDecorators(/*inFunctionBody=*/true, /*quoteKeyword=*/true);
      handled = parseExprStmt(first, indentation);
      break;
    case Token::kw_comptime:
      handled = parseComptimeCompoundStmt(start, indentation, hasDecorators);
      break;
    case Token::kw_alias: {
      if (getDeclKind(decl) == DeclKind::Function)
        checkDecorators(/*inFunctionBody=*/true, /*quoteKeyword=*/true);
      // The old spelling shares its body parser with the rest of the language: after the warning
      // and its fix-it, parsing goes on just behind the keyword. `start` still points in front of
      // it.
      SMLoc aliasLoc = consumeToken().getLoc();
      emitWarning(aliasLoc, "'alias' is deprecated; use 'comptime'")
          << Q::FixIt::replaceToken(aliasLoc, "comptime");
      handled = parseAliasDeclStmtBody(start, indentation, aliasLoc);
      break;
    }
    case Token::kw___comptime_assert: {
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      SMLoc assertLoc = consumeToken().getLoc();
      emitWarning(assertLoc,
                  "'__comptime_assert' is deprecated; use 'comptime assert'")
          << Q::FixIt::replaceToken(assertLoc, "comptime assert");
      handled = parseComptimeAssertStmtBody(indentation, assertLoc);
      break;
    }
    case Token::kw_if:
      checkOwnLine();
      // Rejecting the statement is not enough for an `if`, as `elif` and `else` clauses may follow
      // at the same column. They are skipped as well, or they would reach this switch as
      // statements of their own.
      if (rejectOutsideFunction(indentation)) {
        skipIfClauses(indentation);
        handled = true;
        break;
      }
      handled = parseIfStmt(start, indentation);
      break;
    case Token::kw_return:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      handled = parseReturnStmt(indentation);
      break;
    case Token::kw_raise:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      handled = parseRaiseStmt(indentation);
      break;
    case Token::kw_assert:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      handled = parseAssertStmt(indentation);
      break;
    case Token::kw_while:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      checkOwnLine();
      // A rejected statement counts as handled, and the short circuit keeps its parser from
      // running. The same pattern serves `for`, `try` and `with` below.
      handled =
          rejectOutsideFunction(indentation) || parseWhileStmt(indentation);
      break;
    case Token::kw_for:
      checkOwnLine();
      handled = rejectOutsideFunction(indentation) ||
                parseForStmt(start, hasDecorators, indentation);
      break;
    case Token::kw_try:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      checkOwnLine();
      handled = rejectOutsideFunction(indentation) || parseTryStmt(indentation);
      break;
    case Token::kw_with:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      checkOwnLine();
      handled =
          rejectOutsideFunction(indentation) || parseWithStmt(indentation);
      break;
    case Token::kw___mlir_region:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      checkOwnLine();
      handled = parseMLIRRegionStmt(start, indentation);
      break;
    case Token::kw_break:
    case Token::kw_continue:
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/true);
      handled = parseBreakOrContinueStmt(
          getToken().getKind(),
          getToken().is(Token::kw_break) ? "lit.break" : "lit.continue");
      break;
    default:
      // No keyword identifies this statement, so the message leaves out the quoted word that would
      // otherwise be an arbitrary first token.
      checkDecorators(/*inFunctionBody=*/false, /*quoteKeyword=*/false);
      handled = parseExprStmt(first, indentation);
      break;
    }
    if (!handled)
      return false;

    // Without a semicolon the statement is done. Whatever else stands on the line is left for the
    // loop in parseSuite, which reports tokens that do not start a line.
    if (compound || getToken().isNot(Token::semicolon))
      return true;
    consumeToken();
    // A trailing semicolon, as in `a();` at the end of a line, ends the statement. In `a(); b()`
    // the next token is on the same line, so the loop goes round again, now with `singleLine` set
    // to bar compound statements.
    if (getToken().isFirstOnLine())
      return true;
    singleLine = true;
  }
}

//===----------------------------------------------------------------------===//
// Expression statements
//===----------------------------------------------------------------------===//

bool StmtParser::parseExprStmt(const Token &first, uint64_t indentation) {
  // The expression is parsed before its place is judged. Its tokens are thus consumed even when it
  // is misplaced, and the suite can go on with the next line after a single error. Code is emitted
  // for functions and unbound regions; the other kinds report and return true.
  ExprNode *node;
  if (failed(parseSimpleStmtExprs(node, indentation)))
    return false;
  switch (getDeclKind(decl)) {
  case DeclKind::Function:
  case DeclKind::UnboundRegion:
    return emitExprStmt(node);
  case DeclKind::FileModule:
    emitError(first.getLoc(), "expressions must not appear at file scope; "
                              "move this into a function body");
    return true;
  case DeclKind::Struct:
    emitError(first.getLoc(),
              "bare expressions must not appear within structs; use 'var' "
              "for a field or move this into a method body");
    return true;
  case DeclKind::Trait:
    emitError(first.getLoc(),
              "bare expressions must not appear within traits; use "
              "'comptime' for an associated type or move this into a method "
              "body");
    return true;
  case DeclKind::Extension:
    emitError(first.getLoc(), "bare expressions must not appear within "
                              "extensions; move this into a method body");
    return true;
  case DeclKind::Other: {
    // Here the node itself supplies the location and the highlighted range, not the first token of
    // the statement.
    ZarnInflightDiag diag =
        emitError(node->getLoc(), "bare expression must not appear here; "
                                  "move this into a function body");
    diag.addSourceRange(node->getRange());
    return true;
  }
  }
  llvm_unreachable("every declaration kind is handled");
}

//===----------------------------------------------------------------------===//
// Nested declarations
//===----------------------------------------------------------------------===//

/// A signature that the declaration resolver knows to be unresolved: no
/// parameters, no arguments and the type-check error as the one result.
static FnTypeGeneratorType getPlaceholderSignature(SharedState &state) {
  mlir::MLIRContext *context = state.getContext();
  auto values =
      mlir::FunctionType::get(context, {}, {state.getTypeCheckErrorType()});
  auto metadata = FnMetaOriginDataAttr::get(context, 0, mlir::TypedAttr());
  return FnTypeGeneratorType(Q::BROX::FuncTypeGeneratorType::get(
      {}, values, {}, Q::BROX::FnEffects(), metadata, mlir::Attribute(),
      mlir::Attribute()));
}

// Looks ahead from the parameter or argument list to see whether a trait method has a body other
// than `...`. It changes nothing for its caller: the cursor and the silent flag are both put back
// before it returns.
bool StmtParser::traitMethodHasDefaultBody() {
  LexerCursor saved = lexer.getCursor();
  bool wasSilent = lexer.isSilent();
  // This text is lexed again, and reported, when the declaration is skipped.
  lexer.setSilent(true);
  // A colon ends the signature when it lies outside all parentheses and square brackets. In `def
  // f[T: A](self, x: B): ...` the first two colons are passed over at depth one and the third
  // stops the loop. The counts are tested before they are lowered, so a stray closing bracket
  // cannot wrap them below zero.
  unsigned parens = 0, squares = 0;
  while (getToken().isNot(Token::eof)) {
    Token::Kind kind = getToken().getKind();
    if (kind == Token::colon && parens == 0 && squares == 0)
      break;
    if (kind == Token::l_paren)
      ++parens;
    else if (kind == Token::r_paren && parens)
      --parens;
    else if (kind == Token::l_square)
      ++squares;
    else if (kind == Token::r_square && squares)
      --squares;
    lexer.lexToken();
  }
  if (getToken().is(Token::colon)) {
    lexer.lexToken();
    // A string that has its line to itself is a doc string and is passed over, so a doc string
    // followed by `...` still means no default. If more follows on the same line, the string
    // begins an expression, and the cursor goes back to it.
    if (getToken().is(Token::string)) {
      LexerCursor docString = lexer.getCursor();
      lexer.lexToken();
      if (!getToken().isFirstOnLine())
        lexer.restoreCursor(docString);
    }
  }
  bool hasDefault = getToken().isNot(Token::ellipsis);
  lexer.restoreCursor(saved);
  lexer.setSilent(wasSilent);
  return hasDefault;
}

// Reads a function no further than its name. The signature is a placeholder and the rest is
// skipped; the resolver receives the source range from `start` to the end of the skipped text,
// with which the declaration can be parsed later. The name, by contrast, must be known now so that
// lookups can find it.
bool StmtParser::parseFnDecl(const LexerCursor &start, uint64_t indentation) {
  if (getToken().is(Token::kw_async)) {
    consumeToken();
    if (!getToken().isAny(Token::kw_def, Token::kw_fn)) {
      emitError(getTokenLocOrEndOfPreviousLineIfOnNewLine(),
                "expected 'def' after 'async'");
      return false;
    }
    if (failed(rejectTokenAtStartOfLine("'def' keyword")))
      return false;
  }
  consumeToken();

  // Noted before parseIdentifier consumes the token. Keywords are accepted as names at first, so
  // that methods of structs, traits and extensions may use them; elsewhere the name is reported
  // and the declaration continues.
  bool isKeyword = getToken().isKeyword();
  mlir::StringAttr name;
  SMLoc nameLoc;
  if (failed(parseIdentifier(name, "expected function name", &nameLoc,
                             /*notAtLineStart=*/true, /*allowKeywords=*/true)))
    return false;
  // A special method may have more than one spelling. Storing the canonical one means that the
  // operation and the resolver's name table agree whichever spelling the source uses.
  llvm::StringRef canonical =
      SpecialFunctionInfo::getCanonicalSpelling(name.getValue());
  if (canonical != name.getValue())
    name = mlir::StringAttr::get(state.getContext(), canonical);
  DeclKind kind = getDeclKind(decl);
  if (isKeyword && kind != DeclKind::Struct && kind != DeclKind::Trait &&
      kind != DeclKind::Extension)
    emitError(nameLoc, "'" + name.getValue() +
                           "' cannot be used as a function name in this "
                           "context");
  // Both lists are optional at this point, so a missing one is not an error here. One that begins
  // on a new line is refused, since it would look like a separate statement.
  if (getToken().is(Token::l_square) &&
      failed(rejectTokenAtStartOfLine("parameter list")))
    return false;
  if (getToken().is(Token::l_paren) &&
      failed(rejectTokenAtStartOfLine("argument list")))
    return false;

  mlir::Location loc = state.translateLocation(nameLoc);
  auto fn = FnOp::create(builder, loc, builder.getStringAttr(""), name,
                         getPlaceholderSignature(state));
  fn.removeSymNameAttr();
  fn->setDiscardableAttr("sym_namex", builder.getStringAttr(""));
  // This has to come before the skip below: the look-ahead starts at the current token, which must
  // still be in the signature.
  if (scope->getOpAs<TraitDeclOp>() && traitMethodHasDefaultBody())
    fn.setDefaultedTraitFn(true);

  // After the skip the cursor stands behind the body, and that position becomes the end of the
  // declaration's source range.
  skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  DeclResolver &resolver = state.getDeclResolver();
  ASTDecl *fnDecl =
      resolver.addDecl(fn.getOperation(), nameLoc, name, scope, start,
                       lexer.getCursor(), int64_t(indentation));
  mlir::OpBuilder body =
      mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
  // The terminator has to be in place before the resolve below, because a StmtParser for this body
  // stops with a fatal error when it is missing.
  EndFnOp::create(body, loc, /*unresolved=*/true);

  // A function nested in another one is resolved down to its body at once, while others stay
  // unresolved for now. The result is dropped, so a failure inside the nested function does not
  // end the suite around it.
  if (isInFunction())
    (void)resolver.resolve(fnDecl, DeclResolvedness::body, nameLoc);
  return true;
}

/// Parses the name of a struct, trait or extension: rejected at the start
/// of a line, keywords refused.
static mlir::ParseResult parseTypeDeclName(ParserBase &parser,
                                           mlir::StringAttr &name, SMLoc &loc,
                                           const llvm::Twine &message) {
  return parser.parseIdentifier(name, message, &loc, /*notAtLineStart=*/true,
                                /*allowKeywords=*/false);
}

/// What to report of a struct or extension declared inside a declaration
/// of kind `enclosing`: the message for a struct, trait or function around
/// it, in that order; null where it may stand.
static const char *
misplacedDeclMessage(StmtParser::DeclKind enclosing,
                     const std::array<const char *, 3> &messages) {
  switch (enclosing) {
  case StmtParser::DeclKind::Struct:
    return messages[0];
  case StmtParser::DeclKind::Trait:
    return messages[1];
  case StmtParser::DeclKind::Function:
    return messages[2];
  default:
    return nullptr;
  }
}

// Registers a struct by name and leaves its body unparsed. A misplaced struct is reported, yet its
// header is still read and its body skipped, so that its fields and methods are not taken for
// statements of the enclosing body.
bool StmtParser::parseStructDecl(const LexerCursor &start,
                                 uint64_t indentation) {
  SMLoc keywordLoc = getToken().getLoc();
  const char *misplaced = misplacedDeclMessage(
      getDeclKind(decl), {"nested struct not supported here",
                          "nested struct in a trait not supported here",
                          "struct inside a function not supported here"});
  if (misplaced)
    emitError(keywordLoc, misplaced);
  bool violated = misplaced != nullptr;
  consumeToken();
  mlir::StringAttr name;
  SMLoc nameLoc;
  if (failed(parseTypeDeclName(*this, name, nameLoc, "expected struct name")))
    return false;
  if (getToken().is(Token::l_square) &&
      failed(rejectTokenAtStartOfLine("parameter list")))
    return false;
  auto op = StructDeclOp::create(builder, state.translateLocation(nameLoc),
                                 name.getValue());
  skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  DeclResolver &resolver = state.getDeclResolver();
  // A misplaced struct enters its name as erroneous, without a source range to parse later. The
  // name is still known in the scope, so it has an entry that uses of it can meet.
  if (violated)
    resolver.addErroneousDecl(name.getValue(), nameLoc, scope,
                              /*unlisted=*/false);
  else
    resolver.addDecl(op.getOperation(), nameLoc, name, scope, start,
                     lexer.getCursor(), int64_t(indentation));
  return true;
}

// Follows the same steps as parseStructDecl, but accepts a trait directly in a file module alone.
// Elsewhere the error is given first and parsing then continues.
bool StmtParser::parseTraitDecl(const LexerCursor &start,
                                uint64_t indentation) {
  if (getDeclKind(decl) != DeclKind::FileModule)
    emitError(getToken().getLoc(), "nested trait not supported here");
  consumeToken();
  mlir::StringAttr name;
  SMLoc nameLoc;
  if (failed(parseTypeDeclName(*this, name, nameLoc, "expected trait name")))
    return false;
  auto op = TraitDeclOp::create(builder, state.translateLocation(nameLoc),
                                name.getValue());
  skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  state.getDeclResolver().addDecl(op.getOperation(), nameLoc, name, scope,
                                  start, lexer.getCursor(),
                                  int64_t(indentation));
  return true;
}

bool StmtParser::parseExtensionDecl(const LexerCursor &start,
                                    uint64_t indentation) {
  SMLoc keywordLoc = getToken().getLoc();
  const char *misplaced = misplacedDeclMessage(
      getDeclKind(decl), {"nested extension not supported here",
                          "nested extension in a trait not supported here",
                          "extension inside a function not supported here"});
  if (misplaced)
    emitError(keywordLoc, misplaced);
  bool violated = misplaced != nullptr;
  consumeToken();
  mlir::StringAttr name;
  SMLoc nameLoc;
  if (failed(
          parseTypeDeclName(*this, name, nameLoc, "expected extension name")))
    return false;
  // For `Foo` the symbol is `extension:Foo`, while the operation also keeps the plain `Foo`. The
  // prefix keeps the extension from colliding with a type called `Foo` in the same scope, since
  // the declaration is registered under the longer name.
  std::string symName = ("extension:" + name.getValue()).str();
  auto op = ExtensionDeclOp::create(builder, state.translateLocation(nameLoc),
                                    symName, name.getValue());
  skipUntilIndentation(indentation, /*stopAtSemicolon=*/false);
  DeclResolver &resolver = state.getDeclResolver();
  if (violated) {
    resolver.addErroneousDecl(name.getValue(), nameLoc, scope,
                              /*unlisted=*/false);
    return true;
  }
  ASTDecl *extension = resolver.addDecl(
      op.getOperation(), nameLoc, builder.getStringAttr(symName), scope, start,
      lexer.getCursor(), int64_t(indentation));
  // The extension can be found a second way, under a name that does not depend on what it extends.
  // This lets a lookup gather extensions without knowing their individual symbols.
  resolver.aliasDeclInParent(extension, state.getExtensionName());
  return true;
}

// Handles `var` where the body is not a function. It reads the name, then skips the type and any
// initial value. The skips stop at a semicolon, unlike those for functions and structs, so in `var
// a: Int; var b: Int` parseStmt still sees the second field.
bool StmtParser::parseVarStmt(const LexerCursor &start, bool hasDecorators,
                              uint64_t indentation) {
  SMLoc keywordLoc = getToken().getLoc();
  llvm::StringRef keyword = getToken().getSpelling();
  consumeToken();
  mlir::StringAttr name;
  SMLoc nameLoc;
  if (failed(parseTypeDeclName(*this, name, nameLoc,
                               "expected name for 'var' declaration")))
    return false;
  switch (getDeclKind(decl)) {
  case DeclKind::Trait:
    if (hasDecorators)
      emitError(keywordLoc, "'" + keyword +
                                "' statement does not support decorators; "
                                "remove the decorator");
    emitError(keywordLoc, "traits do not support 'var' fields; use "
                          "'comptime' to declare associated types");
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/true);
    return true;
  case DeclKind::Struct: {
    // The field's type is a marker at this stage. The range from `start` to the cursor after the
    // skip is kept with the declaration so that the real type can be read from it.
    auto field = StructFieldOp::create(
        builder, state.translateLocation(keywordLoc), name,
        mlir::TypeAttr::get(UnresolvedType::get(state.getContext())),
        DocStringAttr(), mlir::UnitAttr(), mlir::UnitAttr());
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/true);
    DeclResolver &resolver = state.getDeclResolver();
    // Creation and naming are two steps here: the declaration is made unlisted, then entered in
    // the parent's name table so that lookups by field name find it.
    ASTDecl *fieldDecl = resolver.createUnlistedDecl(
        field.getOperation(), keywordLoc, scope, start, lexer.getCursor(),
        int64_t(indentation));
    resolver.attachDeclToParentNameTable(fieldDecl, name);
    // A string on the lines after a field documents that field. It must be consumed here, after
    // the skip, or parseStmt would take it for a bare expression and report it.
    parseDocString(*fieldDecl);
    return true;
  }
  default:
    emitError(keywordLoc, "global variables are not supported; move this "
                          "into a function body or use 'comptime' to declare "
                          "a constant");
    skipUntilIndentation(indentation, /*stopAtSemicolon=*/true);
    return true;
  }
}

//===----------------------------------------------------------------------===//
// Import statements
//===----------------------------------------------------------------------===//

bool StmtParser::checkImportScope(SMLoc loc) {
  // Answers whether an import may stand here, and reports it if not. Callers give up on the
  // statement when it is false, before reading any module name.
  bool allowed = false;
  switch (getDeclKind(decl)) {
  case DeclKind::FileModule:
    allowed = true;
    break;
  case DeclKind::Function:
    // Compile-time conditionals and loops are unrolled into the function
    // body; every other region is a runtime construct.
    for (mlir::Operation *op = builder.getInsertionBlock()->getParentOp(); op;
         op = op->getParentOp()) {
      if (llvm::isa<Q::BROX::ParamIfOp, Q::BROX::ParamForOp>(op))
        continue;
      allowed = llvm::isa<FnOp>(op);
      break;
    }
    break;
  default:
    break;
  }
  if (!allowed)
    emitError(loc, "'import' statements must be at module or function scope; "
                   "move this to a valid location");
  return allowed;
}

// Fills `path`, which must arrive empty, from text such as `..a.b`. Before each component the
// listener is told what has been read so far. A relative path where none is allowed is read to its
// end before it is refused, so that the message can suggest a full replacement.
bool StmtParser::parseImportModuleName(ModulePath &path, bool allowRelative) {
  assert(path.relativeLevel == 0 && path.components.empty() &&
         "the module path must be empty");
  if (failed(rejectTokenAtStartOfLine("module path")))
    return false;
  SMLoc startLoc = getToken().getLoc();
  bool acceptable =
      allowRelative || !getToken().isAny(Token::period, Token::ellipsis);
  while (getToken().isAny(Token::period, Token::ellipsis)) {
    // Three dots in a row arrive as one ellipsis token, so it counts for three levels. An ellipsis
    // followed by a period gives 3 + 1 = 4.
    path.relativeLevel += getToken().is(Token::period) ? 1 : 3;
    if (failed(rejectTokenAtStartOfLine("module path")))
      return false;
    consumeToken();
  }
  // After dots the name is optional: `from .. import x` leaves level 2 and no components. With
  // level 0 this branch is taken whatever the token is, so that a missing name is reported by
  // parseIdentifier.
  if (path.relativeLevel == 0 || getToken().isIdentifier()) {
    llvm::StringRef component = getToken().getSpelling();
    notifyListenerOnModulePath(path);
    if (failed(parseIdentifier("expected module name", nullptr,
                               /*notAtLineStart=*/true)))
      return false;
    path.components.push_back(component);
    while (getToken().is(Token::period)) {
      if (failed(rejectTokenAtStartOfLine("module path")))
        return false;
      consumeToken();
      notifyListenerOnModulePath(path);
      // The token is copied because parseIdentifier moves past it, while both the line check and
      // the spelling are needed afterwards.
      Token componentToken = getToken();
      if (failed(parseIdentifier("expected module name")) ||
          failed(rejectTokenAtStartOfLine(componentToken, "module path")))
        return false;
      component = componentToken.getSpelling();
      path.components.push_back(component);
    }
  } else {
    notifyListenerOnModulePath(path);
  }
  if (acceptable)
    return true;
  ZarnInflightDiag diag =
      emitError(startLoc, "relative imports must use 'from'");
  // For `import .a.b` the level is 1 and the components are `a` and `b`, so the hint reads 'from .
  // import a.b'. With dots alone there is no name to suggest and the hint is left out.
  if (!path.components.empty())
    diag << "; did you mean 'from " << std::string(path.relativeLevel, '.')
         << " import " << llvm::join(path.components, ".") << "'?";
  return false;
}

/// What the decorators of a `from` import ask for: whether every name is
/// recursively stable. Each other decorator is reported.
static bool readImportDecorators(SharedState &state,
                                 const DecoratorList &decorators) {
  // Once set, this stays true: a later decorator that is wrong is reported but does not undo an
  // earlier valid one.
  bool recursivelyStable = false;
  auto isStable = [](const ExprNode *node) {
    // A name written in backticks does not count as `stable`, even with the same letters.
    const auto *ref = llvm::dyn_cast_if_present<DeclRefNode>(node);
    return ref && !ref->name.isBacktick && ref->name.name == "stable";
  };
  for (const auto &entry : decorators) {
    const ExprNode *decorator = entry.first;
    SMLoc loc = decorator->getRange().getStart();
    if (isStable(decorator)) {
      state.emitError(loc, "@stable on import requires 'recursive=True' "
                           "argument");
      continue;
    }
    const auto *call = llvm::dyn_cast<CallNode>(decorator);
    if (!call || !isStable(call->callee)) {
      state.emitError(loc, "'from' statement does not support decorators; "
                           "remove the decorator");
      continue;
    }
    // Exactly one keyword argument called `recursive` is accepted. The size is tested first
    // because `front()` needs at least one operand.
    if (call->operands.size() != 1 ||
        call->operands.front().unpackStyle != ArgUnpackStyle::kKeyword ||
        call->operands.front().name.getValue() != "recursive") {
      state.emitError(loc, "@stable on import requires 'recursive=True' "
                           "argument");
      continue;
    }
    const ExprNode *value = call->operands.front().expr;
    // The value must be the literal `True`. `False` or a computed expression is reported at the
    // value itself, since nothing is evaluated here.
    const auto *literal = llvm::dyn_cast<BoolLiteralNode>(value);
    if (literal && literal->value)
      recursivelyStable = true;
    else
      state.emitError(value->getLoc(),
                      "'recursive' argument to @stable must be True");
  }
  return recursivelyStable;
}

// Parses a `from` import and creates an unresolved operation per name, without loading the module
// for the import itself. The main lexer stands at `from`; decorators, if any, are read again by a
// second lexer from `start`, so the main position is not disturbed.
bool StmtParser::parseFromImportStmt(const LexerCursor &start,
                                     bool hasDecorators, uint64_t indentation) {
  bool recursivelyStable = false;
  if (hasDecorators) {
    // The decorators were lexed, and their problems reported, when they
    // were skipped.
    Lexer reader(state, start);
    reader.setSilent(true);
    recursivelyStable = readImportDecorators(
        state, ParserBase(state, reader).parseDecorators(indentation));
  }
  SMLoc fromLoc = consumeToken(Token::kw_from).getLoc();
  if (!checkImportScope(fromLoc))
    return false;
  SMLoc moduleLoc = getToken().getLoc();
  ModulePath path;
  if (!parseImportModuleName(path, /*allowRelative=*/true))
    return false;
  if (getToken().isNot(Token::kw_import))
    return succeeded(
        parseToken(Token::kw_import, "expected 'import' after module name"));
  if (failed(rejectTokenAtStartOfLine("'import' statement")))
    return false;
  consumeToken();
  mlir::MLIRContext *context = state.getContext();
  auto pathAttr =
      ImportPathAttr::get(context, path.relativeLevel, path.components);
  mlir::Location moduleLocation = state.translateLocation(moduleLoc);

  if (getToken().is(Token::star)) {
    if (failed(rejectTokenAtStartOfLine("wildcard import")))
      return false;
    consumeToken();
    if (recursivelyStable)
      emitError(moduleLoc,
                "@stable(recursive=True) is not supported on wildcard imports");
    // A wildcard gives no names to declare, so the module path is recorded on `decl` for later
    // lookup. A `@stable` decorator is reported above, but the import is still recorded.
    UnresolvedWildcardImportOp::create(builder, moduleLocation, pathAttr,
                                       /*fullImport=*/false);
    decl->addUnresolvedWildcardImport({pathAttr, moduleLoc, false});
    return true;
  }

  // Parentheses allow the list to run over several lines. Without them each name must stay on the
  // line of the statement, which the line checks in the loop enforce.
  bool parenthesized = getToken().is(Token::l_paren);
  if (parenthesized) {
    if (failed(rejectTokenAtStartOfLine("beginning of tuple import")))
      return false;
    consumeToken();
  }
  auto closeList = [&] {
    return succeeded(
        parseToken(Token::r_paren, "expected ')' after import list"));
  };
  while (true) {
    notifyListenerOnImportedNames(path);
    Token nameToken = getToken();
    SMLoc nameLoc = nameToken.getLoc();
    llvm::StringRef declName = nameToken.getSpelling();
    mlir::StringAttr name;
    if (failed(parseIdentifier(name, "expected construct name to import")))
      return false;
    if (!parenthesized &&
        failed(rejectTokenAtStartOfLine(nameToken, "construct name to import")))
      return false;
    // Without `as` the bound name equals the imported one. For `from m import a as b` the scope
    // gets `b`, while the operation also keeps `a` as the name to look for in the module.
    mlir::StringAttr bound = name;
    SMLoc boundLoc = nameLoc;
    if (getToken().is(Token::kw_as)) {
      if (failed(rejectTokenAtStartOfLine("'as' keyword")))
        return false;
      consumeToken();
      Token boundToken = getToken();
      boundLoc = boundToken.getLoc();
      if (failed(parseIdentifier(bound, "expected name to import '" + declName +
                                            "' as")) ||
          failed(rejectTokenAtStartOfLine(boundToken, "bound import name")))
        return false;
    }
    auto import = UnresolvedImportOp::create(
        builder, moduleLocation, pathAttr, bound, name,
        state.translateLocation(boundLoc), state.translateLocation(nameLoc));
    // The same cursor serves as start and end, and the indentation is -1: the import has been read
    // completely, so there is no source text left to parse for it later.
    LexerCursor here = lexer.getCursor();
    state.getDeclResolver().addDecl(import.getOperation(), moduleLoc, bound,
                                    scope, here, here, -1);
    if (recursivelyStable) {
      // The attributes are uniqued in the context, so this compares the text of the names. `a as
      // a` therefore counts as not renamed and is accepted.
      if (bound != name)
        emitError(boundLoc, "@stable(recursive=True) is not supported on "
                            "renamed imports ('import ... as ...')");
      else
        scope->addRecursivelyStableName(bound);
    }
    if (getToken().isNot(Token::comma))
      return parenthesized ? closeList() : true;
    if (failed(rejectTokenAtStartOfLine("comma")))
      return false;
    consumeToken();
    // In parentheses a comma may stand before the closing bracket, as in `(a, b,)`. Without them a
    // trailing comma leads to another round, where the missing name is reported.
    if (parenthesized && getToken().is(Token::r_paren))
      return closeList();
  }
}

//===----------------------------------------------------------------------===//
// Plain import statements
//===----------------------------------------------------------------------===//

static SharedState::ImportPath
toImportPath(const StmtParser::ModulePath &path) {
  SharedState::ImportPath result;
  result.relativeLevel = path.relativeLevel;
  result.components.append(path.components.begin(), path.components.end());
  return result;
}

/// The package around `scope`'s module, for imports relative to it.
static PackageOp enclosingPackage(ASTDecl *scope) {
  // Goes by way of the module, so the package found is the one that holds the module. The result
  // is null when `scope` has no module around it or the module is in no package.
  ASTDecl *module = scope->getNearestDeclOfType<FileModuleOp>();
  ASTDecl *package =
      module ? module->getNearestDeclOfType<PackageOp>() : nullptr;
  return package ? package->getOpAs<PackageOp>() : PackageOp();
}

// Does nothing without a listener. The module is imported inside the callback, so the work is left
// to the listener's call. The callback refers to locals of this function and must not be kept
// beyond the notification.
void StmtParser::notifyListenerOnModulePath(const ModulePath &path) {
  if (!state.getListener())
    return;
  SMLoc loc = getToken().getLoc();
  if (path.relativeLevel == 0 && path.components.empty()) {
    state.notifyListenerOnImport(loc);
    return;
  }
  // For completion only: the path read so far names a module to look into.
  state.notifyListenerOnImport(loc, [&]() -> ASTDecl & {
    return *state.importModule(toImportPath(path), enclosingPackage(scope),
                               loc);
  });
}

void StmtParser::notifyListenerOnImportedNames(const ModulePath &path) {
  if (!state.getListener())
    return;
  SMLoc loc = getToken().getLoc();
  state.notifyListenerOnImportedName(loc, [&]() -> ASTDecl * {
    return state.importModule(toImportPath(path), enclosingPackage(scope), loc);
  });
}

/// The `lit.import` operations of `import a.b.c` below `parent`: one per
/// component, nested, reusing those an earlier import made. Answers the
/// innermost one's declaration.
static ASTDecl *buildImportChain(SharedState &state, ASTDecl *parent,
                                 mlir::OpBuilder builder,
                                 const SharedState::ImportPath &path,
                                 mlir::Location location) {
  if (path.relativeLevel != 0)
    llvm::report_fatal_error("import chains are absolute");
  mlir::MLIRContext *context = state.getContext();
  for (auto [index, component] : llvm::enumerate(path.components)) {
    ASTDecl *existing = nullptr;
    // Only an import operation is reused; a declaration of another kind with the same name is
    // passed over. After `import a.b`, a following `import a.c` finds `a` here and adds `c`
    // beneath it.
    for (ASTDecl *decl : parent->lookupInCurrentScope(component))
      if (decl->getOpAs<ImportOp>()) {
        existing = decl;
        break;
      }
    if (!existing) {
      // The prefix covers the components up to this one: for `a.b.c` at index 1 it takes two,
      // giving `a.b`, so each operation names the module at its own level.
      auto prefix = ImportPathAttr::get(
          context, 0, llvm::ArrayRef(path.components).take_front(index + 1));
      existing = state.getDeclResolver().createImportOp(
          parent, builder, mlir::StringAttr::get(context, component), prefix,
          location);
    }
    // The next component is looked up and created inside this one, which is what nests the chain.
    // `builder` is a copy, so moving it leaves the caller's insertion point alone.
    parent = existing;
    builder = parent->getDeclEndBuilder();
  }
  return parent;
}

// Parses `import a.b, c as d` one entry at a time. Relative paths are refused while the name is
// read, which is what allows buildImportChain to insist on an absolute path.
bool StmtParser::parseImportStmt() {
  SMLoc importLoc = consumeToken(Token::kw_import).getLoc();
  if (!checkImportScope(importLoc))
    return false;
  mlir::MLIRContext *context = state.getContext();
  while (true) {
    SMLoc moduleLoc = getToken().getLoc();
    ModulePath path;
    if (!parseImportModuleName(path, /*allowRelative=*/false))
      return false;
    auto pathAttr =
        ImportPathAttr::get(context, path.relativeLevel, path.components);
    SharedState::ImportPath importPath = toImportPath(path);
    mlir::Location moduleLocation = state.translateLocation(moduleLoc);

    if (getToken().is(Token::kw_as)) {
      if (failed(rejectTokenAtStartOfLine("'as' keyword")))
        return false;
      consumeToken();
      Token boundToken = getToken();
      mlir::StringAttr bound;
      if (failed(parseIdentifier(bound, "expected name to bind import")) ||
          failed(rejectTokenAtStartOfLine(boundToken, "bound import name")))
        return false;
      // With `as`, one name is bound to the module at the end of the path, so no chain is built:
      // `import a.b as c` declares `c` and not `a`. The listener hears of the module and also of
      // the bound name as a reference to it.
      ASTDecl *module = state.importModule(importPath, {}, moduleLoc);
      state.getDeclResolver().createImportOp(scope, builder, bound, pathAttr,
                                             moduleLocation);
      state.notifyListenerOnModuleImport(*module, importPath, moduleLoc);
      state.notifyListenerOnRef(module, bound.getValue(), boundToken.getLoc());
    } else {
      (void)state.importModule(importPath, {}, moduleLoc);
      // Without `as` the scope gains the first component, and the others hang below it. The
      // listener receives the innermost declaration of that chain, not the imported module, whose
      // result is dropped here.
      ASTDecl *last =
          buildImportChain(state, scope, builder, importPath, moduleLocation);
      state.notifyListenerOnModuleImport(*last, importPath, moduleLoc);
    }

    if (getToken().isNot(Token::comma))
      return true;
    // A plain import has no parenthesized form, so the comma must stay on the line. After it the
    // loop expects another module name, and a trailing comma is reported there.
    if (failed(rejectTokenAtStartOfLine("comma")))
      return false;
    consumeToken();
  }
}
