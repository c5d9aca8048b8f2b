//===- SimplifyTestFixture.h - Simplifier test fixture ----------*- C++ -*-===//
//
// The fixture of the simplifier tests: SIMD types, constants and parameter
// references by short names; expressions built raw (as written) or through
// the construction step (simplified); a table runner; and a small reference
// evaluator of scalar integer expressions, which gives the value an
// expression must keep whatever the simplifier makes of it.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_BROX_BROXDIALECT_SIMPLIFYTESTFIXTURE_H
#define UNITTESTS_BROX_BROXDIALECT_SIMPLIFYTESTFIXTURE_H

#include "Dialect/BROX/IR/BROXAttrInterfaces.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"
#include "TestUtils/DialectTestFixture.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/APFloat.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

namespace Q::BROX::Testing {

/// One row of a table of cases: an input and the value it must become.
struct SimplifyCase {
  const char *name;
  std::function<mlir::TypedAttr()> input;
  std::function<mlir::TypedAttr()> expected;
};

class SimplifyFixture : public Q::Testing::DialectTestFixture {
protected:
  /// Builds every case and checks it against its expected value.
  void runCases(llvm::ArrayRef<SimplifyCase> cases) {
    for (const SimplifyCase &c : cases) {
      mlir::TypedAttr expected = c.expected();
      mlir::TypedAttr actual = c.input();
      EXPECT_EQ(actual, expected) << c.name << "\n  got      " << str(actual)
                                  << "\n  expected " << str(expected);
    }
  }

  BROXDType dtype(llvm::StringRef name) {
    std::optional<BROXDType> dtype = BROXDType::getFromString(name);
    EXPECT_TRUE(dtype) << name.str();
    return *dtype;
  }
  SIMDType type(llvm::StringRef name, int64_t count = 1) {
    return SIMDType::get(&context, count, dtype(name));
  }
  /// The bool SIMD type of the same count.
  SIMDType boolOf(SIMDType type) {
    return SIMDType::get(&context, *type.getResolvedSize(), dtype("bool"));
  }

  /// A parameter of `type`, referred to by name.
  mlir::TypedAttr param(llvm::StringRef name, SIMDType type) {
    return ParamDeclRefAttr::get(&context,
                                 mlir::StringAttr::get(&context, name), type);
  }

  /// One element of an int-like dtype, from the low bits of `value`.
  DTypeValue intValue(int64_t value, BROXDType dtype) {
    if (dtype.isBool())
      return DTypeValue(value != 0, dtype);
    unsigned width = dtype.isIndexLike() ? DTypeValue::kIndexWidth
                                         : unsigned(dtype.getWidthInBits());
    llvm::APInt bits(64, static_cast<uint64_t>(value), /*isSigned=*/true);
    return DTypeValue(bits.sextOrTrunc(width), dtype);
  }
  /// The constant of `type` with these elements; one value fills every
  /// element.
  SIMDAttr constant(SIMDType type, llvm::ArrayRef<int64_t> values) {
    BROXDType elementType = *type.getResolvedDType();
    llvm::SmallVector<DTypeValue> elements;
    for (int64_t value : values)
      elements.push_back(intValue(value, elementType));
    if (elements.size() == 1)
      elements.assign(*type.getResolvedSize(), elements.front());
    SIMDAttr result = SIMDAttr::get(elements, type);
    EXPECT_TRUE(result) << "constant does not fit its type";
    return result;
  }
  /// The float `value`, rounded to the dtype, in every element.
  SIMDAttr floatConstant(SIMDType type, double value) {
    BROXDType elementType = *type.getResolvedDType();
    llvm::APFloat number(value);
    bool lost = false;
    number.convert(*elementType.getFloatSemantics(),
                   llvm::APFloat::rmNearestTiesToEven, &lost);
    return SIMDAttr::get(DTypeValue(number, elementType), type);
  }
  SIMDAttr floats(SIMDType type, llvm::ArrayRef<double> values) {
    BROXDType elementType = *type.getResolvedDType();
    llvm::SmallVector<DTypeValue> elements;
    for (double value : values) {
      llvm::APFloat converted(value);
      bool lost = false;
      converted.convert(*elementType.getFloatSemantics(),
                        llvm::APFloat::rmNearestTiesToEven, &lost);
      elements.emplace_back(converted, elementType);
    }
    return SIMDAttr::get(elements, type);
  }

