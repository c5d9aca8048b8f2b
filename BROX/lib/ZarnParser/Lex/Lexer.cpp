//===- Lexer.cpp - The lexer of Zarn source -------------------------------===//

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "IR/Diagnostics/Diags.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ConvertUTF.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cassert>
#include <cstring>

using namespace Q::BROX::LIT;

static bool isLineEnd(char c) { return c >= '\n' && c <= '\r'; }
// '$' may continue a name but not begin one: lexToken starts a name only at a letter or '_', so a
// leading '$' ends up in lexUnexpected.
static bool isIdentifierChar(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '$';
}
static bool isQuote(char c) { return c == '\'' || c == '"'; }

/// The length of the UTF-8 sequence of one character at `p`, or 0 when
/// the bytes there are no character.
static unsigned getUTF8Length(const char *p, const char *end) {
  auto *first = reinterpret_cast<const llvm::UTF8 *>(p);
  unsigned length = llvm::getNumBytesForUTF8(*first);
  // The room left is compared first, so a sequence cut off by the end is refused. A lead byte E2
  // asks for 3 bytes; with only 2 left the answer is 0.
  if (end - p < length ||
      !llvm::isLegalUTF8Sequence(first, first + static_cast<ptrdiff_t>(length)))
    return 0;
  return length;
}

static std::string describeInvalidByte(const char *p) {
  std::string text;
  llvm::raw_string_ostream os(text);
  // The width of 4 counts the "0x" prefix, so byte 255 is shown as 0xFF.
  os << "invalid UTF-8 byte "
     << llvm::format_hex(static_cast<unsigned char>(*p), 4, /*Upper=*/true)
     << "; save the source as UTF-8 text";
  return text;
}

Lexer::Lexer(Q::Diags &diags, const llvm::MemoryBuffer *buffer)
    : diags(diags), bufStart(buffer->getBufferStart()),
      bufEnd(buffer->getBufferEnd()), curPtr(bufStart) {
  // Lexing the first token at once makes getToken meaningful as soon as the lexer exists.
  lexToken();
}

// Lexes from the middle of a text. Unless `start` is the text's beginning, the first token gets an
// indentation only if a line end is crossed before it. A silent lexer still produces error tokens
// but shows no diagnostics.
Lexer::Lexer(Q::Diags &diags, llvm::StringRef text, const char *start,
             bool silent)
    : diags(diags), bufStart(text.begin()), bufEnd(text.end()), curPtr(start),
      silent(silent) {
  assert(start >= bufStart && start <= bufEnd && "start lies outside text");
  lexToken();
}

// Resumes from a saved cursor. The buffer is found again through the location of the cursor's
// token, and unlike the other constructors this one does not call lexToken itself.
Lexer::Lexer(Q::Diags &diags, const LexerCursor &cursor) : diags(diags) {
  llvm::SourceMgr &sourceMgr = diags.getSourceMgr();
  unsigned bufferID = diags.findBufferContaining(cursor.token.getLoc());
  // The end-of-file token starts at the buffer's end, which SourceMgr counts
  // as part of the buffer.
  if (bufferID == 0)
    llvm::report_fatal_error("invalid cursor!");
  const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(bufferID);
  bufStart = buffer->getBufferStart();
  bufEnd = buffer->getBufferEnd();
  restoreCursor(cursor);
}

void Lexer::emitErrorAt(const char *loc, const llvm::Twine &message) {
  // The error token runs from `loc` to curPtr, so callers move curPtr past the bad text first. A
  // `loc` at curPtr gives an empty token, which marks a spot where something is missing.
  curToken = Token(Token::error, loc, curPtr > loc ? curPtr - loc : 0, -1);
  Q::InflightDiag diag =
      diags.emitError(llvm::SMLoc::getFromPointer(loc), message);
  if (silent)
    diag.abandon();
}

// Compares the leading blanks of this line with those of the last line checked, over the shorter
// of the two lengths. A tab followed by a line with two spaces differs in its first byte and is
// reported; four spaces followed by eight agree on the first four and pass.
void Lexer::checkIndentation(const char *tokenStart, int64_t indentation,
                             unsigned offset) {
  // Works because a tab and a space each count as one column, so the indentation is also a number
  // of bytes. `offset` covers bytes between the blanks and the token's start.
  const char *lineIndent = tokenStart - offset - indentation;
  // With a zero length on either side nothing is compared, so an unindented line fits any style.
  uint64_t shorter = std::min<uint64_t>(indentation, indentLength);
  tokenMixesIndentation =
      shorter && std::memcmp(lineIndent, indentStart, shorter) != 0;
  if (tokenMixesIndentation && !silent)
    diags.emitError(llvm::SMLoc::getFromPointer(tokenStart),
                    "indentation must not mix tabs and spaces; select one "
                    "style");
  // The current line becomes the reference even after a mismatch, so later lines in the new style
  // are not reported again.
  indentStart = lineIndent;
  indentLength = indentation;
}

