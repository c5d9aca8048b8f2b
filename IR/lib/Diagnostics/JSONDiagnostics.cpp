//===- JSONDiagnostics.cpp - Diagnostics as JSON records ------------------===//

#include "IR/Diagnostics/JSONDiagnostics.h"

#include "llvm/Support/MemoryBuffer.h"

using namespace Q;
using namespace Q::json;

namespace {

/// JSON strings must be UTF-8; invalid bytes of a file name, a source line or
/// a message become replacement characters.
llvm::json::Value toJSONString(llvm::StringRef text) {
  // llvm::json::Value expects its strings to be UTF-8 already, so text taken from a source or a
  // message passes through here first. Both branches give the value its own std::string, so it may
  // outlive `text`.
  if (llvm::json::isUTF8(text))
    return text.str();
  return llvm::json::fixUTF8(text);
}

} // namespace

llvm::json::Value json::toJSON(DiagnosticKind kind) {
  switch (kind) {
  case DiagnosticKind::Error:
    return "error";
  case DiagnosticKind::Warning:
    return "warning";
  default:
    // Every kind but the two above ends up here, DiagnosticKind::Note included.
    return "note";
  }
}

llvm::json::Value json::toJSON(const DiagnosticLocation &location) {
  return llvm::json::Object{{"line", location.line},
                            {"column", location.column}};
}

llvm::json::Value json::toJSON(const DiagnosticRange &range) {
  return llvm::json::Object{{"start", range.start}, {"end", range.end}};
}

llvm::json::Value json::toJSON(const FixIt &fixIt) {
  return llvm::json::Object{{"text", toJSONString(fixIt.text)},
                            {"start", toJSON(fixIt.start)},
                            {"end", toJSON(fixIt.end)}};
}

// Both arrays are written even when empty, so a reader finds `ranges` and `fixIts` in every source
// record.
llvm::json::Value json::toJSON(const SourceDiagnostic &diagnostic) {
  llvm::json::Array ranges;
  for (const DiagnosticRange &range : diagnostic.ranges)
    ranges.push_back(toJSON(range));
  llvm::json::Array fixIts;
  for (const FixIt &fixIt : diagnostic.fixIts)
    fixIts.push_back(toJSON(fixIt));
  return llvm::json::Object{{"file", toJSONString(diagnostic.file)},
                            {"text", toJSONString(diagnostic.text)},
                            {"location", toJSON(diagnostic.location)},
                            {"ranges", std::move(ranges)},
                            {"fixIts", std::move(fixIts)}};
}

llvm::json::Value json::toJSON(const Diagnostic &diagnostic) {
  llvm::json::Object object{{"kind", toJSON(diagnostic.kind)},
                            {"message", toJSONString(diagnostic.message)}};
  // The key is left out, not set to null, when the diagnostic has no source position.
  if (diagnostic.diagnostic)
    object["diagnostic"] = toJSON(*diagnostic.diagnostic);
  return object;
}

Diagnostic json::toDiagnostic(const llvm::SMDiagnostic &diag) {
  Diagnostic result;
  switch (diag.getKind()) {
  case llvm::SourceMgr::DK_Error:
    result.kind = DiagnosticKind::Error;
    break;
  case llvm::SourceMgr::DK_Warning:
    result.kind = DiagnosticKind::Warning;
    break;
  // Remarks have no kind of their own in the output and are folded into notes.
  case llvm::SourceMgr::DK_Remark:
  case llvm::SourceMgr::DK_Note:
    result.kind = DiagnosticKind::Note;
    break;
  }
  result.message = diag.getMessage().str();
  // SMDiagnostic uses -1 for an unknown line or column. Such a diagnostic keeps its kind and
  // message only, and toJSON then writes no `diagnostic` key.
  if (diag.getLineNo() == -1 || diag.getColumnNo() == -1)
    return result;

  SourceDiagnostic source;
  source.file = diag.getFilename().str();
  source.text = diag.getLineContents().str();
  source.location = {diag.getLineNo(), diag.getColumnNo()};
  for (const auto &[start, end] : diag.getRanges())
    source.ranges.push_back({start, end});
  // A fix-it holds pointers into a buffer, and only the source manager can turn those into lines
  // and columns. Without one the fix-its are dropped, while the location and the ranges are still
  // reported.
  if (const llvm::SourceMgr *sourceMgr = diag.getSourceMgr()) {
    for (const llvm::SMFixIt &fixIt : diag.getFixIts()) {
      llvm::SMRange range = fixIt.getRange();
      // A fix-it outside every buffer has no line to give; a guessed one
      // would make a tool edit the wrong text.
      unsigned startBuffer = sourceMgr->FindBufferContainingLoc(range.Start);
      unsigned endBuffer = sourceMgr->FindBufferContainingLoc(range.End);
      // Buffer ids start at 1, and 0 means that no buffer holds the location. Only this fix-it is
      // skipped; the ones after it are still converted.
      if (startBuffer == 0 || endBuffer == 0)
        continue;
      auto [startLine, startColumn] =
          sourceMgr->getLineAndColumn(range.Start, startBuffer);
      auto [endLine, endColumn] =
          sourceMgr->getLineAndColumn(range.End, endBuffer);
      source.fixIts.push_back(FixIt{fixIt.getText().str(),
                                    {startLine, startColumn},
                                    {endLine, endColumn}});
    }
  }
  result.diagnostic = std::move(source);
  return result;
}

void json::writeDiagnostic(llvm::raw_ostream &os,
                           const Diagnostic &diagnostic) {
  // A JSON value streamed this way prints compactly, with line feeds inside strings escaped. The
  // newline therefore ends the record, and a reader can split the stream by lines.
  os << toJSON(diagnostic) << '\n';
}

// Has the signature llvm::SourceMgr expects of a diagnostic handler, hence the `context`
// parameter. Once installed there, it replaces the default printing, so stderr gets the record in
// place of the usual text.
void json::JSONDiagHandler(const llvm::SMDiagnostic &diag, void *context) {
  writeDiagnostic(llvm::errs(), toDiagnostic(diag));
}
