//===- CellDocumentation.cpp - The documentation under a cursor in a cell -===//
//
// The cell is parsed as one more REPL expression of the tooling context
// while the reference collector records every name the front end resolves;
// the first resolved name around the cursor gives the markdown of its
// declarations. The expression is removed again, so that these requests do
// not pile up in the chain. When no resolved name covers the cursor, the word
// there may still be a member or a session variable.
//
//===----------------------------------------------------------------------===//

#include "CellParserImpl.h"

#include "BROX/ZarnTooling/PublicDecl.h"
#include "BROX/ZarnTooling/REPLLocMapper.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MemoryBuffer.h"

using namespace kelvo;
using namespace kelvo::detail;

namespace {

constexpr llvm::StringLiteral kSeparator = "\n---\n\n";

bool isIdentifierChar(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '$';
}

void appendSection(std::string &text, llvm::StringRef section) {
  if (!text.empty())
    text += kSeparator;
  text += section;
}

} // namespace

InspectionResult ToolingState::documentWordAtCursor(
    llvm::StringRef text, size_t cursor,
    llvm::ArrayRef<InteractiveParser::PersistentVar> vars) {
  cursor = std::min(cursor, text.size());
  size_t start = cursor;
  while (start > 0 && isIdentifierChar(text[start - 1]))
    --start;
  size_t end = cursor;
  while (end < text.size() && isIdentifierChar(text[end]))
    ++end;
  llvm::StringRef word = text.slice(start, end);
  if (word.empty())
    return {};

  if (start > 0 && text[start - 1] == '.') {
    std::string joined;
    for (const CompletionItem &item : complete(text, end, vars).items)
      if (item.text == word && !item.documentation.empty())
        appendSection(joined, item.documentation);
    if (joined.empty())
      return {};
    return {true, std::move(joined)};
  }

  for (const InteractiveParser::PersistentVar &variable : vars)
    if (variable.name == word)
      return {true, persistentVariableMarkdown(
                        variable, parserContext->getSharedState())};
  return {};
}

InspectionResult kelvo::detail::documentCellAtCursor(
    ToolingState &tooling,
    llvm::ArrayRef<InteractiveParser::PersistentVar> vars, llvm::StringRef text,
    size_t cursor) {
  if (cursor > text.size())
    return {};
  // Once the answer is made, which copies what it shows, the context may be
  // made anew.
  llvm::scope_exit finish([&] { tooling.finishRequest(text.size()); });
  ReferenceCollector &collector = tooling.referenceCollector;
  collector.references.clear();
  collector.enabled = true;
  unsigned id = tooling.sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(text, "Zarn inspection"),
      llvm::SMLoc());
  std::vector<Q::ZarnParserContext::PersistentVariable> variables =
      tooling.variableTypes(vars);
  Q::ZarnParserContext &context = *tooling.parserContext;
  Q::ZarnParserContext::ParsedREPLExpr parsed = context.parseREPLExpression(
      tooling.replListener, id, "__kelvo_inspection_cell", variables);
  collector.enabled = false;

  if (parsed.entryDecl) {
    context.removeLastREPLExpression();
    const char *at =
        tooling.sourceMgr.getMemoryBuffer(id)->getBufferStart() + cursor;
    for (const ReferenceCollector::Reference &reference :
         collector.references) {
      llvm::SMRange range =
          context.getREPLLocMapper().mapRange(reference.range);
      if (!range.isValid() || range.Start == range.End ||
          at < range.Start.getPointer() || at > range.End.getPointer())
        continue;
      std::string markdown;
      for (Q::BROX::LIT::ASTDecl *decl : reference.decls)
        if (std::unique_ptr<Q::PublicDecl> publicDecl =
                Q::ZarnASTDeclRef(decl).getDecl())
          appendSection(markdown, publicDecl->getFullMarkdownString(context));
      if (!markdown.empty())
        return {true, std::move(markdown)};
      break;
    }
  }
  return tooling.documentWordAtCursor(text, cursor, vars);
}