  /// `value` wrapped in alias sugar.
  mlir::TypedAttr sugared(llvm::StringRef alias, mlir::TypedAttr value) {
    return SugarAttr::getAlias(param(alias, cast<SIMDType>(value.getType())),
                               value);
  }

  /// The expression as written, neither simplified nor reordered.
  mlir::TypedAttr raw(POC opcode, llvm::ArrayRef<mlir::TypedAttr> operands) {
    return ParamOperatorAttr::getUniqued(&context, opcode, operands,
                                         operands.front().getType());
  }
  /// The expression with its operands in canonical order.
  mlir::TypedAttr sorted(POC opcode, llvm::ArrayRef<mlir::TypedAttr> operands) {
    llvm::SmallVector<mlir::TypedAttr> ordered(operands);
    // Insertion sort: stable, and independent of the simplifiers' sort.
    for (size_t i = 1; i < ordered.size(); ++i)
      for (size_t j = i;
           j > 0 && ParameterAttr::compare(ordered[j], ordered[j - 1]); --j)
        std::swap(ordered[j], ordered[j - 1]);
    return raw(opcode, ordered);
  }

  /// The expression through the construction step, which simplifies it.
  mlir::TypedAttr build(POC opcode, llvm::ArrayRef<mlir::TypedAttr> operands) {
    return ParamOperatorAttr::get(opcode, operands);
  }
  /// The expression through the construction step with the operands' type;
  /// comparisons are typed bool.
  mlir::TypedAttr expr(POC opcode,
                       std::initializer_list<mlir::TypedAttr> operands) {
    mlir::Type type = operands.begin()->getType();
    if (opcode == POC::eq || opcode == POC::lt || opcode == POC::le)
      type = boolOf(llvm::cast<SIMDType>(type));
    return getParamOperator(&context, opcode, operands, type);
  }
  mlir::TypedAttr negation(mlir::TypedAttr value) {
    return expr(POC::xor_,
                {value, constant(llvm::cast<SIMDType>(value.getType()), 1)});
  }

  /// A written expression and its simplified form, for random tests: the
  /// expression of `opcode` over `count` pairs from `next`, once written
  /// over the first of each pair and once built over the second.
  std::pair<mlir::TypedAttr, mlir::TypedAttr> writtenAndBuilt(
      POC opcode, unsigned count,
      llvm::function_ref<std::pair<mlir::TypedAttr, mlir::TypedAttr>()> next) {
    llvm::SmallVector<mlir::TypedAttr> written, simplified;
    for (unsigned i = 0; i < count; ++i) {
      auto [w, s] = next();
      written.push_back(w);
      simplified.push_back(s);
    }
    return {raw(opcode, written), build(opcode, simplified)};
  }

  static std::string str(mlir::Attribute attr) {
    std::string text;
    llvm::raw_string_ostream os(text);
    if (attr)
      attr.print(os);
    else
      os << "<null>";
    return text;
  }

