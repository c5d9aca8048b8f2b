//===- POPFoldSupport.cpp - What the pop folds share ----------------------===//

#include "POPFoldSupport.h"

using namespace llvm;

namespace Q::BROX::POP::Detail {

bool isCompleteFormat(const fltSemantics &semantics) {
  return APFloat::semanticsHasNaN(semantics) &&
         APFloat::semanticsHasInf(semantics) &&
         APFloat::semanticsHasZero(semantics) &&
         APFloat::semanticsHasSignedRepr(semantics);
}

APFloat toDouble(APFloat value) {
  bool losesInfo;
  (void)value.convert(APFloat::IEEEdouble(), APFloat::rmNearestTiesToEven,
                      &losesInfo);
  return value;
}

bool canProduceIn(const fltSemantics &semantics, APFloat estimate) {
  if (isCompleteFormat(semantics))
    return true;
  estimate = toDouble(std::move(estimate));
  // Formats with a NaN but no infinity make overflows NaN; formats with
  // neither cannot hold either.
  if (estimate.isNaN() || estimate.isInfinity())
    return APFloat::semanticsHasNaN(semantics);
  if (estimate.isNegative() && !APFloat::semanticsHasSignedRepr(semantics))
    return false;
  APFloat magnitude = abs(estimate);
  if (!APFloat::semanticsHasZero(semantics) &&
      magnitude.compare(toDouble(APFloat::getSmallestNormalized(semantics))) ==
          APFloat::cmpLessThan)
    return false;
  if (!APFloat::semanticsHasNaN(semantics) &&
      magnitude.compare(toDouble(APFloat::getLargest(semantics))) ==
          APFloat::cmpGreaterThan)
    return false;
  return true;
}

} // namespace Q::BROX::POP::Detail
