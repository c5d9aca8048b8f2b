//===- DestructorInsertion.h - Destroying owned values ----------*- C++ -*-===//
//
// The second walk of the lifetime check: backwards over a function body,
// it finds for every tracked value the point after which nothing needs it
// and destroys the value right there. The state is one bit per tracked bit;
// a set bit means that something later (a consume, a scheduled
// destruction, a return that hands the value on) takes care of that part,
// so the first use met with its bit clear is the last use. Bit 0 is set
// when a return of the function is reachable from the point.
//
// `DestructorInserter` collects the destructions scheduled at one program
// point and emits them as IR: a `__del__` call, a field-by-field
// destruction or only the end of a variable's lifetime. When the point
// follows a copy initialiser whose copy or source dies there, the copy
// becomes a move or disappears instead (CopyElision.cpp).
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_TRANSFORMS_DESTRUCTORINSERTION_H
#define DIALECT_LIT_TRANSFORMS_DESTRUCTORINSERTION_H

#include "Dialect/LIT/Analysis/LITOriginEffects.h"
#include "Dialect/LIT/Transforms/ValueSet.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace Q::BROX::LIT {

/// Diagnostics made during the walk and reported when the state that made
/// them ends.
using DeferredDiagnostics = std::deque<mlir::InFlightDiagnostic>;

/// What a tracked value must be at the function's exits.
enum class ExitObligation : uint32_t {
  owned = 0,
  keptInitialized = 1,
  resultSlot = 2,
  errorSlot = 3,
};
ExitObligation getExitObligation(const ValueInfo &info);

/// The value behind loads of it and reference casts; a `lit.var.decl`
/// result names a local variable.
mlir::Value stripToVarDeclLookThrough(mlir::Value value);
/// Ends the variable `value` strips to, if any, right after `op`.
void emitLifetimeEndAfter(mlir::Value value, mlir::Operation *op);
/// The mutable reference to destroy `value` through: the operand of a
/// `lit.ref.immut`, rebound to a mutable reference type when needed.
mlir::Value getMutableRefForPossiblyImmutValue(mlir::Value value,
                                               mlir::ImplicitLocOpBuilder &b);
/// With the option to extend trivial debug lifetimes on, a variable whose
/// type needs no destructor keeps its debug visibility.
bool shouldSuppressDebugKill(ValueSet &set, const ValueInfo &info);

class DestructorInserter {
public:
  enum class DtorEmissionResult { KeepOp = 0, DeleteOp = 1 };
  /// What became of a copy into memory whose source dies after it.
  enum class CopyInitSuccess {
    NoChange = 0,
    RemovedTemporary = 1,
    BecameMove = 2,
  };

  /// Creates everything at the builder's insertion point with its location.
  /// `diagnosedEpoch`, when given, counts the values this inserter
  /// diagnoses.
  DestructorInserter(mlir::ImplicitLocOpBuilder builder, ValueSet &set,
                     DeferredDiagnostics &diagnostics,
                     uint64_t *diagnosedEpoch = nullptr);

  /// Schedules the destruction of the bits of `ref` that `alreadyConsumed`
  /// (empty: none) does not cover.
  void add(mlir::Value value, ValueRef ref, llvm::BitVector alreadyConsumed);
  /// Emits the scheduled destructions, highest value id first.
  DtorEmissionResult emitDestructors(mlir::Operation *op);

  /// Starts an error about `info` unless one was reported already; the
  /// caller appends the rest to the answer.
  mlir::InFlightDiagnostic *emitErrorIfNotDiagnosed(ValueInfo &info,
                                                    mlir::Location loc,
                                                    llvm::StringRef text);

  mlir::ImplicitLocOpBuilder &getBuilder() { return builder; }

  /// Prints the pending destructions to the error stream.
  void dump() const;

