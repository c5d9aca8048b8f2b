//===- LiteralDecoding.cpp - Values of literal tokens ---------------------===//
//
// The lexer has accepted every spelling these functions see, so an
// ill-formed one is a broken invariant rather than a user error.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Lex/Lexer.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <cassert>

using namespace Q::BROX::LIT;

// Turns the spelling of an accepted literal token into its value: integers to an APInt, floats to
// an exact rational, strings to UTF-8 bytes. Numbers lose their underscores first and are then
// read digit by digit or in pieces, so no rounding takes place. Strings lose their prefix and
// quotes, and the body goes through one escape decoder shared with t-strings, whose text arrives
// already cut out. The functions keep no state between calls. Malformed input ends in an assertion
// or a fatal error, not in a diagnostic.
static std::string withoutUnderscores(llvm::StringRef spelling) {
  std::string digits;
  digits.reserve(spelling.size());
  for (char c : spelling)
    if (c != '_')
      digits.push_back(c);
  return digits;
}

// The result's width depends on the spelling: four bits per decimal or hexadecimal digit, three
// per octal and one per binary, after leading zeros are gone. `255` gives 12 bits and `0xFF` gives
// 8 bits, all set. The value is therefore unsigned; read as signed, `0xFF` would be -1.
llvm::APInt Lexer::getIntegerLiteralValue(llvm::StringRef spelling) {
  unsigned radix = 10, bitsPerDigit = 4;
  // A prefixed literal needs at least three characters, such as `0x1`; a plain `0` or `00` stays
  // decimal.
  if (spelling.size() >= 3 && spelling[0] == '0') {
    switch (spelling[1]) {
    case 'b':
    case 'B':
      radix = 2, bitsPerDigit = 1;
      break;
    case 'o':
    case 'O':
      radix = 8, bitsPerDigit = 3;
      break;
    case 'x':
    case 'X':
      radix = 16, bitsPerDigit = 4;
      break;
    default:
      break;
    }
    if (radix != 10)
      spelling = spelling.drop_front(2);
  }
  std::string digits = withoutUnderscores(spelling);
  // Leading zeros would only widen the result. A literal of zeros alone leaves nothing to parse,
  // and getAsInteger fails on empty text, so zero is returned separately, 64 bits wide.
  llvm::StringRef trimmed = llvm::StringRef(digits).ltrim('0');
  if (trimmed.empty())
    return llvm::APInt(64, 0);
  // Four bits hold any decimal digit, since 10 is below 16, so the width is enough for every radix
  // handled here.
  llvm::APInt value(trimmed.size() * bitsPerDigit, 0);
  bool failed = trimmed.getAsInteger(radix, value);
  (void)failed;
  assert(!failed && "we know this should always work because we lexed it");
  return value;
}

/// `value` times ten to the `exponent`, exactly.
static Q::IPInt timesPowerOfTen(const Q::IPInt &value,
                                const Q::IPInt &exponent) {
  return value * Q::IPInt(10).exponentiate(exponent);
}

/// Reads decimal `digits` into an integer in pieces of 18 digits, so that
/// the work is one multiply-add per piece rather than per digit.
static Q::IPInt decimalValue(llvm::StringRef digits) {
  Q::IPInt value(0);
  while (!digits.empty()) {
    size_t n = std::min<size_t>(18, digits.size());
    // After 18 digits `scale` is 10^18, which is below 2^64, so neither variable overflows. Twenty
    // digits take two rounds: the second has n = 2 and scale = 100, so the first piece moves up
    // two places before the last two digits are added. Empty input gives zero.
    uint64_t piece = 0, scale = 1;
    for (char c : digits.take_front(n)) {
      piece = piece * 10 + (c - '0');
      scale *= 10;
    }
    value = value * Q::IPInt(scale) + Q::IPInt(piece);
    digits = digits.drop_front(n);
  }
  return value;
}

// The mantissa's digits form one integer and the digits after the dot set a power of ten as
// denominator. `1.5e-3` gives 15 over 10, and the negative exponent multiplies the denominator by
// 1000, so the result is 15/10000.
Q::IPRational Lexer::getFloatLiteralValue(llvm::StringRef spelling) {
  std::string text = withoutUnderscores(spelling);
  llvm::StringRef rest(text);
  // Without an exponent this is npos, and take_front then yields the whole text.
  size_t mantissaEnd = rest.find_first_of("eE");
  llvm::StringRef mantissaText = rest.take_front(mantissaEnd);
  std::string mantissaDigits;
  mantissaDigits.reserve(mantissaText.size());
  uint64_t fractionLength = 0;
  bool seenDot = false;
  for (char c : mantissaText) {
    if (c == '.') {
      if (seenDot)
        llvm::report_fatal_error("bad float literal");
      seenDot = true;
    } else if (llvm::isDigit(c)) {
      mantissaDigits.push_back(c);
      if (seenDot)
        ++fractionLength;
    } else {
      llvm::report_fatal_error("bad float literal");
    }
  }
  Q::IPInt mantissa = decimalValue(mantissaDigits);
  Q::IPInt denominator =
      Q::IPInt(10).exponentiate(Q::IPInt(uint64_t(fractionLength)));
  if (mantissaEnd != llvm::StringRef::npos) {
    llvm::StringRef exponentText = rest.drop_front(mantissaEnd + 1);
    bool negative = false;
    if (exponentText.consume_front("-"))
      negative = true;
    else
      exponentText.consume_front("+");
    for (char c : exponentText)
      if (!llvm::isDigit(c))
        llvm::report_fatal_error("bad float literal");
    Q::IPInt exponent = decimalValue(exponentText);
    // Both signs multiply, one below the line and one above, so the arithmetic stays in integers.
    if (negative)
      denominator = timesPowerOfTen(denominator, exponent);
    else
      mantissa = timesPowerOfTen(mantissa, exponent);
  }
  return Q::IPRational(mantissa, denominator);
}

