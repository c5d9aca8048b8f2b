//===- POPValueOps.cpp - The value operations of pop ----------------------===//
//
// The hand-written parts of the value operations: the SIMD type tests their
// constraints use, the type builders of their inference and syntax, the
// custom pieces of their text, and the verifiers of the shuffle and the
// splat. Folds, patterns and interpreter hooks live in POPOpsFolders*.cpp.
//
//===----------------------------------------------------------------------===//

#include "Dialect/POP/IR/POPOps.h"
#include "POPOpsSyntax.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/POP/IR/POPAttrs.h"
#include "Dialect/POP/IR/POPTypes.h"

#include "mlir/IR/BuiltinAttributes.h"

using namespace mlir;

namespace Q::BROX::POP {

//===----------------------------------------------------------------------===//
// Type constraints
//===----------------------------------------------------------------------===//

namespace {

/// Whether `type` is a SIMD type whose dtype is still a parameter or passes
/// `accepts`.
bool isSIMDWithDType(Type type, llvm::function_ref<bool(BROXDType)> accepts) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return false;
  std::optional<BROXDType> dtype = simd.getResolvedDType();
  return !dtype || accepts(*dtype);
}

/// Float dtypes have the top two bits 01, integral ones the top bit set;
/// the complex mark leaves both unchanged.
bool isFloatCode(uint8_t code) { return (code & 0xC0) == 0x40; }
bool isIntegralCode(uint8_t code) { return (code & 0x80) != 0; }

} // namespace

bool isSIMDBoolOrNumericType(Type type) {
  return isSIMDWithDType(type, [](BROXDType dtype) {
    return dtype.isBool() || dtype.isIndex() || dtype.isUIndex() ||
           isIntegralCode(dtype.getCode()) || isFloatCode(dtype.getCode());
  });
}

bool isSIMDNumericType(Type type) {
  return isSIMDWithDType(type, [](BROXDType dtype) {
    return dtype.isIndex() || dtype.isUIndex() || dtype.getCode() >= 64;
  });
}

bool isSIMDIntegerType(Type type) {
  return isSIMDWithDType(type, [](BROXDType dtype) {
    return dtype.isIndex() || dtype.isUIndex() ||
           isIntegralCode(dtype.getCode());
  });
}

bool isAnySIMDType(Type type) { return isa<SIMDType>(type); }

bool isSIMDBoolType(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  return simd && simd.getResolvedDType() == BROXDType(BROXDType::kBool);
}

bool isSIMDSingleElementType(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  return simd && simd.getResolvedSize() == 1;
}

Type getBoolOfSameParentType(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return {};
  MLIRContext *context = type.getContext();
  return SIMDType::get(context, simd.getSize(),
                       DTypeConstantAttr::get(context, BROXDType::kBool));
}

Type getSingleElementOfSameDType(Type type) {
  // Another type comes back as it is: inference then never yields a null
  // type, and the operand's own constraint reports it.
  auto simd = dyn_cast<SIMDType>(type);
  if (!simd)
    return type;
  return SIMDType::get(1, simd.getDType());
}

//===----------------------------------------------------------------------===//
// Custom pieces of the text
//===----------------------------------------------------------------------===//

ParseResult parseFullType(OpAsmParser &parser, Type &type) {
  return parser.parseType(type);
}

void printFullType(OpAsmPrinter &printer, Operation *, Type type) {
  printer.printType(type);
}

ParseResult parseSelectTypes(OpAsmParser &parser, Type &resultType,
                             Type &conditionType) {
  conditionType = SIMDType::getScalarBoolType(parser.getContext());
  return parser.parseType(resultType);
}

void printSelectTypes(OpAsmPrinter &printer, Operation *, Type resultType,
                      Type) {
  printer.printType(resultType);
}

ParseResult parseCmpPredicate(OpAsmParser &parser, CmpPredicateAttr &pred) {
  return parser.parseCustomAttributeWithFallback(pred, Type());
}

void printCmpPredicate(OpAsmPrinter &printer, Operation *,
                       CmpPredicateAttr pred) {
  // The attribute's own printer leads with a blank, which the operation's
  // text has no room for.
  if (failed(printer.printAlias(pred)))
    printer << stringifyCmpPredicate(pred.getValue());
}

ParseResult parseColonTypeParamValue(OpAsmParser &parser, TypedAttr &mask) {
  return Q::BROX::parseColonTypeParamValue(parser, mask);
}

void printColonTypeParamValue(OpAsmPrinter &printer, Operation *,
                              TypedAttr mask) {
  Q::BROX::printColonTypeParamValue(printer, mask);
}

//===----------------------------------------------------------------------===//
// Inference and verifiers
//===----------------------------------------------------------------------===//

LogicalResult CmpOp::inferReturnTypes(MLIRContext *,
                                      std::optional<Location> loc,
                                      Adaptor adaptor,
                                      SmallVectorImpl<Type> &inferred) {
  Value lhs = adaptor.getLhs();
  Type result = getBoolOfSameParentType(lhs.getType());
  if (result) {
    inferred.push_back(result);
    return success();
  }
  return mlir::emitError(loc ? *loc : lhs.getLoc())
         << "expected a scalar or simd operand type";
}

LogicalResult SIMDSplatOp::verify() {
  // A splat of zero lanes has nothing to copy the scalar into.
  std::optional<int64_t> size = getResult().getType().getResolvedSize();
  if (size && *size <= 0)
    return emitOpError("requires a non-negative size");
  return success();
}

LogicalResult SIMDShuffleOp::verify() {
  std::optional<int64_t> resultSize = getResult().getType().getResolvedSize();
  if (!resultSize)
    return success();
  TypedAttr mask = getMaskAttr();
  auto maskType = cast<ArrayType>(mask.getType());
  if (!isa<IndexType>(maskType.getElementType()))
    return emitOpError("expected mask to be a list of indices");
  auto lanes = dyn_cast<ArrayAttr>(mask);
  if (!lanes)
    return success();
  ArrayRef<TypedAttr> elements = lanes.getValues();
  if (static_cast<uint64_t>(*resultSize) != elements.size())
    return emitOpError("expected result to be a vector of ")
           << static_cast<uint64_t>(elements.size()) << " elements";
  SIMDType lhsType = getLhs().getType();
  if (lhsType.getDType() != getResult().getType().getDType())
    return emitOpError("expected result dtype to match operand dtypes");
  std::optional<int64_t> lhsSize = lhsType.getResolvedSize();
  if (!lhsSize)
    return success();
  for (TypedAttr element : elements) {
    auto lane = dyn_cast<IntegerAttr>(element);
    if (!lane)
      continue;
    // A negative lane names no element: LLVM has no such index, and the
    // folds would read outside the two vectors.
    int64_t value = lane.getValue().getSExtValue();
    if (value < 0 || value >= 2 * *lhsSize)
      return emitOpError("mask element ") << value << " is out of bounds";
  }
  return success();
}

} // namespace Q::BROX::POP
