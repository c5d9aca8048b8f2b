//===- InteractiveParser.h - Notebook and REPL cells as modules -*- C++ -*-===//
//
// The cell parser rewrites the text of one notebook or REPL cell into a
// generated cell function plus the cell's declarations, parses that text
// with the front end in the session's MLIR context, keeps the persistent
// variables of earlier cells and maps diagnostics back to the cell's own
// lines. One parser belongs to one interactive session and is used on that
// session's thread only.
//
// Per cell the session calls `parse`, then `retellEarlierFailures` with what
// the cell's compilation keeps, `commit` once the cell compiled and its
// function was found, then `activateVariables` once it ran cleanly.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_CELLPARSER_INTERACTIVEPARSER_H
#define BROX_CELLPARSER_INTERACTIVEPARSER_H

#include "BROX/CellParser/CellRefusal.h"
#include "BROX/Session/SessionOptions.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "mlir/IR/Types.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace llvm {
class SMDiagnostic;
class SourceMgr;
} // namespace llvm

namespace mlir {
class MLIRContext;
class Operation;
} // namespace mlir

namespace Q::BROX {
class CompilationOptions;
} // namespace Q::BROX

namespace Q::BROX::LIT {
class ASTDecl;
} // namespace Q::BROX::LIT

namespace kelvo {

/// Whether a cell can run as it stands; the values are the protocol's.
enum class CompletenessStatus : int32_t {
  Complete = 0,
  Incomplete = 1,
  Invalid = 2,
};

struct CompletenessResult {
  CompletenessStatus status = CompletenessStatus::Complete;
  /// Spaces suggested for the next line; empty unless `Incomplete`.
  std::string indent;
};

/// The documentation of the name under a cursor.
struct InspectionResult {
  bool found = false;
  /// Empty when not found.
  std::string markdown;
};

/// One completion candidate for an editor.
struct CompletionItem {
  /// The name the editor inserts.
  std::string text;
  /// Markdown describing the candidate; may be empty.
  std::string documentation;
  /// The tooling layer's kind: 0 other, 1 package, 2 module, 3 struct,
  /// 4 function, 5 struct field, 6 variable, 7 trait.
  uint32_t kind = 0;
  /// The declaration text; empty for candidates from the parser.
  std::string signature;
};

struct CompletionResult {
  std::vector<CompletionItem> items;
  /// Byte offsets of the partial name the chosen `text` replaces.
  size_t cursorStart = 0;
  size_t cursorEnd = 0;
};

class InteractiveParser {
public:
  class Impl;

  /// A variable a cell declared with a top-level `var`; its slot is its
  /// position among the active variables.
  struct PersistentVar {
    /// As spelled in the cell, a backtick name without its backticks.
    std::string name;
    /// The element type of the reference the variable's `lit.var.decl`
    /// yields in the cell function.
    mlir::Type type;
  };

  /// A cell the front end accepted.
  struct Cell {
    /// The `lit.file_module` declaration built from the wrapper.
    Q::BROX::LIT::ASTDecl *module = nullptr;
    /// The cell function, a `lit.fn`.
    Q::ZarnASTDeclRef entry;
    /// The function that runs the cell's statements, a `lit.fn`: `entry`, or
    /// the one it calls with the earlier cells' variables it binds.
    Q::ZarnASTDeclRef body;
    /// The cell text exactly as given.
    std::string code;
    /// The cell's declaration lines after dedenting, each ending in "\n".
    std::string declarations;
    std::string bufferName;
    /// Variables declared by a top-level `var`, in order of first
    /// appearance.
    std::vector<PersistentVar> newVars;
    /// The cell's top-level variables whose values end in the cell, so that
    /// no later cell sees them: those it moves out for good, and those
    /// holding a borrowed value that it uses itself.
    std::vector<std::string> movedOutVars;
    std::vector<std::string> borrowingVars;
    /// The extensions of earlier cells that the cell's own extensions
    /// replace, which count no more for the structs they extend.
    std::vector<mlir::Operation *> replacedExtensions;

    /// Whether the cell leaves later cells nothing to name: it declares
    /// nothing and keeps no variable.
    bool leavesNothingNamed() const {
      return declarations.empty() && newVars.empty();
    }
  };

  /// `mlirContext` and `compilationOptions` must outlive the parser.
  InteractiveParser(mlir::MLIRContext &mlirContext,
                    const Q::BROX::CompilationOptions &compilationOptions,
                    std::vector<std::string> importDirectories);
  ~InteractiveParser();
  InteractiveParser(const InteractiveParser &) = delete;
  InteractiveParser &operator=(const InteractiveParser &) = delete;

