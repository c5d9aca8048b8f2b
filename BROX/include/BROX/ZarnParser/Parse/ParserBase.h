//===- ParserBase.h - The recursive-descent parser base ---------*- C++ -*-===//
//
// What the expression, statement and signature parsers share: token helpers,
// comma lists, the rule that turns indentation into statement boundaries,
// error recovery, decorators and the entries into the expression parser.
// Parsers are cheap values over the shared state and a lexer; several may
// use one lexer in turn.
//
// Parse functions return a `ParseResult`, deliver their node through an
// out-parameter that they first set to null, and report their own error
// before failing. A diagnostic about an `error` token is abandoned: the
// lexer reported that place already.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_PARSE_PARSERBASE_H
#define BROX_ZARNPARSER_PARSE_PARSERBASE_H

#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace Q::BROX::LIT {

class ASTDecl;

/// A decorator's expression and the lexer state at its start.
using DecoratorList = llvm::SmallVector<std::pair<ExprNode *, LexerCursor>, 2>;

class ParserBase {
public:
  /// Precedence levels: an expression read at level p holds infix operators
  /// of level p or higher only.
  using Precedence = unsigned;
  static constexpr Precedence kStarOperand = 1;
  static constexpr Precedence kWalrus = 2;
  static constexpr Precedence kFullExpr = 3;
  static constexpr Precedence kBoolOr = 4;
  static constexpr Precedence kBoolAnd = 5;
  static constexpr Precedence kNotOperand = 6;
  static constexpr Precedence kComparison = 7;
  static constexpr Precedence kPattern = 8;
  static constexpr Precedence kBitOr = 9;
  static constexpr Precedence kUnaryOperand = 15;
  static constexpr Precedence kAwaitOperand = 18;

  /// How deep expressions, suites and declarations resolved at once nest.
  static constexpr unsigned kMaxNesting = 256;

  ParserBase(SharedState &state, Lexer &lexer) : state(state), lexer(lexer) {}

  SharedState &getState() const { return state; }
  Lexer &getLexer() const { return lexer; }
  const Token &getToken() const { return lexer.getToken(); }

  Token consumeToken();
  Token consumeToken(Token::Kind kind);
  Token consumeIdentifier();
  /// The token after the current one, lexed silently; nothing is consumed.
  Token peekToken() const;

  ZarnInflightDiag emitError(llvm::SMLoc loc, const llvm::Twine &message);
  ZarnInflightDiag emitWarning(llvm::SMLoc loc, const llvm::Twine &message);

  mlir::ParseResult rejectTokenAtStartOfLine(const Token &token,
                                             const llvm::Twine &what);
  mlir::ParseResult rejectTokenAtStartOfLine(const llvm::Twine &what) {
    return rejectTokenAtStartOfLine(getToken(), what);
  }

  /// Where a diagnostic about a missing current token goes: the end of the
  /// previous line when the token starts a line, else the token.
  llvm::SMLoc getTokenLocOrEndOfPreviousLineIfOnNewLine() const;

  mlir::ParseResult parseToken(Token::Kind kind, const llvm::Twine &message,
                               llvm::SMLoc *loc = nullptr);
  mlir::ParseResult parseIdentifier(const llvm::Twine &message,
                                    llvm::SMLoc *loc = nullptr,
                                    bool notAtLineStart = false,
                                    bool allowKeywords = false);
  mlir::ParseResult parseIdentifier(mlir::StringAttr &name,
                                    const llvm::Twine &message,
                                    llvm::SMLoc *loc = nullptr,
                                    bool notAtLineStart = false,
                                    bool allowKeywords = false);
  mlir::ParseResult parseOptionalIdentifier(mlir::StringAttr &name);
  mlir::ParseResult parseOptionalIdentifier(mlir::StringAttr &name,
                                            Token::Kind follow);
  /// Consumes the current token when it is an identifier spelled `text`.
  bool consumeIfSoftIdentifier(llvm::StringRef text);

