//===- CellCompletion.cpp - Completions at a cursor in a cell -------------===//
//
// Completion runs in the tooling context, after its last cell: the context
// is the session's copy already, so it needs no cache of its own. It knows
// the declarations of every committed cell but no variable of its own: the
// session's variables
// are passed in for the parse, and offered afterwards by name when the
// parser did not offer them already. The parse sees the cell with the
// brackets it leaves open closed, as a cell being typed leaves them.
//
//===----------------------------------------------------------------------===//

#include "CellParserImpl.h"

#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnTooling/CodeCompletionListener.h"
#include "BROX/ZarnTooling/ZarnASTRef.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>

using namespace kelvo;
using namespace kelvo::detail;
using Q::BROX::Zarn::CodeCompletionResult;

namespace {

/// The variable kind of the tooling layer's numbering.
constexpr uint32_t kVariableKind = 6;

bool isIdentifierChar(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '$';
}

/// `text` with the brackets it leaves open closed, so that the completion
/// parse reaches the name at the cursor: in a call still being typed,
/// `print(gro`, the open bracket would swallow the rest of the wrapper and
/// the parse fail before any name in it is looked up. Brackets opened up to
/// the cursor's line close after that line's last token, later ones at the
/// end; the text up to the cursor stays as it is.
std::string closeOpenBrackets(Q::Diags &diags, llvm::StringRef text,
                              size_t cursor) {
  using Q::BROX::LIT::Lexer;
  using Q::BROX::LIT::Token;
  size_t lineEnd = text.find('\n', cursor);
  if (lineEnd == llvm::StringRef::npos)
    lineEnd = text.size();
  size_t closeAt = cursor;
  // The openers not closed yet, with their offsets.
  llvm::SmallVector<std::pair<char, size_t>, 8> open;
  for (Lexer lexer(diags, text, text.begin(), /*silent=*/true);
       lexer.getToken().isNot(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.getToken();
    size_t start = token.getLoc().getPointer() - text.begin();
    if (start < lineEnd)
      closeAt = std::max(closeAt,
                         size_t(token.getEndLoc().getPointer() - text.begin()));
    char closer = token.is(Token::l_paren)    ? ')'
                  : token.is(Token::l_square) ? ']'
                  : token.is(Token::l_brace)  ? '}'
                                              : 0;
    if (closer) {
      open.push_back({closer, start});
      continue;
    }
    char expected = token.is(Token::r_paren)    ? ')'
                    : token.is(Token::r_square) ? ']'
                    : token.is(Token::r_brace)  ? '}'
                                                : 0;
    if (!expected)
      continue;
    if (!open.empty() && open.back().first == expected)
      open.pop_back();
    else
      open.clear();
  }
  if (open.empty())
    return text.str();
  std::string atLine, atEnd;
  for (const auto &[closer, start] : llvm::reverse(open))
    (start < lineEnd ? atLine : atEnd) += closer;
  closeAt = std::min(closeAt, text.size());
  return (text.take_front(closeAt) + atLine + text.drop_front(closeAt) + atEnd)
      .str();
}

/// Whether the word that ends at `end` of `text` names a member: the token
/// before it is a `.`, so `p.d` looks `d` up in `p`'s type, where no
/// session variable is.
bool namesMember(Q::Diags &diags, llvm::StringRef text, size_t end) {
  using Q::BROX::LIT::Lexer;
  using Q::BROX::LIT::Token;
  llvm::StringRef before = text.take_front(end);
  bool lastIsPeriod = false;
  for (Lexer lexer(diags, before, before.begin(), /*silent=*/true);
       lexer.getToken().isNot(Token::eof); lexer.lexToken())
    lastIsPeriod = lexer.getToken().is(Token::period);
  return lastIsPeriod;
}

uint32_t getItemKind(CodeCompletionResult::Kind kind) {
  auto value = static_cast<uint32_t>(kind);
  if (value > static_cast<uint32_t>(CodeCompletionResult::Kind::Trait))
    llvm::report_fatal_error("unknown Zarn completion kind");
  return value;
}

} // namespace

std::string kelvo::detail::persistentVariableDeclaration(
    const InteractiveParser::PersistentVar &variable,
    Q::BROX::LIT::SharedState &state) {
  return "var " + variable.name + ": " +
         Q::ZarnASTTypeRef(variable.type).getAsString(state);
}

std::string kelvo::detail::persistentVariableMarkdown(
    const InteractiveParser::PersistentVar &variable,
    Q::BROX::LIT::SharedState &state) {
  return "### variable `" + variable.name + "`\n\n---\n\n###\n```zarn\n" +
         persistentVariableDeclaration(variable, state) + "\n```";
}

CompletionResult
ToolingState::complete(llvm::StringRef text, size_t cursor,
                       llvm::ArrayRef<InteractiveParser::PersistentVar> vars) {
  CompletionResult result;
  result.cursorEnd = std::min(cursor, text.size());
  result.cursorStart = result.cursorEnd;
  while (result.cursorStart > 0 &&
         isIdentifierChar(text[result.cursorStart - 1]))
    --result.cursorStart;
  std::vector<Q::ZarnParserContext::PersistentVariable> variables =
      variableTypes(vars);
  std::string closed = closeOpenBrackets(parserContext->getSharedState(), text,
                                         result.cursorEnd);
  for (CodeCompletionResult &candidate :
       parserContext->codeCompleteNextREPLExpression(closed, result.cursorEnd,
                                                     variables))
    result.items.push_back({std::move(candidate.name),
                            std::move(candidate.documentation),
                            getItemKind(candidate.kind), ""});
  // The items are copies: the context may be made anew now.
  finishRequest(closed.size());
  return result;
}

CompletionResult kelvo::detail::completeCell(
    ToolingState &tooling, Q::BROX::LIT::SharedState &state,
    llvm::ArrayRef<InteractiveParser::PersistentVar> vars,
    llvm::ArrayRef<InteractiveParser::PersistentVar> named,
    llvm::StringRef text, size_t cursor) {
  CompletionResult result = tooling.complete(text, cursor, named);
  size_t end = std::min(result.cursorEnd, text.size());
  size_t start = std::min(result.cursorStart, end);
  llvm::StringRef prefix = text.slice(start, end);
  if (namesMember(state, text, start))
    return result;
  for (const InteractiveParser::PersistentVar &variable : vars) {
    llvm::StringRef name = variable.name;
    if (name.size() < prefix.size() || !name.starts_with(prefix))
      continue;
    if (llvm::any_of(result.items, [&](const CompletionItem &item) {
          return item.text == name;
        }))
      continue;
    result.items.push_back(
        {variable.name, persistentVariableMarkdown(variable, state),
         kVariableKind, persistentVariableDeclaration(variable, state)});
  }
  return result;
}
