//===- ModuleBytecodeCache.cpp - Bytecode kept for one evaluation ---------===//

#include "BROX/Evaluation/ModuleBytecodeCache.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Compiles a region on its first request and returns the kept bytecode afterwards; the cache owns
// it. A failed compile removes its empty slot, so the next request compiles again.
SmartVariant<ErrorTree, FunctionIRBytecode *>
ModuleBytecodeCache::compileBytecode(Region &body) {
  std::unique_ptr<FunctionIRBytecode> &slot = compiled[&body];
  if (slot)
    return slot.get();
  ErrorTreeOr<FunctionIRBytecode> bytecode =
      FunctionIRBytecode::compile(body, target);
  if (!bytecode) {
    compiled.erase(&body);
    return bytecode.takeError();
  }
  slot = std::make_unique<FunctionIRBytecode>(bytecode.takeValue());
  return slot.get();
}