void Lexer::formToken(Token::Kind kind, const char *start, int64_t indentation,
                      unsigned offset) {
  // A negative indentation marks a token that is not the first of its line, and there are no
  // leading blanks to check for it.
  if (indentation >= 0)
    checkIndentation(start, indentation, offset);
  curToken = Token(kind, start, curPtr - start, indentation);
}

void Lexer::lexToken() {
  tokenMixesIndentation = false;
  // Counts the blanks before a line's first token. It starts at -1 away from the buffer's start,
  // because another token may precede on the same line, and becomes 0 once a line end is crossed.
  int64_t column = curPtr == bufStart ? 0 : -1;
  // The byte order mark some editors write at the start of a UTF-8 file
  // says nothing about the program.
  if (curPtr == bufStart &&
      llvm::StringRef(bufStart, bufEnd - bufStart).starts_with("\xEF\xBB\xBF"))
    curPtr += 3;
  while (true) {
    const char *start = curPtr;
    // curPtr stays at the end, so every further call gives the end-of-file token again. The token
    // has length 1 and indentation 0, which also makes the end count as an unindented line.
    if (curPtr == bufEnd) {
      checkIndentation(bufEnd, 0, 0);
      curToken = Token(Token::eof, bufEnd, 1, 0);
      return;
    }
    char c = *curPtr++;
    switch (c) {
    case ' ':
    case '\t':
      if (column >= 0)
        ++column;
      continue;
    case '\n':
    case '\v':
    case '\f':
    case '\r':
      column = 0;
      continue;
    case '#':
      while (curPtr != bufEnd && !isLineEnd(*curPtr))
        ++curPtr;
      // Takes the line end together with the comment. Of "\r\n" only the '\r' goes here; the '\n'
      // passes through the loop and sets the column to 0 once more.
      if (curPtr != bufEnd)
        ++curPtr;
      column = 0;
      continue;
    case '\\':
      // Blanks after the backslash are tolerated, so an unseen trailing space does not spoil a
      // continuation. A backslash as the last thing in the buffer is still an error.
      while (curPtr != bufEnd && (*curPtr == ' ' || *curPtr == '\t'))
        ++curPtr;
      if (peek(curPtr) == '\n' && curPtr != bufEnd) {
        ++curPtr;
      } else if (peek(curPtr) == '\r' && curPtr != bufEnd) {
        ++curPtr;
        if (peek(curPtr) == '\n' && curPtr != bufEnd)
          ++curPtr;
      } else {
        emitErrorAt(start, "encountered unexpected '\\'; use line "
                           "continuation at the end of lines");
        return;
      }
      // The next line continues this one, so its leading blanks are not indentation and its first
      // token gets -1.
      column = -1;
      continue;
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
      return lexNumber(start, column);
    case '.':
      // A digit after the period makes a float such as `.5`. Three periods form an ellipsis, while
      // two are lexed as two separate period tokens.
      if (curPtr != bufEnd && llvm::isDigit(*curPtr))
        return lexFloat(start, column);
      if (peek(curPtr) == '.' && curPtr + 1 < bufEnd && curPtr[1] == '.') {
        curPtr += 2;
        return formToken(Token::ellipsis, start, column);
      }
      return formToken(Token::period, start, column);
    case '\'':
    case '"':
      return lexString(start, start, /*raw=*/false, column);
    case '`':
      return lexBacktickIdentifier(start, column);
    // Recognises t"", tr"" and rt"" (the last under 'r'), in either case. `start` stays on the
    // prefix so that the token includes it, and the second argument points at the opening quote.
    // Without a quote right after the prefix it is an ordinary name.
    case 't':
    case 'T': {
      char next = peek(curPtr);
      if (curPtr != bufEnd && isQuote(next))
        return lexTString(start, curPtr, column);
      if ((next == 'r' || next == 'R') && curPtr + 1 < bufEnd &&
          isQuote(curPtr[1]))
        return lexTString(start, curPtr + 1, column);
      return lexIdentifier(start, column);
    }
    case 'r':
    case 'R': {
      char next = peek(curPtr);
      if ((next == 't' || next == 'T') && curPtr + 1 < bufEnd &&
          isQuote(curPtr[1]))
        return lexTString(start, curPtr + 1, column);
      if (curPtr != bufEnd && isQuote(next))
        return lexString(start, curPtr, /*raw=*/true, column);
      return lexIdentifier(start, column);
    }
    case '%':
      if (peek(curPtr) == '=' && curPtr != bufEnd)
        return ++curPtr, formToken(Token::percentequal, start, column);
      return formToken(Token::percent, start, column);
    case '&':
      if (peek(curPtr) == '=' && curPtr != bufEnd)
        return ++curPtr, formToken(Token::ampequal, start, column);
      return formToken(Token::amp, start, column);
    case '(':
      return formToken(Token::l_paren, start, column);
    case ')':
      return formToken(Token::r_paren, start, column);
    // Operators take the longest match: for `**=` the second '*' is consumed before '=' is tried,
    // giving one starstarequal token. Stopping earlier would split the operator in two.
    case '*':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::starequal, start, column);
      if (curPtr != bufEnd && *curPtr == '*') {
        ++curPtr;
        if (curPtr != bufEnd && *curPtr == '=')
          return ++curPtr, formToken(Token::starstarequal, start, column);
        return formToken(Token::starstar, start, column);
      }
      return formToken(Token::star, start, column);
    case '+':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::plusequal, start, column);
      return formToken(Token::plus, start, column);
    case ',':
      return formToken(Token::comma, start, column);
    case '-':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::minusequal, start, column);
      if (curPtr != bufEnd && *curPtr == '>')
        return ++curPtr, formToken(Token::arrow, start, column);
      return formToken(Token::minus, start, column);
    case '/':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::slashequal, start, column);
      if (curPtr != bufEnd && *curPtr == '/') {
        ++curPtr;
        if (curPtr != bufEnd && *curPtr == '=')
          return ++curPtr, formToken(Token::slashslashequal, start, column);
        return formToken(Token::slashslash, start, column);
      }
      return formToken(Token::slash, start, column);
    case ':':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::colonequal, start, column);
      return formToken(Token::colon, start, column);
    case ';':
      return formToken(Token::semicolon, start, column);
    case '<':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::lessequal, start, column);
      if (curPtr != bufEnd && *curPtr == '>')
        return ++curPtr, formToken(Token::lessgreater, start, column);
      if (curPtr != bufEnd && *curPtr == '<') {
        ++curPtr;
        if (curPtr != bufEnd && *curPtr == '=')
          return ++curPtr, formToken(Token::lesslessequal, start, column);
        return formToken(Token::lessless, start, column);
      }
      return formToken(Token::less, start, column);
    case '=':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::equalequal, start, column);
      return formToken(Token::equal, start, column);
    case '>':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::greaterequal, start, column);
      if (curPtr != bufEnd && *curPtr == '>') {
        ++curPtr;
        if (curPtr != bufEnd && *curPtr == '=')
          return ++curPtr, formToken(Token::greatergreaterequal, start, column);
        return formToken(Token::greatergreater, start, column);
      }
      return formToken(Token::greater, start, column);
    case '@':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::atequal, start, column);
      return formToken(Token::at, start, column);
    case '[':
      return formToken(Token::l_square, start, column);
    case ']':
      return formToken(Token::r_square, start, column);
    case '^':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::caretequal, start, column);
      return formToken(Token::caret, start, column);
    case '{':
      return formToken(Token::l_brace, start, column);
    case '|':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::pipeequal, start, column);
      return formToken(Token::pipe, start, column);
    case '}':
      return formToken(Token::r_brace, start, column);
    case '~':
      return formToken(Token::tilde, start, column);
    case '!':
      if (curPtr != bufEnd && *curPtr == '=')
        return ++curPtr, formToken(Token::exclaimequal, start, column);
      // '!' exists only as part of `!=`, so on its own it is an unexpected character.
      return lexUnexpected(start);
    default:
      if (llvm::isAlpha(c) || c == '_')
        return lexIdentifier(start, column);
      return lexUnexpected(start);
    }
  }
}

