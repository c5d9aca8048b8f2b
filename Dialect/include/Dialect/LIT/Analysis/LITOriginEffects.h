//===- LITOriginEffects.h - What operations do to origins -------*- C++ -*-===//
//
// The lifetime check and its destructor insertion walk a lit function one
// operation at a time and need one answer per operation in a fixed
// vocabulary: what it does to each operand, what kind of value each result
// is, which origins it touches and which interior origins it brings into
// existence, and whether it is plain, leaves the function, branches or has
// regions to enter. `OperationEffects::analyze` gives that answer; its
// result kinds agree with `OriginTrackable` on every result, and the check
// relies on that. `CachedOriginFinder` finds the origins a type or value
// mentions and remembers what holds none.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_ANALYSIS_LITORIGINEFFECTS_H
#define DIALECT_LIT_ANALYSIS_LITORIGINEFFECTS_H

#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/LIT/IR/LITAttrs.h"

#include "mlir/IR/Operation.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/Hashing.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <utility>

namespace Q::BROX::LIT {

/// What an operation does to one operand.
enum class OperandEffect : uint32_t {
  /// Uses a live value without taking it.
  borrowValue = 0,
  /// Takes the value; it is dead afterwards.
  consumeValue = 1,
  /// Reads initialised memory, which stays so.
  readMemory = 2,
  /// Writes uninitialised memory, which is initialised afterwards.
  initMemory = 3,
  /// Reads and writes initialised memory.
  mutateMemory = 4,
  /// Moves the value out of initialised memory.
  consumeMemory = 5,
  destroyMemory = 6,
};

/// What kind of value one result is.
enum class ResultEffect : uint32_t {
  /// Not followed: a projection, a loaded copy, a trivial value.
  none = 0,
  /// Someone must later consume or destroy it.
  ownedValue = 1,
  refStartsUninitEndsInit = 2,
  refStartsUninitEndsUninit = 3,
  refStartsInitEndsInit = 4,
  refStartsInitEndsUninit = 5,
};

/// The reference kind of memory in these start and end states.
inline ResultEffect getRefResultEffect(bool startsInit, bool endsUninit) {
  return static_cast<ResultEffect>(2 + (endsUninit ? 1 : 0) +
                                   (startsInit ? 2 : 0));
}

/// How the caller goes on after an operation.
enum class OverallOpValueEffect : uint32_t {
  /// The lists say everything.
  simpleOp = 0,
  /// Nothing to do for the check; the lists are empty.
  untrackedOp = 1,
  /// Leaves the function; the operands are listed.
  functionExitOp = 2,
  /// Jumps out of its region.
  branchOp = 3,
  /// Results listed; the regions are the caller's to enter.
  ifLikeOp = 4,
  elifOp = 5,
  loopLikeOp = 6,
  tryLikeOp = 7,
};

/// The attribute of a call, synchronous or asynchronous, whose closures
/// passed as compile-time parameters only read what they captured: calling
/// them changes none of it.
inline constexpr llvm::StringLiteral kParameterCapturesReadOnlyAttrName =
    "parameterCapturesReadOnly";

/// Finds the origins types and values mention. What holds none, and the
/// origins of each type searched, are remembered by identity for as long as
/// the finder lives, which must not outlive the context; one finder serves
/// one thread at a time.
class CachedOriginFinder {
public:
  /// The origins found in `types`, then in `attrs`, each canonicalised
  /// first, in the order they are met.
  llvm::SmallVector<mlir::TypedAttr, 3>
  findOriginsIn(llvm::ArrayRef<mlir::Type> types,
                llvm::ArrayRef<mlir::TypedAttr> attrs);
  /// The origins that the function values bound to `callee`'s parameters
  /// captured, when `callee` is a symbol constant: a closure passed as a
  /// compile-time parameter reaches them whenever the callee calls it,
  /// though the callee's own signature names none of them.
  llvm::SmallVector<mlir::TypedAttr, 3>
  findClosureParameterCaptures(mlir::TypedAttr callee);

  /// The interior origins that `origin` names, children before parents,
  /// remembered: an origin is immutable, and one that joins the origins of
  /// many values (the pack of a call of many arguments) is met at many
  /// operations. The list holds until the next call.
  llvm::ArrayRef<InteriorOriginAttr> getInteriorsOf(mlir::TypedAttr origin);
  /// The interior origins that the origins of `type` name, children before
  /// parents, remembered by type: the references passed for a pack of n
  /// values each have the type joining all n origins, and listing them
  /// again at each would cost n * n. The list holds until the next call.
  llvm::ArrayRef<InteriorOriginAttr> getInteriorsDefinedBy(mlir::Type type);

