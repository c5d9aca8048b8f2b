//===- ParserStmtsSimple.cpp - Simple and compile-time statements ---------===//

#include "BROX/ZarnParser/StmtParser.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;

// Builds a new emitter on each call from the current scope and the parser's two builders. `scope`
// is dereferenced, so it must be set before a statement asks for an emitter.
IREmitter StmtParser::makeEmitter() {
  return IREmitter(*scope, builder, functionBuilder);
}

// Ends the process instead of answering, so a caller cannot treat the result as "no such
// decorator".
bool StmtParser::hasParameterDecorator(const LexerCursor &, uint64_t, bool,
                                       bool, llvm::StringRef) {
  llvm::report_fatal_error("decorator examination is not built yet");
}

bool StmtParser::parseReturnStmt(uint64_t) {
  llvm::report_fatal_error("'return' is not built yet");
}

bool StmtParser::parseRaiseStmt(uint64_t) {
  llvm::report_fatal_error("'raise' is not built yet");
}

bool StmtParser::parseAssertStmt(uint64_t) {
  llvm::report_fatal_error("'assert' is not built yet");
}

// Does nothing for any argument, unlike its neighbours which end the process, so a statement whose
// result is dropped passes through here without a report.
void StmtParser::diagnoseIgnoredResult(const ExprNode *, const CValue &,
                                       SharedState &) {}

bool StmtParser::parseComptimeCompoundStmt(const LexerCursor &, uint64_t,
                                           bool) {
  llvm::report_fatal_error("'comptime' is not built yet");
}

bool StmtParser::parseAliasDeclStmtBody(const LexerCursor &, uint64_t, SMLoc) {
  llvm::report_fatal_error("compile-time declarations are not built yet");
}

bool StmtParser::parseComptimeAssertStmtBody(uint64_t, SMLoc) {
  llvm::report_fatal_error("'comptime assert' is not built yet");
}