  /// Whether a closing bracket without an opener after the current token
  /// comes before the end of the buffer.
  bool closesBeforeEnd() const;
  /// Whether `token` starts a line at a column not greater than `limit`.
  static bool isStatementBoundary(const Token &token,
                                  std::optional<uint64_t> limit) {
    return limit && token.isFirstOnLine() &&
           static_cast<uint64_t>(token.getIndentation()) <= *limit;
  }

  mlir::ParseResult
  parseCommaSeparatedList(llvm::function_ref<mlir::ParseResult()> element,
                          llvm::ArrayRef<Token::Kind> terminators,
                          std::optional<uint64_t> limit,
                          llvm::SMLoc *firstComma = nullptr);

  /// Skips to the next token, outside brackets, that starts a line at a
  /// column not greater than `column` or that `stop` accepts.
  void
  skipUntilIndentation(uint64_t column, bool stopAtSemicolon,
                       llvm::function_ref<bool(const Token &)> stop = nullptr);

  // Entries into the expression parser.
  mlir::ParseResult parseExpression(ExprNode *&out,
                                    std::optional<uint64_t> limit,
                                    Precedence precedence = kFullExpr);
  mlir::ParseResult
  parseExpressionList(ExprNode *&out, std::optional<uint64_t> limit,
                      llvm::ArrayRef<Token::Kind> terminators);
  mlir::ParseResult parseStarredItem(ExprNode *&out);
  mlir::ParseResult parseVarInitExpression(ExprNode *&out, uint64_t column);
  mlir::ParseResult parseTargetListExpr(ExprNode *&out,
                                        std::optional<uint64_t> limit);
  mlir::ParseResult parseSimpleStmtExprs(ExprNode *&out, uint64_t column);
  mlir::ParseResult parseRefSpecifier(ExprNode *&out);
  DecoratorList parseDecorators(uint64_t column);
  /// Takes a string that stands alone on the current line as `decl`'s doc
  /// string.
  void parseDocString(ASTDecl &decl);

  /// Parses the body of `decl`, whose lexer cursor stands at the body, into
  /// its operation's region. False after a failure that stops the body.
  /// Text that was skipped before, as nested declarations are, should be
  /// re-read with the lexer silent: its lexical errors were reported then.
  bool parseSuite(ASTDecl *decl);

  static bool isPrimaryExprStart(Token::Kind kind);

  /// Counts one level of nesting while alive; `failed` when the limit is
  /// passed, after reporting at the current token the first time the nest
  /// passes it: the levels around it fail without a message of their own.
  class NestingGuard {
  public:
    explicit NestingGuard(ParserBase &parser);
    ~NestingGuard();
    bool failed() const { return tooDeep; }

  private:
    ParserBase &parser;
    bool tooDeep;
  };

  /// Makes the text parsed in its lifetime count its nesting from `base`,
  /// the depth where that text stands: a declaration resolved on demand in
  /// the middle of another nest is no deeper for it.
  class IndependentNesting {
  public:
    IndependentNesting(SharedState &state, unsigned base);
    ~IndependentNesting();
    IndependentNesting(const IndependentNesting &) = delete;
    IndependentNesting &operator=(const IndependentNesting &) = delete;

  private:
    SharedState &state;
    unsigned base;
    unsigned depth;
    bool reported;
  };

protected:
  SharedState &state;
  Lexer &lexer;
};

class ExprParser : public ParserBase {
public:
  ExprParser(const ParserBase &base, std::optional<uint64_t> limit)
      : ParserBase(base), limit(limit) {}
  /// A parser with another limit inside the same open brackets.
  ExprParser(const ExprParser &outer, std::optional<uint64_t> limit)
      : ParserBase(outer), limit(limit), openBracket(outer.openBracket) {}

  std::optional<uint64_t> getLimit() const { return limit; }
  bool isStatementBoundary(const Token &token) const {
    return ParserBase::isStatementBoundary(token, limit);
  }

