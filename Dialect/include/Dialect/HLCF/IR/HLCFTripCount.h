//===- HLCFTripCount.h - Iteration arithmetic of counted loops --*- C++ -*-===//
//
// What an `hlcf.for` does with constant bounds: whether it goes on with a
// given induction value, and how many times its body runs. The loop keeps
// running exactly while `inductionVar <predicate> upperBound` holds, the test
// the loop lowering builds at the loop head, so both answers follow the
// predicate and never assume a direction of travel the predicate does not
// have.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_HLCFDIALECT_HLCFTRIPCOUNT_H
#define BROX_HLCFDIALECT_HLCFTRIPCOUNT_H

#include "Dialect/HLCF/IR/HLCFAttrs.h"

#include <cstdint>
#include <optional>

namespace Q::HLCF {

/// Whether the loop goes on with induction value `value` against `bound`:
/// the signed comparison `value <predicate> bound`.
bool isLoopConditionMet(int64_t value, int64_t bound,
                        ForLoopBoundCmpPredicate predicate);

/// How many times the body of a counted loop from `lower` to `upper` by
/// `step` runs, the body computing the next induction value by `update`.
/// Zero when the condition fails on entry. None when the count is not a
/// number: a step of 0, a step that moves away from the bound while the
/// condition holds (the loop never ends), an induction value that would leave
/// the signed 64-bit range before the condition fails (it would wrap), or a
/// count beyond the signed 64-bit range.
std::optional<int64_t> computeTripCount(int64_t lower, int64_t upper,
                                        int64_t step,
                                        ForLoopBoundCmpPredicate predicate,
                                        ForLoopIndVarCompute update);

} // namespace Q::HLCF

#endif // BROX_HLCFDIALECT_HLCFTRIPCOUNT_H
