//===- CellParserImpl.h - The cell parser's front-end pieces ----*- C++ -*-===//
//
// Private to the cell parser: the bracket tracking and the lexing passes
// over a cell buffer, and the tooling state, the second front-end context
// into which every committed cell is parsed again for completion and
// inspection.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_CELLPARSER_CELLPARSERIMPL_H
#define BROX_LIB_CELLPARSER_CELLPARSERIMPL_H

#include "BROX/CellParser/InteractiveParser.h"

#include "BROX/ZarnParser/Lex/Token.h"
#include "BROX/ZarnParser/Parse/ParserListener.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "BROX/ZarnTooling/REPLListener.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/SMLoc.h"
#include "llvm/Support/SourceMgr.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::detail {

using BracketStack = llvm::SmallVector<Q::BROX::LIT::Token::Kind, 8>;

/// Pushes an opening bracket; a closing one pops its matching opener and
/// clears the whole stack otherwise.
void updateBrackets(const Q::BROX::LIT::Token &token, BracketStack &stack);

/// The names a cell declares with a `var` at its top level, outside
/// brackets, in order of first appearance, from the cell buffer `bufferId`;
/// `places`, when given, receives where each name first appears.
std::vector<std::string>
collectCellVariableNames(Q::BROX::LIT::SharedState &state, unsigned bufferId,
                         std::vector<llvm::SMLoc> *places = nullptr);

/// Those of `names` whose value the cell moves out for good: the latest
/// mention of each is a move ("name^") in a statement of the top level. The
/// session does not keep them.
std::vector<std::string>
collectMovedOutNames(Q::BROX::LIT::SharedState &state, unsigned bufferId,
                     llvm::ArrayRef<std::string> names);

/// Those of `names`, the cell's own variables, that the cell names again
/// after declaring them: the cell itself uses their values.
std::vector<std::string>
collectNamesUsedAgain(Q::BROX::LIT::SharedState &state, unsigned bufferId,
                      llvm::ArrayRef<std::string> names);

/// The names a cell binds with a `ref` at its top level, outside brackets,
/// with the place of each name, from the cell buffer `bufferId`.
std::vector<std::pair<std::string, llvm::SMLoc>>
collectCellReferenceNames(Q::BROX::LIT::SharedState &state, unsigned bufferId);

/// Lexes the cell buffer `bufferId` and reports, through the diagnostics of
/// `state`, the first error of the lexer or else the innermost bracket the
/// cell's statements leave open. A bracket that a declaration leaves open
/// is the parser's to report, as in a file.
void checkCellTokens(Q::BROX::LIT::SharedState &state, unsigned bufferId);

/// The byte range of the cell's final top-level expression statement, when
/// it is one that is displayed.
std::optional<llvm::SMRange> findDisplayRange(Q::BROX::LIT::SharedState &state,
                                              unsigned bufferId);

/// The persistent variables `names` become, each typed by the element type
/// of the reference its first `lit.var.decl` in the cell function `entry`
/// yields. None when `entry` holds no `lit.fn` or a name has no
/// declaration there. From source every collected name is declared: the
/// persist call the wrapper writes for it would not resolve otherwise.
std::optional<std::vector<InteractiveParser::PersistentVar>>
collectDeclaredVarTypes(Q::BROX::LIT::ASTDecl &entry,
                        llvm::ArrayRef<std::string> names);

/// The completeness answer for `text`, lexed where it lies with the
/// diagnostics of `state`, which must report through `sourceMgr`; no
/// buffer is added. What the lexer complains about is discarded.
CompletenessResult checkCompleteness(Q::BROX::LIT::SharedState &state,
                                     llvm::SourceMgr &sourceMgr,
                                     llvm::StringRef text);

/// "var name: Type", the type printed as source with `state`.
std::string
persistentVariableDeclaration(const InteractiveParser::PersistentVar &variable,
                              Q::BROX::LIT::SharedState &state);

/// The variable's markdown, shaped like a declaration's in the tooling
/// layer.
std::string
persistentVariableMarkdown(const InteractiveParser::PersistentVar &variable,
                           Q::BROX::LIT::SharedState &state);

/// The variables, of those in `variables` at the positions `slots` gives
/// by name, that `text` names, in slot order. The tooling parses bind only
/// these: a parse costs more with every variable it binds, and one the text
/// does not name cannot change what the parse finds.
std::vector<InteractiveParser::PersistentVar>
selectNamedVariables(llvm::StringRef text,
                     llvm::ArrayRef<InteractiveParser::PersistentVar> variables,
                     const llvm::StringMap<size_t> &slots);

class ToolingState;

/// The cell's completions: the tooling context's candidates, the parse
/// binding the variables `named` (those `text` names), then the variables
/// `vars` whose names start with the partial name and were not offered yet,
/// their types printed with `state`.
CompletionResult
completeCell(ToolingState &tooling, Q::BROX::LIT::SharedState &state,
             llvm::ArrayRef<InteractiveParser::PersistentVar> vars,
             llvm::ArrayRef<InteractiveParser::PersistentVar> named,
             llvm::StringRef text, size_t cursor);

/// The documentation under the cursor; see `InteractiveParser::inspect`.
/// `vars` are the variables `text` names.
InspectionResult
documentCellAtCursor(ToolingState &tooling,
                     llvm::ArrayRef<InteractiveParser::PersistentVar> vars,
                     llvm::StringRef text, size_t cursor);

