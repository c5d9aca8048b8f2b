//===- BROXStructValueOps.cpp - Struct and variant values -----------------===//
//
// Struct values (brox.struct.create, .extract, .replace), struct addresses
// (brox.struct.gep, .load_indirect) and variants (brox.variant.create, .get,
// .is): their custom forms, verifiers and result types.
//
// Element and alternative types are compared by identity. A struct or
// variant whose element list is not a literal list (a generator body's) has
// no bounds to check: its element at an index is the parameter type that
// stands for that element. Constant indices are read at their full 64 bits.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"

#include "BROXOpsSupport.h"

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXUtils.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

/// Adds the result types that `OpT` infers from the operands and properties
/// the parser has gathered.
template <typename OpT>
static ParseResult addTypesInferredFromProperties(OpAsmParser &parser,
                                                  OperationState &result) {
  SmallVector<Type, 1> resultTypes;
  if (failed(OpT::inferReturnTypes(
          parser.getContext(), result.location,
          typename OpT::Adaptor(
              result.operands, /*attrs=*/nullptr,
              result.getOrAddProperties<typename OpT::Properties>()),
          resultTypes)))
    return failure();
  result.addTypes(resultTypes);
  return success();
}

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

/// Element `index` of the list value `list` as a type: the element's own
/// type when the list is literal and the index a constant inside it, else
/// the parameter type standing for the element. Null when `list` is not a
/// list value at all.
static Type elementTypeAt(TypedAttr list, TypedAttr index) {
  TypedAttr element = ParamListGetAttr::get(list, index);
  return element ? ParamType::get(element) : Type();
}

/// The elements of a struct with a literal element list, else none. Each is
/// turned into a type only when it is asked for.
static std::optional<ArrayRef<TypedAttr>> literalElements(StructType type) {
  if (ParamListAttr list = type.getVariadicIfResolved())
    return list.getValues();
  return std::nullopt;
}

/// A constant index as an unsigned 64-bit number.
static uint64_t indexValue(IntegerAttr index) {
  return index.getValue().getLimitedValue();
}

/// Prints the op's attributes but the index, which the custom forms write in
/// place.
static void printAttrsWithoutIndex(OpAsmPrinter &printer, Operation *op) {
  printer.printOptionalAttrDict(op->getAttrs(), {"index"});
}

/// Reads the optional attribute dictionary of a form that writes the index
/// in place, where the dictionary must not repeat it.
static ParseResult parseAttrsWithoutIndex(OpAsmParser &parser,
                                          OperationState &result) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  if (result.attributes.get("index"))
    return parser.emitError(loc, "'index' is given twice; write it only in "
                                 "the operation's own syntax, not in the "
                                 "attribute dictionary");
  return success();
}

/// Reads a constant index written as a bare integer of type `index`.
static ParseResult parseConstantIndex(OpAsmParser &parser, IntegerAttr &index) {
  return parser.parseAttribute(index, IndexType::get(parser.getContext()));
}

static void printConstantIndex(OpAsmPrinter &printer, IntegerAttr index) {
  printer.printAttributeWithoutType(index);
}

/// The element check shared by brox.struct.extract and .replace: a constant
/// index must lie inside a literal element list, and `checked`, the type on
/// the other side of the access, must be the element type at the index.
static LogicalResult verifyStructValueType(Operation *op, StructType type,
                                           Attribute index, Type checked,
                                           StringRef noun) {
  auto constant = dyn_cast_if_present<IntegerAttr>(index);
  // A parameter index is checked once it is bound.
  if (!constant)
    return success();
  if (std::optional<size_t> count = type.getNumElements()) {
    uint64_t value = indexValue(constant);
    if (value >= *count)
      return op->emitOpError("element index ")
             << value << " out of bounds (>=" << *count << ")";
  }
  Type element = elementTypeAt(type.getElementTypesVariadic(), constant);
  if (!element)
    return op->emitOpError("struct type ")
           << type << " has no element list to index; give it a list of types";
  if (element != checked)
    return op->emitOpError() << noun << " type " << checked
                             << " does not match struct element type at index "
                             << constant << ": " << element;
  return success();
}

