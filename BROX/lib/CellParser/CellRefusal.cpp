//===- CellRefusal.cpp - A refused cell's diagnostics said again ----------===//
//
// A diagnostic's text is the messages the parser printed, one after the
// other, with text of the session's own between them. Only the messages in
// the cell's file name the cell; anything else that does (a text quoting
// the name, a note in another cell whose name begins the same way) leaves
// the refusal unkept, so that a cell said again never carries another's
// name.
//
//===----------------------------------------------------------------------===//

#include "BROX/CellParser/CellRefusal.h"

#include "IR/Diagnostics/PrintableDiagnostic.h"

#include "llvm/Support/raw_ostream.h"

using namespace kelvo;

namespace {

llvm::SMDiagnostic renamed(const llvm::SMDiagnostic &diag,
                           llvm::StringRef name) {
  static const llvm::SourceMgr noSources;
  const llvm::SourceMgr *owner = diag.getSourceMgr();
  return llvm::SMDiagnostic(
      owner ? *owner : noSources, diag.getLoc(), name, diag.getLineNo(),
      diag.getColumnNo(), diag.getKind(), diag.getMessage(),
      diag.getLineContents(), diag.getRanges(), diag.getFixIts());
}

std::string print(const llvm::SMDiagnostic &diag, llvm::StringRef name) {
  std::string text;
  llvm::raw_string_ostream os(text);
  Q::printDiagnostic(renamed(diag, name), "kelvo", os, /*showColors=*/false);
  return text;
}

/// Whether the message's own texts name the cell, apart from its file.
bool namesCell(const llvm::SMDiagnostic &diag, llvm::StringRef cellName) {
  if (diag.getMessage().contains(cellName) ||
      diag.getLineContents().contains(cellName))
    return true;
  for (const llvm::SMFixIt &fixIt : diag.getFixIts())
    if (fixIt.getText().contains(cellName))
      return true;
  return false;
}

} // namespace

std::optional<CellRefusal>
CellRefusal::make(llvm::ArrayRef<Diagnostic> diagnostics,
                  llvm::ArrayRef<PrintedMessage> printed,
                  llvm::StringRef cellName) {
  if (cellName.empty())
    return std::nullopt;
  CellRefusal refusal;
  size_t next = 0;
  for (const Diagnostic &diagnostic : diagnostics) {
    Said said{diagnostic.severity, {}};
    llvm::StringRef rest = diagnostic.message;
    auto addText = [&](llvm::StringRef text) {
      if (!text.empty())
        said.segments.push_back({text.str(), std::nullopt});
    };
    while (!rest.empty()) {
      // A message the printer left out (one said already) is passed over.
      size_t at = llvm::StringRef::npos;
      while (next < printed.size() &&
             (printed[next].text.empty() ||
              (at = rest.find(printed[next].text)) == llvm::StringRef::npos))
        ++next;
      if (next == printed.size()) {
        addText(rest);
        break;
      }
      addText(rest.take_front(at));
      const PrintedMessage &message = printed[next++];
      rest = rest.drop_front(at + message.text.size());
      if (message.shown.getFilename() != cellName) {
        addText(message.text);
        continue;
      }
      if (namesCell(message.shown, cellName) ||
          print(message.shown, cellName) != message.text)
        return std::nullopt;
      said.segments.push_back({std::string(), message.shown});
    }
    for (const Segment &segment : said.segments)
      if (!segment.own && llvm::StringRef(segment.text).contains(cellName))
        return std::nullopt;
    refusal.diagnostics.push_back(std::move(said));
  }
  return refusal;
}

std::vector<Diagnostic> CellRefusal::sayFor(llvm::StringRef cellName) const {
  std::vector<Diagnostic> result;
  for (const Said &said : diagnostics) {
    Diagnostic diagnostic{said.severity, {}};
    for (const Segment &segment : said.segments)
      diagnostic.message +=
          segment.own ? print(*segment.own, cellName) : segment.text;
    result.push_back(std::move(diagnostic));
  }
  return result;
}
