//===- CellText.h - A cell's wrapper text and its source map ----*- C++ -*-===//
//
// The pure text pieces of the cell parser, reached by the parser, the tests
// and the fuzzer without a front end: the lines of a cell sorted into
// statements and declarations, the wrapper text written around them with
// the runs of cell text it copies, the mapping of positions between the
// wrapper and the cell, and the rewriting of a wrapper diagnostic into the
// cell's coordinates.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_CELLPARSER_CELLTEXT_H
#define BROX_CELLPARSER_CELLTEXT_H

#include "BROX/Session/SessionOptions.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/SourceMgr.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo {
struct PrintedMessage;
} // namespace kelvo

namespace kelvo::detail {

/// Where each run of copied cell text landed in a cell's wrapper. Generated
/// text has no mapping.
struct CellSourceMap {
  struct Mapping {
    /// Where the run begins in the cell buffer.
    llvm::SMLoc cellLoc;
    size_t length = 0;
    /// The run's offset from the start of the wrapper text.
    size_t wrapperOffset = 0;
  };

  /// The first character of the wrapper buffer; unset until it exists.
  llvm::SMLoc wrapperStart;
  size_t wrapperLength = 0;
  /// In the order the runs were written: increasing offsets, no overlap.
  std::vector<Mapping> mappings;
  /// The wrapper's and the cell's names and the cell's text, which a place
  /// met outside the session's thread is put in words with: that thread
  /// cannot use the source manager.
  std::string wrapperName;
  std::string cellName;
  llvm::StringRef cellText;

  /// Records that `text`, a view into the cell buffer, is written at
  /// `wrapperOffset`.
  void add(llvm::StringRef text, size_t wrapperOffset);

  /// The cell position of wrapper position `loc`, or an unset position. The
  /// end of a run (one past its last byte) still maps.
  llvm::SMLoc mapToCell(llvm::SMLoc loc) const;

  /// The wrapper position of cell position `loc`, or an unset position:
  /// the inverse of `mapToCell` on copied text.
  llvm::SMLoc mapToWrapper(llvm::SMLoc loc) const;
};

/// The lines of a cell after the common indentation is removed; each is a
/// view into `code` without its line end. Empty pieces are kept.
std::vector<llvm::StringRef> splitCellLines(llvm::StringRef code);

/// The lines of a cell sorted: statements run inside the cell function,
/// declarations move to module level, in the order of the cell.
struct CellLines {
  std::vector<llvm::StringRef> statements;
  std::vector<llvm::StringRef> declarations;
};

/// Sorts the lines of `splitCellLines` into statements and declarations;
/// empty lines outside declaration bodies are dropped.
CellLines classifyCellLines(llvm::ArrayRef<llvm::StringRef> lines);

/// What the wrapper text is written from besides the cell.
struct CellWrapperInput {
  llvm::StringRef functionName;
  /// The slot of every active persistent variable, by its name; the slots
  /// run from 0 up to their number. Null when there is none.
  const llvm::StringMap<size_t> *activeSlots = nullptr;
  /// The variables the cell declares with a top-level `var`.
  llvm::ArrayRef<std::string> newNames;
  /// The byte range of the expression to display, inside the cell buffer.
  /// A range that does not lie in the statement lines displays nothing.
  std::optional<llvm::SMRange> displayRange;
};

/// A cell's wrapper text, its declarations and where the cell text went.
struct CellWrapper {
  std::string text;
  /// The declaration lines, each followed by "\n".
  std::string declarations;
  /// The runs of cell text copied into `text`; its wrapper fields are unset.
  CellSourceMap sourceMap;
  /// Whether the display call was written.
  bool displays = false;
  /// The slots of the active variables the cell function binds, ascending:
  /// those its statements name.
  std::vector<size_t> boundSlots;
  /// The function that runs the statements, when it is not the cell
  /// function: one that takes the bound variables as arguments.
  std::string bodyName;
  /// Where in `text` the declarations begin, after the cell function.
  size_t declarationsStart = 0;
  /// A run of `text`, from `start` up to `end`, that the wrapper's own
  /// blocks and brackets enclose `levels` deeper than the same text would
  /// stand in a function's body in a file.
  struct DeeperRun {
    size_t start;
    size_t end;
    unsigned levels;
  };
  /// The statements and the displayed expression: the nesting limit allows
  /// them that much more, so that a cell nests as deep as a file.
  std::vector<DeeperRun> deeperRuns;
  /// Where in `text` the statement that moves each of `input.newNames` into
  /// its slot begins and ends, in their order.
  std::vector<std::pair<size_t, size_t>> persistRanges;
};

/// The words of `lines` and the texts between backticks: every name they
/// can refer to. Strings and comments add words too, so a variable they
/// name is taken as named.
llvm::StringSet<> collectMentionedNames(llvm::ArrayRef<llvm::StringRef> lines);

/// Writes the wrapper of the cell `code`: a cell function named
/// `input.functionName` that binds the active variables its statements name
/// to their slots,
/// runs the statements inside a `try` block, displays the final expression,
/// moves the new variables into their slots and hands a raised error to the
/// support module. The support module's imports come before it and the
/// declarations after it, last, so that the cell's text ends the wrapper.
CellWrapper writeCellWrapper(llvm::StringRef code,
                             const CellWrapperInput &input);

/// The severity a cell diagnostic of `kind` gets: error 2, warning 1, remark
/// and note 0.
int32_t getCellSeverity(llvm::SourceMgr::DiagKind kind);

/// Rewrites a diagnostic that points into the wrapper of `map` into the cell
/// buffer of `sourceMgr`: position, line, column, excerpt, ranges and
/// fix-its. None when its position does not map.
std::optional<llvm::SMDiagnostic>
mapDiagnosticToCell(const llvm::SMDiagnostic &diag, const CellSourceMap &map,
                    const llvm::SourceMgr &sourceMgr);

/// What a diagnostic that reached the cell handler becomes: none for a
/// warning, remark or note whose position does not map, unless it lies in
/// a file the cell imported; else the diagnostic in cell coordinates where
/// it maps, printed as the source manager prints it under the program name
/// "kelvo". `printed`, when given, receives the text and what it was
/// printed from.
std::optional<Diagnostic>
translateCellDiagnostic(const llvm::SMDiagnostic &diag,
                        const CellSourceMap &map,
                        const llvm::SourceMgr &sourceMgr,
                        std::vector<PrintedMessage> *printed = nullptr);

/// `translateCellDiagnostic` with the map of the cell whose wrapper holds
/// the diagnostic's position, the last of `maps` when none does.
std::optional<Diagnostic>
translateCellDiagnosticIn(const llvm::SMDiagnostic &diag,
                          llvm::ArrayRef<std::unique_ptr<CellSourceMap>> maps,
                          const llvm::SourceMgr &sourceMgr,
                          std::vector<PrintedMessage> *printed = nullptr);

} // namespace kelvo::detail

#endif // BROX_CELLPARSER_CELLTEXT_H
