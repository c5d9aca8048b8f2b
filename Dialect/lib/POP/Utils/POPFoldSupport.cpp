//===- POPFoldSupport.cpp - What the pop folds share ----------------------===//

#include "POPFoldSupport.h"

#include "Dialect/POP/Utils/POPUtils.h"

using namespace llvm;

namespace Q::BROX::POP::Detail {

namespace {

/// Formats in which LLVM computes exactly: IEEE half, single and double,
/// and bfloat.
bool isWideFormat(const fltSemantics &semantics) {
  return &semantics == &APFloat::IEEEhalf() ||
         &semantics == &APFloat::BFloat() ||
         &semantics == &APFloat::IEEEsingle() ||
         &semantics == &APFloat::IEEEdouble();
}

/// `value` in double: exact for the small formats and IEEE-like for their
/// special values.
APFloat toDouble(const APFloat &value) {
  const fltSemantics &dbl = APFloat::IEEEdouble();
  if (value.isNaN())
    return APFloat::getQNaN(dbl, value.isNegative());
  if (value.isInfinity())
    return APFloat::getInf(dbl, value.isNegative());
  if (value.isZero())
    return APFloat::getZero(dbl, value.isNegative());
  APFloat result = value;
  bool losesInfo;
  (void)result.convert(dbl, APFloat::rmNearestTiesToEven, &losesInfo);
  return result;
}

/// The NaN of `semantics`, keeping the sign where the format has signed
/// NaNs.
APFloat getNaNOf(const fltSemantics &semantics, bool negative) {
  return APFloat::getQNaN(semantics, negative &&
                                         APFloat::isIEEELikeFP(semantics) &&
                                         APFloat::semanticsHasInf(semantics));
}

/// The special values and limits of a result in a small format: the value
/// when it is special, none when the format cannot hold it, and nothing to
/// say (an empty outer optional) when the ordinary conversion may run.
std::optional<std::optional<APFloat>> classify(const fltSemantics &semantics,
                                               bool isNaN, bool isInfinity,
                                               bool isZero, bool isNegative,
                                               const APFloat &magnitude) {
  if (isNaN || isInfinity) {
    if (isInfinity && APFloat::semanticsHasInf(semantics))
      return std::optional<APFloat>(APFloat::getInf(semantics, isNegative));
    if (!APFloat::semanticsHasNaN(semantics))
      return std::optional<APFloat>();
    return std::optional<APFloat>(getNaNOf(semantics, isNegative));
  }
  if (isZero) {
    if (!APFloat::semanticsHasZero(semantics))
      return std::optional<APFloat>();
    return std::optional<APFloat>(APFloat::getZero(
        semantics, isNegative && APFloat::semanticsHasSignedRepr(semantics)));
  }
  if (isNegative && !APFloat::semanticsHasSignedRepr(semantics))
    return std::optional<APFloat>();
  // Without a NaN an overflow has nothing to become.
  if (!APFloat::semanticsHasNaN(semantics) &&
      magnitude.compare(toDouble(APFloat::getLargest(semantics))) ==
          APFloat::cmpGreaterThan)
    return std::optional<APFloat>();
  return std::nullopt;
}

} // namespace

std::optional<APFloat> convertFloat(const APFloat &value,
                                    const fltSemantics &semantics) {
  APFloat result = value;
  bool losesInfo;
  if (isWideFormat(value.getSemantics()) && isWideFormat(semantics)) {
    (void)result.convert(semantics, APFloat::rmNearestTiesToEven, &losesInfo);
    return result;
  }
  APFloat asDouble = toDouble(value);
  if (std::optional<std::optional<APFloat>> special =
          classify(semantics, value.isNaN(), value.isInfinity(), value.isZero(),
                   value.isNegative(), abs(asDouble)))
    return *special;
  // Reading from a small format goes through double, which holds its
  // values; the conversion into a small format is exact LLVM rounding.
  (void)asDouble.convert(semantics, APFloat::rmNearestTiesToEven, &losesInfo);
  return asDouble;
}

std::optional<APFloat> convertInteger(const APSInt &value,
                                      const fltSemantics &semantics) {
  APFloat result(semantics);
  if (!isWideFormat(semantics)) {
    APFloat estimate(APFloat::IEEEdouble());
    (void)estimate.convertFromAPInt(value, value.isSigned(),
                                    APFloat::rmNearestTiesToEven);
    if (std::optional<std::optional<APFloat>> special =
            classify(semantics, false, false, value.isZero(),
                     value.isNegative(), abs(estimate)))
      return *special;
  }
  (void)result.convertFromAPInt(value, value.isSigned(),
                                APFloat::rmNearestTiesToEven);
  return result;
}

std::optional<APFloat> divideFloats(const APFloat &lhs, const APFloat &rhs) {
  const fltSemantics &semantics = lhs.getSemantics();
  if (isWideFormat(semantics)) {
    APFloat result = lhs;
    (void)result.divide(rhs, APFloat::rmNearestTiesToEven);
    return result;
  }
  APFloat result = toDouble(lhs);
  (void)result.divide(toDouble(rhs), APFloat::rmNearestTiesToEven);
  return convertFloat(result, semantics);
}

} // namespace Q::BROX::POP::Detail

std::optional<APFloat>
Q::BROX::POP::roundFloatToIntegral(const APFloat &value,
                                   APFloat::roundingMode mode) {
  const fltSemantics &semantics = value.getSemantics();
  if (Detail::isWideFormat(semantics)) {
    APFloat result = value;
    (void)result.roundToIntegral(mode);
    return result;
  }
  // APFloat's own rounding adds and takes away a power of two that the
  // narrow formats cannot all hold (f6E2M3FN rounded 1.5 to 0).
  APFloat result = Detail::toDouble(value);
  (void)result.roundToIntegral(mode);
  return Detail::convertFloat(result, semantics);
}
