//===- BROXAttrsParamLists.cpp - Compile-time lists and their operators ---===//
//
// Literal lists, and the reductions, tabulations, sizes, element accesses
// and concatenations over them: their checks, the checked builders and the
// text of the literal list. The folding builders sit with the other
// rebuilds after substitution (BROXSubElements.cpp).
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;

namespace Q::BROX {

namespace {

using EmitErrorFn = llvm::function_ref<InFlightDiagnostic()>;

/// The generator's type as seen from the scope around its binder: outer
/// references lose one level of depth, its own parameters stay.
GeneratorType rebaseMapper(GeneratorType type) {
  // Types inside the generator count binders from within, types outside do not, so comparing them
  // directly would fail for equal types. An outer reference `<1, 0>` in the mapper becomes `<0,
  // 0>` and can then be compared. The result is null if the replacement yields no generator type,
  // so callers must test it.
  return dyn_cast_if_present<GeneratorType>(
      IndexDepthAdjuster(-1).replace(Type(type)));
}

/// The constant `value` is once its sugar is removed, if any.
IntegerAttr asConstantInteger(TypedAttr value) {
  // Without the strip, a constant wrapped in sugar would look symbolic and slip past the checks on
  // constants. Null means "not a known integer", not an error.
  return dyn_cast_if_present<IntegerAttr>(SugarAttr::strip(value));
}

} // namespace

//===----------------------------------------------------------------------===//
// Checks
//===----------------------------------------------------------------------===//

LogicalResult ParamListAttr::verify(EmitErrorFn emitError,
                                    ArrayRef<TypedAttr> values,
                                    ParamListType type) {
  // Reads the element type at once, so `type` must not be null; `getChecked` and parse both refuse
  // a null type before they come here. With no values the loop does not run and the empty list is
  // valid for any element type.
  Type elementType = type.getElementType();
  for (auto [position, value] : llvm::enumerate(values)) {
    // Has to precede the type comparison, because `getType` cannot be called on a null attribute.
    if (!value)
      return emitError() << "variadic sequence element #" << position
                         << " is missing";
    // Types are unique within a context, so this is an identity test. No conversion is tried: an
    // `i32` value in a list of `index` is refused.
    if (value.getType() != elementType)
      return emitError() << "variadic sequence element #" << position
                         << " has type " << printedText(value.getType())
                         << " but expected " << printedText(elementType);
  }
  return success();
}

LogicalResult ParamListReduceAttr::verify(EmitErrorFn emitError, Type type,
                                          TypedAttr base, TypedAttr paramList,
                                          TypedAttr generator) {
  // The null tests come before any `getType` below. The same message serves for missing operands
  // and, further down, for operands of the wrong kind.
  if (!base || !paramList || !generator || !type)
    return emitError() << "expected an input of variadic type and a "
                          "GeneratorAttr for the mapper";
  // The accumulator keeps one type throughout: the base value, the mapper's first input and the
  // mapper's body are all held against `type`, here and in the checks below.
  if (base.getType() != type)
    return emitError() << "mismatch between reduce base value type and output "
                          "type, expected output type: "
                       << printedText(type)
                       << ", got: " << printedText(base.getType());
  auto generatorType = dyn_cast<GeneratorType>(generator.getType());
  auto listType = dyn_cast<ParamListType>(paramList.getType());
  if (!generatorType || !listType)
    return emitError() << "expected an input of variadic type and a "
                          "GeneratorAttr for the mapper";
  // The mapper's signature is compared with types from outside its binder, hence the change of
  // depth first.
  GeneratorType rebased = rebaseMapper(generatorType);
  // Also protects the accesses to `inputs[0]` to `inputs[2]` that follow.
  if (!rebased || rebased.getInputParamTypes().size() != 3)
    return emitError() << "expected a GeneratorAttr that takes 3 argument";
  ArrayRef<Type> inputs = rebased.getInputParamTypes();
  Type indexType = IndexType::get(type.getContext());
  // The mapper takes the accumulator, the whole list and a position, in this order. Its second
  // input is therefore the list type and not the element type; the mapper picks the element
  // itself.
  if (inputs[0] != base.getType() || inputs[1] != listType ||
      inputs[2] != indexType) {
    // The diagnostic is kept in a variable because the types are appended one by one. Returning it
    // turns it into a failure.
    InFlightDiagnostic diag = emitError();
    diag << "expected a GeneratorAttr that takes ["
         << printedText(base.getType()) << " ," << printedText(listType) << ", "
         << "index] for the mapper, but got [";
    llvm::interleave(
        inputs, [&](Type input) { diag << printedText(input); },
        [&] { diag << ", "; });
    return diag << "]";
  }
  // The body is taken from the rebased type too; with the original one, a result type that
  // mentions an outer parameter would seem different.
  if (rebased.getBody() != type)
    return emitError() << "expected a GeneratorAttr with an output type of"
                       << printedText(type) << ", but got "
                       << printedText(rebased.getBody());
  return success();
}

LogicalResult ParamListTabulateAttr::verify(EmitErrorFn emitError,
                                            ParamListType type, TypedAttr count,
                                            TypedAttr generator) {
  // Missing operands are refused before their types are asked for.
  if (!count || !generator)
    return emitError() << "expected a count and a generator";
  if (!isa<IndexType>(count.getType()))
    return emitError() << "expected 'index' type for count, got: "
                       << printedText(count.getType());
  auto generatorType = dyn_cast<GeneratorType>(generator.getType());
  if (!generatorType)
    return emitError() << "expected generator to have GeneratorType, got: "
                       << printedText(generator.getType());
  // As in the reduction, the signature is moved to the outer scope before it is compared with the
  // list's element type.
  GeneratorType rebased = rebaseMapper(generatorType);
  // The size test guards the access to the first input. The message counts the inputs of the
  // original type, since the rebased one may be null at this point.
  if (!rebased || rebased.getInputParamTypes().size() != 1 ||
      !isa<IndexType>(rebased.getInputParamTypes()[0]))
    return emitError() << "expected generator to take single index "
                          "parameter, got "
                       << generatorType.getInputParamTypes().size()
                       << " parameter(s)";
  // One call of the generator gives one element, so its body has to be exactly the element type of
  // the resulting list.
  if (rebased.getBody() != type.getElementType())
    return emitError()
           << "expected generator body type to match variadic element type: "
           << printedText(type.getElementType())
           << ", got: " << printedText(rebased.getBody());
  // A list this long would be built element by element; refuse it before
  // anything is allocated (a negative count reads as a huge one).
  if (IntegerAttr constant = asConstantInteger(count))
    if (constant.getValue().getActiveBits() > 64 ||
        constant.getValue().getZExtValue() > kMaxCount)
      return emitError() << "tabulate count "
                         << llvm::toString(constant.getValue(), 10,
                                           /*Signed=*/true)
                         << " exceeds the limit of " << kMaxCount
                         << " elements; build a shorter list";
  // A symbolic count gets here unchecked by the limit. For a constant -1, stored as a 64-bit
  // index, 64 bits are active, so the first test lets it through and it reads as 2^64 - 1, which
  // the second refuses; the message prints it signed, as -1. The test of active bits must stay
  // first, since `getZExtValue` requires a value that fits into 64 bits.
  return success();
}

LogicalResult ParamListSizeAttr::verify(EmitErrorFn emitError,
                                        TypedAttr paramList) {
  // Reached with null from a checked builder that was handed no list, so null gets a message of
  // its own before its type is read.
  if (!paramList)
    return emitError() << "expected a list to count";
  if (!isa<ParamListType>(paramList.getType()))
    return emitError() << "expected a 'variadic' type for the count, got: "
                       << printedText(paramList.getType());
  return success();
}

LogicalResult ParamListGetAttr::verify(EmitErrorFn emitError, Type type,
                                       TypedAttr paramList, TypedAttr index) {
  if (!paramList || !index)
    return emitError() << "expected a list and an index";
  auto listType = dyn_cast<ParamListType>(paramList.getType());
  if (!listType)
    return emitError()
           << "expected a 'variadic' type for the variadic operand, got: "
           << printedText(paramList.getType());
  // A null `type` skips this comparison. The checked builder and parse pass null when the operand
  // is no list, a case that has already been refused above.
  if (type && type != listType.getElementType())
    return emitError() << "type must match variadic element type, expected: "
                       << printedText(listType.getElementType())
                       << ", got: " << printedText(type);
  if (!isa<IndexType>(index.getType()))
    return emitError() << "expected 'index' type for the index, got: "
                       << printedText(index.getType());
  // Whether the index lies within the list is not checked here. An access with a constant index
  // beyond the end passes and is reported later by `validateForElaborator`.
  return success();
}

LogicalResult ParamListConcatAttr::verify(EmitErrorFn emitError,
                                          ParamListType type,
                                          TypedAttr paramLists) {
  // Folds two cases into one null: no operand at all, and an operand that is not a list.
  auto outer =
      paramLists ? dyn_cast<ParamListType>(paramLists.getType()) : nullptr;
  if (!outer)
    return emitError() << "expected to concat a variadic of variadic values";
  // The operand is a list whose elements are lists, and the result has the type of one of these.
  // Concatenating a list of lists of `index` thus gives a list of `index`, one level of nesting
  // less.
  if (outer.getElementType() != type)
    return emitError() << "mismatch between variadics to concatenate and "
                          "output type, expected output type: "
                       << printedText(type)
                       << ", got:" << printedText(outer.getElementType());
  return success();
}

//===----------------------------------------------------------------------===//
// Checked builders and elaboration
//===----------------------------------------------------------------------===//

TypedAttr ParamListTabulateAttr::getChecked(EmitErrorFn emitError,
                                            ParamListType type, TypedAttr count,
                                            TypedAttr generator) {
  // The order matters: `verify` reads the element type of `type`, so a null type returns null at
  // once, and without a diagnostic. A caller that needs a message for it has to give its own.
  if (!type || failed(verify(emitError, type, count, generator)))
    return {};
  // The result is a `TypedAttr` and not this class because the builder may fold; callers must not
  // cast it back blindly.
  return get(type, count, generator);
}

TypedAttr ParamListConcatAttr::getChecked(EmitErrorFn emitError,
                                          ParamListType type,
                                          TypedAttr paramLists) {
  // As with the tabulation, a null type is answered by null without any message, while a failed
  // check has reported through `emitError`.
  if (!type || failed(verify(emitError, type, paramLists)))
    return {};
  return get(type, paramLists);
}

ParamListAttr ParamListAttr::getChecked(EmitErrorFn emitError,
                                        MLIRContext *context,
                                        ArrayRef<TypedAttr> values,
                                        ParamListType type) {
  // Literal lists do not fold, so this builder can return the class itself.
  if (!type || failed(verify(emitError, values, type)))
    return {};
  return get(context, values, type);
}

TypedAttr ParamListSizeAttr::getChecked(EmitErrorFn emitError,
                                        TypedAttr paramList) {
  // Needs no null test of its own, as `verify` starts with one.
  if (failed(verify(emitError, paramList)))
    return {};
  return get(paramList);
}

TypedAttr ParamListGetAttr::getChecked(EmitErrorFn emitError,
                                       TypedAttr paramList, TypedAttr index) {
  // A missing operand or one that is no list leaves `listType` null instead of stopping here,
  // which lets `verify` give the fitting message.
  auto listType = paramList ? dyn_cast<ParamListType>(paramList.getType())
                            : ParamListType();
  // With a proper list the type passed on is the list's own element type, so the comparison of
  // types in `verify` cannot fail on this path; what remains to be checked is the index.
  if (failed(verify(emitError, listType ? listType.getElementType() : Type(),
                    paramList, index)))
    return {};
  return get(paramList, index);
}

TypedAttr ParamListGetAttr::getChecked(EmitErrorFn emitError, Type,
                                       TypedAttr paramList, TypedAttr index) {
  // As `get`: the type follows from the list.
  return getChecked(emitError, paramList, index);
}

Q::ErrorOrSuccess ParamListGetAttr::validateForElaborator() const {
  // An access that stayed symbolic over a literal list and a constant index
  // can only be out of range: nothing later will make it valid.
  auto literal =
      dyn_cast_if_present<ParamListAttr>(SugarAttr::strip(getParamList()));
  // Sugar is removed from both the list and the index, so that a wrapped literal does not pass for
  // a symbolic operand.
  IntegerAttr constant = asConstantInteger(getIndex());
  // If either operand is still symbolic, a later substitution may make the access valid, so no
  // error is raised yet.
  if (!literal || !constant)
    return Q::ErrorOrSuccess();
  // Printed signed to show a negative index as written. Index 3 into a list of two gives "index 3
  // is out of range of a list of 2 element(s)".
  std::string index;
  llvm::raw_string_ostream os(index);
  constant.getValue().print(os, /*isSigned=*/true);
  return Q::Error("index " + index + " is out of range of a list of " +
                  std::to_string(literal.getValues().size()) +
                  " element(s); use an index below the list's length");
}

//===----------------------------------------------------------------------===//
// Text of the literal list
//===----------------------------------------------------------------------===//

Attribute ParamListAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  // The list type has to be known before the elements are read, since it supplies the type each of
  // them is read with.
  auto listType = parseTrailingType<ParamListType>(parser, type);
  if (!listType)
    return {};
  SmallVector<TypedAttr> values;
  if (parser.parseLess())
    return {};
  // `<>` is the empty list. It needs this test because the list reader without a delimiter demands
  // at least one element; when the test succeeds, '>' is already consumed and must not be read
  // again.
  if (failed(parser.parseOptionalGreater())) {
    if (parser.parseCommaSeparatedList([&] {
          // An empty slot is added first and then filled in place. The reference to it stays valid
          // because nothing else grows `values` during the call. A slot that was left null is
          // caught by the check below.
          values.emplace_back();
          return parseParamValue(parser, values.back(),
                                 listType.getElementType());
        }) ||
        parser.parseGreater())
      return {};
  }
  if (failed(verify([&] { return parser.emitError(start); }, values, listType)))
    return {};
  // `get` is called after the check has passed, so the elements are known to be present and of the
  // element type.
  return get(parser.getContext(), values, listType);
}

