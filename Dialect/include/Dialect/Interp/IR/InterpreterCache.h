//===- InterpreterCache.h - Where the bytecode of functions is kept -*- C++
//-*-===//
//
// The bytecode interpreter asks for a function's bytecode each time it calls
// the function; whoever owns the interpreter decides how translations are
// kept and shared. The elaborators keep one translation per function for the
// whole compilation.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_INTERPRETER_INTERPRETERCACHE_H
#define BROX_INTERPRETER_INTERPRETERCACHE_H

#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Region.h"

namespace Q {
class FunctionIRBytecode;
} // namespace Q

namespace Q::BROX {

class InterpreterCache {
public:
  virtual ~InterpreterCache();

  /// The bytecode of the function whose body is `body`, translated on first
  /// use. The pointer stays valid as long as the cache lives; a translation
  /// error is returned and nothing is kept.
  virtual SmartVariant<ErrorTree, FunctionIRBytecode *>
  compileBytecode(mlir::Region &body) = 0;

  /// Whether `compileBytecode` may translate a privately optimised copy of
  /// a body instead of the body itself.
  virtual bool optimizesBodies() const { return false; }

  /// The bytecode of `body` itself, never of an optimised copy: a run that
  /// failed on optimised code is repeated on this, so that it fails exactly
  /// as the program's own code does.
  virtual SmartVariant<ErrorTree, FunctionIRBytecode *>
  compilePlainBytecode(mlir::Region &body) {
    return compileBytecode(body);
  }
};

} // namespace Q::BROX

#endif // BROX_INTERPRETER_INTERPRETERCACHE_H
