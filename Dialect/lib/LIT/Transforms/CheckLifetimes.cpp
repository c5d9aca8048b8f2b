//===- CheckLifetimes.cpp - The lifetime check of lit functions -----------===//
//
// The pass reads the module's declarations once, then checks every
// function with a body, each top-level function with its closures on one
// worker: it numbers the tracked values and interior origins, scans the
// body for bad uses, hands the function to destructor insertion, warns
// about variables that are never used and removes the variables only
// lifetime bookkeeping refers to. Errors fail the pass at the end, after
// every function was processed.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/Transforms/CheckLifetimesState.h"
#include "Dialect/LIT/Transforms/DestructorInsertion.h"
#include "Dialect/LIT/Transforms/InitScan.h"
#include "Dialect/LIT/Transforms/InteriorOrigins.h"
#include "Dialect/LIT/Transforms/ValueSet.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Threading.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/Support/ThreadPool.h"

#include <atomic>
#include <deque>

namespace Q::BROX {
#define GEN_PASS_DEF_CHECKLIFETIMES
#include "Dialect/LIT/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

bool isSkippedBody(FnOp fn) {
  mlir::Region &body = fn.getBodyRegion();
  if (body.empty() || body.front().empty())
    return true;
  mlir::Operation &first = body.front().front();
  if (llvm::isa<Q::BROX::UnreachableOp>(first))
    return true;
  auto end = llvm::dyn_cast<EndFnOp>(first);
  return end && end.getUnresolved();
}

/// The variables never used get a warning, and so do the `except` targets
/// that their clause never reads; those that only lifetime bookkeeping
/// refers to go, with that bookkeeping.
void handleUnusedVariables(const ValueSet &valueSet) {
  llvm::SmallVector<std::pair<VarDeclOp, bool>> decls;
  for (const ValueInfo &entry : valueSet.getEntries())
    if (entry.value)
      if (auto decl = entry.value.getDefiningOp<VarDeclOp>())
        decls.push_back({decl, entry.isUsed});

  for (auto [decl, isUsed] : decls) {
    // The raises that write an unread target use it in the try body only.
    bool unreadTarget = decl->removeAttr(kUnreadExceptTargetAttr) != nullptr;
    if ((!isUsed || unreadTarget) && decl.shouldWarnAboutUnused())
      mlir::emitWarning(decl.getLoc())
          << (decl.getKind() == VarDeclKind::ref ? "ref '" : "variable '")
          << decl.getName() << "' was never used, remove it?";

    // An operation that uses the variable twice is listed once.
    llvm::SmallSetVector<mlir::Operation *, 4> bookkeeping;
    bool removable = true;
    for (mlir::Operation *user : decl.getResult().getUsers()) {
      if (!llvm::isa<VarLifetimeStartOp, VarLifetimeEndOp, Q::BROX::RebindOp,
                     RefImmutOp, RefUpcastOp>(user) ||
          !user->use_empty()) {
        removable = false;
        break;
      }
      bookkeeping.insert(user);
    }
    if (!removable)
      continue;
    for (mlir::Operation *user : bookkeeping)
      user->erase();
    decl.erase();
  }
}

/// Checks one function; true when it had errors.
bool checkFunction(FnOp fn, PerThreadCache &cache,
                   bool extendTrivialDebugLifetimes) {
  if (isSkippedBody(fn)) {
    cache.dtorTempCounter = 0;
    return false;
  }
  ValueSet valueSet(cache, fn, extendTrivialDebugLifetimes);
  InteriorOriginTracker tracker(cache, fn);
  UninitializedValueScan scan(valueSet, tracker);
  scan.scanFunction(fn);
  // Destructor insertion runs whatever errors the scan found in the
  // program: its own diagnostics (values abandoned, or consumed while still
  // needed) belong to the same report. IR the scan could not follow was
  // reported there, and the walk would only report it again.
  bool inserted = valueSet.hasInternalError() || scan.hadInternalError() ||
                  runDestructorInsertion(valueSet, fn);
  handleUnusedVariables(valueSet);

  bool failed = !inserted || valueSet.hasInternalError() ||
                scan.hadInternalError() || tracker.anyDiagnosed() ||
                llvm::any_of(valueSet.getEntries(), [](const ValueInfo &entry) {
                  return entry.hadErrorDiag;
                });
  cache.dtorTempCounter = 0;
  return failed;
}

/// Runs `task` over `items` on the context's threads, each worker with its
/// own copy of `prototype`; diagnostics come out in item order.
template <typename ItemT, typename StateT, typename TaskT>
void parallelForEachWithState(mlir::MLIRContext *context,
                              llvm::ArrayRef<ItemT> items, StateT &prototype,
                              TaskT &&task) {
  size_t count = items.size();
  if (count == 0)
    return;
  if (count == 1 || !context->isMultithreadingEnabled() ||
      context->getThreadPool().getMaxConcurrency() <= 1) {
    for (const ItemT &item : items)
      task(item, prototype);
    return;
  }
  llvm::ThreadPoolInterface &pool = context->getThreadPool();
  size_t workers = std::min<size_t>(count, pool.getMaxConcurrency());
  std::deque<StateT> copies(workers - 1, prototype);
  mlir::ParallelDiagnosticHandler handler(context);
  std::atomic<size_t> next{0};
  auto work = [&](StateT &state) {
    for (size_t index = next++; index < count; index = next++) {
      handler.setOrderIDForThread(index);
      task(items[index], state);
      handler.eraseOrderIDForThread();
    }
  };
  llvm::ThreadPoolTaskGroup group(pool);
  group.async([&] { work(prototype); });
  for (StateT &copy : copies)
    group.async([&] { work(copy); });
  group.wait();
}

class CheckLifetimesPass
    : public Q::BROX::impl::CheckLifetimesBase<CheckLifetimesPass> {
public:
  using CheckLifetimesBase::CheckLifetimesBase;

  void runOnOperation() override {
    WholeProgramState state;
    llvm::SmallVector<FnOp> functions;
    mlir::SymbolRefAttr deinitable = getDeinitableTraitSymbol(&getContext());
    getOperation()->walk([&](mlir::Operation *op) {
      if (auto fn = llvm::dyn_cast<FnOp>(op)) {
        if (!fn.getParamDeclAttr())
          state.fnMap[getFullyResolvedSymbolRef(fn)] = fn;
        if (fn.getExternal())
          return;
        if (!op->getParentOfType<FnOp>())
          functions.push_back(fn);
        auto trait = llvm::dyn_cast_if_present<TraitDeclOp>(op->getParentOp());
        if (fn.getSpecialFunctionKind() == SpecialFunctionKind::kDeinit &&
            trait && getFullyResolvedSymbolRef(trait) == deinitable)
          state.deinitMethod = fn;
        return;
      }
      if (auto decl = llvm::dyn_cast<StructDeclOp>(op)) {
        StructInfo info{decl, nullptr};
        for (mlir::Region &region : decl->getRegions()) {
          for (auto conformance : region.getOps<Q::BROX::ConformanceOp>()) {
            if (conformance.getTraitSymbol().getSymbol() == deinitable) {
              info.deinitConformance = conformance;
              break;
            }
          }
          if (info.deinitConformance)
            break;
        }
        state.structMap[getFullyResolvedSymbolRef(decl)] = info;
        return;
      }
      if (auto trait = llvm::dyn_cast<TraitDeclOp>(op))
        state.traitMap[getFullyResolvedSymbolRef(trait)] = trait;
    });

    auto &symbols = getAnalysis<mlir::SymbolTableAnalysis>();
    mlir::LockedSymbolTableCollection lockedSymbols(symbols.getSymbolTables());
    PerThreadCache prototype(state, getOperation(), lockedSymbols);
    std::atomic<bool> failed{false};
    bool extend = extendTrivialDebugLifetimes;
    parallelForEachWithState(&getContext(), llvm::ArrayRef(functions),
                             prototype, [&](FnOp top, PerThreadCache &cache) {
                               // Closures first: each is finished before the
                               // function around it.
                               top->walk([&](FnOp fn) {
                                 if (!fn.getExternal() &&
                                     checkFunction(fn, cache, extend))
                                   failed.exchange(true);
                               });
                             });
    if (failed)
      signalPassFailure();
  }
};

} // namespace
