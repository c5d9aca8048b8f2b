//===- SimpleStatements.cpp - A file read as simple statements ------------===//

#include "SimpleStatements.h"

#include <optional>

using namespace Q::BROX::LIT;

// Walks the tokens line by line, has parseSimpleStmtExprs read each statement at its line's
// column, and hands over each tree before parsing the next, so the trees arrive in source order.
void ZarnTest::forEachSimpleStatement(
    ParserBase &parser, llvm::function_ref<void(const ExprNode *)> statement) {
  std::optional<uint64_t> block;
  uint64_t column = 0;
  while (parser.getToken().isNot(Token::eof)) {
    const Token &first = parser.getToken();
    if (!first.isFirstOnLine()) {
      parser.emitError(first.getLoc(),
                       "statements must start at the beginning of a line");
      parser.skipUntilIndentation(column, /*stopAtSemicolon=*/false);
      continue;
    }
    column = first.getIndentation();
    // The first line sets the block's column and a smaller one lowers it. A deeper line is
    // reported but still parsed: after columns 4 and 2, a line at 4 is an error.
    if (!block || column < *block)
      block = column;
    else if (column > *block)
      parser.emitError(first.getLoc(), "statement indentation must match the "
                                       "rest of the block; adjust to align");
    while (true) {
      const char *start = parser.getToken().getStart();
      ExprNode *node;
      if (failed(parser.parseSimpleStmtExprs(node, column))) {
        // Recovery needs progress: a statement that failed at its first
        // token would otherwise stop at that token again.
        if (parser.getToken().getStart() == start &&
            parser.getToken().isNot(Token::eof))
          parser.consumeToken();
        parser.skipUntilIndentation(column, /*stopAtSemicolon=*/false);
        break;
      }
      statement(node);
      if (parser.getToken().isNot(Token::semicolon))
        break;
      parser.consumeToken();
      // A `;` may also end the line, so the next token is checked before another statement is
      // parsed.
      if (parser.getToken().is(Token::eof) ||
          ParserBase::isStatementBoundary(parser.getToken(), column))
        break;
    }
  }
}
