//===- SymbolSanitizer.cpp - Safe names from IR symbols -------------------===//

#include "BROX/Support/SymbolSanitizer.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/xxhash.h"

#include <array>

using namespace Q;
using namespace Q::BROX;

namespace {

// Rewrites symbol names so that they hold only ASCII letters, digits and underscores. The two
// public sanitizers share one implementation and differ in whether the replaced characters are
// also encoded at the end, which helps keep different names apart. Long names are cut and given a
// hash, and a separate helper appends a short hash of two strings.
bool isValidCharacter(char c) { return c == '_' || llvm::isAlnum(c); }

/// Two characters for every byte value: the value modulo 63 picks from the
/// 63 valid characters, the value divided by 63 picks a letter from A to E.
constexpr std::array<std::array<char, 2>, 256> kEscapes = [] {
  constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";
  static_assert(sizeof(kAlphabet) - 1 == 63);
  std::array<std::array<char, 2>, 256> table{};
  for (unsigned value = 0; value < 256; ++value)
    table[value] = {kAlphabet[value % 63], char('A' + value / 63)};
  return table;
}();

} // namespace

// Each run of invalid characters becomes one underscore, written only when a valid character
// follows, so a trailing run leaves none. With escaping, `a.b` gives `a_b` plus `uA`: the dot is
// byte 46, 46 % 63 picks `u` and 46 / 63 picks `A`.
std::string BROX::replaceInvalidCharacter(llvm::StringRef text,
                                          bool escapeInvalid) {
  std::string result;
  result.reserve(text.size());
  std::string invalid;
  bool pendingRun = false;
  for (char c : text) {
    if (!isValidCharacter(c)) {
      pendingRun = true;
      if (escapeInvalid)
        invalid.push_back(c);
      continue;
    }
    if (pendingRun)
      result.push_back('_');
    pendingRun = false;
    result.push_back(c);
  }
  for (char c : invalid) {
    // The cast matters where char is signed: a byte above 127 would otherwise give a negative
    // index.
    const std::array<char, 2> &escape = kEscapes[static_cast<uint8_t>(c)];
    result.append(escape.begin(), escape.end());
  }
  return result;
}

mlir::StringAttr BROX::sanitizeSymbolImpl(mlir::StringAttr symbol,
                                          size_t maxLength,
                                          bool escapeInvalid) {
  llvm::StringRef name = symbol.getValue();
  std::string result;
  if (name.size() > maxLength) {
    result = replaceInvalidCharacter(name.take_front(maxLength), escapeInvalid);
    result += '_';
    // The hash covers the whole name, so names that share their first `maxLength` characters still
    // get different endings. The result may be longer than `maxLength`, by the hash and the
    // escapes.
    result += llvm::utohexstr(llvm::xxh3_64bits(name), /*LowerCase=*/true,
                              /*Width=*/16);
  } else {
    result = replaceInvalidCharacter(name, escapeInvalid);
  }
  // This comes last because replacement can bring a digit to the front or keep one there: `1x`
  // becomes `_1x`.
  if (!result.empty() && llvm::isDigit(result.front()))
    result.insert(result.begin(), '_');
  return mlir::StringAttr::get(symbol.getContext(), result);
}

mlir::StringAttr BROX::sanitizeSymbolToAlnum(mlir::StringAttr symbol,
                                             size_t maxLength) {
  return sanitizeSymbolImpl(symbol, maxLength, /*escapeInvalid=*/true);
}

mlir::StringAttr BROX::sanitizeSymbolToUnderscores(mlir::StringAttr symbol,
                                                   size_t maxLength) {
  return sanitizeSymbolImpl(symbol, maxLength, /*escapeInvalid=*/false);
}

mlir::StringAttr BROX::appendAutoMangledSuffix(mlir::StringAttr symbol,
                                               llvm::StringRef first,
                                               llvm::StringRef second) {
  llvm::SmallString<64> input(first);
  input += second;
  // Keeps the low 32 bits, which the padding below turns into exactly eight hex digits.
  auto low = static_cast<uint32_t>(llvm::xxh3_64bits(input));
  return mlir::StringAttr::get(symbol.getContext(),
                               symbol.getValue() + "_" +
                                   llvm::utohexstr(low, /*LowerCase=*/true,
                                                   /*Width=*/8));
}
