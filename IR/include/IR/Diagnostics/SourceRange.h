//===- SourceRange.h - Source ranges and fix-its ----------------*- C++ -*-===//
//
// The parser knows where a token starts but not where it ends, so a range
// normally ends at the start of its last token; the diagnostics engine moves
// that end past the token when the range is attached to a diagnostic. A
// byte-level range ends at an exact position instead.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_SOURCERANGE_H
#define SUPPORT_COMPILER_SOURCERANGE_H

#include "llvm/ADT/Twine.h"
#include "llvm/Support/SMLoc.h"

#include <cassert>
#include <string>

namespace Q {

class Diags;

/// A stretch of source text. Start and end are both valid or both null; a
/// null range is token-level.
class SourceRange {
public:
  /// A token-level range: `end` is the start of the last token covered.
  SourceRange(llvm::SMLoc start, llvm::SMLoc end)
      : SourceRange(start, end, /*isByteLevel=*/false) {}
  SourceRange(llvm::SMRange range) : SourceRange(range.Start, range.End) {}

  /// A range whose `end` is one past its last byte.
  static SourceRange getByteLevel(llvm::SMLoc start, llvm::SMLoc end) {
    return SourceRange(start, end, /*isByteLevel=*/true);
  }

  llvm::SMLoc getStart() const { return start; }
  /// The end as stored; for a token-level range, the start of its last token.
  llvm::SMLoc getEnd() const { return end; }
  bool isByteLevel() const { return byteLevel; }

private:
  SourceRange(llvm::SMLoc start, llvm::SMLoc end, bool isByteLevel)
      : start(start), end(end), byteLevel(isByteLevel) {
    assert(start.isValid() == end.isValid() &&
           "Start and End should either both be valid or both be invalid!");
  }

  llvm::SMLoc start;
  llvm::SMLoc end;
  bool byteLevel;
};

/// An edit that replaces a range with a text. Empty text deletes the range;
/// an empty byte-level range inserts the text.
class FixIt {
public:
  FixIt(SourceRange range, const llvm::Twine &text)
      : range(range), text(text.str()) {}

  /// Deletes the token that begins at `loc`.
  static FixIt remove(llvm::SMLoc loc) {
    return FixIt(SourceRange(loc, loc), "");
  }
  static FixIt remove(SourceRange range) { return FixIt(range, ""); }
  /// Replaces the token that begins at `loc`.
  static FixIt replaceToken(llvm::SMLoc loc, const llvm::Twine &text) {
    return FixIt(SourceRange(loc, loc), text);
  }
  static FixIt insertBeforeToken(llvm::SMLoc loc, const llvm::Twine &text) {
    return FixIt(SourceRange::getByteLevel(loc, loc), text);
  }
  /// Inserts after the token that begins at `loc`; at `loc` itself when the
  /// engine cannot find the token's end.
  static FixIt insertAfterToken(llvm::SMLoc loc, const llvm::Twine &text,
                                const Diags &diags);

  const SourceRange &getRange() const { return range; }
  llvm::StringRef getText() const { return text; }

private:
  SourceRange range;
  std::string text;
};

} // namespace Q

#endif // SUPPORT_COMPILER_SOURCERANGE_H
