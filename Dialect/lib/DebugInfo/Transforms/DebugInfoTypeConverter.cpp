//===- DebugInfoTypeConverter.cpp - IR types to debug types ---------------===//

#include "Dialect/DebugInfo/Transforms/DebugInfoTypeConverter.h"

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <string>

using namespace mlir;

namespace Q::DebugInfo {
namespace {

bool isDebugInfoType(Type type) {
  return type && isa<DebugInfoDialect>(type.getDialect());
}

/// Size and alignment in bits of a scalar of `width` bits: the alignment is
/// the whole bytes rounded up to a power of two, at most 8 bytes; the size
/// is the width rounded up to the alignment.
std::pair<uint64_t, uint32_t> scalarLayout(uint64_t width) {
  uint64_t bytes = llvm::divideCeil(width, 8);
  uint64_t align = 8 * std::min<uint64_t>(8, llvm::PowerOf2Ceil(bytes));
  return {llvm::alignTo(width, align), static_cast<uint32_t>(align)};
}

std::string printType(Type type) {
  std::string text;
  llvm::raw_string_ostream os(text);
  type.print(os);
  return text;
}

} // namespace

template <bool isCyclic>
DebugInfoTypeConverterBase<isCyclic>::DebugInfoTypeConverterBase() {
  using Result = std::optional<std::pair<Type, WalkResult>>;
  // Rules are tried from the last added to the first: the placeholder rule
  // must come first, the catch-all last.
  this->addReplacement([](Type type) -> Result {
    if (isDebugInfoType(type))
      return std::nullopt;
    return std::make_pair(Type(DIUnresolvedMLIRType::get(type)),
                          WalkResult::skip());
  });
  this->addReplacement([](IntegerType type) -> Result {
    unsigned width = type.getWidth();
    if (width == 0)
      return std::nullopt; // no size: left to the catch-all placeholder
    auto [size, align] = scalarLayout(width);
    MLIRContext *context = type.getContext();
    std::string bits = std::to_string(width);
    Type result;
    if (type.isSigned())
      result = DIBasicSIntType::get(context, "si" + bits, size, align);
    else if (type.isUnsigned())
      result = DIBasicUIntType::get(context, "ui" + bits, size, align);
    else
      result = DIBasicUIntType::get(context, "i" + bits, size, align);
    return std::make_pair(result, WalkResult::advance());
  });
  this->addReplacement([](FloatType type) -> Result {
    unsigned width = type.getWidth();
    if (width == 0)
      return std::nullopt;
    auto [size, align] = scalarLayout(width);
    Type result =
        DIBasicFloatType::get(type.getContext(), printType(type), size, align);
    return std::make_pair(result, WalkResult::advance());
  });
  this->addReplacement([this](VectorType type) -> Result {
    DIType element = convertDebugType(type.getElementType());
    if (!element)
      return std::nullopt;
    Type result =
        DIVectorType::get(element, type.getNumElements(), StringAttr());
    return std::make_pair(result, WalkResult::advance());
  });
  this->addReplacement([this](DIUnresolvedMLIRType type) -> Result {
    Type converted = this->replace(type.getType());
    if (!converted)
      converted = type;
    return std::make_pair(converted, WalkResult::skip());
  });
}

template <bool isCyclic>
DIType DebugInfoTypeConverterBase<isCyclic>::convertDebugType(Type type) {
  if (!type)
    return {};
  Type converted = this->replace(type);
  if (!isDebugInfoType(converted))
    return {};
  return cast<DIType>(converted);
}

template <bool isCyclic>
Attribute
DebugInfoTypeConverterBase<isCyclic>::convertDebugTypesIn(Attribute attr)
  requires isCyclic
{
  Attribute converted = this->replace(attr);
  if (auto aggregate = dyn_cast_or_null<DIAggregatesIntoExprAttr>(converted))
    if (!isa<DIStructType, DIArrayType>(aggregate.getType()))
      llvm::report_fatal_error(
          "aggregate DI expr must resolve to a struct or array type");
  return converted;
}

template <bool isCyclic>
void DebugInfoTypeConverterBase<isCyclic>::addUnresolvedConverter(
    const TypeConverter &typeConverter)
  requires isCyclic
{
  this->addReplacement([this, &typeConverter](Type type)
                           -> std::optional<std::pair<Type, WalkResult>> {
    if (isDebugInfoType(type))
      return std::nullopt;
    Type converted = typeConverter.convertType(type);
    if (!converted || converted == type)
      return std::nullopt;
    return std::make_pair(this->replace(converted), WalkResult::skip());
  });
}

template <bool isCyclic>
void DebugInfoTypeConverterBase<isCyclic>::applyRecursively(Operation *op)
  requires isCyclic
{
  DIAttrTypeReplacer replacer;
  replacer.addReplacement(
      [this](Type type) -> std::optional<std::pair<Type, WalkResult>> {
        if (!isDebugInfoType(type))
          return std::nullopt;
        return std::make_pair(Type(convertDebugType(type)),
                              WalkResult::advance());
      });
  replacer.addReplacement(
      [this](
          DIExprAttr expr) -> std::optional<std::pair<Attribute, WalkResult>> {
        return std::make_pair(convertDebugTypesIn(expr), WalkResult::advance());
      });
  replacer.recursivelyReplaceElementsIn(op);
}

template class DebugInfoTypeConverterBase<true>;
template class DebugInfoTypeConverterBase<false>;

//===----------------------------------------------------------------------===//
// Patterns
//===----------------------------------------------------------------------===//

namespace {

/// The same variable with another type; every other field stays.
DILocalVariableAttr withType(DILocalVariableAttr var, DIType type) {
  return DILocalVariableAttr::get(var.getScope(), var.getName(), var.getFile(),
                                  var.getLine(), var.getArg(),
                                  var.getAlignInBits(), type, var.getFlags());
}

/// The variable with its debug type converted; null when the type does not
/// convert.
DILocalVariableAttr
convertVariable(DebugInfoTypeConverterBase<true> &debugTypes,
                DILocalVariableAttr var) {
  DIType type = debugTypes.convertDebugType(var.getType());
  return type ? withType(var, type) : DILocalVariableAttr();
}

struct ConvertDebugKill : OpConversionPattern<KillOp> {
  ConvertDebugKill(const TypeConverter &typeConverter, MLIRContext *context,
                   DebugInfoTypeConverterBase<true> &debugTypes)
      : OpConversionPattern(typeConverter, context, /*benefit=*/1),
        debugTypes(debugTypes) {}

