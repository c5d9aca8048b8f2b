//===- SimplifierTestFixture.h - Building blocks of simplifier tests -----===//
//
// SIMD types, constants, parameter references and expressions, built the
// way the construction step builds them.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXDIALECT_SIMPLIFIERTESTFIXTURE_H
#define UNITTESTS_BROX_BROXDIALECT_SIMPLIFIERTESTFIXTURE_H

#include "BROX/BROXDialect/BROXAttrs.h"
#include "BROX/BROXDialect/BROXParamExpr.h"
#include "BROX/BROXDialect/BROXTypes.h"
#include "TestUtils/DialectTestFixture.h"

#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <initializer_list>

namespace Q::Testing {

// Builds the typed attributes that simplifier tests work on. A SIMD type comes from a dtype name
// and a lane count, constants and parameter references are made for such a type, and expr combines
// them through getParamOperator. Whatever needs a context uses the one inherited from
// DialectTestFixture. The constant builders and boolOf dereference the type's resolved dtype or
// size, so they need a type in which these are concrete.
class SimplifierTestFixture : public DialectTestFixture {
protected:
  // The name must be a spelling getFromString accepts, because the result is dereferenced
  // unchecked.
  static BROX::BROXDType dtype(llvm::StringRef name) {
    return *BROX::BROXDType::getFromString(name);
  }
  BROX::SIMDType simd(llvm::StringRef name, int64_t count = 1) {
    return BROX::SIMDType::get(&context, count, dtype(name));
  }
  BROX::SIMDType boolOf(BROX::SIMDType type) {
    return BROX::SIMDType::get(&context, *type.getResolvedSize(),
                               dtype("bool"));
  }

  /// One lane of an integer-like dtype holding `value`, truncated to the
  /// lane (bools are 0 or 1).
  static BROX::DTypeValue lane(BROX::BROXDType laneType, int64_t value) {
    if (laneType.isBool())
      return BROX::DTypeValue(value != 0, laneType);
    unsigned width = laneType.isIndexLike()
                         ? BROX::DTypeValue::kIndexWidth
                         : static_cast<unsigned>(laneType.getWidthInBits());
    // Implicit truncation lets a value outside the lane's range drop its high bits: 300 in an
    // 8-bit lane becomes 44, and -1 sets every bit.
    return BROX::DTypeValue(llvm::APInt(width, static_cast<uint64_t>(value),
                                        /*isSigned=*/true,
                                        /*implicitTrunc=*/true),
                            laneType);
  }

  /// The constant of `type` with these lanes; one value fills every lane.
  mlir::TypedAttr constant(BROX::SIMDType type,
                           std::initializer_list<int64_t> values) {
    BROX::BROXDType laneType = *type.getResolvedDType();
    llvm::SmallVector<BROX::DTypeValue> lanes;
    for (int64_t value : values)
      lanes.push_back(lane(laneType, value));
    // A single value with a 4-lane type becomes four equal lanes. Any other count is passed on as
    // written, so it has to match the type's lane count.
    if (lanes.size() == 1)
      lanes.assign(*type.getResolvedSize(), lanes.front());
    return BROX::SIMDAttr::get(lanes, type);
  }
  mlir::TypedAttr constant(BROX::SIMDType type, int64_t value) {
    return constant(type, {value});
  }
  mlir::TypedAttr floatConstant(BROX::SIMDType type, double value) {
    BROX::BROXDType laneType = *type.getResolvedDType();
    llvm::APFloat number(value);
    bool lost = false;
    // Rounds in place to the lane's own format, so 0.1 for an f32 lane becomes the nearest f32.
    // The lost flag is required by the call and not read.
    number.convert(*laneType.getFloatSemantics(),
                   llvm::APFloat::rmNearestTiesToEven, &lost);
    return BROX::SIMDAttr::get(BROX::DTypeValue(number, laneType), type);
  }

  mlir::TypedAttr ref(llvm::StringRef name, mlir::Type type) {
    return BROX::ParamDeclRefAttr::get(
        &context, mlir::StringAttr::get(&context, name), type);
  }

  /// An expression through the construction step; comparisons are typed
  /// bool.
  mlir::TypedAttr expr(BROX::POC opcode,
                       std::initializer_list<mlir::TypedAttr> operands) {
    // The first operand decides the result type, so the list must not be empty. A comparison keeps
    // that operand's lane count: 4-lane f32 operands give a 4-lane bool.
    mlir::Type type = operands.begin()->getType();
    if (opcode == BROX::POC::eq || opcode == BROX::POC::lt ||
        opcode == BROX::POC::le)
      type = boolOf(llvm::cast<BROX::SIMDType>(type));
    return BROX::getParamOperator(&context, opcode, operands, type);
  }
  mlir::TypedAttr negation(mlir::TypedAttr value) {
    // Xor with 1 in every lane is a logical not for bools. A wider integer lane only has its
    // lowest bit flipped, 6 giving 7.
    return expr(
        BROX::POC::xor_,
        {value, constant(llvm::cast<BROX::SIMDType>(value.getType()), 1)});
  }
};

} // namespace Q::Testing

#endif // UNITTESTS_BROX_BROXDIALECT_SIMPLIFIERTESTFIXTURE_H
