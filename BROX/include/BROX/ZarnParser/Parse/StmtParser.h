//===- StmtParser.h - The statement parser of one body ----------*- C++ -*-===//
//
// Statements have no syntax tree: a body is read suite by suite and each
// statement is turned into IR at the builder at once. Nested functions,
// structs, traits, extensions and fields are only recorded, with the place
// of their text, for the declaration resolver to parse when first needed.
//
// Indentations handed to the statement routine are unsigned: "none" (-1,
// a single-line suite) counts as deeper than every column, so a token that
// begins a later line always ends such a statement.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_PARSE_STMTPARSER_H
#define BROX_ZARNPARSER_PARSE_STMTPARSER_H

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"

#include "mlir/IR/Builders.h"

#include <cstdint>
#include <optional>

namespace Q::BROX::LIT {

class StmtParser : public ParserBase {
public:
  /// What the operation of a declaration lets its body hold.
  enum class DeclKind {
    FileModule,
    Function,
    UnboundRegion,
    Struct,
    Trait,
    Extension,
    Other
  };
  static DeclKind getDeclKind(const ASTDecl *decl);

  /// The indentation of a single-line suite.
  static constexpr uint64_t kNoIndentation = ~uint64_t(0);

  /// Parses into the end of the one region of `decl`'s operation; in a
  /// `lit.fn`, in front of its `lit.end_fn`.
  StmtParser(const ParserBase &base, ASTDecl *decl);
  virtual ~StmtParser() = default;

  ASTDecl *getDecl() const { return decl; }
  ASTDecl *getScope() const { return scope; }
  mlir::OpBuilder &getBuilder() { return builder; }
  const std::optional<mlir::OpBuilder> &getFunctionBuilder() const {
    return functionBuilder;
  }

  /// Reads the suite of a statement whose first token stands at
  /// `indentation`. False after a failure that stops the body.
  bool parseSuite(int64_t indentation);
  /// `parseSuite` in a nested local scope, which ends with the suite.
  bool parseLocalScopeSuite(int64_t indentation);
  /// One statement, or one chain of simple statements joined by ";".
  bool parseStmt(bool singleLine, bool &compound, uint64_t indentation);

  /// Opens a nested local scope; the caller restores `savedScope` after the
  /// suite, and the guard pops the debug scope it pushed.
  void pushChildScope(Q::DebugInfo::DIBuilder::ScopeGuard &guard,
                      ASTDecl *&savedScope);

  void emitControlFlowNotInFunctionError(llvm::SMLoc loc,
                                         llvm::StringRef keyword);

  /// A module path as written: the number of leading dots and the names.
  struct ModulePath {
    unsigned relativeLevel = 0;
    llvm::SmallVector<llvm::StringRef, 4> components;
  };
  /// Whether an import may stand here; reports at `loc` when not.
  bool checkImportScope(llvm::SMLoc loc);
  /// Reads a module path into the empty `path`.
  bool parseImportModuleName(ModulePath &path, bool allowRelative);

  /// Whether the decorators between `start` and the current token hold
  /// `@parameter`; with `reportOthers` every other one is reported as not
  /// supported on `stmtName`. `restoreLexer` puts the lexer back afterwards.
  bool hasParameterDecorator(const LexerCursor &start, uint64_t indentation,
                             bool reportOthers, bool restoreLexer,
                             llvm::StringRef stmtName);

  //===--------------------------------------------------------------------===//
  // Simple statements
  //===--------------------------------------------------------------------===//

  bool parseReturnStmt(uint64_t indentation);
  bool parseRaiseStmt(uint64_t indentation);
  bool placeRaisedError(IREmitter &emitter, MLValue slot, llvm::SMLoc loc);
  bool parseAssertStmt(uint64_t indentation);
  mlir::LogicalResult parseAssertion(uint64_t indentation, ExprNode *&condition,
                                     ExprNode *&message);
  /// Warns once about a value that the expression statement `expr` drops.
  static void diagnoseIgnoredResult(const ExprNode *expr, const CValue &value,
                                    SharedState &state);

  //===--------------------------------------------------------------------===//
  // Conditional statements
  //===--------------------------------------------------------------------===//

  /// An `if` chain at run time, as one `hlcf.elif`; entered after `if`.
  bool parseElif(llvm::SMLoc ifLoc, const LexerCursor &start,
                 uint64_t indentation);
  /// A compile-time `if` chain, as nested `brox.param.if`; entered after
  /// `if`.
  bool parseParamIf(llvm::SMLoc ifLoc, uint64_t indentation);
  /// Reports the `elif` at `elifLoc` as one arm past a chain's `limit`.
  void emitTooManyArms(llvm::SMLoc elifLoc, size_t limit);

  //===--------------------------------------------------------------------===//
  // Compile-time declarations and assertions
  //===--------------------------------------------------------------------===//

