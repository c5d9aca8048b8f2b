//===- BROXStructFieldQueries.cpp - Questions about struct types ----------===//
//
// The text of the struct and type queries, and the answers of the six struct
// field queries: field types, names, index and type by name, and field
// offsets for a target. Fields come from a struct type written directly,
// from the instance the elaborator built, or from the declaration with its
// parameters bound. Offsets follow the one layout rule of struct types: each
// field starts at the running offset rounded up to its ABI alignment and
// the offset advances by its allocation size.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/Support/CheckedArithmetic.h"

#include <string>

using namespace mlir;

namespace Q::BROX {

//===----------------------------------------------------------------------===//
// Text
//===----------------------------------------------------------------------===//

namespace {
/// Reads ", operand" as a complete attribute; `message` names the operand
/// when none stands there.
ParseResult parseQueryOperand(AsmParser &parser, TypedAttr &result,
                              StringRef message) {
  // The comma is required, and parseComma reports its own error, so no message of ours is added
  // when it is missing.
  if (parser.parseComma())
    return failure();
  Attribute attr;
  // This has three outcomes. No attribute here gives no value and leaves `attr` null, which ends
  // in `message` below. An attribute that starts but fails has already been reported, so a second
  // error is avoided. Otherwise `attr` holds the operand.
  OptionalParseResult parsed = parser.parseOptionalAttribute(attr, Type());
  if (parsed.has_value() && failed(*parsed))
    return failure();
  // The cast accepts a null `attr`, so an absent operand and an attribute that carries no type
  // both get the same message.
  result = dyn_cast_if_present<TypedAttr>(attr);
  if (!result)
    return parser.emitError(parser.getCurrentLocation(), message);
  return success();
}

/// "<" and the type value asked about.
ParseResult parseQueryHead(AsmParser &parser, TypedAttr &typeValue) {
  // A ParseResult converts to true on failure, so the chain stops at the first error. The closing
  // '>' is left to the caller because operands may follow the type value.
  return failure(parser.parseLess() || parseTypeParamValue(parser, typeValue));
}

// Writes what the parse helpers read back: a type value T with operands a and b prints as `<T, a,
// b>`, and with none as `<T>`. Operands go through printAttribute, which can write their types,
// because parseQueryOperand gives the reader no expected type.
void printQuery(AsmPrinter &printer, TypedAttr typeValue,
                ArrayRef<TypedAttr> operands = {}) {
  printer << '<';
  printTypeParamValue(printer, typeValue);
  for (TypedAttr operand : operands) {
    printer << ", ";
    printer.printAttribute(operand);
  }
  printer << '>';
}

/// Queries of one operand, the type value, whose type is written after them.
template <typename AttrT, typename TypeT>
Attribute parseUnaryQuery(AsmParser &parser, Type type) {
  // The result type is settled first, and a null one ends the read before the bracketed operands
  // are looked at.
  auto resultType = parseTrailingType<TypeT>(parser, type);
  TypedAttr typeValue;
  if (!resultType || parseQueryHead(parser, typeValue) || parser.parseGreater())
    return {};
  return AttrT::get(parser.getContext(), typeValue, resultType);
}

/// The generated readers' message for a missing operand `parameter` of
/// `className`.
std::string missingOperand(StringRef className, StringRef parameter) {
  // The concatenation is a Twine that refers to temporaries of this expression, so the text is
  // copied into a std::string before they die. For `fieldName` of BROX_StructFieldIndexByNameAttr
  // it reads: failed to parse BROX_StructFieldIndexByNameAttr parameter 'fieldName' which is to be
  // a `TypedAttr`.
  return ("failed to parse " + className + " parameter '" + parameter +
          "' which is to be a `TypedAttr`")
      .str();
}

/// Queries of a type value and a field name, whose type is written after
/// them.
template <typename AttrT, typename TypeT>
Attribute parseByNameQuery(AsmParser &parser, Type type, StringRef className) {
  auto resultType = parseTrailingType<TypeT>(parser, type);
  TypedAttr typeValue, fieldName;
  // The order of the terms is the order of the text: type value, comma and name, then '>'. The
  // message string is a temporary that lives until the whole condition is evaluated, which covers
  // the StringRef taken of it.
  if (!resultType || parseQueryHead(parser, typeValue) ||
      parseQueryOperand(parser, fieldName,
                        missingOperand(className, "fieldName")) ||
      parser.parseGreater())
    return {};
  return AttrT::get(parser.getContext(), typeValue, fieldName, resultType);
}

/// The offset queries: a type value, a field and a target; their type is
/// always index and not read here.
template <typename AttrT>
Attribute parseOffsetQuery(AsmParser &parser, StringRef className,
                           StringRef fieldParameter) {
  // Taken before '<' is read, so that a verifier error points at the start of the query and not
  // past its end.
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr typeValue, field, target;
  if (parseQueryHead(parser, typeValue) ||
      parseQueryOperand(parser, field,
                        missingOperand(className, fieldParameter)) ||
      parseQueryOperand(parser, target, missingOperand(className, "target")) ||
      parser.parseGreater())
    return {};
  // The verifier is run by hand so that a bad operand becomes a parse error at `loc`. MLIR's plain
  // `get` has no way to report to the parser and only asserts its invariants.
  if (failed(AttrT::verify([&] { return parser.emitError(loc); }, typeValue,
                           field, target)))
    return {};
  return AttrT::get(parser.getContext(), typeValue, field, target);
}

// Shared by both offset queries. It does not look at the type of `field`: whether that is an
// integer or a string constant is decided when the query is evaluated.
LogicalResult verifyTargetOperand(function_ref<InFlightDiagnostic()> emitError,
                                  TypedAttr typeValue, TypedAttr field,
                                  TypedAttr target) {
  // This must come before the type check below, which calls a method on `target`.
  if (!typeValue || !field || !target)
    return emitError() << "struct field offset query requires a type, a "
                          "field and a target";
  // Only the type is tested, so a target that is still a parameter passes here. getQueryTarget
  // later tells constants from the rest.
  if (!isa<TargetType>(target.getType()))
    return emitError() << "target operand must be of `!brox.target` type";
  return success();
}
} // namespace

Attribute StructFieldTypesAttr::parse(AsmParser &parser, Type type) {
  return parseUnaryQuery<StructFieldTypesAttr, ParamListType>(parser, type);
}
void StructFieldTypesAttr::print(AsmPrinter &printer) const {
  printQuery(printer, getTypeValue());
}

Attribute StructFieldNamesAttr::parse(AsmParser &parser, Type type) {
  return parseUnaryQuery<StructFieldNamesAttr, ParamListType>(parser, type);
}
void StructFieldNamesAttr::print(AsmPrinter &printer) const {
  printQuery(printer, getTypeValue());
}

Attribute IsStructTypeAttr::parse(AsmParser &parser, Type type) {
  return parseUnaryQuery<IsStructTypeAttr, IntegerType>(parser, type);
}
void IsStructTypeAttr::print(AsmPrinter &printer) const {
  printQuery(printer, getTypeValue());
}

Attribute FnTypeIsCABIAttr::parse(AsmParser &parser, Type type) {
  return parseUnaryQuery<FnTypeIsCABIAttr, IntegerType>(parser, type);
}
void FnTypeIsCABIAttr::print(AsmPrinter &printer) const {
  printQuery(printer, getTypeValue());
}

// The type is computed; a written one is compared by MLIR, not read here.
Attribute GetBaseTypeNameAttr::parse(AsmParser &parser, Type) {
  TypedAttr typeValue;
  if (parseQueryHead(parser, typeValue) || parser.parseGreater())
    return {};
  return get(parser.getContext(), typeValue);
}
void GetBaseTypeNameAttr::print(AsmPrinter &printer) const {
  printQuery(printer, getTypeValue());
}

Attribute StructFieldIndexByNameAttr::parse(AsmParser &parser, Type type) {
  return parseByNameQuery<StructFieldIndexByNameAttr, IndexType>(
      parser, type, "BROX_StructFieldIndexByNameAttr");
}
void StructFieldIndexByNameAttr::print(AsmPrinter &printer) const {
  // The braced list becomes an ArrayRef over a temporary array that lives until this call ends.
  // printQuery only walks it and keeps no reference.
  printQuery(printer, getTypeValue(), {getFieldName()});
}

Attribute StructFieldTypeByNameAttr::parse(AsmParser &parser, Type type) {
  // Instantiated with plain Type, because the answer is a field's type value and its own type is
  // not tied to one class, unlike the index query above.
  return parseByNameQuery<StructFieldTypeByNameAttr, Type>(
      parser, type, "BROX_StructFieldTypeByNameAttr");
}
void StructFieldTypeByNameAttr::print(AsmPrinter &printer) const {
  printQuery(printer, getTypeValue(), {getFieldName()});
}

LogicalResult StructFieldOffsetByIndexAttr::verify(
    function_ref<InFlightDiagnostic()> emitError, TypedAttr typeValue,
    TypedAttr fieldIndex, TypedAttr target) {
  return verifyTargetOperand(emitError, typeValue, fieldIndex, target);
}

Attribute StructFieldOffsetByIndexAttr::parse(AsmParser &parser, Type) {
  return parseOffsetQuery<StructFieldOffsetByIndexAttr>(
      parser, "BROX_StructFieldOffsetByIndexAttr", "fieldIndex");
}
void StructFieldOffsetByIndexAttr::print(AsmPrinter &printer) const {
  // The field comes before the target, the order in which parseOffsetQuery reads them; swapping
  // them here would break the round trip.
  printQuery(printer, getTypeValue(), {getFieldIndex(), getTarget()});
}

LogicalResult StructFieldOffsetByNameAttr::verify(
    function_ref<InFlightDiagnostic()> emitError, TypedAttr typeValue,
    TypedAttr fieldName, TypedAttr target) {
  return verifyTargetOperand(emitError, typeValue, fieldName, target);
}

Attribute StructFieldOffsetByNameAttr::parse(AsmParser &parser, Type) {
  return parseOffsetQuery<StructFieldOffsetByNameAttr>(
      parser, "BROX_StructFieldOffsetByNameAttr", "fieldName");
}
void StructFieldOffsetByNameAttr::print(AsmPrinter &printer) const {
  printQuery(printer, getTypeValue(), {getFieldName(), getTarget()});
}

//===----------------------------------------------------------------------===//
// Field lists and offsets
//===----------------------------------------------------------------------===//

namespace {
using FieldTypes = llvm::SmallVector<Type, 6>;

/// The offset of field `index` among `types` on `target`, or none after a
/// report through `context`.
std::optional<uint64_t>
computeStructFieldOffset(ArrayRef<Type> types, int64_t index,
                         TargetInfoAttr target,
                         ParameterEvaluationContext &context) {
  // Tested before take_front and types[index] below, which both need an index inside the list.
  // With 3 fields, 0 to 2 pass; 3 is refused too, so the end of the struct cannot be asked for.
  if (index < 0 || uint64_t(index) >= types.size()) {
    context.emitMaterializationError("field index " + llvm::Twine(index) +
                                     " is out of bounds for struct with " +
                                     llvm::Twine(types.size()) + " fields");
    return std::nullopt;
  }
  // Sums that overflow have no layout either.
  uint64_t offset = 0;
  // Only the fields before `index` move the offset; index 0 skips the loop. With sizes and
  // alignments 1, 4 and 8 and index 2, the first field spans 0 to 1, the second starts at 1
  // rounded up to 4 and ends at 8, and the asked field starts at 8.
  for (Type type : types.take_front(index)) {
    std::optional<uint64_t> align =
        Q::DataLayoutInterface::getTypeABIAlign(target, type);
    // Each step runs only when the one before gave a value. An unknown alignment, an unknown size,
    // or an overflow in the rounding or the sum therefore all reach the single test of `end`.
    std::optional<uint64_t> size =
        align ? Q::DataLayoutInterface::getTypeAllocSize(target, type)
              : std::nullopt;
    std::optional<uint64_t> start =
        size ? checkedAlignTo(offset, *align) : std::nullopt;
    std::optional<uint64_t> end =
        start ? llvm::checkedAddUnsigned(*start, *size) : std::nullopt;
    if (!end) {
      context.emitMaterializationError(
          "could not determine size or alignment for field type");
      return std::nullopt;
    }
    offset = *end;
  }
  // The asked field needs only its alignment. Its size is not queried, so a field of unknown size
  // still has an offset as long as the fields before it can be laid out.
  std::optional<uint64_t> align =
      Q::DataLayoutInterface::getTypeABIAlign(target, types[index]);
  std::optional<uint64_t> start =
      align ? checkedAlignTo(offset, *align) : std::nullopt;
  if (!start) {
    context.emitMaterializationError(
        "could not determine alignment for field type");
    return std::nullopt;
  }
  return start;
}

/// The struct instance type that an instance declaration holds as its
/// value-domain type, or null.
StructInstanceType getInstanceType(Operation *instance) {
  // dyn_cast needs a non-null operation; getFieldSource, the caller, tests for that first.
  auto op = dyn_cast<StructInstanceOp>(instance);
  return op ? op.getValueDomainStruct() : StructInstanceType();
}

FieldTypes getFieldTypesFromStruct(StructInstanceType type) {
  FieldTypes types;
  types.reserve(type.getFields().size());
  // The fields hold their types as attribute values, while the data layout queries take a Type, so
  // each value is wrapped. Field order is kept, which lets a position from findInstanceField index
  // this list.
  for (StructDefFieldAttr field : type.getFields())
    types.push_back(ParamType::get(field.getTypeValue()));
  return types;
}

/// The first field of `type` called `name` (byte-wise), or none.
std::optional<unsigned> findInstanceField(StructInstanceType type,
                                          StringRef name) {
  for (auto [position, field] : llvm::enumerate(type.getFields()))
    if (field.getName().getValue() == name)
      return position;
  return std::nullopt;
}

// The declaration's field types with its parameters replaced by what `evaluator` binds, or none as
// soon as one replacement fails. `evaluator` must be set up with the input parameters of the same
// `decl`.
std::optional<FieldTypes> rebindFieldTypes(StructDeclInterface decl,
                                           ParameterEvaluator &evaluator) {
  llvm::SmallVector<TypedAttr, 6> values;
  decl.getFieldTypes(values, TypeType::get(decl->getContext()));
  FieldTypes types;
  types.reserve(values.size());
  for (TypedAttr value : values) {
    // The whole list is replaced before an offset is computed, so a field that cannot be bound
    // fails the query even when it stands after the asked one.
    TypedAttr replaced = evaluator.replace(value);
    if (!replaced)
      return std::nullopt;
    types.push_back(ParamType::get(replaced));
  }
  return types;
}

/// The name a message gives the struct: the declaration's symbol.
StringRef getStructName(const ResolvedStructHandle &handle) {
  // A handle may carry only an instance. The name is used in messages alone, so an empty one is
  // enough there and the report reads "struct '' has no field named ...".
  if (!handle.structDecl)
    return "";
  if (auto name = handle.structDecl->getAttrOfType<StringAttr>(
          SymbolTable::getSymbolAttrName()))
    return name.getValue();
  return "";
}

void emitNoField(ParameterEvaluationContext &context,
                 const ResolvedStructHandle &handle, StringRef name) {
  context.emitMaterializationError("struct '" + getStructName(handle) +
                                   "' has no field named '" + name + "'");
}

/// The target of an offset query, looking through sugar; null when the
/// operand is not a target constant.
TargetInfoAttr getQueryTarget(TypedAttr target) {
  // Sugar is stripped before the cast, otherwise a wrapped target constant would look like an
  // unbound one. A null result makes the offset queries return no answer without a report.
  auto param = dyn_cast_if_present<TargetParamAttr>(SugarAttr::strip(target));
  return param ? param.getTarget() : TargetInfoAttr();
}

TypedAttr getIndexAnswer(MLIRContext *context, uint64_t value) {
  return IntegerAttr::get(IndexType::get(context), value);
}

/// The struct `typeValue` names, or none after a report that `query` asks
/// for a struct; without `allowInstance` only a declaration answers.
std::optional<ResolvedStructHandle>
resolveQueriedStruct(ParameterEvaluationContext &context, TypedAttr typeValue,
                     bool allowInstance, StringRef query) {
  std::optional<ResolvedStructHandle> handle =
      context.resolveStructOp(typeValue, allowInstance);
  // When only a declaration may answer, a handle without one is refused here, so callers passing
  // false can use `structDecl` unchecked. Callers passing true may still get a handle without a
  // declaration and go through getFieldSource.
  if (!handle || (!allowInstance && !handle->structDecl)) {
    context.emitMaterializationError(query + " requires a struct type");
    return std::nullopt;
  }
  return handle;
}

/// Where the fields of `handle` come from: its instance type, or null when
/// the declaration answers; none when neither can answer yet.
std::optional<StructInstanceType>
getFieldSource(const ResolvedStructHandle &handle) {
  // The instance takes precedence over the declaration. An instance operation that has no struct
  // type gives none instead of falling back to the declaration, even when the handle has both.
  if (handle.instanceOp) {
    if (StructInstanceType instance = getInstanceType(handle.instanceOp))
      return instance;
    return std::nullopt;
  }
  if (!handle.structDecl)
    return std::nullopt;
  // This is an optional that has a value, and the value is a null type. Callers must test the
  // optional first and then the type inside: the first says whether there is a source, the second
  // which one it is.
  return StructInstanceType();
}

/// The position of the field called `name` in `instance`, or in the
/// declaration when `instance` is null; none after a report.
std::optional<unsigned> findFieldOrReport(ParameterEvaluationContext &context,
                                          const ResolvedStructHandle &handle,
                                          StructInstanceType instance,
                                          StringRef name) {
  StructDeclInterface decl = handle.structDecl;
  // With a null `instance` the declaration must be present. getFieldSource ensures that for the
  // callers using it, and resolveQueriedStruct does for the index query, which allows no instance.
  std::optional<unsigned> index =
      instance ? findInstanceField(instance, name) : decl.findFieldIndex(name);
  if (!index)
    emitNoField(context, handle, name);
  return index;
}

/// The offset of field `index` of `instance`, or of the declaration with
/// its parameters bound when `instance` is null: empty when unanswerable,
/// null when binding fails.
std::optional<TypedAttr> getFieldOffset(ParameterEvaluationContext &context,
                                        const ResolvedStructHandle &handle,
                                        StructInstanceType instance,
                                        int64_t index, TargetInfoAttr target,
                                        MLIRContext *mlirContext) {
  // The fields of an instance are used as they stand, with no evaluator. An empty result here
  // means that computeStructFieldOffset has already reported the reason.
  if (instance) {
    std::optional<uint64_t> offset = computeStructFieldOffset(
        getFieldTypesFromStruct(instance), index, target, context);
    if (!offset)
      return std::nullopt;
    return getIndexAnswer(mlirContext, *offset);
  }
  // Starts empty and stays so when the offset computation reports an error. The callback captures
  // it by reference, and it is read once withEvaluator has returned.
  std::optional<TypedAttr> outcome;
  StructDeclInterface decl = handle.structDecl;
  context.withEvaluator(
      decl.getInputParams(), handle.paramValues,
      [&](ParameterEvaluator &evaluator) {
        std::optional<FieldTypes> types = rebindFieldTypes(decl, evaluator);
        if (!types) {
          // A null attribute inside a filled optional, not an empty optional: this tells a failed
          // binding from a query that has no answer.
          outcome = TypedAttr();
          return;
        }
        std::optional<uint64_t> offset =
            computeStructFieldOffset(*types, index, target, context);
        if (offset)
          outcome = getIndexAnswer(mlirContext, *offset);
      });
  return outcome;
}
} // namespace

//===----------------------------------------------------------------------===//
// Answers
//===----------------------------------------------------------------------===//

std::optional<TypedAttr> StructFieldTypesAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  ParamListType listType = getType();
  Type elementType = listType.getElementType();
  // A struct type written directly is answered from its own element list and needs no lookup
  // through the context. Any other type value, including a constant that is not a struct, goes on
  // to resolveQueriedStruct.
  if (auto typeParam = dyn_cast<TypeParamAttr>(getTypeValue())) {
    if (auto structType =
            dyn_cast<StructType>(SugarAttr::strip(typeParam.getMlirType()))) {
      std::optional<llvm::SmallVector<Type>> types =
          structType.getElementTypes();
      // A struct type whose element list is not literal cannot be listed, so the query stays
      // unanswered, with no report.
      if (!types)
        return std::nullopt;
      llvm::SmallVector<TypedAttr> values;
      values.reserve(types->size());
      for (Type type : *types)
        values.push_back(TypeParamAttr::get(type, type, elementType));
      return ParamListAttr::get(getContext(), values, listType);
    }
  }
  std::optional<ResolvedStructHandle> handle =
      resolveQueriedStruct(context, getTypeValue(), true, "struct_field_types");
  if (!handle)
    return std::nullopt;
  std::optional<StructInstanceType> instance = getFieldSource(*handle);
  // Null, not empty: the struct was resolved, but neither an instance type nor a declaration can
  // supply its fields.
  if (!instance)
    return TypedAttr();
  if (*instance) {
    llvm::SmallVector<TypedAttr> values;
    values.reserve(instance->getFields().size());
    for (StructDefFieldAttr field : instance->getFields())
      values.push_back(field.getTypeValue());
    return ParamListAttr::get(getContext(), values, listType);
  }
  StructDeclInterface decl = handle->structDecl;
  llvm::SmallVector<TypedAttr, 6> fieldTypes;
  // The element type of the result list is handed to the declaration, so that the values it gives
  // fit `listType`.
  decl.getFieldTypes(fieldTypes, elementType);
  std::optional<TypedAttr> outcome;
  context.withEvaluator(
      decl.getInputParams(), handle->paramValues,
      [&](ParameterEvaluator &evaluator) {
        auto replaced = evaluator.replace(ArrayRef<TypedAttr>(fieldTypes));
        // Both branches are spelled as TypedAttr so that the conditional has one type. A failed
        // replacement is stored as a null attribute, as in getFieldOffset.
        outcome = replaced ? TypedAttr(ParamListAttr::get(getContext(),
                                                          *replaced, listType))
                           : TypedAttr();
      });
  return outcome;
}