  LogicalResult
  matchAndRewrite(KillOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    DILocalVariableAttr var = convertVariable(debugTypes, op.getValueInfo());
    if (!var)
      return rewriter.notifyMatchFailure(op,
                                         "failed to convert debuginfo type");
    rewriter.modifyOpInPlace(op, [&] { op.setValueInfoAttr(var); });
    return success();
  }

  DebugInfoTypeConverterBase<true> &debugTypes;
};

struct ConvertDebugValue : OpConversionPattern<ValueOp> {
  ConvertDebugValue(const TypeConverter &typeConverter, MLIRContext *context,
                    DebugInfoTypeConverterBase<true> &debugTypes)
      : OpConversionPattern(typeConverter, context, /*benefit=*/1),
        debugTypes(debugTypes) {}

  LogicalResult
  matchAndRewrite(ValueOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    DILocalVariableAttr var = convertVariable(debugTypes, op.getValueInfo());
    if (!var)
      return rewriter.notifyMatchFailure(op,
                                         "failed to convert debuginfo type");
    auto expr = dyn_cast_or_null<DIExprAttr>(
        debugTypes.convertDebugTypesIn(op.getConversionExprAttr()));
    if (!expr)
      return rewriter.notifyMatchFailure(
          op, "failed to convert debug value conversion expr");
    rewriter.modifyOpInPlace(op, [&] {
      op->setOperands(adaptor.getOperands());
      op.setValueInfoAttr(var);
      op.setConversionExprAttr(expr);
    });
    return success();
  }

  DebugInfoTypeConverterBase<true> &debugTypes;
};

} // namespace

void populateTypeConversionPatterns(
    RewritePatternSet &patterns,
    DebugInfoTypeConverterBase<true> &debugTypeConverter,
    const TypeConverter &typeConverter) {
  patterns.add<ConvertDebugKill, ConvertDebugValue>(
      typeConverter, patterns.getContext(), debugTypeConverter);
}

} // namespace Q::DebugInfo