  /// Entered on `comptime`.
  bool parseComptimeCompoundStmt(const LexerCursor &start, uint64_t indentation,
                                 bool hasDecorators);
  /// Entered after `comptime` or `alias`, whose location is `keywordLoc`.
  bool parseAliasDeclStmtBody(const LexerCursor &start, uint64_t indentation,
                              llvm::SMLoc keywordLoc);
  /// Entered after `assert` or `__comptime_assert`.
  bool parseComptimeAssertStmtBody(uint64_t indentation,
                                   llvm::SMLoc keywordLoc);

protected:
  /// Emits an expression statement of a function body.
  virtual bool emitExprStmt(ExprNode *node);

private:
  bool parseExprStmt(const Token &first, uint64_t indentation);
  bool parseFnDecl(const LexerCursor &start, uint64_t indentation);
  bool parseStructDecl(const LexerCursor &start, uint64_t indentation);
  bool parseTraitDecl(const LexerCursor &start, uint64_t indentation);
  bool parseExtensionDecl(const LexerCursor &start, uint64_t indentation);
  bool parseFromImportStmt(const LexerCursor &start, bool hasDecorators,
                           uint64_t indentation);
  /// `import a.b, c as d`: the modules are imported at once.
  bool parseImportStmt();
  /// Tells the listener that a module path continues at the current token.
  void notifyListenerOnModulePath(const ModulePath &path);
  /// For completion: the names `from path import` may be followed by.
  void notifyListenerOnImportedNames(const ModulePath &path);
  bool parseVarStmt(const LexerCursor &start, bool hasDecorators,
                    uint64_t indentation);
  /// Whether a trait method's body, which follows, is other than "...".
  bool traitMethodHasDefaultBody();
  bool isInFunction() const;

  /// `if` at the start of a statement: checks, decorators, then the chain.
  bool parseIfStmt(const LexerCursor &start, uint64_t indentation);
  /// Skips the `elif` and `else` clauses of an `if` at `indentation` that
  /// was reported and skipped, so that they are not read as statements.
  void skipIfClauses(uint64_t indentation);
  /// A fresh emitter at the builder, for one statement.
  IREmitter makeEmitter();

  ASTDecl *decl;
  ASTDecl *scope;
  mlir::OpBuilder builder;
  std::optional<mlir::OpBuilder> functionBuilder;

  // Loops, try, with, comprehensions and MLIR regions
public:
  /// A parser without text of its own that emits at `builder` in `decl`'s
  /// scope: comprehensions reuse the statement emitters through it.
  StmtParser(const ParserBase &base, ASTDecl *decl, mlir::OpBuilder builder,
             std::optional<mlir::OpBuilder> functionBuilder);

  /// How `emitForStmt` ended: the loop emitted with its body, the body
  /// failed, or the header was not emitted (reported, `onError` has run).
  enum class ForStatus { Emitted = 0, BodyFailed = 1, HeaderFailed = 2 };
  /// Consumes `for`, the target list, `in`, the sequence and the colon.
  bool parseForTargetAndSequence(uint64_t indentation, llvm::SMLoc &forLoc,
                                 ExprNode *&target, ExprNode *&sequence);
  /// A run-time loop of `target` over `sequence` whose body `body` reads
  /// with the builder in the loop body; the builder is restored after it.
  /// `elementCopyFixIts` rewrite the loop so that its body copies each
  /// element, for a target that cannot copy it implicitly. `elseClause`,
  /// when given, reads the loop's `else` clause into the emitted loop before
  /// the loop is closed, so that what the loop walks outlives it too; its
  /// failure is a failed body.
  std::pair<LoopOp, ForStatus>
  emitForStmt(llvm::SMLoc loc, const ExprNode *target, const ExprNode *sequence,
              llvm::function_ref<bool()> body,
              llvm::function_ref<void()> onError,
              llvm::ArrayRef<Q::FixIt> elementCopyFixIts = {},
              llvm::function_ref<bool(LoopOp)> elseClause = {});
  /// `comptime for` after `parseForTargetAndSequence`.
  bool parseParamFor(uint64_t indentation, llvm::SMLoc forLoc,
                     const ExprNode *target, const ExprNode *sequence);
  /// `break` or `continue`: the keyword becomes the operation `opName`.
  bool parseBreakOrContinueStmt(Token::Kind kind, llvm::StringRef opName);
  /// A `finally` clause guarded by an inner `lit.try` when an enclosing
  /// error slot would receive what it raises; the builder is at the start
  /// of `tryOp`'s empty finally block.
  bool handleRaisingFinallyRegion(TryOp tryOp, llvm::SMLoc loc,
                                  llvm::function_ref<bool()> parseFinally);
  /// A `lit.try` around statements whose finally region uses one value:
  /// every way out of them (their end, a return, a raise, a jump out)
  /// passes that use, so the value lives to the end of them.
  struct KeepAliveTry {
    TryOp tryOp;
    VarDeclOp error;
    MLValue enclosing;
    mlir::Value value;
  };
  /// Opens one for `value` at the builder and moves the builder into its
  /// protected region.
  KeepAliveTry openKeepAliveTry(mlir::Value value, llvm::SMLoc loc);
  /// Closes what `openKeepAliveTry` opened; the builder ends up behind it.
  void closeKeepAliveTry(KeepAliveTry open, llvm::SMLoc loc);
  /// One manager of a `with` statement and what follows it: the next
  /// manager after a comma, or the body.
  bool parseSingleWithStmt(uint64_t indentation, llvm::SMLoc withLoc,
                           mlir::Location withLocation);

private:
  bool parseWhileStmt(uint64_t indentation);
  /// Outside a function: reports the statement at its keyword and skips it.
  /// Whether it did, which ends the statement as handled.
  bool rejectOutsideFunction(uint64_t indentation);
  /// `for` after the dispatcher's checks; a `@parameter` decorator (deprecated)
  /// makes it a compile-time loop, and every other decorator is reported.
  bool parseForStmt(const LexerCursor &start, bool hasDecorators,
                    uint64_t indentation);
  bool parseTryStmt(uint64_t indentation);
  bool parseWithStmt(uint64_t indentation);
  bool parseMLIRRegionStmt(const LexerCursor &start, uint64_t indentation);
  /// Whether an `else` clause at the current token belongs to a statement
  /// at `indentation`.
  bool atElseClause(uint64_t indentation) const;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_PARSE_STMTPARSER_H