//===----------------------------------------------------------------------===//
// brox.struct.create
//===----------------------------------------------------------------------===//

bool StructCreateOp::elementTypesMatch(Operation &op) {
  auto type = dyn_cast<StructType>(op.getResult(0).getType());
  if (!type)
    return false;
  std::optional<ArrayRef<TypedAttr>> elements = literalElements(type);
  if (!elements || elements->size() != op.getNumOperands())
    return false;
  for (auto [element, operand] : llvm::zip_equal(*elements, op.getOperands()))
    if (ParamType::get(element) != operand.getType())
      return false;
  return true;
}

ParseResult StructCreateOp::parse(OpAsmParser &parser, OperationState &result) {
  SMLoc nameLoc = parser.getNameLoc();
  SMLoc operandsLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::UnresolvedOperand> elements;
  Type type;
  if (parser.parseOperandList(elements, OpAsmParser::Delimiter::Paren) ||
      parser.parseOptionalAttrDict(result.attributes) || parser.parseColon())
    return failure();
  SMLoc typeLoc = parser.getCurrentLocation();
  if (parser.parseType(type))
    return failure();
  auto structType = dyn_cast<StructType>(type);
  if (!structType)
    return parser.emitError(
               nameLoc, "'result' must be parameterized struct type, but got ")
           << type;
  std::optional<SmallVector<Type>> elementTypes = structType.getElementTypes();
  if (!elementTypes)
    return parser.emitError(typeLoc, "cannot type the elements of struct type ")
           << type
           << ": its element list is not a literal list; create the value "
              "where the struct's element types are known";
  if (parser.resolveOperands(elements, *elementTypes, operandsLoc,
                             result.operands))
    return failure();
  result.addTypes(type);
  return success();
}

void StructCreateOp::print(OpAsmPrinter &printer) {
  printer << "(" << getElements() << ")";
  printer.printOptionalAttrDict((*this)->getAttrs());
  printer << " : " << getType();
}

//===----------------------------------------------------------------------===//
// brox.struct.extract
//===----------------------------------------------------------------------===//

LogicalResult StructExtractOp::inferReturnTypes(
    MLIRContext *, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  if (adaptor.getOperands().size() != 1)
    return emitOptionalError(location, "expected 1 operand");
  auto type = dyn_cast<StructType>(adaptor.getOperands().front().getType());
  if (!type)
    return emitOptionalError(location, "expected struct operand");
  TypedAttr index = adaptor.getProperties().index;
  if (!index)
    return emitOptionalError(location, "expected an index attribute");
  Type element = elementTypeAt(type.getElementTypesVariadic(), index);
  if (!element)
    return emitOptionalError(location, "struct type ", type,
                             " has no element list to index; give it a list "
                             "of types");
  inferredReturnTypes.push_back(element);
  return success();
}

LogicalResult StructExtractOp::verify() {
  return verifyStructValueType(*this, getContainer().getType(), getIndexAttr(),
                               getType(), "result");
}

ParseResult StructExtractOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  OpAsmParser::UnresolvedOperand container;
  TypedAttr index;
  StructType type;
  if (parser.parseOperand(container) || parser.parseLSquare() ||
      parseIndexParamValue(parser, index) || parser.parseRSquare() ||
      parseAttrsWithoutIndex(parser, result) || parser.parseColon() ||
      parser.parseCustomTypeWithFallback(type) ||
      parser.resolveOperand(container, type, result.operands))
    return failure();
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.index = index;
  return addTypesInferredFromProperties<StructExtractOp>(parser, result);
}

void StructExtractOp::print(OpAsmPrinter &printer) {
  printer << " " << getContainer() << "[";
  printIndexParamValue(printer, getIndexAttr());
  printer << "]";
  printAttrsWithoutIndex(printer, *this);
  printer << " : ";
  printer.printStrippedAttrOrType(getContainer().getType());
}

//===----------------------------------------------------------------------===//
// brox.struct.replace
//===----------------------------------------------------------------------===//

