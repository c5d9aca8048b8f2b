//===- CellSourceMap.cpp - Wrapper positions and diagnostics in the cell --===//
//
// The front end reports problems in the wrapper text, but the user reads
// the cell. Positions in copied cell text map back through the runs the
// wrapper writer recorded; a diagnostic there is rebuilt in the cell's
// coordinates with its excerpt shifted by the columns the wrapper added.
//
//===----------------------------------------------------------------------===//

#include "BROX/CellParser/CellText.h"

#include "BROX/CellParser/CellRefusal.h"

#include "IR/Diagnostics/PrintableDiagnostic.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>

using namespace kelvo;
using namespace kelvo::detail;

void CellSourceMap::add(llvm::StringRef text, size_t wrapperOffset) {
  mappings.push_back(
      {llvm::SMLoc::getFromPointer(text.data()), text.size(), wrapperOffset});
}

llvm::SMLoc CellSourceMap::mapToCell(llvm::SMLoc loc) const {
  const char *p = loc.getPointer();
  const char *start = wrapperStart.getPointer();
  if (!p || !start || p < start || p > start + wrapperLength)
    return {};
  size_t offset = p - start;
  for (const Mapping &run : mappings)
    if (run.wrapperOffset <= offset && offset <= run.wrapperOffset + run.length)
      return llvm::SMLoc::getFromPointer(run.cellLoc.getPointer() +
                                         (offset - run.wrapperOffset));
  return {};
}

llvm::SMLoc CellSourceMap::mapToWrapper(llvm::SMLoc loc) const {
  const char *p = loc.getPointer();
  if (!p || !wrapperStart.isValid())
    return {};
  for (const Mapping &run : mappings) {
    const char *begin = run.cellLoc.getPointer();
    if (begin <= p && p <= begin + run.length)
      return llvm::SMLoc::getFromPointer(wrapperStart.getPointer() +
                                         run.wrapperOffset + (p - begin));
  }
  return {};
}

int32_t kelvo::detail::getCellSeverity(llvm::SourceMgr::DiagKind kind) {
  switch (kind) {
  case llvm::SourceMgr::DK_Error:
    return 2;
  case llvm::SourceMgr::DK_Warning:
    return 1;
  case llvm::SourceMgr::DK_Remark:
  case llvm::SourceMgr::DK_Note:
    return 0;
  }
  llvm::report_fatal_error("unknown SourceMgr diagnostic kind");
}

