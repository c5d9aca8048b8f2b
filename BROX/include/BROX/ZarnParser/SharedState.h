//===- SharedState.h - The state of one front-end run -----------*- C++ -*-===//
//
// Every front-end part receives the shared state of its run: it is the run's
// diagnostics engine and owns the allocator in which expression nodes live
// until the run ends. It holds, so far, what the parser needs.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_SHAREDSTATE_H
#define BROX_ZARNPARSER_SHAREDSTATE_H

#include "BROX/ZarnParser/ZarnDiags.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/Allocator.h"
#include "llvm/Support/SourceMgr.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Q {
class AutoFixItHandler;
} // namespace Q

namespace Q::BROX::LIT {

/// What the caller hands to a run; read once by the constructor.
struct ParserConfig {
  mlir::MLIRContext *context = nullptr;
  Q::AutoFixItHandler *fixItHandler = nullptr;
  std::string stripFilePrefix;
  bool emitMLIRDiagnostics = false;
  int32_t maxNotesPerDiagnostic = 10;
};

class SharedState : public ZarnDiags {
public:
  /// `sourceMgr` must outlive the shared state.
  SharedState(llvm::SourceMgr &sourceMgr, const ParserConfig &config);
  SharedState(const SharedState &) = delete;
  SharedState &operator=(const SharedState &) = delete;

  /// Expression nodes and the arrays they point to; never freed one by one.
  llvm::BumpPtrAllocator &getAllocator() { return persistentAllocator; }

  template <typename T, typename... Args> T *allocPersistent(Args &&...args) {
    return new (persistentAllocator.Allocate<T>())
        T(std::forward<Args>(args)...);
  }

  /// A copy of `items` that lives as long as the shared state.
  template <typename T> llvm::ArrayRef<T> copyArray(llvm::ArrayRef<T> items) {
    if (items.empty())
      return {};
    T *storage = persistentAllocator.Allocate<T>(items.size());
    std::uninitialized_copy(items.begin(), items.end(), storage);
    return {storage, items.size()};
  }

  /// How deep the parsers of this run are nested; see
  /// `ParserBase::NestingGuard`.
  unsigned &getNestingDepth() { return nestingDepth; }

private:
  llvm::BumpPtrAllocator persistentAllocator;
  unsigned nestingDepth = 0;
};

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_SHAREDSTATE_H