LogicalResult StructReplaceOp::verify() {
  return verifyStructValueType(*this, getContainer().getType(), getIndexAttr(),
                               getValue().getType(), "operand");
}

/// The type of the new element of a brox.struct.replace, derived from the
/// container type: the element type at the index. A literal list bounds the
/// index; for any other list it is the parameter type that stands for the
/// element, which is the one type the verifier accepts there.
static Type parseStructValueType(OpAsmParser &parser, SMLoc loc,
                                 StructType type, IntegerAttr index) {
  if (std::optional<size_t> count = type.getNumElements()) {
    int64_t value = index.getValue().getSExtValue();
    if (value < 0 || static_cast<uint64_t>(value) >= *count) {
      parser.emitError(loc, "element index out of bounds (")
          << value << " >= " << *count << ")";
      return {};
    }
  }
  Type element = elementTypeAt(type.getElementTypesVariadic(), index);
  if (!element)
    parser.emitError(loc, "cannot infer element type from parametric struct ")
        << type << "; its element list is not a list value";
  return element;
}

ParseResult StructReplaceOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  OpAsmParser::UnresolvedOperand value, container;
  IntegerAttr index;
  StructType type;
  if (parser.parseOperand(value) || parser.parseComma() ||
      parser.parseOperand(container) || parser.parseLSquare() ||
      parseConstantIndex(parser, index) || parser.parseRSquare() ||
      parseAttrsWithoutIndex(parser, result) || parser.parseColon())
    return failure();
  SMLoc typeLoc = parser.getCurrentLocation();
  if (parser.parseType(type))
    return failure();
  Type valueType = parseStructValueType(parser, typeLoc, type, index);
  if (!valueType || parser.resolveOperand(value, valueType, result.operands) ||
      parser.resolveOperand(container, type, result.operands))
    return failure();
  result.getOrAddProperties<Properties>().index = index;
  result.addTypes(type);
  return success();
}

void StructReplaceOp::print(OpAsmPrinter &printer) {
  printer << " " << getValue() << ", " << getContainer() << "[";
  printConstantIndex(printer, getIndexAttr());
  printer << "]";
  printAttrsWithoutIndex(printer, *this);
  printer << " : " << getContainer().getType();
}

//===----------------------------------------------------------------------===//
// brox.struct.gep
//===----------------------------------------------------------------------===//

PointerType StructGEPOp::getFieldPointerType(Type container, uint64_t field) {
  auto pointer = dyn_cast<PointerType>(container);
  if (!pointer)
    return {};
  auto type = dyn_cast<StructType>(pointer.getElementType());
  if (!type)
    return {};
  std::optional<ArrayRef<TypedAttr>> elements = literalElements(type);
  if (!elements || field >= elements->size())
    return {};
  return PointerType::get(ParamType::get((*elements)[field]),
                          pointer.getAddressSpace(), pointer.getIsNonNull());
}

void StructGEPOp::build(OpBuilder &builder, OperationState &state,
                        Value container, uint64_t field) {
  PointerType type = getFieldPointerType(container.getType(), field);
  if (!type)
    llvm::report_fatal_error("brox.struct.gep built with a field that the "
                             "container's struct does not have");
  build(builder, state, type, container,
        builder.getIntegerAttr(builder.getIndexType(), field));
}