void Lexer::lexUnexpected(const char *start) {
  auto byte = static_cast<unsigned char>(*start);
  std::string text;
  llvm::raw_string_ostream os(text);
  if (byte >= 0x80) {
    // A character outside ASCII is one error, not one per byte.
    unsigned length = getUTF8Length(start, bufEnd);
    // lexToken has already stepped over this one byte, so the error covers just it and lexing
    // resumes at the next.
    if (length == 0) {
      emitErrorAt(start, describeInvalidByte(start));
      return;
    }
    // Moves past the whole character so that the token and the resumed lexing both start on a
    // character boundary. The two bytes C3 A9 give a single error naming U+00E9.
    curPtr = start + length;
    const auto *source = reinterpret_cast<const llvm::UTF8 *>(start);
    llvm::UTF32 codePoint = 0;
    (void)llvm::convertUTF8Sequence(&source,
                                    source + static_cast<ptrdiff_t>(length),
                                    &codePoint, llvm::strictConversion);
    os << "unexpected character '" << llvm::StringRef(start, length) << "' ("
       << llvm::format("U+%04X", codePoint)
       << "); names and operators are ASCII, so write a name with other "
          "characters between backticks";
  } else if (byte < 0x20 || byte == 0x7F) {
    // A NUL as well: many tools end the text there, so what followed it
    // would be code that the reader never sees.
    os << "unexpected character " << llvm::format("U+%04X", byte)
       << ", a control character; remove it";
  } else {
    os << "unexpected character '" << static_cast<char>(byte) << "'";
  }
  emitErrorAt(start, text);
}

