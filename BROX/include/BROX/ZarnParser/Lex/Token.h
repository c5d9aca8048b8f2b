//===- Token.h - Tokens of Zarn source --------------------------*- C++ -*-===//
//
// There are no indent, dedent or newline tokens: the first token of each line
// carries its indentation column and every other token -1, and the parser
// turns columns into structure.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_LEX_TOKEN_H
#define BROX_ZARNPARSER_LEX_TOKEN_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"

#include <cstdint>
#include <utility>

namespace Q::BROX::LIT {

class Token {
public:
  enum Kind : uint32_t {
#define TOK_MARKER(name) name,
#define TOK_PUNCT(name, spelling) name,
#define TOK_KEYWORD(spelling) kw_##spelling,
#include "BROX/ZarnParser/Lex/TokenKinds.def"
    NumKinds
  };

  Token() = default;
  Token(Kind kind, const char *start, uint64_t length, int64_t indentation)
      : kind(kind), start(start), length(length), indentation(indentation) {}

  Kind getKind() const { return kind; }
  bool is(Kind k) const { return kind == k; }
  bool isNot(Kind k) const { return kind != k; }
  template <typename... Kinds> bool isAny(Kinds... kinds) const {
    return ((kind == kinds) || ...);
  }

  llvm::StringRef getSpelling() const { return {start, length}; }
  const char *getStart() const { return start; }
  uint64_t getLength() const { return length; }
  /// The column of a token that starts its line, else -1.
  int64_t getIndentation() const { return indentation; }
  bool isFirstOnLine() const { return indentation >= 0; }

  llvm::SMLoc getLoc() const { return llvm::SMLoc::getFromPointer(start); }
  llvm::SMLoc getEndLoc() const {
    return llvm::SMLoc::getFromPointer(start + length);
  }
  std::pair<llvm::SMLoc, llvm::SMLoc> getLocRange() const {
    return {getLoc(), getEndLoc()};
  }

  bool isKeyword() const { return kind >= kw__ && kind <= lastKeyword; }
  bool isIdentifier() const {
    return kind == identifier || kind == backtick_identifier;
  }
  bool isStatementKeyword() const;
  bool isDeclKeyword() const;

  /// "kw_if", "identifier", "eof", ...
  static llvm::StringRef getKindName(Kind kind);
  /// The fixed spelling of an operator or keyword; empty for other kinds.
  static llvm::StringRef getTokenSpelling(Kind kind);
  /// The keyword spelled `text` exactly, or `identifier`.
  static Kind getKeywordKind(llvm::StringRef text);

  static constexpr Kind lastKeyword = kw___is_run_in_comptime_interpreter;

private:
  Kind kind = eof;
  const char *start = nullptr;
  uint64_t length = 0;
  int64_t indentation = -1;
};

static_assert(Token::kw__ == 57 && Token::lastKeyword == 117 &&
                  Token::greatergreaterequal == 56 && Token::tilde == 30,
              "token kinds have stable numeric values");

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_LEX_TOKEN_H