// The lead byte carries the high bits and each following byte six more. U+00E9 becomes C3 A9, and
// U+20AC becomes E2 82 AC.
void Lexer::appendUtf8(std::string &out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint <= 0xFFFF) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

/// Decodes `body` unit by unit into `out`.
static void decodeUnits(llvm::StringRef body, bool raw, std::string &out) {
  // No escape yields more bytes than it takes to spell, so the body's length is an upper bound for
  // what is appended.
  out.reserve(out.size() + body.size());
  const char *p = body.begin(), *end = body.end();
  // Reads exactly `count` digits and moves the shared cursor `p` past them.
  auto hexValue = [&](unsigned count) {
    uint32_t value = 0;
    for (unsigned i = 0; i < count; ++i) {
      if (p == end || !llvm::isHexDigit(*p))
        llvm::report_fatal_error("too few hexadecimal digits in an escape");
      value = value * 16 + llvm::hexDigitValue(*p++);
    }
    return value;
  };
  while (p != end) {
    char c = *p++;
    // In a raw literal a backslash is an ordinary byte, so the escape code below is never reached.
    if (raw || c != '\\') {
      out.push_back(c);
      continue;
    }
    if (p == end)
      llvm::report_fatal_error("backslash at the end of a literal");
    char e = *p++;
    switch (e) {
    case '\n':
      break;
    // A backslash before a line end joins the lines and adds nothing; CR LF counts as a single
    // line end.
    case '\r':
      if (p != end && *p == '\n')
        ++p;
      break;
    case 'a':
      out.push_back(7);
      break;
    case 'b':
      out.push_back(8);
      break;
    case 'f':
      out.push_back(12);
      break;
    case 'n':
      out.push_back(10);
      break;
    case 'r':
      out.push_back(13);
      break;
    case 't':
      out.push_back(9);
      break;
    case 'v':
      out.push_back(11);
      break;
    case 'x':
      // The two digits name a code point, not a byte: `\xE9` appends C3 A9.
      Lexer::appendUtf8(out, hexValue(2));
      break;
    case 'u':
      Lexer::appendUtf8(out, hexValue(4));
      break;
    case 'U':
      Lexer::appendUtf8(out, hexValue(8));
      break;
    default:
      if (e >= '0' && e <= '7') {
        uint32_t value = e - '0';
        // At most three octal digits belong to the escape: `\1012` is code point 65, `A`, followed
        // by a plain `2`.
        for (int i = 0; i < 2 && p != end && *p >= '0' && *p <= '7'; ++i)
          value = value * 8 + (*p++ - '0');
        Lexer::appendUtf8(out, value);
      } else {
        // Backslash and quotes have no case above, so they arrive here and stand for themselves.
        out.push_back(e);
      }
      break;
    }
  }
}

/// The prefix and quotes of a string literal: whether it is raw, and how
/// many quote characters stand at each end.
static bool stripStringQuotes(llvm::StringRef &spelling) {
  bool raw = false;
  if (!spelling.empty() && (spelling[0] == 'r' || spelling[0] == 'R')) {
    raw = true;
    spelling = spelling.drop_front();
  }
  size_t quotes = 1;
  // Six characters are the least a triple-quoted literal can have, so `""` is read as one quote at
  // each end around an empty body.
  if (spelling.size() >= 6 && spelling[0] == spelling[1] &&
      spelling[1] == spelling[2])
    quotes = 3;
  assert(spelling.size() >= 2 * quotes && "a string literal has its quotes");
  spelling = spelling.drop_front(quotes).drop_back(quotes);
  return raw;
}

std::string Lexer::getStringLiteralValue(llvm::StringRef spelling) {
  bool raw = stripStringQuotes(spelling);
  std::string out;
  decodeUnits(spelling, raw, out);
  return out;
}

std::string Lexer::getTStringLiteralValue(llvm::StringRef text, bool raw) {
  std::string out;
  decodeUnits(text, raw, out);
  return out;
}

// The view still points into the caller's buffer after stripping, so the returned pointer marks
// the body's first character there.
const char *Lexer::getStringLiteralStartLoc(llvm::StringRef spelling) {
  stripStringQuotes(spelling);
  return spelling.begin();
}
