//===- CellRefusal.h - A refused cell's diagnostics said again -*- C++ -*-===//
//
// What the cell parser printed about a refused cell, kept in a form that
// can be printed again for a later cell of the same text: such a cell is
// told what the first was told, under its own name, without being parsed.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_CELLPARSER_CELLREFUSAL_H
#define BROX_CELLPARSER_CELLREFUSAL_H

#include "BROX/Session/SessionOptions.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SourceMgr.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvo {

/// One message about a place as the cell parser printed it, with what it
/// printed it from.
struct PrintedMessage {
  std::string text;
  llvm::SMDiagnostic shown;
};

class CellRefusal {
public:
  /// The diagnostics of the refused cell `cellName` taken apart into the
  /// `printed` messages, in their order, and the text between them. None
  /// unless every place the cell's name appears in is the file of one of
  /// those messages, which prints the same again under that name.
  static std::optional<CellRefusal> make(llvm::ArrayRef<Diagnostic> diagnostics,
                                         llvm::ArrayRef<PrintedMessage> printed,
                                         llvm::StringRef cellName);

  /// The diagnostics again, the messages in the refused cell's file under
  /// `cellName`.
  std::vector<Diagnostic> sayFor(llvm::StringRef cellName) const;

private:
  struct Segment {
    std::string text;
    /// A message in the cell's own file, printed again under another name.
    std::optional<llvm::SMDiagnostic> own;
  };
  struct Said {
    int32_t severity;
    std::vector<Segment> segments;
  };
  std::vector<Said> diagnostics;
};

} // namespace kelvo

#endif // BROX_CELLPARSER_CELLREFUSAL_H
