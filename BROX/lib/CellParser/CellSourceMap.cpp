//===- CellSourceMap.cpp - Wrapper positions and diagnostics in the cell --===//
//
// The front end reports problems in the wrapper text, but the user reads
// the cell. Positions in copied cell text map back through the runs the
// wrapper writer recorded; a diagnostic there is rebuilt in the cell's
// coordinates with its excerpt shifted by the columns the wrapper added.
//
//===----------------------------------------------------------------------===//

#include "BROX/CellParser/CellText.h"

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

/// A column moved by `-shift`, kept inside a line of `width` characters.
static unsigned shiftColumn(unsigned column, long shift, size_t width) {
  long moved = static_cast<long>(column) - shift;
  return static_cast<unsigned>(
      std::clamp<long>(moved, 0, static_cast<long>(width)));
}

std::optional<llvm::SMDiagnostic>
kelvo::detail::mapDiagnosticToCell(const llvm::SMDiagnostic &diag,
                                   const CellSourceMap &map,
                                   const llvm::SourceMgr &sourceMgr) {
  llvm::SMLoc loc = map.mapToCell(diag.getLoc());
  if (!loc.isValid())
    return std::nullopt;
  unsigned bufferId = sourceMgr.FindBufferContainingLoc(loc);
  if (!bufferId)
    return std::nullopt;
  auto [line, column] = sourceMgr.getLineAndColumn(loc, bufferId);
  unsigned newColumn = column - 1;
  long shift = static_cast<long>(diag.getColumnNo()) - newColumn;

  std::string lineText = diag.getLineContents().str();
  if (shift > 0)
    lineText.erase(0, std::min<size_t>(shift, lineText.size()));
  else if (shift < 0)
    lineText.insert(0, static_cast<size_t>(-shift), ' ');

  llvm::SmallVector<std::pair<unsigned, unsigned>, 4> ranges;
  for (auto [first, last] : diag.getRanges())
    ranges.emplace_back(shiftColumn(first, shift, lineText.size()),
                        shiftColumn(last, shift, lineText.size()));

  llvm::SmallVector<llvm::SMFixIt, 2> fixIts;
  for (const llvm::SMFixIt &fixIt : diag.getFixIts()) {
    llvm::SMRange range = fixIt.getRange();
    llvm::SMLoc start = map.mapToCell(range.Start);
    llvm::SMLoc end = map.mapToCell(range.End);
    if (start.isValid() && !end.isValid() && range.End.getPointer() &&
        range.End.getPointer() > range.Start.getPointer()) {
      llvm::SMLoc beforeEnd = map.mapToCell(
          llvm::SMLoc::getFromPointer(range.End.getPointer() - 1));
      if (beforeEnd.isValid())
        end = llvm::SMLoc::getFromPointer(beforeEnd.getPointer() + 1);
    }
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

std::optional<Diagnostic>
kelvo::detail::translateCellDiagnostic(const llvm::SMDiagnostic &diag,
                                       const CellSourceMap &map,
                                       const llvm::SourceMgr &sourceMgr) {
  std::optional<llvm::SMDiagnostic> mapped =
      mapDiagnosticToCell(diag, map, sourceMgr);
  if (!mapped && diag.getKind() != llvm::SourceMgr::DK_Error)
    return std::nullopt;
  const llvm::SMDiagnostic &shown = mapped ? *mapped : diag;
  Diagnostic result;
  result.severity = getCellSeverity(shown.getKind());
  llvm::raw_string_ostream os(result.message);
  shown.print("kelvo", os, /*ShowColors=*/false, /*ShowKindLabel=*/true,
              /*ShowLocation=*/true);
  return result;
}