LogicalResult StructGEPOp::verify() {
  PointerType container = getContainer().getType();
  PointerType result = getType();
  Type pointee = container.getElementType();
  auto constant = dyn_cast<IntegerAttr>(getIndexAttr());
  if (!constant) {
    if (!isa<StructType, ParamType>(pointee))
      return emitOpError("expected pointer to struct or parametric type, got ")
             << pointee;
  } else if (auto type = dyn_cast<StructType>(pointee)) {
    if (std::optional<ArrayRef<TypedAttr>> elements = literalElements(type)) {
      uint64_t field = indexValue(constant);
      if (field >= elements->size())
        return emitOpError("struct field index ")
               << field << " is out of bounds for struct with "
               << elements->size() << " elements";
      Type element = ParamType::get((*elements)[field]);
      Type resultPointee = result.getElementType();
      if (element != resultPointee && !isa<ParamType>(resultPointee))
        return emitOpError("result element type ")
               << resultPointee << " does not match struct element type "
               << element << " at index " << field;
    }
  } else if (container != result && !isa<ParamType>(pointee)) {
    return emitOpError(
               "constant index requires pointer to concrete struct type, got ")
           << pointee;
  }
  // A field lies in the memory of its struct, and a field of a struct that
  // is there is there too.
  if (result.getAddressSpace() != container.getAddressSpace() ||
      result.getIsNonNull() != container.getIsNonNull())
    return emitOpError("result type ")
           << result << " must have the address space and non-null flag of "
           << "the container type " << container
           << "; a field's address is in its struct's memory";
  return success();
}

ParseResult StructGEPOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand container;
  TypedAttr index;
  if (parser.parseOperand(container) || parser.parseLSquare() ||
      parseIndexParamValue(parser, index) || parser.parseRSquare() ||
      parseAttrsWithoutIndex(parser, result) || parser.parseColon())
    return failure();
  // A result type that cannot be derived is reported at the container type
  // it would be derived from.
  SMLoc loc = parser.getCurrentLocation();
  auto containerType =
      dyn_cast_if_present<PointerType>(PointerType::parse(parser));
  if (!containerType)
    return failure();
  Type resultType;
  if (succeeded(parser.parseOptionalArrow())) {
    resultType = PointerType::parse(parser);
    if (!resultType)
      return failure();
  } else {
    auto constant = dyn_cast<IntegerAttr>(index);
    auto type = dyn_cast<StructType>(containerType.getElementType());
    if (!constant || !type)
      return parser.emitError(loc,
                              "parametric index requires explicit result type");
    std::optional<size_t> count = type.getNumElements();
    if (!count)
      return parser.emitError(
          loc, "parametric struct requires explicit result type");
    uint64_t field = indexValue(constant);
    if (field >= *count)
      return parser.emitError(loc, "struct field index out of bounds");
    resultType = getFieldPointerType(containerType, field);
  }
  if (parser.resolveOperand(container, containerType, result.operands))
    return failure();
  result.getOrAddProperties<Properties>().index = index;
  result.addTypes(resultType);
  return success();
}

void StructGEPOp::print(OpAsmPrinter &printer) {
  printer << " " << getContainer() << "[";
  printIndexParamValue(printer, getIndexAttr());
  printer << "]";
  printAttrsWithoutIndex(printer, *this);
  printer << " : ";
  getContainer().getType().print(printer);
  // The result type is left out only where the parser derives it.
  PointerType derived;
  if (auto constant = dyn_cast<IntegerAttr>(getIndexAttr()))
    derived =
        getFieldPointerType(getContainer().getType(), indexValue(constant));
  if (derived != getType()) {
    printer << " -> ";
    getType().print(printer);
  }
}

//===----------------------------------------------------------------------===//
// brox.struct.load_indirect
//===----------------------------------------------------------------------===//

LogicalResult StructLoadIndirectOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  Value operand = adaptor.getStructValue();
  Location loc = location ? *location : operand.getLoc();
  auto type = dyn_cast<StructType>(operand.getType());
  if (!type)
    return mlir::emitError(loc, "expected !brox.struct operand, not ")
           << operand.getType();
  Type listType = ParamListType::get(context, TypeType::get(context));
  TypedAttr pointees = getParamOperatorChecked(
      [&] { return mlir::emitError(loc); }, context,
      POC::variadic_ptrremove_map, {type.getElementTypesVariadic()}, listType);
  if (!pointees)
    return failure();
  inferredReturnTypes.push_back(
      StructType::get(context, pointees, /*isMemoryOnly=*/false,
                      /*minAlignment=*/TypedAttr(), type.getIsParamPack()));
  return success();
}

// Its loads are real reads: hoisting one past the check that guards it
// could read through a pointer that is not valid there.
Speculation::Speculatability StructLoadIndirectOp::getSpeculatability() {
  return Speculation::NotSpeculatable;
}

