//===- BROXOpsFoldersStructValues.cpp - Folding struct and variant values -===//
//
// The folders of the struct and variant operations and their hooks in the
// two compile-time interpreters. Most concrete hooks run the folder with
// every operand constant; the address and load hooks work on interpreter
// memory. A rule that would build an attribute the attribute's verifier
// rejects (unresolved types, indices out of range) does not fold.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/FoldUtils.h"
#include "Dialect/Interp/IR/InterpreterState.h"
#include "Dialect/Interp/IR/ParametricInterpreterState.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"

#include "BROXOpsSupport.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <limits>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using BROX::detail::firstOperand;

//===----------------------------------------------------------------------===//
// Helpers
//===----------------------------------------------------------------------===//

/// The struct constant of `values` with `type`, or null when the values do
/// not fit the type (an unresolved type, other counts or element types).
static StructAttr getStructConstant(ArrayRef<TypedAttr> values, Type type) {
  // A null type and a type that is not a struct both end here, and a null element is turned away
  // before the verifier or the attribute's constructor can see it.
  auto structType = dyn_cast_if_present<StructType>(type);
  if (!structType || llvm::is_contained(values, TypedAttr()))
    return {};
  // The verifier runs ahead of the construction, so a mismatch between values and type becomes a
  // null result that callers test, and only values it accepts reach get.
  if (failed(checkQuietly(structType.getContext(), [&](auto emitError) {
        return StructAttr::verify(emitError, values, structType);
      })))
    return {};
  return StructAttr::get(values, structType);
}

/// The variant constant holding `value` as alternative `index` of `type`, or
/// null when it would not be a valid one.
static VariantAttr getVariantConstant(TypedAttr value, uint64_t index,
                                      Type type) {
  auto variantType = dyn_cast_if_present<VariantType>(type);
  // The range check comes before the index is handed on: if 4294967296 were narrowed to unsigned,
  // it would wrap to 0 and name the first alternative.
  if (!variantType || !value || index > std::numeric_limits<unsigned>::max())
    return {};
  if (failed(checkQuietly(variantType.getContext(), [&](auto emitError) {
        return VariantAttr::verify(emitError, value, index, variantType);
      })))
    return {};
  return VariantAttr::get(value, index, variantType);
}

/// The constant field number of an index attribute, or none when it is not
/// a resolved integer.
static std::optional<uint64_t> getConstantIndex(Attribute index) {
  // An index still written in terms of a parameter is some other kind of attribute, so it fails
  // this cast and counts as unresolved.
  auto integer = dyn_cast_if_present<IntegerAttr>(index);
  // getZExtValue requires a value of at most 64 active bits, hence the width test.
  if (!integer || integer.getValue().getActiveBits() > 64)
    return std::nullopt;
  // The value is read as unsigned. A 64-bit -1 comes out as 18446744073709551615, so the
  // upper-bound checks of the callers reject negative indices without a separate test.
  return integer.getValue().getZExtValue();
}

/// The element `index` of a struct value when the struct's type is resolved
/// and has that element; null otherwise.
static TypedAttr extractElement(TypedAttr container, uint64_t index) {
  // The container may be null, so its type is asked for only when it is there.
  auto structType =
      dyn_cast_if_present<StructType>(container ? container.getType() : Type());
  if (!structType)
    return {};
  std::optional<size_t> count = structType.getNumElements();
  // An absent count means that the struct's element list is not resolved yet. It has to be told
  // apart from zero elements, and no index can be checked against it.
  if (!count || index >= *count)
    return {};
  // A struct constant holds its elements: the extraction, which would be
  // built only to be simplified back to the element, is not needed.
  if (auto constant = dyn_cast<StructAttr>(container))
    if (index < constant.getElements().size())
      return constant.getElements()[index];
  // For a container that is not a struct constant the answer is an attribute describing the
  // extraction, so a non-null result is not necessarily a concrete element.
  return StructExtractAttr::get(container, static_cast<unsigned>(index));
}