  /// How many types and values are known to hold no origin.
  size_t getNumKnownOriginFree() const { return originFree.size(); }
  /// How many values have their canonical form remembered.
  size_t getNumKnownCanonicalValues() const { return canonicalValues.size(); }
  /// How many types have their canonical form remembered.
  size_t getNumKnownCanonicalTypes() const { return canonicalTypes.size(); }
  /// How many origins have their interior origins remembered.
  size_t getNumKnownInteriors() const { return interiorsOf.size(); }
  /// How many types have the interiors of their origins remembered.
  size_t getNumKnownTypeInteriors() const { return interiorsOfType.size(); }
  /// How many types have their origins remembered.
  size_t getNumKnownTypeOrigins() const { return originsOfType.size(); }
  /// How many shapes of call have their effects remembered.
  size_t getNumKnownCallShapes() const {
    size_t count = 0;
    for (const auto &bucket : callEffects)
      count += bucket.second.size();
    return count;
  }

private:
  friend class OriginScan;
  friend class OperationEffects;
  /// An origin found and the value met in the search that held it.
  struct HeldOrigin {
    mlir::TypedAttr origin;
    const void *holder;
  };
  /// The origins of `type` searched alone, remembered: types are immutable,
  /// and the same reference types are searched at every call.
  llvm::ArrayRef<HeldOrigin> getOriginsOf(mlir::Type type);

  llvm::DenseSet<const void *> originFree;
  llvm::DenseMap<mlir::Type, llvm::SmallVector<HeldOrigin, 1>> originsOfType;
  /// The canonical form of each value searched: making it builds a fresh
  /// rewriter, and the calls of a function search the same few signatures.
  llvm::DenseMap<mlir::TypedAttr, mlir::TypedAttr> canonicalValues;
  /// The canonical form of each type searched: the shared table behind
  /// `getCanonicalType` is locked, and every call searches its arguments'
  /// types again in each scan.
  llvm::DenseMap<mlir::Type, mlir::Type> canonicalTypes;
  llvm::DenseMap<mlir::TypedAttr, llvm::SmallVector<InteriorOriginAttr, 1>>
      interiorsOf;
  llvm::DenseMap<mlir::Type, llvm::SmallVector<InteriorOriginAttr, 1>>
      interiorsOfType;

  /// What a call did, by operand position: a call with no variadic argument
  /// is described by its op name, callee type, operand and result types
  /// alone, and the same few signatures are called over and over.
  struct CallEffects {
    /// The shape the answer was made for: op name, callee type, then the
    /// operand and result types with a separator between them.
    llvm::SmallVector<const void *, 8> key;
    llvm::SmallVector<OperandEffect, 3> operands;
    llvm::SmallVector<ResultEffect, 2> results;
    /// The origin and the position of the operand that reaches it, -1 for
    /// the callee's captures.
    llvm::SmallVector<std::pair<mlir::TypedAttr, int>, 2> usedOrigins;
    llvm::SmallVector<mlir::TypedAttr, 2> changedCaptures;
    llvm::SmallVector<mlir::TypedAttr, 2> readCaptures;
    llvm::SmallVector<InteriorOriginAttr, 2> interiorOrigins;
  };
  /// Calls by the hash of their key; colliding keys share a bucket.
  llvm::DenseMap<llvm::hash_code, llvm::SmallVector<CallEffects, 1>>
      callEffects;
};

/// The effects of the last operation analysed; reused from operation to
/// operation, one per thread.
class OperationEffects {
public:
  explicit OperationEffects(CachedOriginFinder &finder) : finder(finder) {}

  /// Empties the lists and fills them for `op`. IR whose shape the analysis
  /// does not allow (a switch before the suspension-point lowering, a call
  /// that disagrees with its callee) is reported on `op` and fails.
  mlir::FailureOr<OverallOpValueEffect> analyze(mlir::Operation &op);

  /// Adds the effects of the call `op` to the lists.
  mlir::LogicalResult analyzeCallOp(mlir::Operation &op);

  /// One entry per affected operand in operand order; a variadic argument
  /// is preceded by the values passed for it.
  llvm::SmallVector<std::pair<mlir::Value, OperandEffect>, 3> operands;
  /// One per result where the operation kind lists results.
  llvm::SmallVector<ResultEffect, 12> results;
  /// Origins a call reaches through an argument, with it, and the callee's
  /// captured origins, with a null value.
  llvm::SmallVector<std::pair<mlir::TypedAttr, mlir::Value>, 2> usedOrigins;
  /// The origins a call of a closure may change: those it captured
  /// mutably, unless it only reads what it holds.
  llvm::SmallVector<mlir::TypedAttr, 2> changedCaptures;
  /// The origins a call of a closure may read: all it captured or holds.
  llvm::SmallVector<mlir::TypedAttr, 2> readCaptures;
  llvm::SmallVector<InteriorOriginAttr, 6> interiorOrigins;
  CachedOriginFinder &finder;

private:
  mlir::LogicalResult recordArgument(mlir::Operation &op, mlir::Value value,
                                     Q::BROX::ArgConvention convention,
                                     bool skipOrigins, bool nestedReadOnly,
                                     bool changesHeld);
  /// Lists `origin` as changed by the call unless it is read-only.
  void addChangedCapture(mlir::TypedAttr origin);
  /// `analyzeCallOp` without the memo. `usedOriginOperands` receives the
  /// operand position of each entry of `usedOrigins` (-1 for a capture);
  /// `hasVariadic` tells whether an argument was variadic, whose elements
  /// come from the IR that built it.
  mlir::LogicalResult analyzeCallOpAfresh(
      mlir::Operation &op, llvm::SmallVectorImpl<int> &usedOriginOperands,
      bool &hasVariadic, llvm::ArrayRef<mlir::TypedAttr> parameterCaptures);
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_ANALYSIS_LITORIGINEFFECTS_H