// The first character was checked and consumed by lexToken, so the loop only extends the name.
// getKeywordKind then picks the token kind from the spelling.
void Lexer::lexIdentifier(const char *start, int64_t indentation) {
  while (curPtr != bufEnd && isIdentifierChar(*curPtr))
    ++curPtr;
  llvm::StringRef spelling(start, curPtr - start);
  formToken(Token::getKeywordKind(spelling), start, indentation);
}

// The token holds only the text between the backticks, unlike a string token, which keeps its
// quotes. A name cannot cross a line end, so a missing backtick costs at most the rest of the
// line.
void Lexer::lexBacktickIdentifier(const char *start, int64_t indentation) {
  const char *textStart = curPtr;
  while (curPtr != bufEnd && *curPtr != '`' && !isLineEnd(*curPtr))
    ++curPtr;
  if (curPtr == bufEnd || *curPtr != '`') {
    emitErrorAt(start, "unterminated backtick identifier");
    return;
  }
  // curPtr steps past the closing backtick before the checks, so an error token made below reaches
  // to the end of the name.
  const char *textEnd = curPtr++;
  // Between backticks any character may stand, but only as UTF-8: a name
  // holding a byte that is no character is refused as it is outside them.
  for (const char *p = textStart; p != textEnd;) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    unsigned length = getUTF8Length(p, textEnd);
    if (length == 0) {
      emitErrorAt(p, describeInvalidByte(p));
      // emitErrorAt began the token at the bad byte. It is replaced by one from the opening
      // backtick, so the diagnostic points at the byte while the token covers the whole name.
      curToken = Token(Token::error, start, curPtr - start, -1);
      return;
    }
    p += length;
  }
  // An empty name is reported but still becomes an identifier token of length 0, not an error
  // token.
  if (textEnd == textStart && !silent)
    diags.emitError(llvm::SMLoc::getFromPointer(start),
                    "backtick identifier must not be empty; add content "
                    "between the backticks");
  // The indentation lies before the opening backtick, one before the token.
  if (indentation >= 0)
    checkIndentation(textStart, indentation, /*offset=*/1);
  // Built directly, because formToken measures up to curPtr and would include the closing
  // backtick.
  curToken = Token(Token::backtick_identifier, textStart, textEnd - textStart,
                   indentation);
}

/// Consumes characters of `pred` and '_'; answers whether one of them was
/// not '_', and counts those in `digits`.
template <typename Pred>
static bool skipDigits(const char *&p, const char *end, Pred pred,
                       uint64_t &digits) {
  // Underscores may stand anywhere, doubled or trailing, without being counted. `1__0_` adds 2 to
  // `digits`, while `_` alone is consumed and answers false.
  bool any = false;
  for (; p != end && (pred(*p) || *p == '_'); ++p)
    if (*p != '_') {
      any = true;
      ++digits;
    }
  return any;
}

void Lexer::lexNumber(const char *start, int64_t indentation) {
  // Starts at 1 for the digit that lexToken consumed; the prefixed forms set it back to 0, since
  // their leading '0' is not part of the value.
  uint64_t digits = 1;
  auto finish = [&] {
    if (digits > kMaxLiteralDigits) {
      emitErrorAt(start, "integer literal is too long; the limit is " +
                             llvm::Twine(kMaxLiteralDigits) + " digits");
      return;
    }
    formToken(Token::integer, start, indentation);
  };
  auto isFloatStart = [](char c) {
    return c == '.' || c == 'e' || c == 'E' || c == 'j' || c == 'J';
  };
  if (*start == '0') {
    char next = peek(curPtr);
    bool inBuffer = curPtr != bufEnd;
    if (inBuffer && isFloatStart(next))
      return lexFloat(start, indentation);
    auto prefixed = [&](auto pred, const char *what) {
      ++curPtr;
      digits = 0;
      // `0x` and `0x_` both fail here. The error sits where the first digit was expected, after
      // any underscores, and its token is empty.
      if (!skipDigits(curPtr, bufEnd, pred, digits)) {
        emitErrorAt(curPtr, llvm::Twine("no digits specified for ") + what +
                                " literal");
        return;
      }
      finish();
    };
    if (inBuffer && (next == 'b' || next == 'B'))
      return prefixed([](char c) { return c == '0' || c == '1'; }, "binary");
    if (inBuffer && (next == 'o' || next == 'O'))
      return prefixed([](char c) { return c >= '0' && c <= '7'; }, "octal");
    if (inBuffer && (next == 'x' || next == 'X'))
      return prefixed([](char c) { return llvm::isHexDigit(c); }, "hex");
    // A run of zeros such as `00` or `0_0` is a valid integer, so only a nonzero digit after it is
    // refused below.
    if (inBuffer && (next == '0' || next == '_'))
      skipDigits(curPtr, bufEnd, [](char c) { return c == '0'; }, digits);
    // Tested before the float check, so `01.5` is refused for its leading zero while `00.5` goes
    // on to lexFloat. The error points at the first nonzero digit, and the remaining digits are
    // skipped so they do not become a second number.
    if (curPtr != bufEnd && *curPtr >= '1' && *curPtr <= '9') {
      const char *digit = curPtr;
      skipDigits(curPtr, bufEnd, llvm::isDigit, digits);
      emitErrorAt(digit, "decimal integer literals must not use leading "
                         "zeros; add '0o' for octal literals");
      return;
    }
  } else {
    skipDigits(curPtr, bufEnd, llvm::isDigit, digits);
  }
  // `12e3` gets here with curPtr on the 'e'.
  if (curPtr != bufEnd && isFloatStart(*curPtr))
    return lexFloat(start, indentation);
  finish();
}

