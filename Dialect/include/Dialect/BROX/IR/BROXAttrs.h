//===- BROXAttrs.h - Attributes of the brox dialect -------------*- C++ -*-===//
//
// The 85 attribute kinds of the core dialect: compile-time values, parameter
// declarations and references, parameter lists and expressions, queries and
// declaration metadata. Their classes are generated from BROXAttrs.td; the
// logic that is not generated lives in Dialect/lib/BROX/IR (see the
// README there).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_BROXDIALECT_BROXATTRS_H
#define BROX_BROXDIALECT_BROXATTRS_H

#include "Dialect/BROX/IR/BROXAttrInterfaces.h"
#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/DTypeValue.h"
#include "Dialect/BROX/IR/DTypeValueSyntax.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace Q::BROX {

// The generated classes and their parse messages spell MLIR's classes
// without a namespace.
using ::mlir::Attribute;
using ::mlir::BoolAttr;
using ::mlir::DenseBoolArrayAttr;
using ::mlir::DictionaryAttr;
using ::mlir::FlatSymbolRefAttr;
using ::mlir::FunctionType;
using ::mlir::IndexType;
using ::mlir::IntegerType;
using ::mlir::LocationAttr;
using ::mlir::StringAttr;
using ::mlir::SymbolRefAttr;
using ::mlir::Type;
using ::mlir::TypedAttr;
using ::mlir::UnitAttr;

namespace detail {
struct SIMDAttrStorage;
} // namespace detail

class ParamListType;
class StructType;
class VariantType;
class SIMDType;
class FuncType;
class FuncTypeGeneratorType;
class GeneratorType;
class ParameterEvaluator;
class StructDeclInterface;
class ParameterEvaluationContext;
class PartiallySpecializedInputParams;

/// Parses "true" or "false".
mlir::FailureOr<bool> parseBoolField(mlir::AsmParser &parser);

/// Parses an element dtype written as its name.
mlir::FailureOr<BROXDType> parseDTypeField(mlir::AsmParser &parser);

namespace detail {
/// The attribute parser and printer generated from the attribute
/// definitions, for the dialect's text dispatch.
mlir::OptionalParseResult parseGeneratedAttribute(mlir::AsmParser &parser,
                                                  llvm::StringRef *mnemonic,
                                                  mlir::Type type,
                                                  mlir::Attribute &value);
mlir::LogicalResult printGeneratedAttribute(mlir::Attribute attr,
                                            mlir::AsmPrinter &printer);
} // namespace detail

/// The trailing type an attribute parser was handed, as a `TypeT`; null after
/// "expected a trailing type" or "invalid kind of type specified" at the
/// start of the body.
template <typename TypeT>
TypeT parseTrailingType(mlir::AsmParser &parser, mlir::Type type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (!type) {
    parser.emitError(loc, "expected a trailing type");
    return {};
  }
  auto typed = llvm::dyn_cast<TypeT>(type);
  if (!typed)
    parser.emitError(loc, "invalid kind of type specified");
  return typed;
}

/// Parses a list of elements between square brackets; the list may be
/// empty.
template <typename T>
mlir::FailureOr<llvm::SmallVector<T>>
parseElementList(mlir::AsmParser &parser) {
  llvm::SmallVector<T> elements;
  if (parser.parseCommaSeparatedList(
          mlir::AsmParser::Delimiter::Square, [&]() -> mlir::ParseResult {
            auto element = mlir::FieldParser<T>::parse(parser);
            if (mlir::failed(element))
              return mlir::failure();
            elements.push_back(std::move(*element));
            return mlir::success();
          }))
    return mlir::failure();
  return elements;
}

/// Prints what `parseElementList` reads. Elements of a core attribute class
/// print through their alias or in their stripped form (the class's own
/// body), and in full when that body is empty; the element parser accepts
/// both forms.
template <typename T>
void printElementList(mlir::AsmPrinter &printer, llvm::ArrayRef<T> elements) {
  printer << '[';
  llvm::interleaveComma(elements, printer, [&](const T &element) {
    if constexpr (std::is_base_of_v<mlir::Attribute, T> &&
                  requires(T attr, mlir::AsmPrinter &out) { attr.print(out); })
      printer.printStrippedAttrOrType(element);
    else
      printer << element;
  });
  printer << ']';
}

/// Parses one or more elements separated by commas, without brackets.
template <typename T>
mlir::FailureOr<llvm::SmallVector<T>>
parseNonEmptyElementList(mlir::AsmParser &parser) {
  llvm::SmallVector<T> elements;
  if (parser.parseCommaSeparatedList([&]() -> mlir::ParseResult {
        auto element = mlir::FieldParser<T>::parse(parser);
        if (mlir::failed(element))
          return mlir::failure();
        elements.push_back(std::move(*element));
        return mlir::success();
      }))
    return mlir::failure();
  return elements;
}

/// Prints what `parseNonEmptyElementList` reads: each element in full.
template <typename T>
void printNonEmptyElementList(mlir::AsmPrinter &printer,
                              llvm::ArrayRef<T> elements) {
  llvm::interleaveComma(elements, printer);
}

// Directives of the generated signature attribute formats: a scalar bool
// value, and a value with its type written before it
// (BROXUtilsParamValue.cpp).
mlir::ParseResult parseScalarBoolParamValue(mlir::AsmParser &parser,
                                            mlir::TypedAttr &result);
void printScalarBoolParamValue(mlir::AsmPrinter &printer,
                               mlir::Attribute value);
mlir::ParseResult parseColonTypeParamValue(mlir::AsmParser &parser,
                                           mlir::TypedAttr &result);
void printColonTypeParamValue(mlir::AsmPrinter &printer, mlir::TypedAttr value);

// The callee of a function-pointer bitcast: any attribute, which must be a
// symbol constant, written in full (BROXAttrsSymbols.cpp).
class SymbolConstantAttr;
mlir::ParseResult parseFuncPtrBitcastCallee(mlir::AsmParser &parser,
                                            SymbolConstantAttr &callee);
void printFuncPtrBitcastCallee(mlir::AsmPrinter &printer,
                               SymbolConstantAttr callee);

} // namespace Q::BROX

#define GET_ATTRDEF_CLASSES
#include "Dialect/BROX/IR/BROXAttrs.h.inc"

namespace Q::BROX {

/// Whether `constraint` holds whatever the parameters are: true when there
/// is none, the value of a constant scalar bool proposition, and false for
/// any other proposition, which only evaluation can decide.
bool isTriviallyTrueConstraint(ConstraintAttr constraint);
/// Whether `constraint` fails whatever the parameters are: its proposition
/// is the constant scalar bool false. No constraint never fails.
bool isTriviallyFalseConstraint(ConstraintAttr constraint);

} // namespace Q::BROX

#endif // BROX_BROXDIALECT_BROXATTRS_H
