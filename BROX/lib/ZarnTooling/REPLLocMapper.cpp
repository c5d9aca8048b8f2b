//===- REPLLocMapper.cpp - Locations between user and wrapper text --------===//

#include "BROX/ZarnTooling/REPLLocMapper.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <algorithm>
#include <limits>

using namespace Q;

using ExprLocMapper = REPLLocMapper::ExprLocMapper;

ExprLocMapper::ExprLocMapper(llvm::StringRef exprText)
    : exprText(exprText), exprToWrapper(allocator), wrapperToExpr(allocator) {}

ExprLocMapper::~ExprLocMapper() {
  // The maps' nodes go back to the allocator before it is freed.
  exprToWrapper.clear();
  wrapperToExpr.clear();
}

// Records one copied line in both directions, from user text to wrapper and back. The interval
// takes in one position past the line, so a location on the line's end maps too. Empty lines get
// no entry.
void ExprLocMapper::addLine(uint64_t exprOffset, uint64_t wrapperOffset,
                            uint64_t length) {
  // Offsets are kept within 32 bits; a line reaching past that is not recorded, and its locations
  // then map to nothing.
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  if (length == 0 || exprOffset + length + 1 > kLimit ||
      wrapperOffset + length + 1 > kLimit)
    return;
  exprToWrapper.insert(exprOffset, exprOffset + length + 1, wrapperOffset);
  wrapperToExpr.insert(wrapperOffset, wrapperOffset + length + 1, exprOffset);
}

/// Looks `offset` up in `map` and moves it to `target`; a result past the
/// target's end (a target not yet set) does not map.
static llvm::SMLoc lookUp(const ExprLocMapper::Map &map, uint64_t offset,
                          llvm::StringRef target) {
  if (offset > std::numeric_limits<uint32_t>::max())
    return {};
  // `find` yields the first interval that ends beyond the offset, which may also start beyond it;
  // the start check rejects offsets lying in a gap between recorded lines.
  auto it = map.find(offset);
  if (!it.valid() || offset < it.start())
    return {};
  // With a line recorded from 10 to 300, offset 12 becomes 300 + (12 - 10) = 302.
  uint64_t mapped = uint64_t(it.value()) + (offset - it.start());
  if (target.empty() || mapped > target.size())
    return {};
  return llvm::SMLoc::getFromPointer(target.data() + mapped);
}

// The end pointer does not count as inside, which is why `mapRange` treats range ends specially.
static bool contains(llvm::StringRef text, const char *ptr) {
  return !text.empty() && ptr >= text.begin() && ptr < text.end();
}

// The text that holds the pointer decides the direction; a pointer into neither text gives an
// invalid location.
llvm::SMLoc ExprLocMapper::mapLocation(llvm::SMLoc loc) const {
  const char *ptr = loc.getPointer();
  if (contains(exprText, ptr))
    return lookUp(exprToWrapper, ptr - exprText.begin(), wrapperText);
  if (contains(wrapperText, ptr))
    return lookUp(wrapperToExpr, ptr - wrapperText.begin(), exprText);
  return {};
}

REPLLocMapper::REPLLocMapper(llvm::SourceMgr &sourceMgr)
    : sourceMgr(sourceMgr) {}

REPLLocMapper::~REPLLocMapper() = default;

// The returned reference survives later additions because each mapper has its own heap allocation.
// Its spans are indexed at the next lookup, since the wrapper text may still be empty here.
ExprLocMapper &REPLLocMapper::addExprMapper(llvm::StringRef exprText) {
  exprMappers.push_back(std::make_unique<ExprLocMapper>(exprText));
  return *exprMappers.back();
}

void REPLLocMapper::addSpan(llvm::StringRef text, size_t mapper) const {
  if (text.empty())
    return;
  Span span{text.begin(), text.end(), mapper};
  // Spans stay sorted by start. While none overlap, comparing the new one with its two neighbours
  // is enough; an equal start lands just before `next` and is caught by the second test.
  auto next = llvm::upper_bound(
      spans, span.start,
      [](const char *at, const Span &other) { return at < other.start; });
  if ((next != spans.end() && next->start < span.end) ||
      (next != spans.begin() && std::prev(next)->end > span.start))
    spansOverlap = true;
  spans.insert(next, span);
}

// Brings `spans` up to date; the caller must hold `spansMutex`. A mapper whose wrapper text is
// still empty is retried on each call. Once indexed, a text is not looked at again, so it must
// stay in place.
void REPLLocMapper::indexSpans() const {
  llvm::erase_if(withoutWrapper, [&](size_t mapper) {
    llvm::StringRef wrapper = exprMappers[mapper]->getWrapperText();
    if (wrapper.empty())
      return false;
    addSpan(wrapper, mapper);
    return true;
  });
  for (; indexedMappers < exprMappers.size(); ++indexedMappers) {
    const ExprLocMapper &mapper = *exprMappers[indexedMappers];
    addSpan(mapper.getExprText(), indexedMappers);
    if (mapper.getWrapperText().empty())
      withoutWrapper.push_back(indexedMappers);
    else
      addSpan(mapper.getWrapperText(), indexedMappers);
  }
}