void Lexer::lexFloat(const char *start, int64_t indentation) {
  // Begins again at the first character, so it does not matter how much the caller consumed. It
  // also covers `.5`, where no digits come before the period and the count ends at 1.
  curPtr = start;
  uint64_t digits = 0;
  skipDigits(curPtr, bufEnd, llvm::isDigit, digits);
  if (curPtr != bufEnd && *curPtr == '.') {
    ++curPtr;
    skipDigits(curPtr, bufEnd, llvm::isDigit, digits);
  }
  uint64_t exponent = 0;
  if (curPtr != bufEnd && (*curPtr == 'e' || *curPtr == 'E')) {
    ++curPtr;
    if (curPtr != bufEnd && (*curPtr == '+' || *curPtr == '-'))
      ++curPtr;
    if (curPtr == bufEnd || !llvm::isDigit(*curPtr)) {
      // The error token is empty and lies where the digit is missing, not at the start of the
      // number.
      const char *loc = curPtr;
      emitErrorAt(loc, "expected a digit after the exponent");
      return;
    }
    for (; curPtr != bufEnd && (llvm::isDigit(*curPtr) || *curPtr == '_');
         ++curPtr)
      if (*curPtr != '_' && exponent <= kMaxFloatExponent)
        exponent = exponent * 10 + (*curPtr - '0');
  }
  // The sign was skipped without being kept, so the same limit holds for large negative exponents.
  if (exponent > kMaxFloatExponent) {
    emitErrorAt(start, "float literal exponent is too large; the limit is " +
                           llvm::Twine(kMaxFloatExponent));
    return;
  }
  // Counts the digits before and after the period together; those of the exponent are not
  // included.
  if (digits > kMaxLiteralDigits) {
    emitErrorAt(start, "float literal is too long; the limit is " +
                           llvm::Twine(kMaxLiteralDigits) + " digits");
    return;
  }
  formToken(Token::floatliteral, start, indentation);
}

// Stops at `max`, so of `\x414` only `41` belongs to the escape and the last `4` is text.
static unsigned countHexDigits(const char *p, const char *end, unsigned max) {
  unsigned n = 0;
  while (n < max && p + n != end && llvm::isHexDigit(p[n]))
    ++n;
  return n;
}

// Takes `p` just after the backslash and moves it over the escape. The answer is the error
// message, and lexString reads an empty one as a valid escape. Only validity is checked; no
// decoded character is produced.
llvm::StringRef Lexer::checkEscape(const char *&p, const char *end) {
  if (p == end)
    return "invalid escape sequence";
  char c = *p++;
  switch (c) {
  case '\n':
  case '"':
  case '\'':
  case '\\':
  case 'a':
  case 'b':
  case 'f':
  case 'n':
  case 'r':
  case 't':
  case 'v':
    return "";
  case '\r':
    // "\r\n" after a backslash is one line end. Leaving the '\n' behind would end a one-line
    // string.
    if (p != end && *p == '\n')
      ++p;
    return "";
  case 'x':
    if (countHexDigits(p, end, 2) != 2)
      return "invalid hex escape sequence: exactly two hex digits needed";
    p += 2;
    return "";
  case 'u':
  case 'U': {
    unsigned want = c == 'u' ? 4 : 8;
    if (countHexDigits(p, end, want) != want)
      return c == 'u' ? "invalid unicode escape sequence: \\u requires "
                        "exactly four hex digits"
                      : "invalid unicode escape sequence: \\U requires "
                        "exactly eight hex digits";
    uint64_t value = 0;
    for (unsigned i = 0; i < want; ++i)
      value = value * 16 + llvm::hexDigitValue(p[i]);
    p += want;
    if (value > 0x10FFFF)
      return "unicode escape sequence out of range: value must not exceed "
             "U+10FFFF";
    if (value >= 0xD800 && value <= 0xDFFF)
      return "unicode escape sequences do not support surrogate code points "
             "(U+D800 to U+DFFF); use '\\U' with the full code point (not a "
             "UTF-16 surrogate pair)";
    return "";
  }
  default:
    if (c >= '0' && c <= '7') {
      // An octal escape has one to three digits: `\1012` takes `101` and leaves `2` as text. Its
      // value is not limited, and a leading 8 or 9 is an invalid escape.
      for (int i = 0; i < 2 && p != end && *p >= '0' && *p <= '7'; ++i)
        ++p;
      return "";
    }
    return "invalid escape sequence";
  }
}

