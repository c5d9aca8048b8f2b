//===- ParserStmtsIf.cpp - Conditional statements -------------------------===//

#include "BROX/ZarnParser/StmtParser.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;

// `report_fatal_error` does not return, so the three parsers here need no return statement, and a
// caller has no failure result to recover from.
bool StmtParser::parseIfStmt(const LexerCursor &, uint64_t) {
  llvm::report_fatal_error("'if' is not built yet");
}

bool StmtParser::parseElif(SMLoc, const LexerCursor &, uint64_t) {
  llvm::report_fatal_error("'if' is not built yet");
}

bool StmtParser::parseParamIf(SMLoc, uint64_t) {
  llvm::report_fatal_error("'comptime if' is not built yet");
}