/// Records the declarations names resolve to while enabled.
class ReferenceCollector : public Q::BROX::LIT::ParserListener {
public:
  struct Reference {
    llvm::SmallVector<Q::BROX::LIT::ASTDecl *, 6> decls;
    llvm::SMRange range;
  };

  ~ReferenceCollector() override;
  bool isInterestedInLoc(llvm::SMLoc) override { return enabled; }
  void onRef(llvm::ArrayRef<Q::BROX::LIT::ASTDecl *> candidates,
             llvm::StringRef name, llvm::SMRange range) override;

  bool enabled = false;
  std::vector<Reference> references;
};

/// The tooling context's listener: it hears nothing and keeps no variable,
/// so the context knows only the variables each request passes in.
class REPLListener : public Q::ZarnParserREPLListener {
public:
  ~REPLListener() override;
  void notifyWrappedExpr(llvm::StringRef) override {}
  void notifyFixedExpr(llvm::StringRef) override {}
  void notifyDiagnostics(llvm::ArrayRef<llvm::SMDiagnostic>) override {}
  bool shouldPersistVariable(llvm::StringRef, mlir::Type) override {
    return false;
  }
};

/// The completion and inspection context of a cell parser.
class ToolingState {
public:
  ToolingState(mlir::MLIRContext &mlirContext,
               const Q::BROX::CompilationOptions &compilationOptions,
               std::vector<std::string> importDirectories);
  ~ToolingState();

  /// The tooling context's candidates at `cursor` of `text`, clamped to
  /// its end, with the partial name before it as the range to replace.
  CompletionResult
  complete(llvm::StringRef text, size_t cursor,
           llvm::ArrayRef<InteractiveParser::PersistentVar> variables);

  /// The documentation of the word at `cursor` when no resolved name
  /// gives one: a member's from the completions after its dot, else a
  /// session variable's.
  InspectionResult documentWordAtCursor(
      llvm::StringRef text, size_t cursor,
      llvm::ArrayRef<InteractiveParser::PersistentVar> variables);

  /// Records a committed cell, whose declarations are to be parsed into
  /// the context after the last cell it accepted; its statements declare
  /// nothing a request names. The parse waits for the next request: a
  /// cell's run should not pay for it.
  void commitCell(const InteractiveParser::Cell &cell);

  /// Parses the cells committed since the last request, in their order.
  void catchUp();

  /// The committed cells parsed here or waiting to be.
  size_t getCellCount() const { return parsed.size() + pending.size(); }

  /// Called after each completion or inspection parse, with the size of
  /// the text it parsed, once the answer holds nothing of the context: each
  /// parse leaves its module and buffer there. Once what the requests since the
  /// context was made left outweighs both `kRequestBytesBeforeRebuild` and
  /// what the cells hold, the context is made anew from the cells alone, so
  /// that what requests leave stays below what the cells hold, and a request
  /// larger than the cells leaves nothing; the rebuild costs what the cells
  /// do, which the requests since the last one outweigh, so a request costs
  /// time about linear in its text.
  void finishRequest(size_t parsedBytes);
  /// What a parse leaves besides its text, in bytes of text: a request's
  /// wrapper module leaves about what four cells' declarations keep.
  static constexpr size_t kCellOverheadBytes = 1024;
  static constexpr size_t kRequestOverheadBytes = 4 * kCellOverheadBytes;
  /// Short requests made before the context is made anew however few the
  /// cells: a new context first reads the standard library again.
  static constexpr size_t kRequestsBeforeRebuild = 50;
  static constexpr size_t kRequestBytesBeforeRebuild =
      kRequestsBeforeRebuild * kRequestOverheadBytes;

  /// The (name, type) pairs the parser context takes, in the same order.
  /// A type the cells declared names the cell parser's module of its cell;
  /// here it names the module that cell became in this context.
  std::vector<Q::ZarnParserContext::PersistentVariable>
  variableTypes(llvm::ArrayRef<InteractiveParser::PersistentVar> variables);

  // Destroyed in reverse: the parser context before its configuration, the
  // collector and the source manager it reads.
  llvm::SourceMgr sourceMgr;
  ReferenceCollector referenceCollector;
  Q::BROX::LIT::ParserConfig config;
  std::unique_ptr<Q::ZarnParserContext> parserContext;
  REPLListener replListener;
  /// The cell parser's module of each cell this context accepted, by symbol
  /// name, to the symbol name of this context's module of that cell.
  llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> cellModules;

private:
  /// A committed cell not yet parsed here.
  struct PendingCell {
    std::string code;
    std::string bufferName;
    /// The symbol of the cell parser's module of the cell.
    mlir::StringAttr cellModule;
  };

  void parseCell(const PendingCell &cell);
  /// A fresh source manager and parser context with every committed cell
  /// parsed into it again, in order.
  void rebuild();

  std::vector<std::string> importDirectories;
  std::vector<PendingCell> pending;
  /// Every cell parsed here so far, in order, for a rebuild.
  std::vector<PendingCell> parsed;
  /// What the cells of `parsed` weigh, and what the requests since the
  /// context was made left, in bytes of text with each parse's overhead.
  size_t cellBytes = 0;
  size_t requestBytesSinceRebuild = 0;
};

} // namespace kelvo::detail

#endif // BROX_LIB_CELLPARSER_CELLPARSERIMPL_H