// `start` is where the token begins, prefix included, and `quote` is its opening quote. The whole
// string is scanned before an escape is reported, so an error token also reaches past the closing
// quote.
void Lexer::lexString(const char *start, const char *quote, bool raw,
                      int64_t indentation) {
  if (quote >= bufEnd || !isQuote(*quote)) {
    curPtr = quote;
    emitErrorAt(start, "expected a quote to open the string; use ''' or '\"'");
    return;
  }
  char q = *quote;
  // Two quotes not followed by a third are an empty string: `p` starts after the first and the
  // loop ends at the second.
  bool triple = quote + 2 < bufEnd && quote[1] == q && quote[2] == q;
  const char *p = quote + (triple ? 3 : 1);
  const char *body = p;
  const char *badLoc = nullptr;
  llvm::StringRef badMessage;
  while (true) {
    // A line end after a backslash does not get here, because the escape handling has consumed it.
    if (p == bufEnd || (!triple && (*p == '\n' || *p == '\r'))) {
      curPtr = p;
      emitErrorAt(start, "unterminated string");
      return;
    }
    char c = *p++;
    if (c == q) {
      if (!triple)
        break;
      if (p + 1 < bufEnd && p[0] == q && p[1] == q) {
        p += 2;
        break;
      }
      // One or two quotes inside a triple-quoted string are plain text.
      continue;
    }
    if (c != '\\')
      continue;
    // A backslash as the last byte has nothing to escape; the test at the top of the loop then
    // reports the string as unterminated.
    if (p == bufEnd)
      continue;
    // In a raw string a backslash stays as text but still keeps the next character from closing
    // the string, so r"\"" ends at its last quote. "\r\n" is taken as a pair, or the '\n' would
    // end a one-line string.
    if (raw) {
      if (*p == '\r' && p + 1 < bufEnd && p[1] == '\n')
        ++p;
      ++p;
      continue;
    }
    const char *backslash = p - 1;
    llvm::StringRef message = checkEscape(p, bufEnd);
    if (!message.empty()) {
      // Remembered rather than reported at once. A later bad escape replaces an earlier one, and
      // an unterminated string takes precedence over both. A hex error is placed at the start of
      // the body, the others at their backslash.
      badMessage = message;
      badLoc = message.starts_with("invalid hex") ? body : backslash;
    }
  }
  curPtr = p;
  if (badLoc) {
    emitErrorAt(badLoc, badMessage);
    return;
  }
  formToken(Token::string, start, indentation);
}

namespace {
// Why a scan stopped. With Done the pointer is just past the closing quote or brace; with LineEnd
// it rests on the line end.
enum class ScanStop { Done, LineEnd, BufferEnd, TooDeep };

// Finds where a t-string ends without forming tokens or diagnostics. `body` reads text and calls
// `interpolation` at each opening brace, which calls `body` again for a t-string nested in the
// code. All methods advance the caller's pointer, also when they fail.
struct TStringScanner {
  const char *end;

  /// Skips a quoted string whose opening quote is at `p`; backslashes take
  /// the next character and line ends are allowed.
  ScanStop skipString(const char *&p) {
    char q = *p;
    bool triple = p + 2 < end && p[1] == q && p[2] == q;
    p += triple ? 3 : 1;
    while (p != end) {
      char c = *p++;
      if (c == '\\') {
        if (p != end)
          ++p;
      } else if (c == q) {
        if (!triple)
          return ScanStop::Done;
        if (p + 1 < end && p[0] == q && p[1] == q) {
          p += 2;
          return ScanStop::Done;
        }
      }
    }
    return ScanStop::BufferEnd;
  }

