//===- PrintableDiagnostic.h - Diagnostics safe for a terminal --*- C++ -*-===//
//
// A diagnostic quotes source bytes: its excerpt, and often its message and
// file name. Source is untrusted; a control byte echoed raw can move the
// cursor, clear the screen or retitle the terminal. Before a diagnostic is
// printed as text its bytes are made visible instead.
//
//===----------------------------------------------------------------------===//

#ifndef IR_DIAGNOSTICS_PRINTABLEDIAGNOSTIC_H
#define IR_DIAGNOSTICS_PRINTABLEDIAGNOSTIC_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q {

/// `text` with every byte a terminal could take for a command written as
/// "\xHH": the C0 controls but tab and line feed, DEL, the C1 controls in
/// their UTF-8 form and bytes that are not valid UTF-8. Tabs, line feeds
/// (a message may span lines) and valid UTF-8 stay as they are.
std::string escapeControlBytes(llvm::StringRef text);

/// Whether `escapeControlBytes` would change `text`.
bool hasControlBytes(llvm::StringRef text);

/// `diag` with its file name, message, excerpt and fix-it texts escaped,
/// its caret, ranges and fix-its moved to the columns the escaped excerpt
/// gives them.
llvm::SMDiagnostic makePrintable(const llvm::SMDiagnostic &diag);

/// Prints `diag` as `llvm::SMDiagnostic::print` does with its kind label
/// and location, made printable; the location keeps the source's column
/// while the caret follows the escaped excerpt. On a line with characters
/// of several bytes, where LLVM leaves the caret line out, the caret line
/// is printed too, with each mark under its character. A line of over 4 KiB
/// is not quoted.
void printDiagnostic(const llvm::SMDiagnostic &diag, const char *progName,
                     llvm::raw_ostream &os, bool showColors);

/// A source manager's diagnostic handler that prints as the source manager
/// does without one, the files that included the diagnostic's first, to
/// the standard error stream, but made printable.
void printPrintableDiagnostic(const llvm::SMDiagnostic &diag, void *context);

} // namespace Q

#endif // IR_DIAGNOSTICS_PRINTABLEDIAGNOSTIC_H