/// The struct constant `container` with element `index` set to `value`,
/// typed `type`; null when the index or the value does not fit.
static StructAttr replaceElement(StructAttr container, uint64_t index,
                                 TypedAttr value, Type type) {
  ArrayRef<TypedAttr> elements = container.getValues();
  if (!value || index >= elements.size())
    return {};
  // Attributes are immutable and shared, so the edit is made on a copy of the element list and a
  // new constant is built from it.
  SmallVector<TypedAttr> values(elements);
  values[index] = value;
  // Nothing here compares the new value with the element it displaces; a value of the wrong type
  // is caught by the verification inside getStructConstant.
  return getStructConstant(values, type);
}

// Rounds up to the next multiple of the alignment, which must not be zero because it is a divisor.
// With alignment 4, 5 becomes (5 + 3) / 4 * 4 = 8, while 8 stays 8.
static uint64_t roundUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

/// The address of field `index` of the value of type `pointee` at
/// `address`. A pointee that is not a struct has only field 0, itself, when
/// `allowNonStruct` is set.
static ErrorTreeOr<int64_t>
getFieldAddress(Operation *op, InterpreterState &state, Type pointee,
                uint64_t index, int64_t address, bool allowNonStruct) {
  // Indices are 32-bit field numbers; anything wider names no field.
  if (index > std::numeric_limits<uint32_t>::max())
    return BROX::detail::opError(op, "struct field index out of bounds");
  // Sizes and alignments are those of the target being compiled for, not of the machine running
  // the interpreter.
  TargetInfoAttr target = state.getTargetInfo();
  uint64_t offset = 0;
  Type element;
  if (auto structType = dyn_cast_if_present<StructType>(pointee)) {
    // The count is checked before the element types are fetched, which keeps both take_front and
    // the subscript below within the list.
    std::optional<size_t> count = structType.getNumElements();
    if (!count || index >= *count)
      return BROX::detail::opError(op, "struct field index out of bounds");
    std::optional<SmallVector<Type>> types = structType.getElementTypes();
    if (!types)
      return BROX::detail::opError(op, "struct element types not resolved");
    // Lays out the fields in front of the wanted one, each aligned and then stepped over. For
    // fields of size and alignment 1, 4 and 1, the offset goes from 0 to 1 after the first and to
    // roundUp(1, 4) + 4 = 8 after the second, so field 2 lies at 8.
    for (Type before : ArrayRef<Type>(*types).take_front(index)) {
      std::optional<uint64_t> align =
          DataLayoutInterface::getTypeABIAlign(target, before);
      std::optional<uint64_t> size =
          DataLayoutInterface::getTypeStoreSize(target, before);
      // A zero alignment is refused together with an unknown one because roundUp would divide by
      // it.
      if (!align || !size || *align == 0)
        return BROX::detail::opError(
            op, "failed to get size/alignment for struct element type");
      offset = roundUp(offset, *align) + *size;
    }
    element = (*types)[index];
  } else {
    // A null pointee is refused even when non-structs are allowed, since the layout query below
    // needs a type.
    if (!allowNonStruct || !pointee || index != 0)
      return BROX::detail::opError(op, "struct field index out of bounds");
    element = pointee;
  }
  // Only the alignment of the wanted field matters for where it starts, so its size is not
  // requested and may be unknown.
  std::optional<uint64_t> align =
      DataLayoutInterface::getTypeABIAlign(target, element);
  if (!align || *align == 0)
    return BROX::detail::opError(
        op, "failed to get alignment for struct target element type");
  // Adds the padding directly in front of the field. After a single field of size 1, a field
  // aligned to 4 moves from offset 1 to 4, so address 100 gives 104.
  offset = roundUp(offset, *align);
  // The sum is formed in unsigned arithmetic, where wrapping is defined, whereas overflow of a
  // signed addition would be undefined behaviour.
  return static_cast<int64_t>(static_cast<uint64_t>(address) + offset);
}

