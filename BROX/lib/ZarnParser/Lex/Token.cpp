//===- Token.cpp - Tokens of Zarn source ----------------------------------===//

#include "BROX/ZarnParser/Lex/Token.h"

#include "llvm/ADT/StringMap.h"

#include <initializer_list>

using namespace Q::BROX::LIT;

// Maps token kinds to their names and spellings, maps words back to keyword kinds, and sorts
// keywords into groups. The tables and the keyword map are expanded from the same definition file,
// and the tables are indexed by the kind's number, so the order of the enum and of that file must
// agree.
llvm::StringRef Token::getKindName(Kind kind) {
  static constexpr llvm::StringLiteral names[] = {
#define TOK_MARKER(name) #name,
#define TOK_PUNCT(name, spelling) #name,
#define TOK_KEYWORD(spelling) "kw_" #spelling,
#include "BROX/ZarnParser/Lex/TokenKinds.def"
  };
  return kind < NumKinds ? llvm::StringRef(names[kind]) : "";
}

// Markers have no fixed text and give an empty string, as does a number outside the table.
llvm::StringRef Token::getTokenSpelling(Kind kind) {
  static constexpr llvm::StringLiteral spellings[] = {
#define TOK_MARKER(name) "",
#define TOK_PUNCT(name, spelling) spelling,
#define TOK_KEYWORD(spelling) #spelling,
#include "BROX/ZarnParser/Lex/TokenKinds.def"
  };
  return kind < NumKinds ? llvm::StringRef(spellings[kind]) : "";
}

Token::Kind Token::getKeywordKind(llvm::StringRef text) {
  // Built once, on the first call; text that is no keyword comes back as `identifier`.
  static const llvm::StringMap<Kind> keywords = [] {
    llvm::StringMap<Kind> map;
#define TOK_KEYWORD(spelling) map[#spelling] = kw_##spelling;
#include "BROX/ZarnParser/Lex/TokenKinds.def"
    return map;
  }();
  auto it = keywords.find(text);
  return it == keywords.end() ? identifier : it->second;
}

namespace {
/// A set of keyword kinds from `first` on, as a bit per kind.
template <unsigned First, unsigned Last> class KindRangeSet {
public:
  constexpr KindRangeSet(std::initializer_list<Token::Kind> kinds) {
    for (Token::Kind kind : kinds)
      bits[(kind - First) / 64] |= uint64_t(1) << ((kind - First) % 64);
  }
  constexpr bool contains(Token::Kind kind) const {
    // Must precede the subtraction, which is unsigned and would wrap for a kind below `First`.
    if (kind < First || kind > Last)
      return false;
    return bits[(kind - First) / 64] >> ((kind - First) % 64) & 1;
  }

private:
  // One word per 64 kinds: a difference of 63 needs one word, 64 needs two.
  uint64_t bits[(Last - First) / 64 + 1] = {};
};
} // namespace

bool Token::isStatementKeyword() const {
  // Listed kinds must lie between the two bounds in enum order, because contains() answers false
  // outside them.
  static constexpr KindRangeSet<kw_assert, kw_yield> set = {
      kw_assert, kw_async,    kw_await, kw_break,  kw_case,    kw_continue,
      kw_del,    kw_elif,     kw_else,  kw_except, kw_finally, kw_global,
      kw_match,  kw_nonlocal, kw_pass,  kw_raise,  kw_return,  kw_try,
      kw_while,  kw_with,     kw_yield};
  return set.contains(kind);
}

bool Token::isDeclKeyword() const {
  static constexpr KindRangeSet<kw_class, kw_var> set = {
      kw_class, kw_def, kw_fn, kw_struct, kw_trait, kw_var};
  return set.contains(kind);
}
