//===- Lexer.h - The lexer of Zarn source -----------------------*- C++ -*-===//
//
// Cuts one buffer into tokens on demand. Lexical errors are reported at once
// and leave an `error` token behind; literal values are decoded only when
// asked for, by the static decoders, from a token's spelling.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_LEX_LEXER_H
#define BROX_ZARNPARSER_LEX_LEXER_H

#include "BROX/ZarnParser/Lex/Token.h"

#include "Support/IPInt.h"

#include "llvm/ADT/APInt.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/MemoryBuffer.h"

#include <cstdint>
#include <string>

namespace Q {
class Diags;
} // namespace Q

namespace Q::BROX::LIT {

/// The saved state of a lexer; restoring it lexes nothing again.
struct LexerCursor {
  const char *curPtr = nullptr;
  Token token;
  const char *indentStart = nullptr;
  uint64_t indentLength = 0;
  bool tokenMixesIndentation = false;
};

class Lexer {
public:
  /// The limits above which a literal is refused rather than decoded.
  static constexpr unsigned kMaxLiteralDigits = 20000;
  static constexpr unsigned kMaxFloatExponent = 100000;
  /// How deep t-strings may nest inside interpolations.
  static constexpr unsigned kMaxTStringNesting = 20;

  Lexer(Q::Diags &diags, const llvm::MemoryBuffer *buffer);
  /// Lexes `text` from `start`, a position inside it; lexing ends at the end
  /// of `text` whatever follows it.
  Lexer(Q::Diags &diags, llvm::StringRef text, const char *start,
        bool silent = false);
  /// Restores `cursor`, whose token must lie in a buffer of the diagnostics'
  /// source manager.
  Lexer(Q::Diags &diags, const LexerCursor &cursor);

  const Token &getToken() const { return curToken; }
  /// Forms the next token; at `eof` the token stays `eof`.
  void lexToken();

  LexerCursor getCursor() const {
    return {curPtr, curToken, indentStart, indentLength, tokenMixesIndentation};
  }
  void restoreCursor(const LexerCursor &cursor) {
    curPtr = cursor.curPtr;
    curToken = cursor.token;
    indentStart = cursor.indentStart;
    indentLength = cursor.indentLength;
    tokenMixesIndentation = cursor.tokenMixesIndentation;
  }

  /// Whether the current token begins a line whose indentation mixes tabs
  /// and spaces with the line before: where it ends a block, the report of
  /// the mix already says why.
  bool isIndentationMixed() const { return tokenMixesIndentation; }

  /// A silent lexer reports nothing: lexers that look ahead or re-read text
  /// that was lexed before use it, so that one problem gives one message.
  void setSilent(bool silent) { this->silent = silent; }
  bool isSilent() const { return silent; }

  /// Reports `message` at `loc` and turns the current token into an `error`
  /// token from `loc` to the read position.
  void emitErrorAt(const char *loc, const llvm::Twine &message);

  /// The end of the last token before the line of `loc`, skipping lines
  /// without code; `loc` itself when there is none.
  llvm::SMLoc findEndOfPreviousLine(llvm::SMLoc loc) const;

  Q::Diags &getDiags() const { return diags; }
  llvm::StringRef getBuffer() const {
    return {bufStart, size_t(bufEnd - bufStart)};
  }

  // Literal values, from spellings this lexer accepted.
  static llvm::APInt getIntegerLiteralValue(llvm::StringRef spelling);
  static Q::IPRational getFloatLiteralValue(llvm::StringRef spelling);
  static std::string getStringLiteralValue(llvm::StringRef spelling);
  static std::string getTStringLiteralValue(llvm::StringRef text, bool raw);
  static const char *getStringLiteralStartLoc(llvm::StringRef spelling);
  /// Appends `codePoint` in UTF-8.
  static void appendUtf8(std::string &out, uint32_t codePoint);

  /// Checks the escape after a backslash of a non-raw string: `p` points
  /// after the backslash and moves past the escape. Answers the message of a
  /// bad escape, or an empty text.
  static llvm::StringRef checkEscape(const char *&p, const char *end);

  /// The end of the interpolation whose "{" precedes `start`: one past its
  /// matching "}", or null when `end` or, unless `multiline`, a line end
  /// comes first. `depth` is the t-string nesting of the interpolation.
  static const char *findInterpolationEnd(const char *start, const char *end,
                                          bool multiline, unsigned depth);

private:
  void formToken(Token::Kind kind, const char *start, int64_t indentation,
                 unsigned offset = 0);
  void checkIndentation(const char *tokenStart, int64_t indentation,
                        unsigned offset);
  char peek(const char *p) const { return p < bufEnd ? *p : '\0'; }

  void lexIdentifier(const char *start, int64_t indentation);
  void lexBacktickIdentifier(const char *start, int64_t indentation);
  void lexNumber(const char *start, int64_t indentation);
  void lexFloat(const char *start, int64_t indentation);
  void lexString(const char *start, const char *quote, bool raw,
                 int64_t indentation);
  void lexTString(const char *start, const char *quote, int64_t indentation);
  void lexUnexpected(const char *start);

  Q::Diags &diags;
  const char *bufStart;
  const char *bufEnd;
  const char *curPtr;
  Token curToken;
  const char *indentStart = nullptr;
  uint64_t indentLength = 0;
  bool silent = false;
  bool tokenMixesIndentation = false;
};

/// Where the first token of `text` starts, lexed silently from its start:
/// the text was read, and any problem in it reported, before.
llvm::SMLoc findStartOfNextToken(Q::Diags &diags, llvm::StringRef text);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_LEX_LEXER_H
