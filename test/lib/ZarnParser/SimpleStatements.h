//===- SimpleStatements.h - A file read as simple statements ----*- C++ -*-===//
//
// Until the statement parser exists, tests read a file the way a suite of
// simple statements would be read: each statement at its line's column,
// ";" chaining statements on one line, and recovery to the next statement
// after a failure.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_ZARNPARSER_SIMPLESTATEMENTS_H
#define TEST_ZARNPARSER_SIMPLESTATEMENTS_H

#include "BROX/ZarnParser/Parse/ParserBase.h"

#include "llvm/ADT/STLFunctionalExtras.h"

namespace Q::BROX::LIT::ZarnTest {

/// Parses every statement up to the end of the buffer and hands each tree
/// that parsed to `statement`.
void forEachSimpleStatement(
    ParserBase &parser, llvm::function_ref<void(const ExprNode *)> statement);

} // namespace Q::BROX::LIT::ZarnTest

#endif // TEST_ZARNPARSER_SIMPLESTATEMENTS_H