ParseResult StructLoadIndirectOp::parse(OpAsmParser &parser,
                                        OperationState &result) {
  OpAsmParser::UnresolvedOperand operand;
  StructType type;
  if (parser.parseOperand(operand) ||
      parser.parseOptionalAttrDict(result.attributes) || parser.parseColon() ||
      parser.parseCustomTypeWithFallback(type) ||
      parser.resolveOperand(operand, type, result.operands))
    return failure();
  SmallVector<Type, 1> resultTypes;
  if (failed(inferReturnTypes(parser.getContext(), result.location,
                              Adaptor(result.operands), resultTypes)))
    return failure();
  result.addTypes(resultTypes);
  return success();
}

void StructLoadIndirectOp::print(OpAsmPrinter &printer) {
  printer << " " << getStructValue();
  printer.printOptionalAttrDict((*this)->getAttrs());
  printer << " : ";
  printer.printStrippedAttrOrType(getStructValue().getType());
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

/// Alternative `index` of `type`: its own type when the alternatives are a
/// literal list that holds it, else the parameter type standing for it.
/// Null when the index lies outside a literal list or the alternatives are
/// not a list value.
static Type alternativeAt(VariantType type, IntegerAttr index) {
  if (std::optional<unsigned> count = type.getNumTypesIfConcrete())
    if (indexValue(index) >= *count)
      return {};
  return elementTypeAt(type.getVariadic(), index);
}

/// A constant alternative index must lie inside a literal list of
/// alternatives; other lists are bounded once they are bound.
static LogicalResult verifyVariantIndex(Operation *op, VariantType type,
                                        IntegerAttr index) {
  std::optional<unsigned> count = type.getNumTypesIfConcrete();
  uint64_t value = indexValue(index);
  if (count && value >= *count)
    return op->emitOpError("variant index ")
           << value << " is out of bounds in range [0, " << *count << ")";
  return success();
}

/// The alternative at the index, or an error when the alternatives are no
/// list value.
static FailureOr<Type> verifiedAlternative(Operation *op, VariantType type,
                                           IntegerAttr index) {
  if (failed(verifyVariantIndex(op, type, index)))
    return failure();
  Type alternative = alternativeAt(type, index);
  if (!alternative)
    return op->emitOpError("variant type ")
           << type << " has no list of alternatives to index; give it a list "
           << "of types";
  return alternative;
}

/// The alternative `op` names in `type` must be `actual`, the type of its
/// `what` ("operand" or "result").
template <typename OpT>
static LogicalResult verifyAlternativeType(OpT op, VariantType type,
                                           Type actual, StringRef what) {
  FailureOr<Type> alternative =
      verifiedAlternative(op, type, op.getIndexAttr());
  if (failed(alternative))
    return failure();
  if (*alternative != actual)
    return op.emitOpError("variant element at index ")
           << op.getIndex() << " expected type " << *alternative << " but "
           << what << " has type " << actual;
  return success();
}

/// Reads `operand, index attr-dict : type` and gives where the type began.
static ParseResult parseVariantAccess(OpAsmParser &parser,
                                      OperationState &result,
                                      OpAsmParser::UnresolvedOperand &operand,
                                      IntegerAttr &index, VariantType &type,
                                      SMLoc *typeLoc = nullptr) {
  if (parser.parseOperand(operand) || parser.parseComma() ||
      parseConstantIndex(parser, index) ||
      parseAttrsWithoutIndex(parser, result) || parser.parseColon())
    return failure();
  if (typeLoc)
    *typeLoc = parser.getCurrentLocation();
  return parser.parseCustomTypeWithFallback(type);
}

template <typename OpT>
static void printVariantAccess(OpAsmPrinter &printer, OpT op, Value operand,
                               VariantType type) {
  printer << " " << operand << ", ";
  printConstantIndex(printer, op.getIndexAttr());
  printAttrsWithoutIndex(printer, op);
  printer << " : ";
  printer.printStrippedAttrOrType(type);
}

//===----------------------------------------------------------------------===//
// brox.variant.create
//===----------------------------------------------------------------------===//

LogicalResult VariantCreateOp::verify() {
  return verifyAlternativeType(*this, getType(), getValue().getType(),
                               "operand");
}

ParseResult VariantCreateOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  OpAsmParser::UnresolvedOperand value;
  IntegerAttr index;
  VariantType type;
  SMLoc typeLoc;
  if (parseVariantAccess(parser, result, value, index, type, &typeLoc))
    return failure();
  Type valueType = alternativeAt(type, index);
  if (!valueType && type.getNumTypesIfConcrete())
    return parser.emitError(typeLoc, "variant index is out of bounds: ")
           << indexValue(index);
  if (!valueType)
    return parser.emitError(typeLoc, "variant type ")
           << type
           << " has no list of alternatives to index; give it a list of types";
  if (parser.resolveOperand(value, valueType, result.operands))
    return failure();
  result.getOrAddProperties<Properties>().index = index;
  result.addTypes(type);
  return success();
}

