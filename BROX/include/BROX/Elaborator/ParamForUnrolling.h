//===- ParamForUnrolling.h - Unrolling compile-time loops -------*- C++ -*-===//
//
// Both elaborators unroll a `brox.param.for` the same way: they run its
// iterator at elaboration time, emit one copy of the body per iterator value
// inside a nest of `hlcf.loop`s, elaborate each copy with the loop variable
// bound, and flatten the nest where it can. They differ only in how the
// iterator's functions are called and in their work items; what does not
// depend on that lives here.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_PARAMFORUNROLLING_H
#define BROX_ELABORATOR_PARAMFORUNROLLING_H

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "IR/Diagnostics/ErrorTree.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/IRMapping.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>

namespace Q::BROX {

/// The label of the loop around the iterations; a `brox.param.for.break`
/// leaves it.
inline constexpr llvm::StringLiteral kParamForOuterLabel = "param_for_outer";
/// The has-next calls one loop may make; an iterator that never ends stops
/// here with an error rather than exhausting memory.
inline constexpr uint64_t kParamForMaxHasNextCalls = uint64_t(1) << 24;

/// The iterator's has-next and next function types: has-next takes the
/// iterator and answers in a register, next returns through a result slot.
/// The error text otherwise; none when they fit.
std::optional<llvm::StringLiteral> checkParamForIteratorTypes(FuncType hasNext,
                                                              FuncType next);

/// The argument has-next receives for `value`: the value itself when its
/// first argument is taken by `read` or `owned`, else the value stored to
/// memory as `argType`.
mlir::TypedAttr paramForHasNextArgument(FuncType hasNext, mlir::Type argType,
                                        mlir::TypedAttr value);
/// The argument next receives for `value`: a pointer to it in memory.
mlir::TypedAttr paramForNextArgument(mlir::TypedAttr value);

/// One call of the iterator's has-next or next on its argument.
using ParamForCall =
    llvm::function_ref<ErrorTreeOr<mlir::TypedAttr>(mlir::TypedAttr value)>;

/// Runs the iterator protocol from `first`: appends to `values` every value
/// has-next accepted and, last, the first one it refused. Warns at `loc` as
/// soon as has-next has accepted more than `warnThreshold` values (0:
/// never), also when the loop then fails. Errors of the calls come back as
/// they are; a has-next that does not answer a boolean, a value of another
/// type than `first` and an iterator that does not end within the budget
/// are errors at `loc`.
ErrorTreeOrSuccess
runParamForIterator(mlir::Location loc, mlir::TypedAttr first,
                    uint32_t warnThreshold, ParamForCall hasNext,
                    ParamForCall next,
                    llvm::SmallVectorImpl<mlir::TypedAttr> &values);

/// The ops of `op`'s body that declare scopes of their own, nested ones
/// first; failure when one of their regions has no scope in `uses`.
mlir::FailureOr<llvm::SmallVector<mlir::Operation *>>
collectParamForDeclOps(ParamForOp op, const ParameterUseDefGraph &uses);

/// Appends one iteration loop at `builder`'s insertion point: a copy of
/// `op`'s body fed with `carried`, which then become the loop's results.
/// `ops` receives the copies of `bodyOps`, and `uses` a copy of the scope
/// of every region of `declOps` for the region's copy.
HLCF::LoopOp cloneParamForIteration(
    ParamForOp op, mlir::OpBuilder &builder, mlir::TypeRange resultTypes,
    llvm::SmallVectorImpl<mlir::Value> &carried,
    llvm::ArrayRef<mlir::Operation *> bodyOps,
    llvm::ArrayRef<mlir::Operation *> declOps, ParameterUseDefGraph &uses,
    llvm::SmallVectorImpl<mlir::Operation *> &ops);

/// Once an iteration is elaborated: its `brox.param.for.break`s leave the
/// outer loop, its `brox.param.for.continue`s only the iteration. The exits
/// of a loop nested in it are left for that loop's own unrolling.
void lowerParamForExits(mlir::Region &iterationBody,
                        mlir::StringAttr outerLabel);

/// Inlines `loop` where nothing continues it: true when it always leaves
/// `outer`, so everything after it in `outer` was dropped.
bool simplifyParamForLoop(HLCF::LoopOp loop, HLCF::LoopOp outer);

/// Once every iteration is elaborated and the `brox.param.for` erased:
/// flattens the iterations of `outer`, then `outer` itself.
void flattenParamForNest(HLCF::LoopOp outer);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_PARAMFORUNROLLING_H