std::optional<TypedAttr> StructFieldNamesAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  // Instances are not accepted here. The names are read from the declaration without binding its
  // parameters, so no evaluator is needed.
  std::optional<ResolvedStructHandle> handle = resolveQueriedStruct(
      context, getTypeValue(), false, "struct_field_names");
  if (!handle)
    return std::nullopt;
  llvm::SmallVector<StringAttr, 6> names;
  handle->structDecl.getFieldNames(names);
  Type stringType = StringType::get(getContext());
  llvm::SmallVector<TypedAttr> values;
  values.reserve(names.size());
  // Each name is rebuilt with the dialect's string type instead of keeping the type of the
  // declaration's attribute. A struct without fields gives an empty list, which is still an
  // answer.
  for (StringAttr name : names)
    values.push_back(StringAttr::get(name.getValue(), stringType));
  return ParamListAttr::get(getContext(), values, getType());
}

std::optional<TypedAttr> StructFieldIndexByNameAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  auto name = dyn_cast<StringAttr>(getFieldName());
  // A name that is not a string constant leaves the query unanswered, with no report. This is
  // tested before the struct is resolved, so no error about the struct appears either.
  if (!name)
    return std::nullopt;
  std::optional<ResolvedStructHandle> handle = resolveQueriedStruct(
      context, getTypeValue(), false, "struct_field_index_by_name");
  if (!handle)
    return std::nullopt;
  // The null instance type selects the declaration branch of findFieldOrReport; the `false` above
  // has made sure that a declaration is there.
  std::optional<unsigned> index = findFieldOrReport(
      context, *handle, StructInstanceType(), name.getValue());
  if (!index)
    return std::nullopt;
  return getIndexAnswer(getType().getContext(), *index);
}