void VariantCreateOp::print(OpAsmPrinter &printer) {
  printVariantAccess(printer, *this, getValue(), getType());
  // The operand's type follows from the alternative and is not written.
  printer << " ";
}

//===----------------------------------------------------------------------===//
// brox.variant.get
//===----------------------------------------------------------------------===//

LogicalResult
VariantGetOp::inferReturnTypes(MLIRContext *, std::optional<Location> location,
                               Adaptor adaptor,
                               SmallVectorImpl<Type> &inferredReturnTypes) {
  if (adaptor.getOperands().size() != 1)
    return failure();
  auto type = dyn_cast<VariantType>(adaptor.getOperands().front().getType());
  IntegerAttr index = adaptor.getProperties().index;
  if (!type || !index)
    return failure();
  Type alternative = alternativeAt(type, index);
  if (!alternative) {
    if (type.getNumTypesIfConcrete())
      return emitOptionalError(location, "variant element index ",
                               indexValue(index), " is out of bounds");
    return emitOptionalError(location, "variant type ", type,
                             " has no list of alternatives to index; give it "
                             "a list of types");
  }
  inferredReturnTypes.push_back(alternative);
  return success();
}

LogicalResult VariantGetOp::verify() {
  return verifyAlternativeType(*this, getVariant().getType(), getType(),
                               "result");
}

ParseResult VariantGetOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand variant;
  IntegerAttr index;
  VariantType type;
  if (parseVariantAccess(parser, result, variant, index, type) ||
      parser.resolveOperand(variant, type, result.operands))
    return failure();
  Properties &properties = result.getOrAddProperties<Properties>();
  properties.index = index;
  return addTypesInferredFromProperties<VariantGetOp>(parser, result);
}

void VariantGetOp::print(OpAsmPrinter &printer) {
  printVariantAccess(printer, *this, getVariant(), getVariant().getType());
}

//===----------------------------------------------------------------------===//
// brox.variant.is
//===----------------------------------------------------------------------===//

bool VariantIsOp::isScalarBool(Type type) {
  auto simd = dyn_cast_if_present<SIMDType>(type);
  return simd && simd.getResolvedSize() == 1 &&
         simd.getResolvedDType() == BROXDType(BROXDType::kBool);
}

LogicalResult VariantIsOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.push_back(SIMDType::getScalarBoolType(context));
  return success();
}

LogicalResult VariantIsOp::verify() {
  return verifyVariantIndex(*this, getVariant().getType(), getIndexAttr());
}

ParseResult VariantIsOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand variant;
  IntegerAttr index;
  VariantType type;
  if (parseVariantAccess(parser, result, variant, index, type) ||
      parser.resolveOperand(variant, type, result.operands))
    return failure();
  result.getOrAddProperties<Properties>().index = index;
  result.addTypes(SIMDType::getScalarBoolType(parser.getContext()));
  return success();
}

void VariantIsOp::print(OpAsmPrinter &printer) {
  printVariantAccess(printer, *this, getVariant(), getVariant().getType());
}