// Neither the list type nor the separate element types are spelled out here; parse gets them back
// from the trailing type.
void ParamListAttr::print(AsmPrinter &printer) const {
  printer << '<';
  llvm::interleave(
      getValues(), printer,
      [&](TypedAttr value) { printParamValue(printer, value); }, ", ");
  printer << '>';
}

} // namespace Q::BROX

//===----------------------------------------------------------------------===//
// Text of the list expressions that fold when read
//===----------------------------------------------------------------------===//

namespace Q::BROX {

Attribute ParamListReduceAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  // An unwritten accumulator type is `none`, which the check then holds
  // against the base value and the mapper.
  if (!type)
    type = mlir::NoneType::get(parser.getContext());
  // The three operands are read with their own types, since the accumulator type alone would not
  // give the types of the list and the mapper.
  TypedAttr base, list, generator;
  if (parser.parseLess() ||
      parseTypedOperand(parser, "BROX_ParamListReduceAttr", "base", base) ||
      parser.parseComma() ||
      parseTypedOperand(parser, "BROX_ParamListReduceAttr", "paramList",
                        list) ||
      parser.parseComma() ||
      parseTypedOperand(parser, "BROX_ParamListReduceAttr", "generator",
                        generator) ||
      parser.parseGreater())
    return {};
  // The check runs before the builder, so a wrong operand leads to a diagnostic at the start of
  // the expression and to no attribute.
  if (failed(verify([&] { return parser.emitError(start); }, type, base, list,
                    generator)))
    return {};
  return get(parser.getContext(), type, base, list, generator);
}