  /// The value of a scalar int-like expression of "add", "mul",
  /// "mul_no_wrap" (evaluated as wrapping), "and", "or", "xor", "max" and
  /// "min" over parameters with values in `env`; nothing for anything else.
  /// Index-like values are computed at `indexWidth` bits (64 or 32, the
  /// index widths of targets): constants and `env` values are truncated.
  std::optional<llvm::APInt>
  evaluate(mlir::TypedAttr value,
           const llvm::DenseMap<mlir::Attribute, llvm::APInt> &env,
           unsigned indexWidth = 64) {
    auto atWidth = [&](const llvm::APInt &bits, mlir::Type type) {
      auto simd = dyn_cast<SIMDType>(type);
      std::optional<BROXDType> dtype =
          simd ? simd.getResolvedDType() : std::nullopt;
      return dtype && dtype->isIndexLike() ? bits.trunc(indexWidth) : bits;
    };
    mlir::Attribute stripped = SugarAttr::strip(value);
    if (auto found = env.find(stripped); found != env.end())
      return atWidth(found->second, value.getType());
    if (auto constant = dyn_cast<SIMDAttr>(stripped)) {
      if (constant.getValues().size() != 1)
        return std::nullopt;
      return atWidth(constant.getValues().front().getData(),
                     constant.getType());
    }
    auto expr = dyn_cast<ParamOperatorAttr>(stripped);
    if (!expr)
      return std::nullopt;
    std::optional<BROXDType> elementType =
        cast<SIMDType>(expr.getType()).getResolvedDType();
    if (!elementType)
      return std::nullopt;
    bool isUnsigned = elementType->isUnsigned();
    std::optional<llvm::APInt> result;
    for (mlir::TypedAttr operand : expr.getOperands()) {
      std::optional<llvm::APInt> next = evaluate(operand, env, indexWidth);
      if (!next)
        return std::nullopt;
      if (!result) {
        result = *next;
        continue;
      }
      llvm::APInt &acc = *result;
      POC opcode = expr.getOpcode();
      // Bool sums are exclusive ors and bool products conjunctions.
      if (elementType->isBool() && opcode == POC::add)
        opcode = POC::xor_;
      if (elementType->isBool() &&
          (opcode == POC::mul || opcode == POC::mul_no_wrap))
        opcode = POC::and_;
      switch (opcode) {
      case POC::add:
        acc += *next;
        break;
      case POC::mul:
      case POC::mul_no_wrap:
        acc *= *next;
        break;
      case POC::and_:
        acc &= *next;
        break;
      case POC::or_:
        acc |= *next;
        break;
      case POC::xor_:
        acc ^= *next;
        break;
      case POC::max:
        if (isUnsigned ? acc.ult(*next) : acc.slt(*next))
          acc = *next;
        break;
      case POC::min:
        if (isUnsigned ? next->ult(acc) : next->slt(acc))
          acc = *next;
        break;
      default:
        return std::nullopt;
      }
    }
    return result;
  }

  /// The value of a scalar float expression of "add" and "mul" over
  /// parameters with values in `env`, evaluated left to right and rounded
  /// at every step; nothing for anything else.
  std::optional<llvm::APFloat>
  evaluateFloat(mlir::TypedAttr value,
                const llvm::DenseMap<mlir::Attribute, llvm::APFloat> &env) {
    mlir::Attribute stripped = SugarAttr::strip(value);
    if (auto found = env.find(stripped); found != env.end())
      return found->second;
    if (auto constant = dyn_cast<SIMDAttr>(stripped)) {
      if (constant.getValues().size() != 1)
        return std::nullopt;
      return constant.getValues().front().getFloatVal();
    }
    auto expr = dyn_cast<ParamOperatorAttr>(stripped);
    if (!expr || (expr.getOpcode() != POC::add && expr.getOpcode() != POC::mul))
      return std::nullopt;
    std::optional<llvm::APFloat> result;
    for (mlir::TypedAttr operand : expr.getOperands()) {
      std::optional<llvm::APFloat> next = evaluateFloat(operand, env);
      if (!next)
        return std::nullopt;
      if (!result)
        result = *next;
      else if (expr.getOpcode() == POC::add)
        result->add(*next, llvm::APFloat::rmNearestTiesToEven);
      else
        result->multiply(*next, llvm::APFloat::rmNearestTiesToEven);
    }
    return result;
  }
};

} // namespace Q::BROX::Testing

#endif // UNITTESTS_BROX_BROXDIALECT_SIMPLIFYTESTFIXTURE_H