llvm::SMLoc REPLLocMapper::mapLocation(llvm::SMLoc loc) const {
  if (!loc.isValid())
    return {};
  std::lock_guard<std::mutex> lock(spansMutex);
  indexSpans();
  // Binary search needs disjoint spans. With overlaps, the mappers are asked in the order they
  // were added, and the first that maps the location wins.
  if (spansOverlap) {
    for (const auto &mapper : exprMappers)
      if (llvm::SMLoc mapped = mapper->mapLocation(loc); mapped.isValid())
        return mapped;
    return {};
  }
  // Only the expression whose text holds the location can map it.
  const char *at = loc.getPointer();
  auto next = llvm::upper_bound(spans, at, [](const char *p, const Span &span) {
    return p < span.start;
  });
  if (next == spans.begin() || at >= std::prev(next)->end)
    return {};
  return exprMappers[std::prev(next)->mapper]->mapLocation(loc);
}

llvm::SMRange REPLLocMapper::mapRange(llvm::SMRange range) const {
  llvm::SMLoc start = mapLocation(range.Start);
  llvm::SMLoc end = mapLocation(range.End);
  // For a five-character expression copied to wrapper offset 300, the range 2 to 5 ends outside
  // the text. Position 4 maps to 304, so the end becomes 305.
  if (start.isValid() && !end.isValid() && range.End.isValid()) {
    // An end just past the last mapped character of a line.
    llvm::SMLoc before =
        mapLocation(llvm::SMLoc::getFromPointer(range.End.getPointer() - 1));
    if (before.isValid())
      end = llvm::SMLoc::getFromPointer(before.getPointer() + 1);
  }
  if (!start.isValid() || !end.isValid())
    return {};
  return {start, end};
}

/// The length of the source line that holds `loc` in `buffer`, without its
/// line break.
static size_t lineLengthAt(const llvm::MemoryBuffer &buffer, llvm::SMLoc loc) {
  llvm::StringRef text = buffer.getBuffer();
  size_t offset = loc.getPointer() - text.begin();
  // `rfind` searches only before `offset`, so a location on a line break still belongs to the line
  // it ends.
  size_t lineStart = text.rfind('\n', offset);
  lineStart = lineStart == llvm::StringRef::npos ? 0 : lineStart + 1;
  size_t lineEnd = std::min(text.find('\n', offset), text.size());
  return text.slice(lineStart, lineEnd).rtrim('\r').size();
}

// Returns the diagnostic unchanged if its location does not map or lies in no buffer of the source
// manager.
llvm::SMDiagnostic
REPLLocMapper::mapDiagnostic(const llvm::SMDiagnostic &diag) const {
  llvm::SMLoc loc = mapLocation(diag.getLoc());
  if (!loc.isValid())
    return diag;
  unsigned bufferId = sourceMgr.FindBufferContainingLoc(loc);
  if (bufferId == 0)
    return diag;
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(bufferId);
  auto [line, column] = sourceMgr.getLineAndColumn(loc, bufferId);
  // `getLineAndColumn` counts columns from 1, `SMDiagnostic` from 0.
  int newColumn = int(column) - 1;
  // How far the text moves left: wrapper column 10 and user column 6 give 4, so four leading
  // characters are dropped. A negative value pads with spaces instead, keeping the carets under
  // the same characters.
  long delta = long(diag.getColumnNo()) - newColumn;

  std::string lineContents = diag.getLineContents().str();
  if (delta > 0 && !lineContents.empty())
    lineContents.erase(0, std::min<size_t>(delta, lineContents.size()));
  else if (delta < 0 && !lineContents.empty())
    lineContents.insert(0, size_t(-delta), ' ');

  // Columns past either end of the user's line would point at nothing.
  long lineLength = long(lineLengthAt(buffer, loc));
  auto moveColumn = [&](unsigned col) {
    return unsigned(std::clamp(long(col) - delta, 0L, lineLength));
  };
  llvm::SmallVector<std::pair<unsigned, unsigned>> ranges;
  for (auto [first, last] : diag.getRanges())
    ranges.emplace_back(moveColumn(first), moveColumn(last));

  llvm::SmallVector<llvm::SMFixIt> fixIts;
  // A fix-it whose range does not map at both ends is dropped. An error left without any makes
  // `processDiagnostics` fail with no corrected text.
  for (const llvm::SMFixIt &fixIt : diag.getFixIts()) {
    llvm::SMRange range = mapRange(fixIt.getRange());
    if (range.Start.isValid())
      fixIts.emplace_back(range, fixIt.getText());
  }

  return llvm::SMDiagnostic(sourceMgr, loc, buffer.getBufferIdentifier(),
                            int(line), newColumn, diag.getKind(),
                            diag.getMessage(), lineContents, ranges, fixIts);
}
