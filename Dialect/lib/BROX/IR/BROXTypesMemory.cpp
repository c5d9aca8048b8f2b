//===- BROXTypesMemory.cpp - Aggregates and functions in interpreter memory
//===//
//
// The interpreter memory forms of structs, variants, function values and
// generators. Compile-time constants are later copied byte for byte into the
// program's globals, so aggregates use the target layout: a struct field sits
// at its target offset and a variant's discriminator where the target puts
// it. Function values are symbol slots, meaningful only within one run.
//
//===----------------------------------------------------------------------===//

#include "BROXMessages.h"

#include "Dialect/BROX/IR/BROXSymbolSlots.h"

#include "Dialect/BROX/IR/BROXTypes.h"

#include "Dialect/Interp/IR/InterpreterState.h"

#include "mlir/IR/Attributes.h"
#include "llvm/Support/CheckedArithmetic.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q::BROX;

Q::Error Q::BROX::notWriteable(llvm::StringRef kind, mlir::Attribute value) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << kind << " not a writeable type, got ";
  if (value)
    os << value;
  else
    os << "<<NULL ATTRIBUTE>>";
  os << " instead";
  return Q::Error(std::move(text));
}

/// `address + offset`, refused when it leaves the signed 64-bit range (no
/// interpreter memory lies there).
static Q::ErrorOr<int64_t> offsetAddress(int64_t address, uint64_t offset) {
  std::optional<int64_t> sum;
  if (offset <= static_cast<uint64_t>(INT64_MAX))
    sum = llvm::checkedAdd(address, static_cast<int64_t>(offset));
  if (!sum)
    return Q::Error("address " + llvm::Twine(address) + " plus offset " +
                    llvm::Twine(offset) + " is out of range");
  return *sum;
}

/// The refusal of a state without a target, whose layouts are unknown.
static Q::ErrorOrSuccess requireTarget(Q::InterpreterState &state, bool write) {
  if (state.getTargetInfo())
    return Q::ErrorOrSuccess();
  return Q::Error(write ? "attribute write requires a target model"
                        : "attribute read requires a target model");
}

//===----------------------------------------------------------------------===//
// Symbol slots
//===----------------------------------------------------------------------===//

Q::ErrorOrSuccess Q::BROX::writeSymbolSlot(mlir::TypedAttr value,
                                           int64_t address,
                                           Q::InterpreterState &state) {
  uint64_t width = state.getPointerSize(0);
  Q::ErrorOr<uint8_t *> memory =
      state.getWritableMemory(address, width, Q::RegionMark::Symbol, 0);
  if (!memory)
    return memory.takeError();
  Q::storeLittleEndian(*memory, state.addSymbolToSymbolTable(value), width);
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr>
Q::BROX::readSymbolSlot(int64_t address, Q::InterpreterState &state) {
  uint64_t width = state.getPointerSize(0);
  Q::ErrorOr<Q::InterpreterState::BlobAccess> access =
      state.getMemory(address, width);
  if (!access)
    return access.takeError();
  const Q::InterpreterState::MemoryBlob &blob = *access->blob;
  // Plain bytes are never taken as a slot number: the mark is what says a
  // symbolic value was stored here.
  if (!blob.symbolMarks || !blob.symbolMarks->test(access->offset))
    return Q::Error("memory at " + llvm::Twine(address) +
                    " holds no symbol slot; only a stored function or type "
                    "value can be read there");
  Q::ErrorOr<const uint8_t *> bytes = state.getReadableMemory(address, width);
  if (!bytes)
    return bytes.takeError();
  uint64_t slot = Q::loadLittleEndian(*bytes, width);
  Q::ErrorOr<mlir::TypedAttr &> symbol = state.getSymbol(slot);
  if (!symbol)
    return symbol.takeError();
  return mlir::TypedAttr(*symbol);
}

//===----------------------------------------------------------------------===//
// Function values
//===----------------------------------------------------------------------===//

/// A value a function slot can hold: one typed by a function type or by a
/// generator over one.
static bool isFunctionValue(mlir::TypedAttr value) {
  return value && llvm::isa<FuncType, FuncTypeGeneratorType>(value.getType());
}

/// The value of `type` that `symbol` stands for: the symbol itself when its
/// type agrees, a bitcast of its symbol constant when only the body of its
/// generator differs, and an error otherwise.
static Q::ErrorOr<mlir::TypedAttr> asValueOf(FuncType type,
                                             mlir::TypedAttr symbol) {
  mlir::Type symbolType = symbol.getType();
  if (symbolType == type)
    return symbol;
  if (auto generator = llvm::dyn_cast<FuncTypeGeneratorType>(symbolType)) {
    if (generator.getBody() == type)
      return symbol;
    SymbolConstantAttr callee = llvm::dyn_cast<SymbolConstantAttr>(symbol);
    // A bitcast of a bitcast retypes the original callee.
    if (auto bitcast = llvm::dyn_cast<FuncPtrBitcastAttr>(symbol))
      callee = bitcast.getCallee();
    if (callee) {
      FuncTypeGeneratorType calleeType = callee.getType();
      auto retyped =
          FuncTypeGeneratorType::get(calleeType.getInputParamTypes(), type,
                                     calleeType.getParamListAttrs());
      return mlir::TypedAttr(FuncPtrBitcastAttr::get(callee, retyped));
    }
  }
  return Q::Error("symbol slot does not hold a function value of this type");
}

/// Writes a function value; `kind` names the type in a refusal.
static Q::ErrorOrSuccess writeFunctionValue(llvm::StringRef kind,
                                            mlir::TypedAttr value,
                                            int64_t address,
                                            Q::InterpreterState &state) {
  if (!isFunctionValue(value))
    return notWriteable(kind, value);
  return writeSymbolSlot(value, address, state);
}

Q::ErrorOrSuccess FuncType::writeTo(mlir::TypedAttr value, int64_t address,
                                    Q::InterpreterState &state) const {
  return writeFunctionValue("func", value, address, state);
}

Q::ErrorOr<mlir::TypedAttr>
FuncType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<mlir::TypedAttr> symbol = readSymbolSlot(address, state);
  if (!symbol)
    return symbol.takeError();
  return asValueOf(*this, *symbol);
}

