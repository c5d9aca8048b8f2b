//===- BodyReader.h - Bodies read through the statement parser --*- C++ -*-===//
//
// Until the declaration resolver parses signatures, tests read a file as a
// file module's body and resolve each recorded function, struct and trait
// and extension by skipping its header to the ":" and reading its body, so that
// suites, dispatch and the recording of nested declarations can be watched.
// What an expression statement of a function body would emit is handed to the
// test instead.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_ZARNPARSER_BODYREADER_H
#define TEST_ZARNPARSER_BODYREADER_H

#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"

#include <functional>

namespace Q::BROX::LIT::ZarnTest {

/// An expression statement of `fn`'s body.
using ExprStmtHandler = std::function<void(ASTDecl *fn, const ExprNode *)>;

/// A run whose resolver reads bodies as described above.
class BodyReaderState : public SharedState {
public:
  BodyReaderState(llvm::SourceMgr &sourceMgr, const ParserConfig &config,
                  ExprStmtHandler handler);

  /// Reads `buffer` as the body of a file module, then resolves every
  /// declaration recorded, oldest first. False when a body stopped.
  bool readFile(unsigned bufferId);
  ASTDecl *getFileDecl() const { return fileDecl; }

private:
  mlir::OwningOpRef<mlir::ModuleOp> module;
  ASTDecl *fileDecl = nullptr;
};

} // namespace Q::BROX::LIT::ZarnTest

#endif // TEST_ZARNPARSER_BODYREADER_H
