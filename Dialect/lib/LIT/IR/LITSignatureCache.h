//===- LITSignatureCache.h - Full signatures computed once ------*- C++ -*-===//
//
// A full signature depends only on uniqued values: the function's own
// signature and, for each declaration around it, its parameters and its
// signature's parameter list. The dialect keeps each one it computed under
// those values, since overload resolution asks for the signatures of the
// same candidates at every call. Sessions share one context across threads,
// so lookups and stores are locked.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_IR_LITSIGNATURECACHE_H
#define DIALECT_LIT_IR_LITSIGNATURECACHE_H

#include "Dialect/LIT/IR/LITFnTypes.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/RWMutex.h"

#include <optional>

namespace Q::BROX::LIT {

class FullSignatureCache {
public:
  /// The signature stored under `key`; a stored null is a malformed one.
  std::optional<FnTypeGeneratorType> lookup(llvm::ArrayRef<const void *> key) {
    llvm::sys::SmartScopedReader<true> lock(mutex);
    auto found = signatures.find(key);
    if (found == signatures.end())
      return std::nullopt;
    return found->second;
  }

  void store(llvm::ArrayRef<const void *> key, FnTypeGeneratorType signature) {
    llvm::sys::SmartScopedWriter<true> lock(mutex);
    if (signatures.contains(key))
      return;
    const void **copy = keys.Allocate<const void *>(key.size());
    llvm::copy(key, copy);
    signatures.try_emplace(llvm::ArrayRef(copy, key.size()), signature);
  }

private:
  llvm::sys::SmartRWMutex<true> mutex;
  llvm::BumpPtrAllocator keys;
  llvm::DenseMap<llvm::ArrayRef<const void *>, FnTypeGeneratorType> signatures;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_IR_LITSIGNATURECACHE_H