std::optional<TypedAttr> StructFieldTypeByNameAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  auto name = dyn_cast<StringAttr>(getFieldName());
  if (!name)
    return std::nullopt;
  std::optional<ResolvedStructHandle> handle = resolveQueriedStruct(
      context, getTypeValue(), true, "struct_field_type_by_name");
  if (!handle)
    return std::nullopt;
  std::optional<StructInstanceType> instance = getFieldSource(*handle);
  if (!instance)
    return TypedAttr();
  if (*instance) {
    std::optional<unsigned> index =
        findFieldOrReport(context, *handle, *instance, name.getValue());
    if (!index)
      return std::nullopt;
    // The instance's type value is returned directly; only the declaration path below has
    // parameters to replace.
    return instance->getFields()[*index].getTypeValue();
  }
  StructDeclInterface decl = handle->structDecl;
  TypedAttr fieldType = decl.getFieldType(name.getValue(), getType());
  // The declaration is searched by name in one step, so a null type is what says that the field
  // does not exist. The error is reported here because findFieldOrReport is not used on this path.
  if (!fieldType) {
    emitNoField(context, *handle, name.getValue());
    return std::nullopt;
  }
  std::optional<TypedAttr> outcome;
  context.withEvaluator(decl.getInputParams(), handle->paramValues,
                        [&](ParameterEvaluator &evaluator) {
                          // A null replacement is stored as it is, so the caller sees a filled
                          // optional with a null attribute when binding fails.
                          outcome = evaluator.replace(fieldType);
                        });
  return outcome;
}