// Streaming an attribute prints it with its type, which `parseTypedOperand` relies on. A shortened
// form would not read back.
void ParamListReduceAttr::print(AsmPrinter &printer) const {
  printer << '<' << getBase() << ", " << getParamList() << ", "
          << getGenerator() << '>';
}

Attribute ParamListTabulateAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  ParamListType listType = parseTrailingType<ParamListType>(parser, type);
  TypedAttr count, generator;
  // The list type is tested first, so nothing is consumed when it is missing.
  if (!listType || parser.parseLess() ||
      parseTypedOperand(parser, "BROX_ParamListTabulateAttr", "count", count) ||
      parser.parseComma() ||
      parseTypedOperand(parser, "BROX_ParamListTabulateAttr", "generator",
                        generator) ||
      parser.parseGreater())
    return {};
  // Goes through the checked builder, so a count above the limit written in the text is refused
  // here, before a list of that length could be built.
  return getChecked([&] { return parser.emitError(start); }, listType, count,
                    generator);
}

void ParamListTabulateAttr::print(AsmPrinter &printer) const {
  printer << '<' << getCount() << ", " << getGenerator() << '>';
}

namespace {
/// The list of size and get, with its type.
ParseResult parseListOperand(AsmParser &parser, TypedAttr &list) {
  // The list stands with its type in front of it. The expected type of the whole expression does
  // not help here: the size ignores it and the access gives up the element type at most.
  return parseRequiredOperand(parser, "paramList", list, [&] {
    return parseColonTypeParamValue(parser, list);
  });
}
} // namespace

