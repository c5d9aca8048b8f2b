//===- REPLListener.h - What a REPL parse reports to its caller -*- C++ -*-===//
//
// The caller of a REPL parse (the interactive session) implements this
// interface: it hears the generated wrapper text, the diagnostics mapped back
// to its own text, the text with every fix-it applied, and is asked whether
// each variable a successful expression declares is kept for later ones.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNTOOLING_REPLLISTENER_H
#define BROX_ZARNTOOLING_REPLLISTENER_H

#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SourceMgr.h"

namespace Q {

class ZarnParserREPLListener {
public:
  virtual ~ZarnParserREPLListener();

  /// Called once per parse, before the wrapper text is parsed.
  virtual void notifyWrappedExpr(llvm::StringRef wrapperText) = 0;
  /// Called at most once per parse, after the diagnostics, with the
  /// expression text that has every fix-it applied.
  virtual void notifyFixedExpr(llvm::StringRef fixedText) = 0;
  /// Called once per parse that reported anything, with every diagnostic in
  /// arrival order.
  virtual void
  notifyDiagnostics(llvm::ArrayRef<llvm::SMDiagnostic> diagnostics) = 0;
  /// Asked once per variable declared by a successful expression.
  virtual bool shouldPersistVariable(llvm::StringRef name, mlir::Type type) = 0;
};

} // namespace Q

#endif // BROX_ZARNTOOLING_REPLLISTENER_H