  /// Operations the copy elision removes are only collected here while a
  /// backward walk may still stand on them; without a list they are erased
  /// at once.
  void setDeadOpList(llvm::SmallVectorImpl<mlir::Operation *> *list) {
    deadOps = list;
  }

private:
  struct ValueToDestroy {
    mlir::Value value;
    ValueRef ref;
    llvm::BitVector alreadyConsumed;
  };

  void destroyValueIfNeeded(mlir::Value value, ValueRef ref,
                            const llvm::BitVector &consumed);
  void emitDestructorCall(mlir::Value value, ValueRef ref);

  /// Rewrites a copy initialiser call `op` whose copy or source is among
  /// the pending destructions; drops the records it makes unnecessary.
  DtorEmissionResult elideCopiesBeforeDestruction(mlir::Operation *op);
  /// A register copy whose source dies right after it becomes a move out
  /// of the source.
  void elideCopyInitReg(CallOp call, mlir::Value source);
  /// A copy into memory whose source dies right after it: the temporary is
  /// replaced by the source, or the copy becomes a move.
  CopyInitSuccess elideCopyInitMem(CallOp call, mlir::Value source);
  /// Drops the operands of a copy that goes away, and the immutable view
  /// of its source when nothing else uses it.
  void detachCopyCall(CallOp call);
  void eraseDeadOp(mlir::Operation *op);
  bool isDeadOp(mlir::Operation *op) const;

  mlir::ImplicitLocOpBuilder builder;
  ValueSet &valueSet;
  DeferredDiagnostics *diagnostics;
  uint64_t *diagnosedEpoch;
  llvm::SmallVector<ValueToDestroy, 1> pending;
  llvm::SmallVectorImpl<mlir::Operation *> *deadOps = nullptr;
};

/// The innermost enclosing `lit.try`s, each with the state its raises
/// continue from.
struct TryTarget {
  mlir::Operation *op;
  mlir::StringAttr label;
  const llvm::BitVector *set;
  const TryTarget *next;
};

/// The enclosing loops with the states their exits continue from.
struct LoopExitTarget {
  mlir::Operation *op;
  mlir::StringAttr label;
  bool isParamFor;
  const llvm::BitVector *breakSet;
  const llvm::BitVector *continueSet;
  const LoopExitTarget *next;
};

/// Where the head state of one loop stood for one set of inputs.
struct SettledLoop {
  llvm::SmallVector<llvm::BitVector, 4> inputs;
  uint64_t diagnosedEpoch = 0;
  llvm::BitVector entry;
};

/// What is known of one loop's head state: the inputs from which a scan
/// found it settled, and the latest state it reached.
struct LoopHeadStates {
  llvm::SmallVector<SettledLoop, 1> settled;
  std::optional<SettledLoop> latest;
};

/// What the states of one function's walk share.
struct DestructorScanShared {
  explicit DestructorScanShared(ValueSet &set) : valueSet(set) {}
  ValueSet &valueSet;
  /// Loops are met again in every round of the loops around them; from
  /// inputs seen before they settle where they settled then.
  llvm::DenseMap<mlir::Operation *, LoopHeadStates> loopHeads;
  /// The loops and tries outside each loop that jumps in its body reach:
  /// the only targets a scan of the body reads.
  llvm::DenseMap<mlir::Operation *, llvm::SmallPtrSet<mlir::Operation *, 2>>
      loopEscapes;
  /// Counts the values diagnosed so far: a diagnosed value is no longer
  /// destroyed, which changes where loops settle.
  uint64_t diagnosedEpoch = 0;
  /// IR the walk cannot follow was reported; the function fails.
  bool internalError = false;
  /// Body scans of loops, and the bit sets compared to find where loops
  /// settled before, for tests of the walk's cost.
  uint64_t loopBodyScans = 0;
  uint64_t loopInputSets = 0;
  /// What copy elision removed, erased once the walk is over.
  llvm::SmallVector<mlir::Operation *> deadOps;
};