Attribute ParamListSizeAttr::parse(AsmParser &parser, Type) {
  SMLoc start = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  TypedAttr list;
  if (parseListOperand(parser, list) || parser.parseGreater())
    return {};
  // Read as written: a size of a literal list stays a size here.
  if (failed(verify([&] { return parser.emitError(start); }, list)))
    return {};
  // This overload takes the context and keeps the size symbolic, unlike `get(paramList)` in the
  // checked builder. Swapping the two would change what a written size reads back as.
  return get(parser.getContext(), list);
}

// The type of the list has to be in the text because parse ignores the type it is handed.
void ParamListSizeAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printColonTypeParamValue(printer, getParamList());
  printer << '>';
}

Attribute ParamListGetAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  // The written type is required but not used: the list gives the type.
  if (!parseTrailingType<Type>(parser, type))
    return {};
  TypedAttr list, index;
  if (parser.parseLess() || parseListOperand(parser, list) ||
      parser.parseComma())
    return {};
  // Kept for the error below, which should point at the start of the index and not at the place
  // where reading it stopped.
  SMLoc indexLoc = parser.getCurrentLocation();
  // The expected type is fixed to `index`, so the index is written without one. The extra null
  // test catches a reader that reports success but leaves no value.
  if (failed(parseParamValue(parser, index,
                             IndexType::get(parser.getContext()))) ||
      !index) {
    parser.emitError(indexLoc,
                     "custom parser failed to parse parameter 'index'");
    return {};
  }
  if (parser.parseGreater())
    return {};
  // If the operand is no list, the element type stays null and `verify` reports the wrong operand.
  auto listType = dyn_cast<ParamListType>(list.getType());
  Type elementType = listType ? listType.getElementType() : Type();
  if (failed(verify([&] { return parser.emitError(start); }, elementType, list,
                    index)))
    return {};
  // The same builder as in `getChecked`, which derives the type from the list.
  return get(list, index);
}

// The list carries its type and the index does not, in line with parse, which knows the index type
// but not the list type.
void ParamListGetAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printColonTypeParamValue(printer, getParamList());
  printer << ", ";
  printParamValue(printer, getIndex());
  printer << '>';
}

Attribute ParamListConcatAttr::parse(AsmParser &parser, Type type) {
  SMLoc start = parser.getCurrentLocation();
  ParamListType listType = parseTrailingType<ParamListType>(parser, type);
  TypedAttr paramLists;
  if (!listType || parser.parseLess() ||
      parseTypedOperand(parser, "BROX_ParamListConcatAttr", "paramLists",
                        paramLists) ||
      parser.parseGreater())
    return {};
  // The trailing type is the type of the result, that is of one inner list; the operand brings its
  // own type, one level deeper.
  return getChecked([&] { return parser.emitError(start); }, listType,
                    paramLists);
}

void ParamListConcatAttr::print(AsmPrinter &printer) const {
  printer << '<' << getParamLists() << '>';
}

} // namespace Q::BROX
