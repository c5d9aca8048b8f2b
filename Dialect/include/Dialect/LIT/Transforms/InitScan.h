//===- InitScan.h - The use-before-initialisation scan ----------*- C++ -*-===//
//
// The first of the lifetime check's two walks over a function: a forward
// scan from the entry through every operation that follows which tracked
// bits are initialised and which interior origins are live. It reports
// reads, moves and writes of values that are not (or only partly)
// initialised, values a return leaves in the wrong state, misused
// ownership markers and uses of invalid interior references, each at most
// once per value or interior origin, and leaves marker attributes for
// destructor insertion. Regions of structured control flow are scanned by
// nested scans that share the value set and tracker.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_INITSCAN_H
#define DIALECT_LIT_TRANSFORMS_INITSCAN_H

#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/Analysis/LITOriginTracking.h"
#include "Dialect/LIT/Transforms/InteriorOrigins.h"
#include "Dialect/LIT/Transforms/ValueSet.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"

#include <optional>
#include <string>

namespace Q::BROX::LIT {

/// Marker attributes the scan leaves for destructor insertion.
inline constexpr llvm::StringLiteral kUnusedMarkDestroyedAttr =
    ".zarn.unused.mark_destroyed";
inline constexpr llvm::StringLiteral kExtraOriginUsesAttr =
    ".zarn.extra.origin.uses";
inline constexpr llvm::StringLiteral kSelfPartiallyInitializedAttr =
    ".zarn.self.partially.initialized";
inline constexpr llvm::StringLiteral kLiveAfterNoReturnCallAttr =
    ".zarn.live.valueids.after.no.return.call";

/// Where the raises of an enclosing `lit.try` go.
struct RaiseTarget {
  mlir::StringAttr label;
  TrackedAndInteriorLiveness *set = nullptr;
  const RaiseTarget *next = nullptr;
  /// When the state was made, in the order of the function's scan.
  uint64_t serial = 0;
};

/// Where the exits of an enclosing loop go; exits name their loop by label
/// or leave the innermost one.
struct LoopTarget {
  mlir::StringAttr label;
  TrackedAndInteriorLiveness *breakSet = nullptr;
  TrackedAndInteriorLiveness *continueSet = nullptr;
  const LoopTarget *next = nullptr;
  /// A compile-time loop, whose exits carry no label.
  bool isParamFor = false;
  uint64_t serial = 0;
};

/// A merge into a state made outside the loop being scanned.
struct OuterMerge {
  TrackedAndInteriorLiveness *target;
  uint64_t serial;
  TrackedAndInteriorLiveness state;
};

/// What a loop did when scanned from `entry`: the state after it and the
/// merges its exits made into enclosing loops and tries. Scanning it again
/// from the same entry would do exactly the same.
struct CachedLoop {
  TrackedAndInteriorLiveness entry;
  TrackedAndInteriorLiveness exit;
  llvm::SmallVector<OuterMerge, 1> outerMerges;
};

/// The loops scanned in the current round of the innermost enclosing loop
/// or try, whose states the cached merges point to.
using LoopCache = llvm::DenseMap<mlir::Operation *, CachedLoop>;

/// Collects the merges of one loop's body into states made before it.
struct LoopRecorder {
  uint64_t serial;
  llvm::SmallVector<OuterMerge, 1> merges;
  LoopRecorder *next = nullptr;
};

/// Appends the quoted name of the value `ref` designates, down to the first
/// field that `live` lacks.
void addBadValueNameToDiag(const ValueRef &ref, const llvm::BitVector &live,
                           ValueSet &set, mlir::InFlightDiagnostic &diag);

/// Where `consumer` moves `moved` out as the program wrote it: the transfer
/// that marked the value just before, else `consumer` itself.
mlir::Operation *getTransferSite(mlir::Value moved, mlir::Operation &consumer);

/// Where a list variable is known to hold nothing: after each loop that ran
/// it empty (`while len(xs) > 0:`) and from the start of the loop's `else`
/// clause, up to the next operation of that block that reaches it.
struct EmptiedRange {
  mlir::Block *block;
  /// The range starts after it; null: at the block's start.
  mlir::Operation *after;
  /// The range ends before it; null: at the block's end.
  mlir::Operation *end = nullptr;
  /// The range after a loop holds only when the one of its `else` clause,
  /// at this index, reaches the clause's end.
  int clause = -1;
  /// Holds nowhere: the clause gave the variable something again.
  bool closed = false;
};
using EmptiedRanges = llvm::SmallVector<EmptiedRange, 2>;

/// The tasks a function holds, each with what its coroutine borrows: while
/// one runs, what it borrows may not change, and what it changes may not be
/// read.
struct RunningTasks {
  struct Task {
    /// The entry of the value holding the task: the task itself, or a value
    /// with a task in a field.
    uint32_t entry;
    /// The bits of the entry's parts that hold tasks: the tasks run while
    /// any of them is set.
    llvm::SmallVector<std::pair<uint32_t, uint32_t>, 1> held;
    llvm::SmallVector<ValueRef, 2> borrowed;
    /// What the task was seen to borrow mutably: the `mut` arguments of the
    /// calls its coroutines were made by, and what their arguments hold
    /// mutable references to.
    llvm::SmallVector<ValueRef, 1> changed;
    /// The spawn that started it, when seen, for the note.
    mlir::Operation *start = nullptr;
    /// Where a holder made empty takes in tasks: on the way to them it
    /// holds none.
    std::optional<EmptyUntilFilled> fills;
    /// Where a holder is known to hold nothing again.
    EmptiedRanges emptied;
  };
  bool collected = false;
  llvm::SmallVector<Task, 1> tasks;
};

/// Appends the ranges where the variable `var` is known to hold nothing.
void findEmptiedRanges(mlir::Value var, EmptiedRanges &ranges);

/// Whether `op` lies in one of `ranges`.
bool isInEmptiedRange(const EmptiedRanges &ranges, mlir::Operation &op);

/// Whether `op` is a call that passes `value` as a `ref` argument: the callee
/// cannot write through it, only the reference it may return can.
bool isPassedByParametricRef(mlir::Operation &op, mlir::Value value);

class UninitializedValueScan {
public:
  UninitializedValueScan(ValueSet &valueSet, InteriorOriginTracker &tracker);
  /// A scan of nested regions: same value set and tracker, own state.
  UninitializedValueScan(const UninitializedValueScan &outer,
                         TrackedAndInteriorLiveness live);