  /// Wraps and parses one cell. No result means the cell is rejected; the
  /// reasons are appended to `diagnostics`.
  std::optional<Cell> parse(llvm::StringRef code, llvm::StringRef bufferName,
                            llvm::StringRef functionName,
                            std::vector<Diagnostic> &diagnostics);

  /// Makes the cell's declarations visible to later cells and to the
  /// tooling context. The module of a cell that leaves nothing named, like
  /// that of a cell never committed, is erased by the next `parse`: the
  /// cell's module, entry and body are the caller's only until then.
  void commit(const Cell &cell);

  /// Appends the cell's new variables to the active ones, and remembers
  /// the variables whose values ended in the cell, which a later cell is
  /// told of when it names one.
  void activateVariables(const Cell &cell);

  /// Tells again, through the source manager, what an earlier cell's
  /// front end reported of each declaration that failed to resolve there
  /// and whose operation `isKept` says the parsed cell's compilation keeps:
  /// such a declaration holds only what its resolution got through, and
  /// the cell reaches it through code that resolved cleanly, as through a
  /// function of another module that calls it. Whether there was one.
  bool
  retellEarlierFailures(llvm::function_ref<bool(mlir::Operation *)> isKept);

  /// Every cell and wrapper buffer of the session; the session attaches its
  /// diagnostic handler to it while a cell runs.
  llvm::SourceMgr &getSourceManager();

  /// A diagnostic about the wrapper of the last parsed cell in the cell's
  /// own coordinates, printed as `parse` prints the front end's; none for a
  /// warning, remark or note outside the cell's text.
  std::optional<Diagnostic> mapDiagnostic(const llvm::SMDiagnostic &diag);

  /// While `sink` is given, each message about a place that `parse` and
  /// `mapDiagnostic` print is added to it, with what it was printed from.
  void recordPrintedMessages(std::vector<PrintedMessage> *sink);

  /// Forgets where the wrapper of the cell parsed last came from: the cell
  /// was refused, so no later message or failure is at its places.
  void forgetRefusedCell();

  /// Forgets where the wrapper of the cell `bufferName` came from, a cell
  /// that left nothing named and whose code is gone: no code and no later
  /// message is at its places.
  void forgetFreedCell(llvm::StringRef bufferName);

  /// Whether the last `parse`, or the compilation of its cell, made a
  /// declaration of another module than the cell's fail for the first
  /// time: a later text that keeps it is told that failure, where it
  /// compiled before. Nothing else a refused cell leaves changes what
  /// another text reads.
  bool failedEarlierDeclarations() const;

  /// The name of the generated wrapper of the cell named `bufferName`, the
  /// file its compiled code stands in.
  static std::string wrapperName(llvm::StringRef bufferName);

  /// A place of compiled code, `file`:`line`:`column`, in the words the
  /// user wrote it in: a place in a cell's wrapper becomes the cell's name,
  /// line and column ("Zarn cell 2:1:7"); a place in the wrapper's own code
  /// gives none; any other file is named as it is. A place in a cell is
  /// named `shownAs` when that is given: the cell that ran the same text.
  std::optional<std::string> describePlace(llvm::StringRef file, size_t line,
                                           size_t column,
                                           llvm::StringRef shownAs = {});

  /// `describePlace` for any thread, while the session's thread parses on:
  /// a place in a cell's wrapper is named by the cell that parsed it.
  std::optional<std::string> describePlaceFromAnyThread(llvm::StringRef file,
                                                        size_t line,
                                                        size_t column) const;

  /// How many committed cells the completion and inspection context holds
  /// or parses at its next request: those that declare something or keep
  /// a variable.
  size_t getToolingCellCount() const;

  /// Whether `text` is a whole cell, judged from its tokens alone: an
  /// unbalanced closing bracket makes it invalid; an open bracket, a lexer
  /// complaint or a trailing operator that wants an operand makes it
  /// incomplete. Nothing is reported and the front end's record of emitted
  /// errors is left clear.
  CompletenessResult isComplete(llvm::StringRef text);

  /// The completions at byte `cursor` of `text` (clamped to its end): the
  /// tooling context's candidates, then the session's variables that
  /// start with the partial name and were not offered already.
  CompletionResult complete(llvm::StringRef text, size_t cursor);

  /// The markdown of what the name at byte `cursor` of `text` resolves to
  /// in the tooling context, else of the session variable or member of that
  /// name; not found for a cursor beyond the text.
  InspectionResult inspect(llvm::StringRef text, size_t cursor);

private:
  std::unique_ptr<Impl> impl;
};

} // namespace kelvo

#endif // BROX_CELLPARSER_INTERACTIVEPARSER_H