  /// A comma list whose elements `element` reads, collected in `items`.
  mlir::ParseResult
  parseNodeList(llvm::SmallVectorImpl<ExprNode *> &items,
                llvm::ArrayRef<Token::Kind> terminators,
                llvm::function_ref<mlir::ParseResult(ExprNode *&)> element,
                llvm::SMLoc *firstComma = nullptr);

  // Operators and precedence.
  mlir::ParseResult parseExpression(ExprNode *&out, Precedence precedence);
  mlir::ParseResult parseComparisonExpr(ExprNode *&lhs, ExprNode *rhs,
                                        ExprNode::Kind kind, llvm::SMLoc loc);
  mlir::ParseResult parseStarredItem(ExprNode *&out, bool full);
  mlir::ParseResult parseStarredExprListAsTuple(
      ExprNode *&out, llvm::ArrayRef<Token::Kind> terminators, bool full);
  mlir::ParseResult parseExprOrSlice(ExprNode *&out);

  // Primary expressions and suffixes.
  mlir::ParseResult parsePrimaryExpr(ExprNode *&out);
  mlir::ParseResult parsePrefixLParen(ExprNode *&out, llvm::SMLoc loc);
  mlir::ParseResult parsePrefixLSquare(ExprNode *&out, llvm::SMLoc loc);
  mlir::ParseResult parsePrefixLBrace(ExprNode *&out, llvm::SMLoc loc);
  mlir::ParseResult parseComprehension(ExprNode *&out, ExprNode::Kind kind,
                                       llvm::SMLoc open, ExprNode *element,
                                       ExprNode *value);
  mlir::ParseResult parseCallSuffix(ExprNode *&out, llvm::SMLoc loc);
  mlir::ParseResult parseSubscriptSuffix(ExprNode *&out, llvm::SMLoc loc);
  mlir::ParseResult parseAttributeRefSuffix(ExprNode *&out, llvm::SMLoc loc);
  mlir::LogicalResult checkOperands(llvm::ArrayRef<Operand> operands,
                                    bool isCall);

  // Types, lambdas, magic functions and t-strings.
  mlir::ParseResult parseFunctionType(ExprNode *&out);
  mlir::ParseResult parseGeneratorType(ExprNode *&out);
  mlir::ParseResult parseLambda(ExprNode *&out);
  mlir::ParseResult parseMagicFunction(ExprNode *&out);
  mlir::ParseResult
  parseTStringFromSpelling(const Token &token,
                           llvm::SmallVectorImpl<TStringExprNode::Part> &parts);

private:
  mlir::ParseResult parsePrefixOperator(ExprNode *&out);
  mlir::ParseResult parseSuffixes(ExprNode *&out);
  mlir::ParseResult parseArgument(llvm::SmallVectorImpl<Operand> &operands,
                                  bool allowSlices);

  /// The operand after an operator: it must not begin the next statement.
  mlir::ParseResult parseOperand(ExprNode *&out, Precedence precedence);
  /// Reports that the current token cannot start the operand it stands for.
  mlir::ParseResult reportMissingOperand();
  /// The closer of the innermost open bracket; `message` when another
  /// token stands in its place, the unclosed bracket at the end of input.
  mlir::ParseResult parseClosingBracket(Token::Kind kind,
                                        const llvm::Twine &message,
                                        llvm::SMLoc *loc = nullptr);
  struct OpenBracket {
    llvm::SMLoc loc;
    char spelling;
  };
  /// Makes the bracket `spelling` at `loc` the innermost open one until the
  /// result dies.
  [[nodiscard]] auto enterBracket(llvm::SMLoc loc, char spelling) {
    std::optional<OpenBracket> saved = openBracket;
    openBracket = OpenBracket{loc, spelling};
    return llvm::scope_exit([this, saved] { openBracket = saved; });
  }

  std::optional<uint64_t> limit;
  /// The innermost bracket this parser opened and has not closed yet.
  std::optional<OpenBracket> openBracket;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_PARSE_PARSERBASE_H
