//===- SourceNames.h - Source-level names of declarations -------*- C++ -*-===//
//
// Debug information names functions and types as they were written: the
// identifier, what encloses it, the parameter and argument types that tell
// overloads and instances apart, and the decorators. The records of
// declaration operations are formed once per run and cached.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_ZARNPARSER_AST_SOURCENAMES_H
#define BROX_LIB_ZARNPARSER_AST_SOURCENAMES_H

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"

namespace Q::BROX::LIT {

class SharedState;

class SourceNames {
public:
  explicit SourceNames(SharedState &state) : state(state) {}

  /// The record of a declaration operation, a symbol or a function that a
  /// parameter declares; formed once.
  Q::DebugInfo::SourceNameAttr getSourceName(mlir::Operation *op);
  /// The record of a type; a struct type is named by its declaration with
  /// its parameter values.
  Q::DebugInfo::SourceNameAttr getSourceName(mlir::Type type);
  /// Appends the records of the functions `op` is decorated with.
  void
  processDecorators(mlir::Operation *op,
                    llvm::SmallVectorImpl<Q::DebugInfo::SourceNameAttr> &out);

private:
  SharedState &state;
  llvm::DenseMap<mlir::Operation *, Q::DebugInfo::SourceNameAttr> cache;
  /// The operations whose records are being formed.
  llvm::SmallPtrSet<mlir::Operation *, 4> forming;
};

} // namespace Q::BROX::LIT

#endif // BROX_LIB_ZARNPARSER_AST_SOURCENAMES_H
