//===- BROXAttrsExprListValues.cpp - Values of parameter-list types -------===//
//
// A list value in the shared parameter syntax is "[a, b]": each element is
// read against the list's element type, whose own value syntax applies, so
// a list of lists nests in the same brackets.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/DialectImplementation.h"

using namespace mlir;

namespace Q::BROX {

ParseResult parseVariadicValue(AsmParser &parser,
                               SmallVectorImpl<TypedAttr> &elements,
                               Type elementType) {
  elements.emplace_back();
  return parseParamValue(parser, elements.back(), elementType,
                         /*skipTypeHook=*/false);
}

OptionalParseResult ParamListType::parseValue(AsmParser &parser,
                                              TypedAttr &result) const {
  if (failed(parser.parseOptionalLSquare()))
    return std::nullopt;
  SMLoc start = parser.getCurrentLocation();
  SmallVector<TypedAttr> elements;
  if (failed(parser.parseOptionalRSquare()) &&
      (parser.parseCommaSeparatedList([&] {
        return parseVariadicValue(parser, elements, getElementType());
      }) ||
       parser.parseRSquare()))
    return failure();
  // An element reader may hand back a value of another type; that is
  // reported as the list's check reports it, never built.
  result = ParamListAttr::getChecked([&] { return parser.emitError(start); },
                                     getContext(), elements, *this);
  return success(result != nullptr);
}

LogicalResult ParamListType::printValue(AsmPrinter &printer,
                                        TypedAttr value) const {
  auto list = dyn_cast_if_present<ParamListAttr>(value);
  if (!list)
    return failure();
  printer << '[';
  llvm::interleave(
      list.getValues(), printer,
      [&](TypedAttr element) { printParamValue(printer, element); }, ", ");
  printer << ']';
  return success();
}

} // namespace Q::BROX
