//===- ToolingState.cpp - The cell parser's completion context ------------===//
//
// Completion and inspection must know the session's declarations without
// touching the front-end state cells execute in, so every committed cell
// is parsed a second time into a context of its own. That context keeps no
// variables: each request passes the active ones in.
//
//===----------------------------------------------------------------------===//

#include "CellParserImpl.h"

#include "BROX/ZarnTooling/ZarnParserContext.h"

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
    std::vector<std::string> importDirectories) {
  sourceMgr.setIncludeDirs(std::move(importDirectories));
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

std::vector<Q::ZarnParserContext::PersistentVariable>
ToolingState::variableTypes(
    llvm::ArrayRef<InteractiveParser::PersistentVar> variables) {
  std::vector<Q::ZarnParserContext::PersistentVariable> result;
  result.reserve(variables.size());
  for (const InteractiveParser::PersistentVar &variable : variables)
    result.emplace_back(variable.name, variable.type);
  return result;
}
