//===- CrashReporter.cpp - Source context in crash reports ----------------===//

#include "BROX/ZarnParser/State/CrashReporter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX::LIT;

// Prints one source position with its description, then quotes the source line and marks the
// column under it. An invalid position prints nothing, and one that lies in no buffer stops after
// the first line, since there is no text to quote.
void CrashReporter::print(llvm::raw_ostream &os) const {
  if (!loc.isValid())
    return;
  os << "Crash " << description << " at " << state.translateLocation(loc)
     << "\n";
  llvm::SourceMgr &sourceMgr = state.getSourceMgr();
  unsigned bufferID = sourceMgr.FindBufferContainingLoc(loc);
  if (bufferID == 0)
    return;
  llvm::StringRef text = sourceMgr.getMemoryBuffer(bufferID)->getBuffer();
  size_t offset = loc.getPointer() - text.data();
  size_t lineStart = text.find_last_of("\n\r", offset == 0 ? 0 : offset - 1);
  lineStart =
      lineStart == llvm::StringRef::npos || offset == 0 ? 0 : lineStart + 1;
  size_t lineEnd = text.find_first_of("\n\r", offset);
  if (lineEnd == llvm::StringRef::npos)
    lineEnd = text.size();
  llvm::StringRef line = text.slice(lineStart, lineEnd);
  os << "    >> " << line << "\n";
  // Tabs stay tabs, so that the marker lines up however they are shown.
  size_t column = offset - lineStart;
  // Seven spaces, the width of the prefix before the quoted line.
  os << "       ";
  for (size_t i = 0; i < line.size(); ++i)
    os << (i == column ? '^' : line[i] == '\t' ? '\t' : ' ');
  // At the end of the line no character is left to mark, so the loop has written no caret.
  if (column == line.size())
    os << "^<";
  os << "\n";
}