  void scanFunction(FnOp fn);
  void scanBlock(mlir::Block &block);

  void checkUse(mlir::Value value, mlir::Operation &op, bool isDeref);
  void checkConsume(mlir::Value value, mlir::Operation &op, bool isDeref);
  /// Defines what `value` reaches. A change only inside the interior
  /// `within` of it (a list's element setter) ends only what lies inside
  /// that interior.
  void checkDef(mlir::Value value, mlir::Operation &op, bool isDeref,
                llvm::StringRef within = {});

  llvm::SmallVector<InteriorOriginAttr, 6>
  findInteriorOriginsInType(mlir::Type type);
  void invalidateInteriorOriginsForOperand(mlir::Value value, bool isDeref,
                                           mlir::Operation &op);
  void checkInteriorOriginUsage(InteriorOriginAttr origin, mlir::Value value,
                                mlir::Operation &op);
  /// Checks each of `origins`, which one use of `value` reaches; after the
  /// first message the others, and what lies inside them, are taken as
  /// reported: a reference into nested interiors (an element of a list's
  /// storage) gets one message, and so does one change that ends a loop's
  /// iterator and the element it handed out.
  void checkInteriorOriginUsages(llvm::ArrayRef<InteriorOriginAttr> origins,
                                 mlir::Value value, mlir::Operation &op);
  void diagnoseUsageError(const ValueRef &ref, mlir::Operation &op);
  /// How an operation reaches what a running task may borrow.
  enum class TaskAccess { read, change, move };
  /// Refuses a change or a move of what `value` reaches while a task
  /// borrowing it runs, or a read of it while a task changing it runs.
  void checkAccessWhileTaskRuns(mlir::Value value, mlir::Operation &op,
                                TaskAccess access);
  /// The same for an access of what `accessed` names, once the tasks are
  /// collected.
  void checkAccessWhileTaskRuns(llvm::ArrayRef<ValueRef> accessed,
                                mlir::Operation &op, TaskAccess access);
  /// The operation `op` starts or runs a coroutine made before: what the
  /// coroutine borrows and changes is checked against the tasks running,
  /// as the call that made it would be if made there.
  void checkCoroutineRun(mlir::Operation &op);
  /// Lists the tasks the function starts, once; whether there are any.
  bool collectRunningTasks();
  /// The call `op` of a closure changes `origin`, which it captured
  /// mutably: refused while a task borrows it, and it ends the references
  /// and iterators into it.
  void checkCapturedChange(mlir::TypedAttr origin, mlir::Operation &op);
  /// The call `op` of a closure reads `origin`, which it captured: refused
  /// while a task changing it runs.
  void checkCapturedRead(mlir::TypedAttr origin, mlir::Operation &op);

