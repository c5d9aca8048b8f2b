//===- BROXHLCFScalars.cpp - Core scalars in structured control flow ------===//
//
// Conditions of the `hlcf` dialect are scalar bools of this dialect and its
// counted loops count in scalars of index or of a signed integer. This file
// answers `hlcf`'s questions about them and makes loading `hlcf` load this
// dialect, which its parser needs for the condition type it leaves unwritten.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/HLCF/IR/HLCFDialect.h"
#include "Dialect/HLCF/IR/HLCFScalars.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectRegistry.h"

using namespace mlir;
using namespace Q::BROX;

namespace {

struct BROXHLCFScalars : public Q::HLCF::ScalarDialectInterface {
  using ScalarDialectInterface::ScalarDialectInterface;

  Type getScalarBoolType(MLIRContext *context) const override {
    return SIMDType::getScalarBoolType(context);
  }

  bool isScalarBoolType(Type type) const override {
    auto simd = llvm::dyn_cast<SIMDType>(SugarAttr::strip(type));
    return simd && simd.getResolvedSize() == 1 &&
           simd.getResolvedDType() == BROXDType(BROXDType::kBool);
  }

  std::optional<bool> getConstantCondition(Attribute value) const override {
    auto simd = llvm::dyn_cast_if_present<SIMDAttr>(value);
    if (!simd)
      if (auto sugar = llvm::dyn_cast_if_present<SugarAttr>(value))
        simd = sugarDynCast<SIMDAttr>(sugar);
    // The dialect keeps the scalar bool type; asking the attribute for its
    // dialect costs no lookup by name.
    if (!simd ||
        simd.getType() !=
            static_cast<BROXDialect &>(simd.getDialect()).getScalarBoolType())
      return std::nullopt;
    return simd.getAsBool();
  }

  bool isLoopBoundType(Type type) const override {
    auto simd = llvm::dyn_cast_if_present<SIMDType>(type);
    if (!simd || simd.getResolvedSize() != 1)
      return false;
    std::optional<BROXDType> dtype = simd.getResolvedDType();
    return dtype && (dtype->isIndex() || dtype->isSignedInt());
  }

  std::optional<int64_t> getLoopIntValue(TypedAttr value) const override {
    auto simd = sugarDynCast<SIMDAttr>(value);
    if (!simd || simd.getValues().size() != 1)
      return std::nullopt;
    const DTypeValue &element = simd.getValues().front();
    if (element.getDType().isIndex())
      return element.getIndexVal();
    if (element.getDType().isSignedInt())
      return element.getIntVal().tryExtValue();
    return std::nullopt;
  }

  Operation *materializeConstant(OpBuilder &builder, TypedAttr value,
                                 Location loc) const override {
    return ParamConstantOp::create(builder, loc, value);
  }
};

struct LoadWithHLCF
    : public DialectExtension<LoadWithHLCF, Q::HLCF::HLCFDialect> {
  void apply(MLIRContext *context, Q::HLCF::HLCFDialect *) const override {
    context->getOrLoadDialect<BROXDialect>();
  }
};

} // namespace

void BROXDialect::addHLCFScalarsInterface() {
  addInterfaces<BROXHLCFScalars>();
}

void Q::BROX::registerHLCFScalarsExtension(DialectRegistry &registry) {
  registry.addExtensions<LoadWithHLCF>();
}