namespace {

/// The blanks and line ends the wrapper writes between runs.
constexpr llvm::StringLiteral kGapChars = " \t\r\n";

/// The end of the copied run that `loc` follows with nothing but blanks and
/// line ends in between. The lexer gives line ends no token, so where the
/// cell's text stops short (an operator without its operand, an open
/// bracket) the parser reports at the first token after it, which lies in
/// generated text; in the cell that token is the end of the text, just past
/// the run.
llvm::SMLoc mapFollowingToCell(const CellSourceMap &map, llvm::SMLoc loc) {
  const char *p = loc.getPointer();
  const char *start = map.wrapperStart.getPointer();
  if (!p || !start || p < start || p > start + map.wrapperLength)
    return {};
  size_t offset = p - start;
  const CellSourceMap::Mapping *before = nullptr;
  for (const CellSourceMap::Mapping &run : map.mappings) {
    if (run.wrapperOffset + run.length > offset)
      break;
    before = &run;
  }
  if (!before)
    return {};
  size_t runEnd = before->wrapperOffset + before->length;
  llvm::StringRef gap(start + runEnd, offset - runEnd);
  if (gap.find_first_not_of(kGapChars) != llvm::StringRef::npos)
    return {};
  return llvm::SMLoc::getFromPointer(before->cellLoc.getPointer() +
                                     before->length);
}

/// The copied run that follows generated text at `loc` on the same wrapper
/// line: the expression a display call surrounds.
llvm::SMLoc mapToRunOnSameLine(const CellSourceMap &map, llvm::SMLoc loc) {
  const char *p = loc.getPointer();
  const char *start = map.wrapperStart.getPointer();
  if (!p || !start || p < start || p > start + map.wrapperLength)
    return {};
  size_t offset = p - start;
  for (const CellSourceMap::Mapping &run : map.mappings) {
    if (run.wrapperOffset < offset)
      continue;
    if (llvm::StringRef(p, run.wrapperOffset - offset).contains('\n'))
      return {};
    return run.cellLoc;
  }
  return {};
}

/// The cell text before generated text at `loc`: the end of the run before
/// it, else the cell's first run (the cell function's head stands for the
/// whole cell).
llvm::SMLoc mapGeneratedToCell(const CellSourceMap &map, llvm::SMLoc loc) {
  const char *p = loc.getPointer();
  const char *start = map.wrapperStart.getPointer();
  if (!p || !start || p < start || p > start + map.wrapperLength ||
      map.mappings.empty())
    return {};
  size_t offset = p - start;
  const CellSourceMap::Mapping *before = nullptr;
  for (const CellSourceMap::Mapping &run : map.mappings) {
    if (run.wrapperOffset >= offset)
      break;
    before = &run;
  }
  if (before)
    return llvm::SMLoc::getFromPointer(before->cellLoc.getPointer() +
                                       before->length);
  return map.mappings.front().cellLoc;
}

/// Where a diagnostic at `loc` lands in the cell. Only an error may move
/// out of generated text: a warning or note there is about the generated
/// statement, while an error stops the cell and must be shown on its text.
llvm::SMLoc mapDiagnosticLoc(const CellSourceMap &map, llvm::SMLoc loc,
                             llvm::SourceMgr::DiagKind kind) {
  if (llvm::SMLoc mapped = map.mapToCell(loc); mapped.isValid())
    return mapped;
  if (kind != llvm::SourceMgr::DK_Error)
    return {};
  for (auto mapping :
       {mapToRunOnSameLine, mapFollowingToCell, mapGeneratedToCell})
    if (llvm::SMLoc mapped = mapping(map, loc); mapped.isValid())
      return mapped;
  return {};
}

/// The cell position of the end of a range: an end just past a run maps
/// through the position before it.
llvm::SMLoc mapRangeEnd(const CellSourceMap &map, llvm::SMLoc start,
                        llvm::SMLoc end) {
  if (llvm::SMLoc mapped = map.mapToCell(end); mapped.isValid())
    return mapped;
  if (!end.getPointer() || end.getPointer() <= start.getPointer())
    return {};
  llvm::SMLoc beforeEnd =
      map.mapToCell(llvm::SMLoc::getFromPointer(end.getPointer() - 1));
  if (!beforeEnd.isValid())
    return {};
  return llvm::SMLoc::getFromPointer(beforeEnd.getPointer() + 1);
}

/// The line of buffer `bufferId` that holds `loc`, without its line end.
llvm::StringRef getLineAt(const llvm::SourceMgr &sourceMgr, unsigned bufferId,
                          llvm::SMLoc loc) {
  llvm::StringRef buffer = sourceMgr.getMemoryBuffer(bufferId)->getBuffer();
  size_t at = loc.getPointer() - buffer.data();
  size_t lineStart = buffer.rfind('\n', at);
  lineStart = lineStart == llvm::StringRef::npos ? 0 : lineStart + 1;
  size_t lineEnd = std::min(buffer.find('\n', at), buffer.size());
  return buffer.slice(lineStart, lineEnd).rtrim('\r');
}

/// The wrapper line a diagnostic shows as its excerpt, as a view into the
/// wrapper buffer; empty when its excerpt is a text of its own.
llvm::StringRef getWrapperLine(const llvm::SMDiagnostic &diag,
                               const CellSourceMap &map) {
  const char *p = diag.getLoc().getPointer();
  const char *start = map.wrapperStart.getPointer();
  llvm::StringRef contents = diag.getLineContents();
  int column = diag.getColumnNo();
  if (!p || !start || column < 0 || p - start < column)
    return {};
  const char *lineStart = p - column;
  if (static_cast<size_t>(lineStart - start) + contents.size() >
      map.wrapperLength)
    return {};
  llvm::StringRef line(lineStart, contents.size());
  return line == contents ? line : llvm::StringRef();
}

/// A column moved by `-shift`, kept inside a line of `width` characters.
unsigned shiftColumn(unsigned column, long shift, size_t width) {
  long moved = static_cast<long>(column) - shift;
  return static_cast<unsigned>(
      std::clamp<long>(moved, 0, static_cast<long>(width)));
}

/// Whether `diag` lies in a file that a cell imported, directly or not (a
/// module of the library or of the user's own): such a file is included
/// from the text that imports it, while the cells and their wrappers are
/// buffers of their own. A note there, such as the message of a failed
/// constraint of the library, tells the user why the cell failed.
bool isInImportedFile(const llvm::SMDiagnostic &diag,
                      const llvm::SourceMgr &sourceMgr) {
  if (!diag.getLoc().isValid())
    return false;
  unsigned bufferId = sourceMgr.FindBufferContainingLoc(diag.getLoc());
  return bufferId && sourceMgr.getBufferInfo(bufferId).IncludeLoc.isValid();
}

} // namespace

