//===- LITPackOps.cpp - Reference packs and copies of lit -----------------===//
//
// The text of `lit.ref.pack.create`, whose operand types follow from its
// pack type; the element reference that `lit.ref.pack.extract` infers; and
// the checks that hold operands, constant indices and structs of pointers
// to a pack's element list where that list is known. The copies and the
// materialisation have only generated checks.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/IR/LITOps.h"

#include "LITPackOpsSyntax.h"

#include "Dialect/BROX/IR/BROXSugar.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"

using namespace mlir;
using namespace Q::BROX::LIT;
using Q::BROX::ParamListAttr;
using Q::BROX::ParamListGetAttr;
using Q::BROX::ParamType;
using Q::BROX::SugarAttr;

/// The reference to element `element` of a pack of `type`.
static RefType elementRefType(RefPackType type, TypedAttr element) {
  return type.getElementRefTypeFor(ParamType::get(element));
}

//===----------------------------------------------------------------------===//
// lit.ref.pack.create
//===----------------------------------------------------------------------===//

ParseResult
Q::BROX::LIT::parsePackElementTypes(OpAsmParser &parser, Type &resultType,
                                    SmallVectorImpl<Type> &elementTypes) {
  SMLoc loc = parser.getCurrentLocation();
  Type type;
  if (parser.parseType(type))
    return failure();
  if (auto functionType = dyn_cast<FunctionType>(type)) {
    if (functionType.getNumResults() != 1)
      return parser.emitError(loc, "expected one result type, but got ")
             << functionType.getNumResults();
    llvm::append_range(elementTypes, functionType.getInputs());
    resultType = functionType.getResult(0);
    return success();
  }
  resultType = type;
  auto packType = dyn_cast<RefPackType>(type);
  if (!packType)
    return parser.emitError(loc, "expected a !lit.ref.pack type");
  ParamListAttr list = packType.getVariadicIfResolved();
  if (!list)
    return parser.emitError(
               loc, "operand types cannot be inferred for resulting pack type ")
           << type;
  for (TypedAttr element : list.getValues())
    elementTypes.push_back(elementRefType(packType, element));
  return success();
}

/// Whether the operand types are exactly those the text infers from the
/// pack type.
static bool hasInferredElementTypes(Type resultType, TypeRange elementTypes) {
  auto packType = dyn_cast<RefPackType>(resultType);
  ParamListAttr list = packType ? packType.getVariadicIfResolved() : nullptr;
  if (!list || list.getValues().size() != elementTypes.size())
    return false;
  return llvm::all_of(llvm::zip_equal(list.getValues(), elementTypes),
                      [&](auto pair) {
                        auto [element, type] = pair;
                        return elementRefType(packType, element) == type;
                      });
}

// Operands that are only canonically equal to the element references (and
// broken operations, which diagnostics print) write their types out, so
// that the text reads back as it was.
void Q::BROX::LIT::printPackElementTypes(OpAsmPrinter &printer, Operation *,
                                         Type resultType,
                                         TypeRange elementTypes) {
  if (hasInferredElementTypes(resultType, elementTypes))
    printer.printType(resultType);
  else
    printer.printFunctionalType(elementTypes, TypeRange(resultType));
}

LogicalResult RefPackCreateOp::verify() {
  RefPackType type = getResult().getType();
  ParamListAttr list = type.getVariadicIfResolved();
  if (!list)
    return emitOpError("cannot create pack with parametric element types");
  ArrayRef<TypedAttr> elements = list.getValues();
  if (elements.size() != getNumOperands())
    return emitOpError("expected ")
           << elements.size() << " operands, but got " << getNumOperands();
  for (auto [i, element, operand] : llvm::enumerate(elements, getElements())) {
    RefType expected = elementRefType(type, element);
    if (!Q::BROX::isEqualCanon(operand.getType(), expected))
      return emitOpError("operand #") << i << " should have type " << expected
                                      << " but got " << operand.getType();
  }
  return success();
}

//===----------------------------------------------------------------------===//
// lit.ref.pack.extract
//===----------------------------------------------------------------------===//

LogicalResult RefPackExtractOp::inferReturnTypes(
    MLIRContext *, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  ValueRange operands = adaptor.getOperands();
  auto packType = operands.size() == 1
                      ? dyn_cast<RefPackType>(operands.front().getType())
                      : RefPackType();
  if (!packType)
    return emitOptionalError(location, "expected 1 operand");
  TypedAttr index = adaptor.getProperties().index;
  if (!index || !isa<IndexType>(index.getType()))
    return emitOptionalError(location, "expected an index attribute");
  // The pack type guarantees a list of types, so the access always forms.
  TypedAttr element = ParamListGetAttr::get(packType.getVariadic(), index);
  assert(element && "an element access into a pack's list of types");
  inferredReturnTypes.push_back(elementRefType(packType, element));
  return success();
}

// Out of range, the inferred element would be a symbolic access that no
// binding ever resolves.
LogicalResult RefPackExtractOp::verify() {
  auto list = dyn_cast_if_present<ParamListAttr>(
      SugarAttr::strip(getPack().getType().getVariadic()));
  auto constant =
      dyn_cast_if_present<IntegerAttr>(SugarAttr::strip(getIndexAttr()));
  if (!list || !constant)
    return success();
  size_t count = list.getValues().size();
  const APInt &value = constant.getValue();
  if (!value.isNegative() && value.ult(count))
    return success();
  SmallString<24> text;
  value.toStringSigned(text);
  return emitOpError("index ")
         << text << " is out of range of a pack of " << count
         << " element(s); use an index below the pack's length";
}

//===----------------------------------------------------------------------===//
// lit.ref.pack.from_pointer_pack
//===----------------------------------------------------------------------===//

LogicalResult RefPackFromPointerPackOp::verify() {
  ParamListAttr pointers = getPack().getType().getVariadicIfResolved();
  if (!pointers)
    return success();
  ArrayRef<TypedAttr> elements = pointers.getValues();
  if (ParamListAttr refs = getResult().getType().getVariadicIfResolved())
    if (refs.getValues().size() != elements.size())
      return emitOpError("expected a struct of ")
             << refs.getValues().size() << " pointer(s) for a pack of "
             << refs.getValues().size() << " element(s), but the struct has "
             << elements.size();
  // An element that is still a parameter is checked once it is bound.
  for (auto [i, element] : llvm::enumerate(elements)) {
    auto type =
        dyn_cast_if_present<Q::BROX::TypeParamAttr>(SugarAttr::strip(element));
    if (type && !isa<Q::BROX::PointerType>(type.getMlirType()))
      return emitOpError("struct element #")
             << i << " must be a pointer to view it as a pack element, but "
             << "it is " << type.getMlirType();
  }
  return success();
}