std::optional<TypedAttr> StructFieldOffsetByIndexAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  auto fieldIndex = dyn_cast<IntegerAttr>(getFieldIndex());
  TargetInfoAttr target = getQueryTarget(getTarget());
  // Both operands must be constants before the struct is resolved. Until then the query is left
  // unanswered and nothing is reported.
  if (!fieldIndex || !target)
    return std::nullopt;
  std::optional<ResolvedStructHandle> handle = resolveQueriedStruct(
      context, getTypeValue(), true, "struct_field_offset_by_index");
  if (!handle)
    return std::nullopt;
  // An index wider than 64 bits is out of bounds like any other.
  const llvm::APInt &value = fieldIndex.getValue();
  // getSExtValue needs a value that fits 64 signed bits, so wider ones are clamped by sign. For
  // example, 2^64 takes 66 signed bits and becomes INT64_MAX, while -1 fits and stays -1;
  // computeStructFieldOffset then refuses both. For a clamped index its message shows the clamped
  // number.
  int64_t index = value.getSignificantBits() <= 64
                      ? value.getSExtValue()
                      : (value.isNegative() ? INT64_MIN : INT64_MAX);
  std::optional<StructInstanceType> instance = getFieldSource(*handle);
  if (!instance)
    return TypedAttr();
  return getFieldOffset(context, *handle, *instance, index, target,
                        getContext());
}

std::optional<TypedAttr> StructFieldOffsetByNameAttr::evaluateWithContext(
    ParameterEvaluationContext &context) const {
  auto name = dyn_cast<StringAttr>(getFieldName());
  TargetInfoAttr target = getQueryTarget(getTarget());
  if (!name || !target)
    return std::nullopt;
  std::optional<ResolvedStructHandle> handle = resolveQueriedStruct(
      context, getTypeValue(), true, "struct_field_offset_by_name");
  if (!handle)
    return std::nullopt;
  std::optional<StructInstanceType> instance = getFieldSource(*handle);
  if (!instance)
    return TypedAttr();
  // The name is looked up in the same source that getFieldOffset lays out below, because the
  // position is only meaningful in that source's field list.
  std::optional<unsigned> index =
      findFieldOrReport(context, *handle, *instance, name.getValue());
  if (!index)
    return std::nullopt;
  return getFieldOffset(context, *handle, *instance, *index, target,
                        getContext());
}

} // namespace Q::BROX