/// Reads every pointer element of `pointers` as a value of the matching
/// element type of `resultType`.
static ErrorTreeOrSuccess loadIndirect(Operation *op, Attribute pointers,
                                       Type resultType,
                                       InterpreterState &state) {
  // The pointers arrive as one struct constant, whose element i is the address to read result
  // element i from.
  auto constant = dyn_cast_if_present<StructAttr>(pointers);
  if (!constant)
    return BROX::detail::opError(op, "non-constant inputs");
  auto structType = dyn_cast_if_present<StructType>(resultType);
  std::optional<SmallVector<Type>> types;
  if (structType)
    types = structType.getElementTypes();
  // The list is missing both when the result type is not a struct and when its elements are
  // unresolved, and one error covers the two cases.
  if (!types)
    return BROX::detail::opError(op, "unknown type list");
  // A struct of pointers that does not match the result's elements one to
  // one would leave fields unloaded or pointers unread.
  if (types->size() != constant.getValues().size())
    return BROX::detail::opError(
        op, "struct of " + Twine(constant.getValues().size()) +
                " pointers cannot be loaded as a struct of " +
                Twine(types->size()) +
                " elements; give one pointer per element");
  SmallVector<TypedAttr> loaded;
  loaded.reserve(types->size());
  // zip_equal requires both ranges to have the same length, which the size check above has
  // established.
  for (auto [pointer, type] : llvm::zip_equal(constant.getValues(), *types)) {
    // Each read uses the result's element type to interpret the memory. The first read that fails
    // ends the whole load with the interpreter's own message.
    ErrorOr<TypedAttr> value = state.readAttributeFromPointer(pointer, type);
    if (!value)
      return BROX::detail::opError(op, value.getError());
    loaded.push_back(*value);
  }
  StructAttr result = getStructConstant(loaded, structType);
  if (!result)
    return BROX::detail::opError(op, "unknown type list");
  // The result is mapped only after every element has been read and the struct verified, so a
  // failed load leaves no partial result behind.
  state.mapResults(Attribute(result));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.struct.create
//===----------------------------------------------------------------------===//

OpFoldResult StructCreateOp::fold(FoldAdaptor adaptor) {
  // Every element constant: the struct constant.
  SmallVector<TypedAttr> values;
  // Operands that are not constant become null entries here, and one null entry is enough to skip
  // the constant path below.
  values.reserve(adaptor.getElements().size());
  for (Attribute element : adaptor.getElements())
    values.push_back(dyn_cast_if_present<TypedAttr>(element));
  if (!llvm::is_contained(values, TypedAttr())) {
    // When the values do not fit the type, control falls through to the copy pattern instead of
    // giving up.
    if (StructAttr constant = getStructConstant(values, getType()))
      return constant;
  }

  // Element i is extraction i of one container of this very type: a copy.
  Value container;
  // The elements must be extractions 0, 1, 2 and so on, in order. Rebuilding from c[0] and c[1]
  // folds to c, while c[1] followed by c[0] stops at position 0 because index 1 differs from it.
  for (auto [position, element] : llvm::enumerate(getElements())) {
    auto extract = element.getDefiningOp<StructExtractOp>();
    // An unresolved index compares unequal to every position, so it ends the match as a wrong
    // number would. Requiring the container's type to equal the result type keeps a larger struct
    // from being taken for its own prefix.
    if (!extract || getConstantIndex(extract.getIndex()) != position ||
        extract.getContainer().getType() != getType())
      return {};
    if (position == 0)
      container = extract.getContainer();
    else if (extract.getContainer() != container)
      return {};
  }
  // With no elements the loop never runs, so there is no source struct to return.
  if (!container)
    return {};
  return container;
}

ErrorTreeOrSuccess StructCreateOp::interpret(ArrayRef<Attribute> operands,
                                             InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
StructCreateOp::parametric_interpret(ArrayRef<Attribute> operands,
                                     ParametricInterpreterState &state) {
  SmallVector<TypedAttr> values;
  values.reserve(operands.size());
  for (Attribute operand : operands)
    values.push_back(dyn_cast_if_present<TypedAttr>(operand));
  // The result type may mention parameters, so it is rebound to their current values before the
  // elements are checked against it.
  StructAttr result =
      getStructConstant(values, state.getReboundType(getType()));
  // Where the folder would simply not fold, interpretation has to produce a value, so a null
  // element or a type mismatch is an error here.
  if (!result)
    return BROX::detail::opError(*this, "can't interpret POP::StructCreateOp");
  state.mapResults(Attribute(result));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.struct.extract
//===----------------------------------------------------------------------===//

OpFoldResult StructExtractOp::fold(FoldAdaptor adaptor) {
  std::optional<uint64_t> index = getConstantIndex(getIndex());
  if (!index)
    return {};
  // A constant container is decided entirely in this branch. The type comparison is needed because
  // a fold may only replace a result with something of the same type.
  if (auto container = dyn_cast_if_present<TypedAttr>(adaptor.getContainer())) {
    TypedAttr element = extractElement(container, *index);
    if (element && element.getType() == getType())
      return element;
    return {};
  }
  // The struct itself need not be constant: if it was just created, the operand that supplied the
  // element is returned and the struct is bypassed.
  if (auto create = getContainer().getDefiningOp<StructCreateOp>()) {
    if (*index < create.getElements().size() &&
        create.getElements()[*index].getType() == getType())
      return create.getElements()[*index];
  }
  return {};
}

ErrorTreeOrSuccess StructExtractOp::interpret(ArrayRef<Attribute> operands,
                                              InterpreterState &state) {
  // The folder's answer for a struct constant, without the generic fold
  // machinery around it; everything else goes to the folder.
  if (std::optional<uint64_t> index = getConstantIndex(getIndex()))
    if (auto constant = dyn_cast_if_present<StructAttr>(firstOperand(operands)))
      if (*index < constant.getElements().size() &&
          constant.getElements()[*index].getType() == getType()) {
        state.mapResults(Attribute(constant.getElements()[*index]));
        return SuccessType();
      }
  // An out-of-range index or a mismatched element type also arrives here, so the shortcut above
  // adds no failure of its own.
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
StructExtractOp::parametric_interpret(ArrayRef<Attribute> operands,
                                      ParametricInterpreterState &state) {
  // The index may itself be a parameter expression, so it is rebound first and only then required
  // to be an integer.
  TypedAttr rebound = state.getReboundAttribute(getIndex());
  std::optional<uint64_t> index = getConstantIndex(rebound);
  if (!index) {
    // The message prints the index as the operation spells it, not its rebound form, so that it
    // can be found in the source IR.
    std::string text;
    llvm::raw_string_ostream os(text);
    getIndex().print(os);
    return BROX::detail::opError(*this, "cannot resolve parametric index '" +
                                            text + "' to a constant");
  }
  auto container = dyn_cast_if_present<TypedAttr>(firstOperand(operands));
  auto structType =
      dyn_cast_if_present<StructType>(container ? container.getType() : Type());
  // Resolving the count separately lets an unresolved struct and an index past the end give
  // different errors, although extractElement answers null to both.
  std::optional<size_t> count;
  if (structType)
    count = structType.getNumElements();
  if (!count)
    return BROX::detail::opError(*this,
                                 "cannot extract from unresolved struct type");
  if (*index >= *count)
    return BROX::detail::opError(*this,
                                 "struct extract index " + Twine(*index) +
                                     " is out of bounds for struct with " +
                                     Twine(*count) + " elements");
  TypedAttr result = extractElement(container, *index);
  if (!result)
    return BROX::detail::opError(*this,
                                 "cannot extract from unresolved struct type");
  state.mapResults(Attribute(result));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.struct.replace
//===----------------------------------------------------------------------===//

OpFoldResult StructReplaceOp::fold(FoldAdaptor adaptor) {
  // Both operands must be constant. There is no rewrite through a defining create operation here,
  // unlike in the extract folder.
  auto value = dyn_cast_if_present<TypedAttr>(adaptor.getValue());
  auto container = dyn_cast_if_present<StructAttr>(adaptor.getContainer());
  if (!value || !container)
    return {};
  return replaceElement(container, getIndex(), value, getType());
}

ErrorTreeOrSuccess StructReplaceOp::interpret(ArrayRef<Attribute> operands,
                                              InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
StructReplaceOp::parametric_interpret(ArrayRef<Attribute> operands,
                                      ParametricInterpreterState &state) {
  // The operands are subscripted directly below, value first and container second, so their number
  // is checked beforehand.
  if (operands.size() != 2)
    return BROX::detail::opError(*this, "input ill formed");
  auto value = dyn_cast_if_present<TypedAttr>(operands[0]);
  auto container = dyn_cast_if_present<StructAttr>(operands[1]);
  // Stays null when an operand is not a suitable constant or when the index or value does not fit,
  // so the single test below reports all these cases.
  StructAttr result;
  if (value && container)
    result = replaceElement(container, getIndex(), value,
                            state.getReboundType(getType()));
  if (!result)
    return BROX::detail::opError(*this, "input ill formed");
  state.mapResults(Attribute(result));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.struct.gep
//===----------------------------------------------------------------------===//

OpFoldResult StructGEPOp::fold(FoldAdaptor) {
  // A struct cannot contain itself by value, so equal pointer types mean a pointee that is its own
  // field 0. That field is at offset 0, which makes the result the incoming pointer.
  if (getType() == getContainer().getType())
    return getContainer();
  return {};
}

ErrorTreeOrSuccess StructGEPOp::interpret(ArrayRef<Attribute> operands,
                                          InterpreterState &state) {
  // The emptiness test guards front(), which must not be called on an empty operand list.
  std::optional<InterpreterState::PointerValue> pointer =
      operands.empty() ? std::nullopt : state.getPointerValue(operands.front());
  std::optional<uint64_t> index = getConstantIndex(getIndex());
  if (!pointer || !index)
    return BROX::detail::opError(*this, "non-constant inputs");
  // The pointee is taken from the operand's static type, as the interpreter's pointer value is
  // used only for its address.
  Type pointee = getContainer().getType().getElementType();
  ErrorTreeOr<int64_t> address =
      getFieldAddress(*this, state, pointee, *index, pointer->address,
                      /*allowNonStruct=*/true);
  if (!address)
    return address.takeError();
  state.mapPointerResult(*address, getType());
  return SuccessType();
}

ErrorTreeOrSuccess
StructGEPOp::parametric_interpret(ArrayRef<Attribute> operands,
                                  ParametricInterpreterState &state) {
  // Here the pointer has to be a pointer attribute, and its address is read straight from it,
  // unlike the concrete hook, which asks the interpreter state.
  auto pointer = dyn_cast_if_present<PointerAttr>(firstOperand(operands));
  std::optional<uint64_t> index =
      getConstantIndex(state.getReboundAttribute(getIndex()));
  if (!pointer || !index)
    return BROX::detail::opError(*this, "non-constant inputs");
  // The value's own pointer type: its pointee is bound by now.
  auto pointerType = dyn_cast<PointerType>(pointer.getType());
  // A null pointee needs no check of its own: with non-structs disallowed, getFieldAddress reports
  // it as an index out of bounds.
  Type pointee = pointerType ? pointerType.getElementType() : Type();
  ErrorTreeOr<int64_t> address =
      getFieldAddress(*this, state, pointee, *index, pointer.getAddr(),
                      /*allowNonStruct=*/false);
  if (!address)
    return address.takeError();
  // The computed address is wrapped in the rebound result type, so the resulting pointer carries
  // no parameter that rebinding could replace.
  state.mapResults(
      Attribute(PointerAttr::get(*address, state.getReboundType(getType()))));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.struct.load_indirect
//===----------------------------------------------------------------------===//

ErrorTreeOrSuccess StructLoadIndirectOp::interpret(ArrayRef<Attribute> operands,
                                                   InterpreterState &state) {
  return loadIndirect(*this, firstOperand(operands), getType(), state);
}

ErrorTreeOrSuccess
StructLoadIndirectOp::parametric_interpret(ArrayRef<Attribute> operands,
                                           ParametricInterpreterState &state) {
  // The result type is rebound before the load because its element types decide how many pointers
  // are expected and how each one is read.
  return loadIndirect(*this, firstOperand(operands),
                      state.getReboundType(getType()), state);
}

//===----------------------------------------------------------------------===//
// brox.variant.create
//===----------------------------------------------------------------------===//

OpFoldResult VariantCreateOp::fold(FoldAdaptor adaptor) {
  auto value = dyn_cast_if_present<TypedAttr>(adaptor.getValue());
  // The constant is used only if its type is exactly the operand's. Otherwise the variant could be
  // built around a value typed differently from the one the operation takes.
  if (value && value.getType() == getValue().getType()) {
    if (VariantAttr constant = getVariantConstant(value, getIndex(), getType()))
      return constant;
  }
  // Re-wrapping the alternative just read out of a variant: that variant.
  if (auto get = getValue().getDefiningOp<VariantGetOp>()) {
    // Both tests are needed: reading alternative 1 and wrapping it as alternative 2 makes a
    // different variant, even if the two alternatives have the same type.
    if (get.getIndex() == getIndex() && get.getVariant().getType() == getType())
      return get.getVariant();
  }
  return {};
}

ErrorTreeOrSuccess VariantCreateOp::interpret(ArrayRef<Attribute> operands,
                                              InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
VariantCreateOp::parametric_interpret(ArrayRef<Attribute> operands,
                                      ParametricInterpreterState &state) {
  auto value = dyn_cast_if_present<TypedAttr>(firstOperand(operands));
  VariantAttr result;
  // A value whose type changes under rebinding still depends on a parameter and is refused,
  // leaving the result null for the error below.
  if (value && state.getReboundType(value.getType()) == value.getType())
    result =
        getVariantConstant(value, getIndex(), state.getReboundType(getType()));
  if (!result)
    return BROX::detail::opError(*this, "cannot interpret brox.variant.create");
  state.mapResults(Attribute(result));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.variant.get
//===----------------------------------------------------------------------===//

OpFoldResult VariantGetOp::fold(FoldAdaptor adaptor) {
  // Only the alternative the constant holds can be read out of it.
  if (auto constant = dyn_cast_if_present<VariantAttr>(adaptor.getVariant())) {
    // The index is compared as well as the type, because two alternatives may share a type and
    // only the index tells them apart.
    if (constant.getIndex() == getIndex() &&
        constant.getValue().getType() == getType())
      return constant.getValue();
    return {};
  }
  // This works for a payload that is not constant, since it returns the operand that was wrapped.
  if (auto create = getVariant().getDefiningOp<VariantCreateOp>()) {
    if (create.getIndex() == getIndex() &&
        create.getValue().getType() == getType())
      return create.getValue();
  }
  return {};
}

ErrorTreeOrSuccess VariantGetOp::interpret(ArrayRef<Attribute> operands,
                                           InterpreterState &state) {
  return state.interpretOpWithFolder(*this, operands);
}

ErrorTreeOrSuccess
VariantGetOp::parametric_interpret(ArrayRef<Attribute> operands,
                                   ParametricInterpreterState &state) {
  auto constant = dyn_cast_if_present<VariantAttr>(firstOperand(operands));
  // Reading an alternative other than the held one is an error during interpretation, whereas the
  // folder just leaves the operation in place.
  if (!constant || constant.getIndex() != getIndex())
    return BROX::detail::opError(*this, "input ill formed");
  state.mapResults(Attribute(constant.getValue()));
  return SuccessType();
}

//===----------------------------------------------------------------------===//
// brox.variant.is
//===----------------------------------------------------------------------===//

OpFoldResult VariantIsOp::fold(FoldAdaptor adaptor) {
  // Only the index of the held alternative matters, so the question can be answered for a created
  // variant whose payload is unknown. Created as alternative 2, it gives true for 2 and false for
  // 0.
  std::optional<uint64_t> held;
  if (auto constant = dyn_cast_if_present<VariantAttr>(adaptor.getVariant()))
    held = constant.getIndex();
  else if (auto create = getVariant().getDefiningOp<VariantCreateOp>())
    held = create.getIndex();
  if (!held)
    return {};
  return SIMDAttr::getScalarBool(getContext(), *held == getIndex());
}