class DestructorInsertion {
public:
  /// The state of a whole function: nothing covered but the placeholder.
  explicit DestructorInsertion(DestructorScanShared &shared);
  /// The state of a loop body or an except region inside `outer`: the same
  /// bits, jump targets and mode, its own diagnostics.
  explicit DestructorInsertion(const DestructorInsertion &outer);
  DestructorInsertion &operator=(const DestructorInsertion &) = delete;
  /// Reports the diagnostics of a nested state in the order they were made.
  ~DestructorInsertion();

  void scanBlock(mlir::Block &block);

  void checkUse(mlir::Value value, bool isIndirect,
                DestructorInserter &inserter);
  void checkDef(mlir::Value value, mlir::Operation *op, bool isIndirect,
                DestructorInserter &inserter);
  void checkConsume(mlir::Value value, mlir::Operation *op, bool isIndirect,
                    DestructorInserter &inserter);
  void checkOriginAccesses(mlir::TypedAttr origin,
                           DestructorInserter &inserter);
  /// Schedules the destruction of the uncovered bits of `use` and covers
  /// them; true when the last bit was uncovered (a definition nothing
  /// needs).
  bool scheduleNeededDtors(ValueRef use, DestructorInserter &inserter,
                           mlir::Value value = {});

  /// The join of the states of two paths; empty when they are equal.
  llvm::BitVector unifyConsumedSets(const llvm::BitVector &a,
                                    const llvm::BitVector &b) const;
  /// Destroys at the start of `block` what `unified` covers and `entry`
  /// does not.
  void destroyValuesAtEntryIfNeeded(const llvm::BitVector &entry,
                                    mlir::Block &block,
                                    const llvm::BitVector &unified,
                                    mlir::Location loc);

  /// Prints the state to the error stream, after the value set when that
  /// is small enough to read.
  void dump() const;

  DeferredDiagnostics &getDiagnostics() { return diagnostics; }
  DeferredDiagnostics takeDiagnostics() { return std::move(diagnostics); }
  ValueSet &getValueSet() { return shared->valueSet; }

  llvm::BitVector consumedValues;
  bool dryRun = false;

private:
  /// Applies the rules to one operation; true when it is to be erased.
  bool scanOperation(mlir::Operation &op);
  bool applyGenericRule(mlir::Operation &op, const OperationEffects &effects,
                        bool checkResults);
  void checkTerminatorOp(mlir::Operation &op);
  void checkLocalControlFlowOp(mlir::Operation &op);
  /// Defines the results of a region-holding operation and takes them out
  /// of `effects`.
  void checkIfLikeResults(mlir::Operation &op, OperationEffects &effects);
  void checkIfLikeOp(mlir::Operation &op);
  void checkElIfOp(mlir::Operation &op);
  void checkLoopOp(mlir::Operation &op);
  void checkTryOp(mlir::Operation &op);
  void reportInternalError(mlir::Operation &op, const llvm::Twine &message);
  DestructorInserter makeInserterAfter(mlir::Operation &op);
  /// The bit sets a scan of the body of `loop` reads besides its own.
  llvm::SmallVector<llvm::BitVector, 4>
  collectLoopInputs(mlir::Operation &loop, const llvm::BitVector &after) const;

  DestructorScanShared *shared;
  /// A first estimate of a loop's head state: loops met in it stand for
  /// nothing, which is below whatever they stand for.
  bool skipLoops = false;
  const TryTarget *tryTargets = nullptr;
  const LoopExitTarget *loopTargets = nullptr;
  DeferredDiagnostics diagnostics;
  bool isNested = false;
};

/// Runs destructor insertion over the body of `fn` and destroys the
/// arguments nothing covers at its entry; reports the diagnostics, newest
/// first. False when IR the walk cannot follow was met.
bool runDestructorInsertion(ValueSet &valueSet, FnOp fn,
                            uint64_t *loopBodyScans = nullptr,
                            uint64_t *loopInputSets = nullptr);

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_TRANSFORMS_DESTRUCTORINSERTION_H
