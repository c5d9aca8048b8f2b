//===- HLCFTripCount.cpp - Iteration arithmetic of counted loops ----------===//
//
// The arithmetic runs in 128 bits: distances between two 64-bit bounds, the
// magnitude of the most negative step and the induction value after the last
// iteration all fit there, so no intermediate result can overflow.
//
//===----------------------------------------------------------------------===//

#include "Dialect/HLCF/IR/HLCFTripCount.h"

#include <limits>

using namespace Q::HLCF;

namespace {
using Wide = __int128;

constexpr Wide kMin = std::numeric_limits<int64_t>::min();
constexpr Wide kMax = std::numeric_limits<int64_t>::max();

bool isUpward(ForLoopBoundCmpPredicate predicate) {
  return predicate == ForLoopBoundCmpPredicate::slt ||
         predicate == ForLoopBoundCmpPredicate::sle;
}

bool isInclusive(ForLoopBoundCmpPredicate predicate) {
  return predicate == ForLoopBoundCmpPredicate::sge ||
         predicate == ForLoopBoundCmpPredicate::sle;
}
} // namespace

bool Q::HLCF::isLoopConditionMet(int64_t value, int64_t bound,
                                 ForLoopBoundCmpPredicate predicate) {
  switch (predicate) {
  case ForLoopBoundCmpPredicate::sgt:
    return value > bound;
  case ForLoopBoundCmpPredicate::slt:
    return value < bound;
  case ForLoopBoundCmpPredicate::sge:
    return value >= bound;
  case ForLoopBoundCmpPredicate::sle:
    return value <= bound;
  }
  // A stored value outside the enumeration (generic IR built by hand) is no
  // comparison at all; the loop does not run.
  return false;
}

std::optional<int64_t>
Q::HLCF::computeTripCount(int64_t lower, int64_t upper, int64_t step,
                          ForLoopBoundCmpPredicate predicate,
                          ForLoopIndVarCompute update) {
  if (step == 0)
    return std::nullopt;
  if (!isLoopConditionMet(lower, upper, predicate))
    return 0;

  Wide delta = update == ForLoopIndVarCompute::add ? Wide(step) : -Wide(step);
  bool upward = isUpward(predicate);
  // Moving away from the bound keeps the condition true until the value
  // wraps: not a count.
  if (upward != (delta > 0))
    return std::nullopt;

  Wide distance = upward ? Wide(upper) - lower : Wide(lower) - upper;
  Wide magnitude = delta > 0 ? delta : -delta;
  // The condition held on entry, so the distance is positive for a strict
  // predicate and not negative for an inclusive one.
  Wide count = isInclusive(predicate) ? distance / magnitude + 1
                                      : (distance + magnitude - 1) / magnitude;
  if (count > kMax)
    return std::nullopt;
  // The value that ends the loop must itself be a 64-bit value; past the
  // range it would wrap and the condition would hold again.
  Wide exitValue = Wide(lower) + count * delta;
  if (exitValue < kMin || exitValue > kMax)
    return std::nullopt;
  return static_cast<int64_t>(count);
}
