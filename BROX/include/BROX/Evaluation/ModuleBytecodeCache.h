//===- ModuleBytecodeCache.h - Bytecode kept for one evaluation -*- C++ -*-===//
//
// The bytecode interpreter asks for a body's bytecode at every call; a
// module evaluated for one target translates each body once and keeps it for
// as long as the cache lives.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_EVALUATION_MODULEBYTECODECACHE_H
#define BROX_EVALUATION_MODULEBYTECODECACHE_H

#include "Dialect/Interp/IR/FunctionIRBytecode.h"
#include "Dialect/Interp/IR/InterpreterCache.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "llvm/ADT/DenseMap.h"

#include <memory>

namespace Q::BROX {

/// Translates each body once for `target`. The bodies must outlive the
/// cache; a failed translation is not kept, so a later call tries again and
/// reports the same error.
class ModuleBytecodeCache : public InterpreterCache {
public:
  explicit ModuleBytecodeCache(TargetInfoAttr target) : target(target) {}

  SmartVariant<ErrorTree, FunctionIRBytecode *>
  compileBytecode(mlir::Region &body) override;

  TargetInfoAttr getTarget() const { return target; }

private:
  TargetInfoAttr target;
  llvm::DenseMap<mlir::Region *, std::unique_ptr<FunctionIRBytecode>> compiled;
};

} // namespace Q::BROX

#endif // BROX_EVALUATION_MODULEBYTECODECACHE_H