  /// IR the scan cannot follow was reported; the function's check fails.
  bool hadInternalError() const { return *internalError; }

  TrackedAndInteriorLiveness &getLive() { return live; }
  void dump() const;

private:
  TrackedAndInteriorLiveness makeState() const;
  /// Reports the first clear bit of `ref` in `live`.
  void checkAllPresent(const ValueRef &ref, mlir::Operation &op);
  /// Refuses, once per value, a move or initialisation of a field inside a
  /// part followed as one piece; whether `ref` is such a field.
  bool refuseCoarsePart(const ValueRef &ref, mlir::Operation &op);
  void markDestroyed(mlir::Value value, mlir::Operation &op);
  void recordExtraOriginUses(mlir::Operation &op,
                             llvm::ArrayRef<mlir::TypedAttr> definedOrigins);
  /// Whether the value of entry `index` holds a reference into another
  /// tracked value that is wholly uninitialised in `live` or whose origin is
  /// in `defined`.
  bool
  refersIntoEndedValue(uint32_t index,
                       const llvm::SmallDenseSet<mlir::Attribute, 4> &defined);
  void checkTerminator(mlir::Operation &op);
  void checkResults(mlir::Operation &op,
                    llvm::SmallVectorImpl<mlir::TypedAttr> &definedOrigins);

  void checkLocalControlFlowOp(mlir::Operation &op);
  void checkIfLikeOp(mlir::Operation &op);
  void checkElIfOp(mlir::Operation &op);
  void checkLoopOp(mlir::Operation &op);
  void checkTryOp(mlir::Operation &op);
  void reportInternalError(mlir::Operation &op, const llvm::Twine &message);
  /// Merges `state` into `target` and records it for every loop being
  /// scanned that `target` lies outside of.
  void mergeIntoTarget(TrackedAndInteriorLiveness &target, uint64_t serial,
                       const TrackedAndInteriorLiveness &state);

  ValueSet *valueSet;
  InteriorOriginTracker *tracker;
  TrackedAndInteriorLiveness live;
  const LoopTarget *loopTargets = nullptr;
  const RaiseTarget *raiseTargets = nullptr;
  LoopCache *loopCache = nullptr;
  LoopRecorder *recorders = nullptr;
  /// Shared by a scan and all its nested scans.
  bool *internalError;
  bool ownInternalError = false;
  uint64_t *nextSerial;
  uint64_t ownNextSerial = 1;
  /// The values each entry's value refers into, found once per function.
  using ReferentCache =
      llvm::DenseMap<uint32_t, llvm::SmallVector<ValueRef, 2>>;
  ReferentCache *referentCache;
  ReferentCache ownReferentCache;
  /// The interiors a change of each base up an interior origin's chain
  /// ends, merged once per function: walking the chain at each access
  /// costs the square of a nest's depth at each of its levels.
  using InsideChainCache = llvm::DenseMap<mlir::Attribute, llvm::BitVector>;
  InsideChainCache *insideChain;
  InsideChainCache ownInsideChain;
  /// The interiors that may lie inside `origin` or inside a base above it.
  const llvm::BitVector &getInsideChain(InteriorOriginAttr origin);
  RunningTasks *runningTasks;
  RunningTasks ownRunningTasks;
  OperationEffects effects;
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_INITSCAN_H