Q::ErrorOrSuccess GeneratorType::writeTo(mlir::TypedAttr value, int64_t address,
                                         Q::InterpreterState &state) const {
  if (!llvm::isa_and_nonnull<FuncType>(getBody()))
    return notWriteable("generator", value);
  return writeFunctionValue("generator", value, address, state);
}

Q::ErrorOr<mlir::TypedAttr>
GeneratorType::readFrom(int64_t address, Q::InterpreterState &state) const {
  auto body = llvm::dyn_cast_if_present<FuncType>(getBody());
  if (!body)
    return Q::Error("Generator not a readable type");
  return body.readFrom(address, state);
}

//===----------------------------------------------------------------------===//
// Structs
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kNoFieldLayout =
    "failed to get size/alignment for struct element type";

Q::ErrorOrSuccess StructType::writeTo(mlir::TypedAttr value, int64_t address,
                                      Q::InterpreterState &state) const {
  auto structValue = llvm::dyn_cast_or_null<StructAttr>(value);
  if (!structValue)
    return notWriteable("struct", value);
  if (Q::ErrorOrSuccess target = requireTarget(state, true); !target)
    return target;
  // The value's own type lays it out: its fields are of exactly its element
  // types.
  std::optional<llvm::SmallVector<uint64_t>> offsets =
      structValue.getType().getFieldOffsets(state.getTargetInfo());
  llvm::ArrayRef<mlir::TypedAttr> fields = structValue.getElements();
  if (!offsets || offsets->size() != fields.size())
    return Q::Error(kNoFieldLayout);
  for (auto [field, offset] : llvm::zip_equal(fields, *offsets)) {
    Q::ErrorOr<int64_t> at = offsetAddress(address, offset);
    if (!at)
      return at.takeError();
    if (Q::ErrorOrSuccess written = state.writeAttributeToMemory(*at, field);
        !written)
      return written;
  }
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr>
StructType::readFrom(int64_t address, Q::InterpreterState &state) const {
  std::optional<llvm::SmallVector<mlir::Type>> types = getElementTypes();
  if (!types)
    return Q::Error("cannot read from parametric struct type");
  if (Q::ErrorOrSuccess target = requireTarget(state, false); !target)
    return target.takeError();
  std::optional<llvm::SmallVector<uint64_t>> offsets =
      getFieldOffsets(state.getTargetInfo());
  if (!offsets || offsets->size() != types->size())
    return Q::Error(kNoFieldLayout);
  llvm::SmallVector<mlir::TypedAttr> fields;
  fields.reserve(types->size());
  for (auto [index, type, offset] : llvm::enumerate(*types, *offsets)) {
    Q::ErrorOr<int64_t> at = offsetAddress(address, offset);
    if (!at)
      return at.takeError();
    Q::ErrorOr<mlir::TypedAttr> field = readElementOfType(
        *at, type, "struct field #" + llvm::Twine(index),
        "a struct constant holds values of its element types only", state);
    if (!field)
      return field.takeError();
    fields.push_back(*field);
  }
  return mlir::TypedAttr(StructAttr::get(getContext(), fields, *this));
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

namespace {
/// Where a concrete variant keeps its discriminator on one target.
struct VariantSlot {
  uint64_t numTypes;
  uint64_t discrOffset;
  uint64_t discrBytes;
};
} // namespace

static Q::ErrorOr<VariantSlot>
getVariantSlot(VariantType type, Q::InterpreterState &state, bool write) {
  if (Q::ErrorOrSuccess target = requireTarget(state, write); !target)
    return target.takeError();
  std::optional<unsigned> numTypes = type.getNumTypesIfConcrete();
  if (!numTypes)
    return Q::Error("variant type '" + printedText(mlir::Type(type)) +
                    "' has no memory form; its alternatives must be known");
  std::optional<uint64_t> discrOffset =
      type.getDiscrOffset(state.getTargetInfo());
  if (!discrOffset)
    return Q::Error("variant type '" + printedText(mlir::Type(type)) +
                    "' has no memory form; every alternative needs a size "
                    "on this target");
  return VariantSlot{*numTypes, *discrOffset,
                     VariantType::getDiscrSizeInBits(*numTypes) / 8u};
}

static Q::Error discriminatorOutOfRange(uint64_t index, uint64_t numTypes) {
  return Q::Error("variant discriminator " + llvm::Twine(index) +
                  " out of range for " + llvm::Twine(numTypes) +
                  " alternatives");
}

Q::ErrorOrSuccess VariantType::writeTo(mlir::TypedAttr value, int64_t address,
                                       Q::InterpreterState &state) const {
  auto variant = llvm::dyn_cast_or_null<VariantAttr>(value);
  if (!variant)
    return notWriteable("variant", value);
  Q::ErrorOr<VariantSlot> slot = getVariantSlot(variant.getType(), state, true);
  if (!slot)
    return slot.takeError();
  if (variant.getIndex() >= slot->numTypes)
    return discriminatorOutOfRange(variant.getIndex(), slot->numTypes);
  Q::ErrorOr<int64_t> discrAddress = offsetAddress(address, slot->discrOffset);
  if (!discrAddress)
    return discrAddress.takeError();
  if (Q::ErrorOrSuccess written =
          state.writeAttributeToMemory(address, variant.getValue());
      !written)
    return written;
  Q::ErrorOr<uint8_t *> memory = state.getWritableMemory(
      *discrAddress, slot->discrBytes, Q::RegionMark::Data, 0);
  if (!memory)
    return memory.takeError();
  Q::storeLittleEndian(*memory, variant.getIndex(), slot->discrBytes);
  return Q::ErrorOrSuccess();
}

Q::ErrorOr<mlir::TypedAttr>
VariantType::readFrom(int64_t address, Q::InterpreterState &state) const {
  Q::ErrorOr<VariantSlot> slot = getVariantSlot(*this, state, false);
  if (!slot)
    return slot.takeError();
  Q::ErrorOr<int64_t> discrAddress = offsetAddress(address, slot->discrOffset);
  if (!discrAddress)
    return discrAddress.takeError();
  Q::ErrorOr<const uint8_t *> memory =
      state.getReadableMemory(*discrAddress, slot->discrBytes);
  if (!memory)
    return memory.takeError();
  uint64_t index = Q::loadLittleEndian(*memory, slot->discrBytes);
  if (index >= slot->numTypes)
    return discriminatorOutOfRange(index, slot->numTypes);
  mlir::Type alternative =
      ParamType::get(getVariadicIfConcrete().getValues()[index]);
  Q::ErrorOr<mlir::TypedAttr> payload = readElementOfType(
      address, alternative, "variant alternative #" + llvm::Twine(index),
      "a variant constant holds a value of its alternative's type only", state);
  if (!payload)
    return payload.takeError();
  return mlir::TypedAttr(VariantAttr::get(getContext(), *payload,
                                          static_cast<unsigned>(index), *this));
}
