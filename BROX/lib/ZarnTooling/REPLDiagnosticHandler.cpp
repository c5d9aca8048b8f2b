//===- REPLDiagnosticHandler.cpp - The diagnostics of one REPL parse ------===//
//
// While an expression is parsed, every diagnostic is mapped to the user's
// text as it arrives. Afterwards the listener hears them all, and the
// fix-its are applied to the user's text in order: a parse whose errors all
// carry applicable fix-its yields the corrected text, but it still failed.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnTooling/REPLText.h"

using namespace Q;
using namespace Q::detail;

void REPLDiagnosticHandler::handleDiagnostic(const llvm::SMDiagnostic &diag,
                                             void *context) {
  auto *handler = static_cast<REPLDiagnosticHandler *>(context);
  handler->diagnostics.push_back(handler->locMapper.mapDiagnostic(diag));
}

namespace {

/// The user's text with fix-its applied one after the other; each must lie
/// inside the text and after the one before it.
class FixedText {
public:
  explicit FixedText(llvm::StringRef exprText) : exprText(exprText) {}

  bool apply(const llvm::SMFixIt &fixIt) {
    llvm::SMRange range = fixIt.getRange();
    if (!range.Start.isValid() || !range.End.isValid())
      return false;
    const char *start = range.Start.getPointer();
    const char *end = range.End.getPointer();
    if (start < exprText.begin() + position || end < start ||
        end > exprText.end())
      return false;
    text += exprText.slice(position, start - exprText.begin());
    text += fixIt.getText();
    position = end - exprText.begin();
    return true;
  }

  std::string finish() {
    text += exprText.substr(position);
    return std::move(text);
  }

private:
  llvm::StringRef exprText;
  std::string text;
  size_t position = 0;
};

} // namespace

bool REPLDiagnosticHandler::processDiagnostics() {
  if (diagnostics.empty())
    return true;
  listener.notifyDiagnostics(diagnostics);

  FixedText fixed(exprText);
  bool hasFixIts = false;
  bool anyError = false;
  for (const llvm::SMDiagnostic &diag : diagnostics) {
    bool isError = diag.getKind() == llvm::SourceMgr::DK_Error;
    anyError |= isError;
    if (diag.getFixIts().empty()) {
      if (isError)
        return false;
      continue;
    }
    for (const llvm::SMFixIt &fixIt : diag.getFixIts())
      if (!fixed.apply(fixIt))
        return false;
    hasFixIts = true;
  }
  if (hasFixIts)
    listener.notifyFixedExpr(fixed.finish());
  return !anyError;
}
