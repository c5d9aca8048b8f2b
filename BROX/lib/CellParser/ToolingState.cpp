//===- ToolingState.cpp - The cell parser's completion context ------------===//
//
// Completion and inspection must know the session's declarations without
// touching the front-end state cells execute in, so the declarations of
// every committed cell are parsed a second time into a context of its own,
// when the next request comes rather than when the cell runs; its
// statements declare nothing a request could name. That context keeps no
// variables: each request passes the active ones in. A request's parse
// stays in it for good, so it is made anew from the cells once what the
// requests since it was made left outweighs what the cells hold.
//
//===----------------------------------------------------------------------===//

#include "CellParserImpl.h"

#include "BROX/CellParser/CellText.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/MemoryBuffer.h"

#include <algorithm>

using namespace kelvo;
using namespace kelvo::detail;

ReferenceCollector::~ReferenceCollector() = default;

void ReferenceCollector::onRef(
    llvm::ArrayRef<Q::BROX::LIT::ASTDecl *> candidates, llvm::StringRef,
    llvm::SMRange range) {
  if (!enabled)
    return;
  references.push_back({llvm::SmallVector<Q::BROX::LIT::ASTDecl *, 6>(
                            candidates.begin(), candidates.end()),
                        range});
}

REPLListener::~REPLListener() = default;

ToolingState::ToolingState(
    mlir::MLIRContext &mlirContext,
    const Q::BROX::CompilationOptions &compilationOptions,
    std::vector<std::string> importDirectories)
    : importDirectories(std::move(importDirectories)) {
  sourceMgr.setIncludeDirs(this->importDirectories);
  config.context = &mlirContext;
  config.options = &compilationOptions;
  config.fixItHandler = nullptr;
  config.stripFilePrefix.clear();
  config.enableBuiltins = true;
  config.listener = &referenceCollector;
  config.maxNotesPerDiagnostic = 10;
  parserContext = std::make_unique<Q::ZarnParserContext>(sourceMgr, config);
}

ToolingState::~ToolingState() = default;

/// The symbol name of the module `decl` holds.
static mlir::StringAttr getModuleSymbol(Q::BROX::LIT::ASTDecl *decl) {
  auto module = decl ? decl->getOpAs<Q::BROX::LIT::FileModuleOp>() : nullptr;
  return module ? module.getSymNameAttr() : mlir::StringAttr();
}

std::vector<InteractiveParser::PersistentVar>
kelvo::detail::selectNamedVariables(
    llvm::StringRef text,
    llvm::ArrayRef<InteractiveParser::PersistentVar> variables,
    const llvm::StringMap<size_t> &slots) {
  // Found from the text's words, so that a text costs nothing per variable
  // it does not name.
  llvm::StringSet<> mentioned = collectMentionedNames(splitCellLines(text));
  llvm::SmallVector<size_t> named;
  for (const auto &word : mentioned)
    if (auto found = slots.find(word.getKey()); found != slots.end())
      named.push_back(found->second);
  llvm::sort(named);
  std::vector<InteractiveParser::PersistentVar> selected;
  selected.reserve(named.size());
  for (size_t slot : named)
    selected.push_back(variables[slot]);
  return selected;
}

void ToolingState::commitCell(const InteractiveParser::Cell &cell) {
  // A cell that declares nothing and keeps no variable adds nothing a
  // request could find: parsing it here would only make each such cell
  // cost the session twice.
  if (cell.leavesNothingNamed())
    return;
  pending.push_back({cell.code, cell.bufferName, getModuleSymbol(cell.module)});
}

void ToolingState::catchUp() {
  std::vector<PendingCell> cells = std::move(pending);
  pending.clear();
  for (PendingCell &cell : cells) {
    parseCell(cell);
    cellBytes += cell.code.size() + kCellOverheadBytes;
    parsed.push_back(std::move(cell));
  }
}

void ToolingState::finishRequest(size_t parsedBytes) {
  requestBytesSinceRebuild += parsedBytes + kRequestOverheadBytes;
  if (requestBytesSinceRebuild <=
      std::max(kRequestBytesBeforeRebuild, cellBytes))
    return;
  rebuild();
  requestBytesSinceRebuild = 0;
}

void ToolingState::rebuild() {
  // The context points into the buffers, and the collector into the
  // context: both go before the source manager is replaced.
  referenceCollector.references.clear();
  parserContext.reset();
  cellModules.clear();
  sourceMgr = llvm::SourceMgr();
  sourceMgr.setIncludeDirs(importDirectories);
  parserContext = std::make_unique<Q::ZarnParserContext>(sourceMgr, config);
  for (const PendingCell &cell : parsed)
    parseCell(cell);
}

void ToolingState::parseCell(const PendingCell &cell) {
  Q::ZarnParserContext::REPLDeclarations parsed =
      parserContext->parseAcceptedREPLDeclarations(cell.code, cell.bufferName);
  // A cell this context rejects stays unknown here, and so do its types.
  if (!parsed.accepted)
    return;
  mlir::StringAttr toolingModule = getModuleSymbol(parsed.moduleDecl);
  if (cell.cellModule && toolingModule)
    cellModules[cell.cellModule] = toolingModule;
}

std::vector<Q::ZarnParserContext::PersistentVariable>
ToolingState::variableTypes(
    llvm::ArrayRef<InteractiveParser::PersistentVar> variables) {
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](mlir::SymbolRefAttr ref) -> std::optional<mlir::Attribute> {
        auto found = cellModules.find(ref.getRootReference());
        if (found == cellModules.end())
          return std::nullopt;
        return mlir::SymbolRefAttr::get(found->second,
                                        ref.getNestedReferences());
      });
  std::vector<Q::ZarnParserContext::PersistentVariable> result;
  result.reserve(variables.size());
  for (const InteractiveParser::PersistentVar &variable : variables)
    result.emplace_back(variable.name, cellModules.empty()
                                           ? variable.type
                                           : replacer.replace(variable.type));
  return result;
}
