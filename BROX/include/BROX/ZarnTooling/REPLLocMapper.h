//===- REPLLocMapper.h - Locations between user and wrapper text -*- C++ -*-=//
//
// A REPL expression is parsed as generated wrapper text; everything shown to
// the user must point into the user's own text. Each parsed expression keeps
// one `ExprLocMapper`: for every user line the wrapper copied, an interval in
// each direction. A parser context keeps all of them, oldest first, for its
// whole life, so locations in old expressions keep mapping.
//
// The parser context names this class `ZarnParserContext::REPLLocMapper`.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_REPLLOCMAPPER_H
#define BROX_ZARNTOOLING_REPLLOCMAPPER_H

#include "llvm/ADT/IntervalMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Q {

class REPLLocMapper {
public:
  /// The intervals of one expression in both directions. Offsets are
  /// distances from the start of the user's text and of the wrapper text.
  class ExprLocMapper {
  public:
    using Map = llvm::IntervalMap<uint32_t, uint32_t, 8,
                                  llvm::IntervalMapHalfOpenInfo<uint32_t>>;

    explicit ExprLocMapper(llvm::StringRef exprText);
    ~ExprLocMapper();
    ExprLocMapper(const ExprLocMapper &) = delete;
    ExprLocMapper &operator=(const ExprLocMapper &) = delete;

    llvm::StringRef getExprText() const { return exprText; }
    llvm::StringRef getWrapperText() const { return wrapperText; }
    /// Set once the wrapper text has its own source buffer.
    void setWrapperText(llvm::StringRef text) { wrapperText = text; }

    /// Records that `length` characters of the user's text at `exprOffset`
    /// were copied to `wrapperOffset`. The position just past them (the
    /// line's end) maps too. A line whose ends do not fit in 32 bits is not
    /// recorded.
    void addLine(uint64_t exprOffset, uint64_t wrapperOffset, uint64_t length);

    /// A location in the user's text maps into the wrapper text, one in the
    /// wrapper text into the user's; anything else, generated text included,
    /// gives an invalid location.
    llvm::SMLoc mapLocation(llvm::SMLoc loc) const;

    const Map &getExprToWrapper() const { return exprToWrapper; }
    const Map &getWrapperToExpr() const { return wrapperToExpr; }

  private:
    Map::Allocator allocator;
    llvm::StringRef exprText;
    Map exprToWrapper;
    llvm::StringRef wrapperText;
    Map wrapperToExpr;
  };

  explicit REPLLocMapper(llvm::SourceMgr &sourceMgr);
  ~REPLLocMapper();

  /// Appends the mapper of a new expression whose user text is `exprText`.
  ExprLocMapper &addExprMapper(llvm::StringRef exprText);
  llvm::ArrayRef<std::unique_ptr<ExprLocMapper>> getExprMappers() const {
    return exprMappers;
  }

  /// The first valid mapping of `loc` over the expressions, oldest first.
  /// Only the expression whose text holds `loc` is asked, found by address:
  /// a session keeps one expression per cell and per request, and a lookup
  /// must not cost more with each of them.
  llvm::SMLoc mapLocation(llvm::SMLoc loc) const;
  /// Maps both ends; an end just past the last mapped character of a line
  /// maps through the character before it. A range of which only one end
  /// maps gives the invalid range.
  llvm::SMRange mapRange(llvm::SMRange range) const;
  /// Moves a diagnostic from the wrapper text to the user's text (or the
  /// other way), keeping its caret, ranges and shown line aligned; fix-its
  /// that do not map are dropped. A diagnostic whose location does not map
  /// is returned unchanged.
  llvm::SMDiagnostic mapDiagnostic(const llvm::SMDiagnostic &diag) const;

private:
  /// The memory of one expression's user or wrapper text.
  struct Span {
    const char *start;
    const char *end;
    size_t mapper;
  };

  /// Adds the spans of the expressions added, and of the wrapper texts set,
  /// since the last lookup.
  void indexSpans() const;
  void addSpan(llvm::StringRef text, size_t mapper) const;

  llvm::SourceMgr &sourceMgr;
  std::vector<std::unique_ptr<ExprLocMapper>> exprMappers;
  /// The spans of the texts, by start; filled at lookups, as a wrapper text
  /// is set after its expression is added. Guarded by `spansMutex`, as a
  /// lookup may come from any thread that reports a diagnostic.
  mutable std::mutex spansMutex;
  mutable std::vector<Span> spans;
  /// How many of `exprMappers` have their user text in `spans`.
  mutable size_t indexedMappers = 0;
  /// Those of them whose wrapper text was not set when they were indexed.
  mutable llvm::SmallVector<size_t, 2> withoutWrapper;
  /// Texts that share memory could each hold a location, where the oldest
  /// that maps it answers: lookups then ask every expression in order.
  mutable bool spansOverlap = false;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_REPLLOCMAPPER_H