  /// The body of a t-string after its opening quote(s).
  ScanStop body(const char *&p, char q, bool triple, unsigned depth) {
    // Bounds the recursion between `body` and `interpolation`. Only nested t-strings raise the
    // depth; nested braces are counted in a loop.
    if (depth > Lexer::kMaxTStringNesting)
      return ScanStop::TooDeep;
    while (true) {
      if (p == end)
        return ScanStop::BufferEnd;
      char c = *p;
      if (!triple && (c == '\n' || c == '\r'))
        return ScanStop::LineEnd;
      ++p;
      if (c == q) {
        if (!triple)
          return ScanStop::Done;
        if (p + 1 < end && p[0] == q && p[1] == q) {
          p += 2;
          return ScanStop::Done;
        }
      } else if (c == '\\') {
        if (p != end)
          ++p;
      } else if (c == '{') {
        // "{{" stands for a brace in the text and opens nothing.
        if (p != end && *p == '{') {
          ++p;
          continue;
        }
        ScanStop stop = interpolation(p, triple, depth);
        if (stop != ScanStop::Done)
          return stop;
      } else if (c == '}') {
        // Takes both halves of "}}" together. A lone '}' passes as text.
        if (p != end && *p == '}')
          ++p;
      }
    }
  }

  /// An interpolation after its "{", up to and past the matching "}".
  ScanStop interpolation(const char *&p, bool multiline, unsigned depth) {
    // Counts the brace the caller consumed. In `{a{b}c}` it goes 1, 2, 1, 0, and the scan ends at
    // the last brace.
    unsigned open = 1;
    while (true) {
      if (p == end)
        return ScanStop::BufferEnd;
      char c = *p;
      if (!multiline && (c == '\n' || c == '\r'))
        return ScanStop::LineEnd;
      if (c == '\\') {
        p += p + 1 != end ? 2 : 1;
        continue;
      }
      // Strings are skipped whole so that a brace inside one, as in `{d["}"]}`, is not counted.
      // The outer quote is unknown here, so the same quote may be used again within the
      // interpolation.
      if (isQuote(c)) {
        if (ScanStop stop = skipString(p); stop != ScanStop::Done)
          return stop;
        continue;
      }
      // Looks for a string prefix of t, r, tr or rt directly before a quote. Only those with a t
      // hold interpolations of their own; a plain raw string is skipped like any other.
      char lower = llvm::toLower(c);
      if (lower == 't' || lower == 'r') {
        const char *q = p + 1;
        bool tstring = lower == 't';
        char second = q != end ? llvm::toLower(*q) : '\0';
        if ((lower == 't' && second == 'r') ||
            (lower == 'r' && second == 't')) {
          tstring = true;
          ++q;
        }
        if (q != end && isQuote(*q)) {
          if (!tstring) {
            p = q;
            if (ScanStop stop = skipString(p); stop != ScanStop::Done)
              return stop;
            continue;
          }
          char quote = *q;
          bool triple = q + 2 < end && q[1] == quote && q[2] == quote;
          p = q + (triple ? 3 : 1);
          // The nested t-string follows its own quotes: a triple-quoted one may cross lines even
          // when the outer one may not.
          if (ScanStop stop = body(p, quote, triple, depth + 1);
              stop != ScanStop::Done)
            return stop;
          continue;
        }
      }
      ++p;
      if (c == '{') {
        ++open;
      } else if (c == '}' && --open == 0) {
        return ScanStop::Done;
      }
    }
  }
};
} // namespace

// `start` lies just after the opening brace and the result just after the matching one. Every
// other way of stopping, too deep a nesting included, gives null.
const char *Lexer::findInterpolationEnd(const char *start, const char *end,
                                        bool multiline, unsigned depth) {
  TStringScanner scanner{end};
  const char *p = start;
  if (scanner.interpolation(p, multiline, depth) != ScanStop::Done)
    return nullptr;
  return p;
}

/// For a one-line t-string that does not end: the opening brace that leaves
/// it open when the rest of its line is read as text, that is when its own
/// quote comes while an interpolation is still open (`t"{x"`). Null when
/// the line holds no such quote.
static const char *findUnclosedBrace(const char *p, const char *end,
                                     char quote) {
  // Set only when the count rises from 0 to 1, so nested braces do not replace the one reported.
  const char *outermost = nullptr;
  unsigned open = 0;
  for (; p != end && *p != '\n' && *p != '\r'; ++p) {
    char c = *p;
    if (c == '\\') {
      if (p + 1 != end && p[1] != '\n' && p[1] != '\r')
        ++p;
    } else if (c == quote) {
      return open != 0 ? outermost : nullptr;
    } else if (c == '{') {
      // "{{" is an escape only in the text; within an interpolation both braces count as nested.
      if (open == 0 && p + 1 != end && p[1] == '{') {
        ++p;
        continue;
      }
      if (open++ == 0)
        outermost = p;
    } else if (c == '}' && open != 0) {
      --open;
    }
  }
  return nullptr;
}