std::optional<llvm::SMDiagnostic>
kelvo::detail::mapDiagnosticToCell(const llvm::SMDiagnostic &diag,
                                   const CellSourceMap &map,
                                   const llvm::SourceMgr &sourceMgr) {
  llvm::SMLoc loc = mapDiagnosticLoc(map, diag.getLoc(), diag.getKind());
  if (!loc.isValid())
    return std::nullopt;
  unsigned bufferId = sourceMgr.FindBufferContainingLoc(loc);
  if (!bufferId)
    return std::nullopt;
  auto [line, column] = sourceMgr.getLineAndColumn(loc, bufferId);
  unsigned newColumn = column - 1;
  long shift = static_cast<long>(diag.getColumnNo()) - newColumn;

  // The excerpt is the cell's own line: the wrapper line holds indentation
  // and display text the user never wrote. A diagnostic that brings a text
  // of its own instead of its source line keeps that text, shifted.
  llvm::StringRef wrapperLine = getWrapperLine(diag, map);
  llvm::SmallVector<std::pair<unsigned, unsigned>, 4> ranges;
  std::string lineText;
  if (!wrapperLine.empty() || diag.getLineContents().empty()) {
    llvm::StringRef cellLine = getLineAt(sourceMgr, bufferId, loc);
    lineText = cellLine.str();
    // Ranges follow the copied text they cover; one that begins in
    // generated text marks nothing the user wrote.
    auto toColumn = [&](llvm::SMLoc mapped) {
      return static_cast<unsigned>(
          std::clamp<long>(mapped.getPointer() - cellLine.data(), 0,
                           static_cast<long>(cellLine.size())));
    };
    for (auto [first, last] : diag.getRanges()) {
      if (!wrapperLine.data())
        break;
      llvm::SMLoc rangeStart =
          llvm::SMLoc::getFromPointer(wrapperLine.data() + first);
      llvm::SMLoc rangeEnd =
          llvm::SMLoc::getFromPointer(wrapperLine.data() + last);
      llvm::SMLoc start = map.mapToCell(rangeStart);
      if (!start.isValid())
        continue;
      llvm::SMLoc end = mapRangeEnd(map, rangeStart, rangeEnd);
      unsigned newFirst = toColumn(start);
      unsigned newLast = end.isValid() ? toColumn(end)
                                       : static_cast<unsigned>(cellLine.size());
      ranges.emplace_back(newFirst, std::max(newFirst, newLast));
    }
  } else {
    lineText = diag.getLineContents().str();
    if (shift > 0)
      lineText.erase(0, std::min<size_t>(shift, lineText.size()));
    else if (shift < 0)
      lineText.insert(0, static_cast<size_t>(-shift), ' ');
    for (auto [first, last] : diag.getRanges())
      ranges.emplace_back(shiftColumn(first, shift, lineText.size()),
                          shiftColumn(last, shift, lineText.size()));
  }

  llvm::SmallVector<llvm::SMFixIt, 2> fixIts;
  for (const llvm::SMFixIt &fixIt : diag.getFixIts()) {
    llvm::SMRange range = fixIt.getRange();
    llvm::SMLoc start = map.mapToCell(range.Start);
    llvm::SMLoc end = mapRangeEnd(map, range.Start, range.End);
    // A fix-it with one unmappable end would rewrite text the user never
    // wrote, so it goes.
    if (!start.isValid() || !end.isValid() ||
        end.getPointer() < start.getPointer())
      continue;
    fixIts.emplace_back(llvm::SMRange(start, end), fixIt.getText());
  }

  return llvm::SMDiagnostic(
      sourceMgr, loc,
      sourceMgr.getMemoryBuffer(bufferId)->getBufferIdentifier(), line,
      newColumn, diag.getKind(), diag.getMessage(), lineText, ranges, fixIts);
}

std::optional<Diagnostic> kelvo::detail::translateCellDiagnostic(
    const llvm::SMDiagnostic &diag, const CellSourceMap &map,
    const llvm::SourceMgr &sourceMgr, std::vector<PrintedMessage> *printed) {
  std::optional<llvm::SMDiagnostic> mapped =
      mapDiagnosticToCell(diag, map, sourceMgr);
  if (!mapped && diag.getKind() != llvm::SourceMgr::DK_Error &&
      !isInImportedFile(diag, sourceMgr))
    return std::nullopt;
  const llvm::SMDiagnostic &shown = mapped ? *mapped : diag;
  Diagnostic result;
  result.severity = getCellSeverity(shown.getKind());
  llvm::raw_string_ostream os(result.message);
  Q::printDiagnostic(shown, "kelvo", os, /*showColors=*/false);
  if (printed)
    printed->push_back({result.message, shown});
  return result;
}

std::optional<Diagnostic> kelvo::detail::translateCellDiagnosticIn(
    const llvm::SMDiagnostic &diag,
    llvm::ArrayRef<std::unique_ptr<CellSourceMap>> maps,
    const llvm::SourceMgr &sourceMgr, std::vector<PrintedMessage> *printed) {
  // A note may point into an earlier cell, at the declaration a later cell
  // uses; it keeps that cell's coordinates. Anything else is taken for the
  // current cell's.
  const char *p = diag.getLoc().getPointer();
  for (const std::unique_ptr<CellSourceMap> &map : llvm::reverse(maps)) {
    const char *start = map->wrapperStart.getPointer();
    if (p && start && p >= start && p <= start + map->wrapperLength)
      return translateCellDiagnostic(diag, *map, sourceMgr, printed);
  }
  if (maps.empty())
    return translateCellDiagnostic(diag, CellSourceMap(), sourceMgr, printed);
  return translateCellDiagnostic(diag, *maps.back(), sourceMgr, printed);
}
