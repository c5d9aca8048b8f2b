//===- LITOriginTracking.h - Which values the lifetime check tracks -*- C++
//-*-//
//
// The lifetime and initialisation check of lit follows single values
// through a function: variables, owned temporaries, call results, function
// arguments and interactive-session variables. `OriginTrackable` says of
// one SSA value whether it is followed, under which name messages quote it,
// whether the thing followed is the value or the memory behind a reference,
// and in which initialisation state following starts and must end. Nothing
// here changes the IR.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_LIT_ANALYSIS_LITORIGINTRACKING_H
#define DIALECT_LIT_ANALYSIS_LITORIGINTRACKING_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Value.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace Q::BROX::LIT {

class VarDeclOp;

/// Whether a result of this type is never followed: no value, an integer or
/// a reference (whose memory is followed where it was made).
bool isUntrackedResultType(mlir::Type type);

/// The name of the hidden variable that holds a `for` loop's iterator.
inline constexpr llvm::StringLiteral kLoopIteratorVarName = "$ITER";
/// Whether `var` holds a `for` loop's iterator: a change of what the loop
/// walks is then reported at the change, not where the loop steps on.
bool isLoopIteratorVar(VarDeclOp var);

/// Whether the call `op` makes the variable `made` afresh with nothing in
/// it that borrows (an empty list): it fills `made` as its result from
/// operands whose types `namesOrigins` says name no origin, its results name
/// none and its callee defines no interior origin. What `made` keeps then
/// borrows nothing until its next use fills it.
bool makesEmpty(mlir::Operation *op, mlir::Value made,
                llvm::function_ref<bool(mlir::Type)> namesOrigins);

/// The variable that `loop` runs until it is an empty list: a `while`
/// whose test is `len(x) > 0` or `x` itself, with no `break`, leaves only
/// when the test finds `x` empty, and runs its `else` clause then, which may
/// give `x` something again. The loop is the front end's or a lowered one;
/// null for any other loop.
mlir::Value getListEmptiedBy(mlir::Operation *loop);

/// The block of the `else` clause of a loop that `getListEmptiedBy` names a
/// variable for, which holds nothing at its start: the front end's loop
/// keeps it as a region of its own, a lowered one before the exit of its
/// test. Null for any other loop.
mlir::Block *getEmptiedListClause(mlir::Operation *loop);

/// The uses of a variable made empty by a call of its own block (see
/// `makesEmpty`) that may give it something to hold, to tell whether it
/// still holds nothing at a point: none of them runs on the way there from
/// that call, or from the last loop on the way that ran it empty. A read
/// through an immutable view gives it nothing, and an arm of a branch that
/// the way does not take runs none of its uses.
class EmptyUntilFilled {
public:
  /// The uses `ignore` names are left out. A variable that no call made
  /// empty holds something anywhere.
  EmptyUntilFilled(mlir::Value made,
                   llvm::function_ref<bool(mlir::Operation *)> ignore,
                   llvm::function_ref<bool(mlir::Type)> namesOrigins);

  /// Whether the variable holds nothing just before `at`, an operation of
  /// `block`.
  bool holdsNothingAt(mlir::Block *block, mlir::Operation *at) const;

private:
  /// Whether a use lies in the one block of `region`.
  bool usesIn(mlir::Region &region) const;

  mlir::Block *home = nullptr;
  mlir::Operation *make = nullptr;
  /// The operations of each block that are uses or hold one, in order, and
  /// the loops among them that run the variable empty
  /// (`getListEmptiedBy`): after one it holds nothing again.
  llvm::DenseMap<mlir::Block *, llvm::SmallVector<mlir::Operation *, 2>>
      holders, emptying;
  /// The operations nested uses lie in.
  llvm::SmallPtrSet<mlir::Operation *, 8> holding;
  /// The `else` clauses of those loops, which start with nothing in it.
  llvm::SmallPtrSet<mlir::Block *, 2> clauses;
  /// Whether nothing fills it on the way from the making to a block, from
  /// the operation around the block up, for the blocks asked about.
  mutable llvm::DenseMap<mlir::Block *, bool> nothingAbove;
};

/// Whether the variable `made` holds nothing yet where an operation that
/// uses it is about to be emitted, at the end of `block`, as
/// `EmptyUntilFilled` tells, with the uses emitted so far: `block` lies in
/// the variable's own block through the arms of branches only, since a
/// loop would run the operation again. Asks only what the uses reach.
bool holdsNothingBeforeEmitting(
    mlir::Value made, mlir::Block *block,
    llvm::function_ref<bool(mlir::Operation *)> ignore,
    llvm::function_ref<bool(mlir::Type)> namesOrigins);

/// The attribute of a function, and of its calls, that changes its first
/// argument only inside the interior it names (a list's element setter
/// changes the elements, not the storage a walk of the list holds): the
/// references into that interior end, the interior itself and the rest of
/// the argument stay.
inline constexpr llvm::StringLiteral kChangesInteriorAttrName =
    "changesInterior";

struct OriginTrackable {
  /// The state required where following ends.
  enum EndInitState : uint32_t {
    /// Consumed or destroyed.
    EndsUninit = 0,
    EndsInit = 1,
    /// A by-reference result slot or a session variable: it holds a value
    /// when the function produces its result.
    EndsInitOnReturn = 2,
    /// A by-reference error slot: it holds a value when the function raises.
    EndsInitOnRaise = 3,
  };

  /// The name messages quote; null when the value is not followed.
  mlir::StringAttr name;
  /// The memory behind a reference is followed, not the value itself.
  bool isIndirect = false;
  bool startsUninit = false;
  EndInitState endInitState = EndsUninit;
  /// The output an initializer sets up.
  bool isInitOutArg = false;

  /// The record of a value not followed.
  OriginTrackable() = default;

  /// The record of `value` (a null value is not followed). Fails, with an
  /// error on the function, for an argument its signature does not cover.
  static mlir::FailureOr<OriginTrackable> classify(mlir::Value value);

  explicit operator bool() const { return static_cast<bool>(name); }

  /// The followed value a field reference belongs to, through field
  /// projections, rebinds and reference casts; null when there is none (a
  /// field of an owned value has no memory of its own). Fails as `classify`.
  static mlir::FailureOr<mlir::Value>
  findUnderlyingValueFromField(mlir::Value value);

  /// The reference `value` is a view of, through field projections, rebinds
  /// and reference casts; `fields` gets the fields passed, outermost first.
  static mlir::Value
  stripFieldAccesses(mlir::Value value,
                     llvm::SmallVectorImpl<mlir::Attribute> &fields);

  /// The values passed one by one for the variadic argument `pack` at its
  /// call site: empty for a forwarded or compile-time constant pack. For a
  /// list variable `originOut`, which must be null on entry, becomes the
  /// read-only form of the variable's origin. A pack built in a shape this
  /// does not know is reported at the pack and fails.
  static mlir::FailureOr<llvm::SmallVector<mlir::Value, 6>>
  decodeIndividualVariadicArguments(mlir::Value pack,
                                    mlir::TypedAttr &originOut);
};

} // namespace Q::BROX::LIT

#endif // DIALECT_LIT_ANALYSIS_LITORIGINTRACKING_H