void Lexer::lexTString(const char *start, const char *quote,
                       int64_t indentation) {
  char q = *quote;
  bool triple = quote + 2 < bufEnd && quote[1] == q && quote[2] == q;
  const char *p = quote + (triple ? 3 : 1);
  TStringScanner scanner{bufEnd};
  ScanStop stop = scanner.body(p, q, triple, /*depth=*/0);
  // Set before any error, since the error token is measured up to curPtr.
  curPtr = p;
  if (stop == ScanStop::LineEnd || stop == ScanStop::BufferEnd) {
    // In `t"{x" + 1` the second quote opens a string inside the interpolation, and the scan may
    // run to the end of the buffer. Here the line is read again with that quote as the closing
    // one, so lexing goes on at `+ 1`. Triple-quoted strings are left out.
    if (const char *brace =
            triple ? nullptr : findUnclosedBrace(quote + 1, bufEnd, q)) {
      // The quote that the user meant to close the t-string closes it, so
      // what follows on the line is read as code again.
      const char *lineStart = brace;
      while (lineStart != bufStart && lineStart[-1] != '\n' &&
             lineStart[-1] != '\r')
        --lineStart;
      curPtr = brace;
      // Needs no bounds check, because findUnclosedBrace found this quote on the same line.
      // Escapes are stepped over in pairs as they were there, so both stop at the same quote.
      while (*curPtr != q)
        curPtr += *curPtr == '\\' ? 2 : 1;
      ++curPtr;
      // The column counts bytes from 1: with `t"{x"` at the start of a line the brace is at column
      // 3.
      emitErrorAt(start,
                  llvm::Twine(stop == ScanStop::LineEnd
                                  ? "t-string cannot contain unescaped "
                                    "newline (use triple quotes or escape "
                                    "as \\n)"
                                  : "unterminated t-string (missing closing "
                                    "quote)") +
                      "; the '{' at column " +
                      llvm::Twine(brace - lineStart + 1) +
                      " is not closed: end its expression with '}', or "
                      "write '{{' for a brace");
      return;
    }
  }
  switch (stop) {
  case ScanStop::Done:
    return formToken(Token::tstring, start, indentation);
  case ScanStop::LineEnd:
    emitErrorAt(start, "t-string cannot contain unescaped newline (use "
                       "triple quotes or escape as \\n)");
    return;
  case ScanStop::BufferEnd:
    emitErrorAt(start, "unterminated t-string (missing closing quote)");
    return;
  case ScanStop::TooDeep:
    // Nothing past the limit is followed: skip to the end of the line.
    while (curPtr != bufEnd && !isLineEnd(*curPtr))
      ++curPtr;
    emitErrorAt(start, "t-strings are nested too deeply; the limit is " +
                           llvm::Twine(kMaxTStringNesting) + " levels");
    return;
  }
}

// Walks back from `loc`, one line at a time, to the nearest one with a token starting before it,
// and gives the end of the last such token. Blank and comment lines are passed over. The first
// stretch tried is the part of the line before `loc` itself, and `loc` comes back unchanged if
// nothing is found.
llvm::SMLoc Lexer::findEndOfPreviousLine(llvm::SMLoc loc) const {
  const char *target = loc.getPointer();
  assert(target >= bufStart && target <= bufEnd && "location outside buffer");
  const char *limit = target;
  while (true) {
    const char *lineEnd = limit;
    while (lineEnd != bufStart && !isLineEnd(lineEnd[-1]))
      --lineEnd;
    if (lineEnd == bufStart) {
      if (limit == bufStart)
        return loc;
    } else {
      // Steps onto the line end itself, so the probe crosses it and sees the line from its start.
      // It also makes `limit` smaller in every round, which ends the loop.
      --lineEnd;
    }
    // Silent, because this text is lexed again only to find positions and its errors must not be
    // shown twice.
    Lexer probe(diags, getBuffer(), lineEnd, /*silent=*/true);
    // A first token at or beyond `limit` belongs to text already tried, so this line holds none.
    if (probe.getToken().getStart() < limit &&
        probe.getToken().isNot(Token::eof)) {
      const char *lastEnd = probe.getToken().getEndLoc().getPointer();
      while (true) {
        probe.lexToken();
        const Token &tok = probe.getToken();
        if (tok.is(Token::eof) || tok.getStart() >= limit)
          break;
        lastEnd = tok.getEndLoc().getPointer();
      }
      return llvm::SMLoc::getFromPointer(lastEnd);
    }
    if (lineEnd == bufStart)
      return loc;
    limit = lineEnd;
  }
}

// Constructing the lexer already skips blanks and comments and lexes one token. If the text holds
// no token, the location is its end.
llvm::SMLoc Q::BROX::LIT::findStartOfNextToken(Q::Diags &diags,
                                               llvm::StringRef text) {
  Lexer lexer(diags, text, text.data(), /*silent=*/true);
  return lexer.getToken().getLoc();
}
