//===- LITDialectBytecode.cpp - Bytecode of lit --------------------------===//
//
// One table of entry codes for the attributes and one for the types; the
// codes are a stored format, fixed independently of the registration order.
// Two types have no code and are stored as text.
//
// The origin operations and the field extraction, whose ordinary builders
// normalise what they are given, travel as they are stored and are rebuilt
// through `getFromBytecode`: an attribute reads back as itself. Everything a
// builder would assert on is checked first, so that a damaged entry fails
// with an error: enumerators must name a case, origins must be origins,
// union members must have the union's type, and the kinds with a verifier
// are built through `getChecked`.
//
//===----------------------------------------------------------------------===//

#include "LITDialectBytecode.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITDialect.h"
#include "IR/Support/BytecodeEntryTable.h"
#include "IR/Support/BytecodeReading.h"
#include "IR/Support/SymbolNames.h"

#include <limits>
#include <memory>
#include <optional>

using mlir::Attribute;
using mlir::failure;
using mlir::LogicalResult;
using mlir::StringAttr;
using mlir::success;
using mlir::Type;
using mlir::TypedAttr;
using Reader = mlir::DialectBytecodeReader;
using Writer = mlir::DialectBytecodeWriter;
using Q::entryKind;
using namespace Q::BROX::LIT;

namespace {

// The codes 0 to 29 are each used exactly once across the three attribute tables: nine in
// kValueKinds, nine in kMetadataKinds and twelve in kOriginKinds. A new kind takes the next code,
// 30, and raises this count to 31. Reusing or renumbering a code would make bytecode that is
// already stored decode as another kind.
constexpr size_t kNumAttributeCodes = 30;
// Codes 0 to 16, all of them in kTypeKinds. The type codes are a separate number space from the
// attribute codes, so type 3 and attribute 3 have nothing to do with each other.
constexpr size_t kNumTypeCodes = 17;

//===----------------------------------------------------------------------===//
// Fields
//===----------------------------------------------------------------------===//

auto emitterOf(Reader &reader) {
  // The callable holds the reader by reference, so it must be used within the read function that
  // made it. `getChecked` wants a way to start an error rather than an error: it calls this only
  // when the verifier rejects the fields, and nothing is reported for a good entry.
  return [&reader] { return reader.emitError(); };
}

/// A bool written with `writeOwnedBool`: one byte, 0 or 1.
LogicalResult readBool(Reader &reader, bool &value) {
  // `value` is assigned only after the byte has been read and checked, so a caller must not look
  // at it when this fails.
  mlir::FailureOr<uint64_t> byte = Q::readFlagByte(reader);
  if (failed(byte))
    return failure();
  // Any byte other than 0 and 1 is refused rather than taken as true. A stored 2 gives "invalid
  // bool byte 2; expected 0 or 1", which catches a reader that has slipped out of step with the
  // fields.
  if (*byte > 1)
    return reader.emitError()
           << "invalid bool byte " << *byte << "; expected 0 or 1";
  value = *byte == 1;
  return success();
}

/// A varint that must fit 32 bits; `what` names it in the error.
LogicalResult readUInt32(Reader &reader, uint32_t &value,
                         llvm::StringRef what) {
  // The callback receives the full 64-bit number, so the error shows what was stored: 4294967296,
  // one past the largest 32-bit value, is reported as such and not as its truncated form 0.
  return Q::readNarrowVarInt(reader, value, [&](uint64_t raw) {
    return reader.emitError() << what << " out of range: " << raw;
  });
}

/// Whether `value` is an origin; reports `what` otherwise.
bool isOriginOrReport(Reader &reader, TypedAttr value, llvm::StringRef what) {
  // Sugar is stripped from the type before the test, so a value whose type is a sugared form of an
  // origin type passes as well. The error prints the type unstripped, as it was stored. The value
  // must not be null, so callers run this only after the read of the value has succeeded.
  if (llvm::isa<OriginType>(Q::BROX::SugarAttr::strip(value.getType())))
    return true;
  reader.emitError() << what << " must be an origin, got a value of type "
                     << value.getType();
  return false;
}

/// Whether `value` is an origin set value; reports `what` otherwise.
bool isOriginSetOrReport(Reader &reader, TypedAttr value,
                         llvm::StringRef what) {
  // The type is tested as stored, with no sugar stripped, unlike in isOriginOrReport. The same
  // precondition holds: the value has been read successfully.
  if (llvm::isa<OriginSetType>(value.getType()))
    return true;
  reader.emitError() << what << " must be an origin set, got a value of type "
                     << value.getType();
  return false;
}

//===----------------------------------------------------------------------===//
// Attributes other than origins
//===----------------------------------------------------------------------===//

/// An enumerator: a varint that must name a case.
template <typename AttrT, typename EnumT,
          std::optional<EnumT> (*Symbolize)(uint32_t)>
Attribute readEnum(Reader &reader) {
  // Two checks guard the enumerator: the varint must fit 32 bits, because `Symbolize` takes a
  // uint32_t, and `Symbolize` must then know the number. Casting the raw number straight to the
  // enum would let an attribute carry a value that no case names.
  uint32_t raw;
  std::string name = ("lit." + AttrT::getMnemonic()).str();
  if (failed(readUInt32(reader, raw, "enumerator of " + name)))
    return {};
  // `Symbolize` gives nullopt for a number without a case. The empty attribute returned below is
  // how the read functions here signal failure, once the error has been emitted.
  std::optional<EnumT> value = Symbolize(raw);
  if (!value) {
    reader.emitError() << "invalid " << name << " value: " << raw;
    return {};
  }
  return AttrT::get(reader.getContext(), *value);
}

// The numeric value of the case is what gets stored, so the numbers of these enums belong to the
// format just as the entry codes do: renumbering a case changes the meaning of stored bytecode.
template <typename AttrT> void writeEnum(AttrT attr, Writer &writer) {
  writer.writeVarInt(static_cast<uint32_t>(attr.getValue()));
}

Attribute readDenseResourceElementsArrayAttr(Reader &reader) {
  // The 6 is only the inline capacity of the vector; a longer list moves to the heap. The same
  // goes for the other small vectors in the readers.
  llvm::SmallVector<mlir::DenseResourceElementsAttr, 6> values;
  if (failed(Q::readAttributeList(reader, values)))
    return {};
  return DenseResourceElementsArrayAttr::get(reader.getContext(), values);
}

void writeDenseResourceElementsArrayAttr(DenseResourceElementsArrayAttr attr,
                                         Writer &writer) {
  // `writeList` stores the element count and then runs the callback for each element, so an empty
  // array is just the count 0.
  writer.writeList(attr.getValue(), [&](mlir::DenseResourceElementsAttr value) {
    writer.writeAttribute(value);
  });
}

// Reading goes through `Q::readSymbolName`, as the symbol of a struct type does, while the writer
// stores the reference as an ordinary attribute.
Attribute readSymbolAttr(Reader &reader) {
  mlir::SymbolRefAttr value;
  if (failed(Q::readSymbolName(reader, value)))
    return {};
  return SymbolAttr::get(value);
}

void writeSymbolAttr(SymbolAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getValue());
}

// Nothing is read because nothing was written: the entry code alone identifies the value. Its
// partner in the table is `Q::writeNoFields`.
Attribute readEllipsisAttr(Reader &reader) {
  return EllipsisAttr::get(reader.getContext());
}

Attribute readFnMetaOriginDataAttr(Reader &reader) {
  uint64_t count;
  TypedAttr captures;
  bool nestedReadOnly, definesInterior;
  // The `||` chain runs left to right and stops at the first failure, so its order is the stored
  // order and must match the writer's line for line. It also makes the checks sound: `captures` is
  // inspected only once it has been read, and the uninitialised locals are used only when every
  // read succeeded.
  if (failed(reader.readVarInt(count)) ||
      failed(reader.readAttribute(captures)) ||
      !isOriginSetOrReport(reader, captures,
                           "the captures of lit.fn_meta_origin_data") ||
      failed(readBool(reader, nestedReadOnly)) ||
      failed(readBool(reader, definesInterior)))
    return {};
  return FnMetaOriginDataAttr::get(reader.getContext(), count, captures,
                                   nestedReadOnly, definesInterior);
}

// The two flags are written as one byte each and look alike to the reader. Swapping them on one
// side only would raise no error: a stored (true, false) would come back as (false, true).
void writeFnMetaOriginDataAttr(FnMetaOriginDataAttr attr, Writer &writer) {
  writer.writeVarInt(attr.getNumImplicitOriginDecls());
  writer.writeAttribute(attr.getCaptureOrigins());
  writer.writeOwnedBool(attr.getIsNestedOriginsReadOnly());
  writer.writeOwnedBool(attr.getDefinesInteriorOrigins());
}

Attribute readDocStringAttr(Reader &reader) {
  StringAttr string;
  // The location may be absent. `readOptionalAttribute` then succeeds and leaves it null, and the
  // null is passed on to `get`. The string is required, so its absence fails the read.
  mlir::FileLineColLoc location;
  if (failed(reader.readAttribute(string)) ||
      failed(reader.readOptionalAttribute(location)))
    return {};
  return DocStringAttr::get(string, location);
}

void writeDocStringAttr(DocStringAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getString());
  writer.writeOptionalAttribute(attr.getLocation());
}

Attribute readUnboundMLIROperationAttr(Reader &reader) {
  StringAttr name;
  mlir::DictionaryAttr attrs;
  if (failed(reader.readAttribute(name)) || failed(reader.readAttribute(attrs)))
    return {};
  return UnboundMLIROperationAttr::get(name, attrs);
}

void writeUnboundMLIROperationAttr(UnboundMLIROperationAttr attr,
                                   Writer &writer) {
  writer.writeAttribute(attr.getName());
  writer.writeAttribute(attr.getAttrs());
}

// The type is a field of its own and is taken as stored, not worked out from the value. Both
// readers and writers in this group put it last.
Attribute readUnpackedAttr(Reader &reader) {
  TypedAttr value;
  bool kwOnly;
  Type type;
  if (failed(reader.readAttribute(value)) || failed(readBool(reader, kwOnly)) ||
      failed(reader.readType(type)))
    return {};
  return UnpackedAttr::get(value, kwOnly, type);
}

void writeUnpackedAttr(UnpackedAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getValue());
  writer.writeOwnedBool(attr.getKwOnly());
  writer.writeType(attr.getType());
}

// ModuleType has no entry code, so the type read here was stored as text even though the attribute
// around it has code 7. The typed read fails with an error if the type turns out to be some other
// kind.
Attribute readModuleAttr(Reader &reader) {
  ModuleType type;
  if (failed(reader.readType(type)))
    return {};
  return ModuleAttr::get(type);
}

/// The kinds whose one field is their type.
template <typename AttrT> void writeTypeOnly(AttrT attr, Writer &writer) {
  // Serves the module, unresolved alias, any-origin, comptime-origin and static-origin attributes.
  // The matching readers differ only in the type they accept and in how they build the attribute.
  writer.writeType(attr.getType());
}

Attribute readUnresolvedAliasValueAttr(Reader &reader) {
  Type type;
  if (failed(reader.readType(type)))
    return {};
  return UnresolvedAliasValueAttr::get(type);
}

Attribute readLITStructAttr(Reader &reader) {
  llvm::SmallVector<StructFieldValue, 2> values;
  StructType type;
  // Each list element is two attributes in a row. A struct value with two fields is therefore the
  // count 2, four attributes and then the type.
  if (failed(Q::readListOf(reader, values,
                           [&](StructFieldValue &field) {
                             // `failure(true)` is a failure and `failure(false)` a success, so
                             // this turns "either half failed" into the result that the list
                             // reader expects, and the second half is not read when the first one
                             // fails.
                             return failure(
                                 failed(reader.readAttribute(field.first)) ||
                                 failed(reader.readAttribute(field.second)));
                           })) ||
      failed(reader.readType(type)))
    return {};
  return LITStructAttr::get(reader.getContext(), values, type);
}

void writeLITStructAttr(LITStructAttr attr, Writer &writer) {
  writer.writeList(attr.getValues(), [&](const StructFieldValue &field) {
    writer.writeAttribute(field.first);
    writer.writeAttribute(field.second);
  });
  writer.writeType(attr.getType());
}

Attribute readRefPackAttr(Reader &reader) {
  llvm::SmallVector<TypedAttr, 3> values;
  RefPackType type;
  if (failed(Q::readAttributeList(reader, values)) ||
      failed(reader.readType(type)))
    return {};
  // When the verifier rejects the values for this pack type, `getChecked` emits the error and
  // returns null, which is the same outcome as the early `return {}` above.
  return RefPackAttr::getChecked(emitterOf(reader), values, type);
}

void writeRefPackAttr(RefPackAttr attr, Writer &writer) {
  writer.writeList(attr.getValues(),
                   [&](TypedAttr value) { writer.writeAttribute(value); });
  writer.writeType(attr.getType());
}

/// The deprecation and unavailability texts: a text and an optional
/// replacement.
template <typename AttrT> Attribute readReplacementInfo(Reader &reader) {
  // One reader serves both kinds because their layouts are identical. The writers stay separate
  // since the text has a different accessor in each: `getWarning` in one, `getReason` in the
  // other. An absent replacement reads back as null.
  StringAttr text, replacement;
  if (failed(reader.readAttribute(text)) ||
      failed(reader.readOptionalAttribute(replacement)))
    return {};
  return AttrT::get(text, replacement);
}

void writeDeprecationInfoAttr(DeprecationInfoAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getWarning());
  writer.writeOptionalAttribute(attr.getReplacement());
}

void writeUnavailableInfoAttr(UnavailableInfoAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getReason());
  writer.writeOptionalAttribute(attr.getReplacement());
}

Attribute readImportPathAttr(Reader &reader) {
  // The level is kept as 32 bits, so it goes through readUInt32 rather than a plain varint read. A
  // larger stored number is reported instead of being cut down to some other level.
  uint32_t level;
  llvm::SmallVector<StringAttr, 6> components;
  if (failed(readUInt32(reader, level, "relative level of lit.import_path")) ||
      failed(Q::readAttributeList(reader, components)))
    return {};
  return ImportPathAttr::getChecked(emitterOf(reader), reader.getContext(),
                                    level,
                                    llvm::ArrayRef<StringAttr>(components));
}

// The components are written in path order after their count, so a path without components is the
// level followed by 0. The reader leaves it to the verifier whether a given level and component
// list go together.
void writeImportPathAttr(ImportPathAttr attr, Writer &writer) {
  writer.writeVarInt(attr.getRelativeLevel());
  writer.writeList(attr.getComponents(),
                   [&](StringAttr name) { writer.writeAttribute(name); });
}

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

/// The leaf origins: their origin type alone.
template <typename AttrT> Attribute readLeafOrigin(Reader &reader) {
  // Reading into an OriginType makes any other type an error, so no further check is needed before
  // `get`.
  OriginType type;
  if (failed(reader.readType(type)))
    return {};
  return AttrT::get(reader.getContext(), type);
}

Attribute readOriginEqAttr(Reader &reader) {
  TypedAttr lhs, rhs;
  if (failed(reader.readAttribute(lhs)) || failed(reader.readAttribute(rhs)))
    return {};
  // The sides are tested before `get`, and the loop returns at the first bad one, so a damaged
  // entry yields a single error even when both sides are wrong.
  for (TypedAttr side : {lhs, rhs})
    if (!llvm::isa<OriginType>(side.getType())) {
      reader.emitError() << "the sides of lit.origin.eq must be origins, got "
                            "a value of type "
                         << side.getType();
      return {};
    }
  return OriginEqAttr::get(lhs, rhs);
}

// Both sides are plain typed attributes, so the reader cannot notice a change of order; left must
// stay first for the attribute to read back as itself.
void writeOriginEqAttr(OriginEqAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getLhs());
  writer.writeAttribute(attr.getRhs());
}

Attribute readImplicitOriginRefAttr(Reader &reader) {
  uint64_t depth, index;
  OriginType type;
  if (failed(reader.readVarInt(depth)) || failed(reader.readVarInt(index)) ||
      failed(reader.readType(type)))
    return {};
  return ImplicitOriginRefAttr::get(reader.getContext(), depth, index, type);
}

// Depth goes before index. Both are bare varints, so exchanging them on one side would still
// decode without an error but name another origin: depth 1, index 0 would return as depth 0, index
// 1.
void writeImplicitOriginRefAttr(ImplicitOriginRefAttr attr, Writer &writer) {
  writer.writeVarInt(attr.getDepth());
  writer.writeVarInt(attr.getIndex());
  writer.writeType(attr.getType());
}

Attribute readWrappedOriginUnionAttr(Reader &reader) {
  llvm::SmallVector<TypedAttr, 3> operands;
  OriginType type;
  if (failed(Q::readAttributeList(reader, operands)) ||
      failed(reader.readType(type)))
    return {};
  // MLIR types are uniqued, so this compares identity: a member whose type is mutable is refused
  // in a union whose type is not. An empty operand list passes, and the union still has its type
  // because that is stored separately.
  for (TypedAttr operand : operands)
    if (operand.getType() != type) {
      reader.emitError() << "a member of lit.origin.union has type "
                         << operand.getType() << " but the union has type "
                         << Type(type);
      return {};
    }
  // Rebuilding through the ordinary builder could normalise the operand list into something else,
  // and the entry would then no longer read back as the attribute that was written.
  return OriginUnionAttr::getFromBytecode(operands, type);
}

void writeWrappedOriginUnionAttr(OriginUnionAttr attr, Writer &writer) {
  writer.writeList(attr.getOperands(),
                   [&](TypedAttr operand) { writer.writeAttribute(operand); });
  writer.writeType(attr.getType());
}

// The operand must be an origin, but its type is not compared with the stored one as a union
// member's is. The two may differ, which is why the cast carries a type of its own.
Attribute readWrappedOriginMutCastAttr(Reader &reader) {
  TypedAttr operand;
  OriginType type;
  if (failed(reader.readAttribute(operand)) ||
      !isOriginOrReport(reader, operand, "the operand of lit.origin.mutcast") ||
      failed(reader.readType(type)))
    return {};
  return OriginMutCastAttr::getFromBytecode(operand, type);
}

void writeWrappedOriginMutCastAttr(OriginMutCastAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getOperand());
  writer.writeType(attr.getType());
}

// The base is checked as soon as it is read, before the field and the type, so a wrong base is
// reported even if the rest of the entry is damaged too.
Attribute readWrappedOriginFieldAttr(Reader &reader) {
  TypedAttr base;
  StringAttr field;
  OriginType type;
  if (failed(reader.readAttribute(base)) ||
      !isOriginOrReport(reader, base, "the base of lit.origin.field") ||
      failed(reader.readAttribute(field)) || failed(reader.readType(type)))
    return {};
  return OriginFieldAttr::getFromBytecode(base, field, type);
}

// The field name is a StringAttr, whereas the name in an interior origin is a typed value with a
// check of its own.
void writeWrappedOriginFieldAttr(OriginFieldAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getBase());
  writer.writeAttribute(attr.getField());
  writer.writeType(attr.getType());
}

Attribute readWrappedOriginSetAttr(Reader &reader) {
  llvm::SmallVector<TypedAttr, 3> operands;
  OriginSetType type;
  if (failed(Q::readAttributeList(reader, operands)) ||
      failed(reader.readType(type)))
    return {};
  // Members need only be origins. Unlike in a union they are not compared with the stored type,
  // which is an OriginSetType and not an origin type, so one set can hold origins of different
  // types. An empty set passes.
  for (TypedAttr operand : operands)
    if (!isOriginOrReport(reader, operand, "a member of lit.origin.set"))
      return {};
  return OriginSetAttr::getFromBytecode(operands, type);
}

void writeWrappedOriginSetAttr(OriginSetAttr attr, Writer &writer) {
  writer.writeList(attr.getOperands(),
                   [&](TypedAttr operand) { writer.writeAttribute(operand); });
  writer.writeType(attr.getType());
}

// This is the one kind here that goes from a set to an origin: the value must be an origin set,
// while the attribute's own type is an OriginType.
Attribute readWrappedOriginSetUnionAttr(Reader &reader) {
  TypedAttr value;
  OriginType type;
  if (failed(reader.readAttribute(value)) ||
      !isOriginSetOrReport(reader, value,
                           "the value of lit.origin.set.union") ||
      failed(reader.readType(type)))
    return {};
  return OriginSetUnionAttr::getFromBytecode(value, type);
}

void writeWrappedOriginSetUnionAttr(OriginSetUnionAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getValue());
  writer.writeType(attr.getType());
}

// The result type is stored and handed to `getFromBytecode` with the value and the field name, so
// reading does not have to look the field up in a struct declaration.
Attribute readWrappedStructExtractAttr(Reader &reader) {
  TypedAttr structValue;
  StringAttr field;
  Type type;
  if (failed(reader.readAttribute(structValue)) ||
      failed(reader.readAttribute(field)) || failed(reader.readType(type)))
    return {};
  return StructExtractAttr::getFromBytecode(structValue, field, type);
}

void writeWrappedStructExtractAttr(StructExtractAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getStructValue());
  writer.writeAttribute(attr.getField());
  writer.writeType(attr.getType());
}

Attribute readWrappedInteriorOriginAttr(Reader &reader) {
  // The name is read as a TypedAttr and not as a StringAttr, so the read alone accepts any typed
  // value; isInteriorOriginName below decides which of them can serve as a name.
  TypedAttr base, userName;
  OriginType type;
  if (failed(reader.readAttribute(base)) ||
      !isOriginOrReport(reader, base, "the base of lit.interior.origin") ||
      failed(reader.readAttribute(userName)) || failed(reader.readType(type)))
    return {};
  // This runs after the whole entry has been read, so `userName` is known to be set and the error
  // can print its type.
  if (!isInteriorOriginName(userName)) {
    reader.emitError() << "the name of lit.interior.origin must be a string "
                          "value, got a value of type "
                       << userName.getType();
    return {};
  }
  return InteriorOriginAttr::getFromBytecode(base, userName, type);
}

void writeWrappedInteriorOriginAttr(InteriorOriginAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getBase());
  writer.writeAttribute(attr.getUserName());
  writer.writeType(attr.getType());
}

// Same shape as the mutability cast: an origin, then a type that is not compared with the origin's
// own.
Attribute readWrappedOriginSubtreeAttr(Reader &reader) {
  TypedAttr base;
  OriginType type;
  if (failed(reader.readAttribute(base)) ||
      !isOriginOrReport(reader, base, "the base of lit.origin.subtree") ||
      failed(reader.readType(type)))
    return {};
  return OriginSubtreeAttr::getFromBytecode(base, type);
}

void writeWrappedOriginSubtreeAttr(OriginSubtreeAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getBase());
  writer.writeType(attr.getType());
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

template <typename TypeT> Type readParameterless(Reader &reader) {
  // The code alone identifies such a type, so no bytes are consumed. Giving one of these types a
  // parameter means replacing both this reader and `Q::writeNoFields` in its table entry, or the
  // two sides fall out of step.
  return TypeT::get(reader.getContext());
}

// The list attribute is required even when there are no parameters: an empty signature is the
// count 0 followed by that attribute. The verifier sees both parts together through `getChecked`.
Type readTypeSignatureType(Reader &reader) {
  llvm::SmallVector<Type, 6> types;
  Q::BROX::PogListAttr list;
  if (failed(Q::readTypeList(reader, types)) ||
      failed(reader.readAttribute(list)))
    return {};
  return TypeSignatureType::getChecked(emitterOf(reader), reader.getContext(),
                                       llvm::ArrayRef<Type>(types), list);
}

void writeTypeSignatureType(TypeSignatureType type, Writer &writer) {
  writer.writeList(type.getParamTypes(),
                   [&](Type param) { writer.writeType(param); });
  writer.writeAttribute(type.getParamListAttrs());
}

Type readStructType(Reader &reader) {
  mlir::SymbolRefAttr symbol;
  llvm::SmallVector<TypedAttr, 3> values;
  // The signature is a type entry of its own, with code 3, and the struct only refers to it, so
  // struct types with the same signature share one stored copy. Reading into TypeSignatureType
  // rejects any other type at this place.
  TypeSignatureType signature;
  if (failed(Q::readSymbolName(reader, symbol)) ||
      failed(Q::readAttributeList(reader, values)) ||
      failed(reader.readType(signature)))
    return {};
  return StructType::get(symbol, values, signature);
}

void writeStructType(StructType type, Writer &writer) {
  writer.writeAttribute(type.getSymbol());
  writer.writeList(type.getParamValues(),
                   [&](TypedAttr value) { writer.writeAttribute(value); });
  writer.writeType(type.getSignature());
}

// Two lists follow one another, each with its own count, so either can be empty without the other
// being misread. The typed elements make a constraint among the symbols an error.
Type readTraitType(Reader &reader) {
  llvm::SmallVector<Q::BROX::TraitSymbolAttr, 6> symbols;
  llvm::SmallVector<Q::BROX::ConstraintAttr, 6> constraints;
  if (failed(Q::readAttributeList(reader, symbols)) ||
      failed(Q::readAttributeList(reader, constraints)))
    return {};
  return TraitType::getChecked(
      emitterOf(reader), reader.getContext(),
      llvm::ArrayRef<Q::BROX::TraitSymbolAttr>(symbols),
      llvm::ArrayRef<Q::BROX::ConstraintAttr>(constraints));
}

void writeTraitType(TraitType type, Writer &writer) {
  writer.writeList(type.getSymbols(), [&](Q::BROX::TraitSymbolAttr symbol) {
    writer.writeAttribute(symbol);
  });
  writer.writeList(type.getConstraints(),
                   [&](Q::BROX::ConstraintAttr constraint) {
                     writer.writeAttribute(constraint);
                   });
}

Type readMetaType(Reader &reader) {
  Type type;
  if (failed(reader.readType(type)))
    return {};
  return MetaType::get(type);
}

void writeMetaType(MetaType type, Writer &writer) {
  writer.writeType(type.getType());
}

Type readOriginType(Reader &reader) {
  // Mutability is an attribute and not a stored bool, so it is read with `readAttribute` and never
  // with readBool. Which attributes are acceptable is up to the verifier that `getChecked` runs.
  TypedAttr isMutable;
  if (failed(reader.readAttribute(isMutable)))
    return {};
  return OriginType::getChecked(emitterOf(reader), isMutable);
}

void writeOriginType(OriginType type, Writer &writer) {
  writer.writeAttribute(type.getIsMutable());
}

// Origin and address space are both typed attributes, so the reads cannot tell them apart: the
// order element, origin, address space has to be kept the same here and in writeRefType.
Type readRefType(Reader &reader) {
  Type element;
  TypedAttr origin, addressSpace;
  if (failed(reader.readType(element)) ||
      failed(reader.readAttribute(origin)) ||
      failed(reader.readAttribute(addressSpace)))
    return {};
  return RefType::getChecked(emitterOf(reader), reader.getContext(), element,
                             origin, addressSpace);
}

void writeRefType(RefType type, Writer &writer) {
  writer.writeType(type.getElementType());
  writer.writeAttribute(type.getOrigin());
  writer.writeAttribute(type.getAddressSpace());
}

// Laid out like a reference type, except that the first field is the variadic, an attribute, where
// the reference has its element type.
Type readRefPackType(Reader &reader) {
  TypedAttr variadic, origin, addressSpace;
  if (failed(reader.readAttribute(variadic)) ||
      failed(reader.readAttribute(origin)) ||
      failed(reader.readAttribute(addressSpace)))
    return {};
  return RefPackType::getChecked(emitterOf(reader), reader.getContext(),
                                 variadic, origin, addressSpace);
}

void writeRefPackType(RefPackType type, Writer &writer) {
  writer.writeAttribute(type.getVariadic());
  writer.writeAttribute(type.getOrigin());
  writer.writeAttribute(type.getAddressSpace());
}

Type readREPLResultRefType(Reader &reader) {
  Type element;
  if (failed(reader.readType(element)))
    return {};
  return REPLResultRefType::get(element);
}

void writeREPLResultRefType(REPLResultRefType type, Writer &writer) {
  writer.writeType(type.getElementType());
}

//===----------------------------------------------------------------------===//
// Tables
//===----------------------------------------------------------------------===//

const Q::EntryKind<Attribute> kValueKinds[] = {
    entryKind<DenseResourceElementsArrayAttr,
              readDenseResourceElementsArrayAttr,
              writeDenseResourceElementsArrayAttr>(0),
    entryKind<SymbolAttr, readSymbolAttr, writeSymbolAttr>(1),
    entryKind<EllipsisAttr, readEllipsisAttr, Q::writeNoFields<EllipsisAttr>>(
        2),
    entryKind<UnpackedAttr, readUnpackedAttr, writeUnpackedAttr>(6),
    entryKind<ModuleAttr, readModuleAttr, writeTypeOnly<ModuleAttr>>(7),
    entryKind<UnresolvedAliasValueAttr, readUnresolvedAliasValueAttr,
              writeTypeOnly<UnresolvedAliasValueAttr>>(16),
    entryKind<LITStructAttr, readLITStructAttr, writeLITStructAttr>(17),
    entryKind<StructExtractAttr, readWrappedStructExtractAttr,
              writeWrappedStructExtractAttr>(18),
    entryKind<RefPackAttr, readRefPackAttr, writeRefPackAttr>(19),
};

// Splitting the attributes over three arrays is grouping only. The number in parentheses is the
// stored code and the position in the array means nothing, so entries can be moved between the
// arrays as long as they keep their codes. Codes 3 to 5 here, for instance, fill the gap between 2
// and 6 in kValueKinds.
const Q::EntryKind<Attribute> kMetadataKinds[] = {
    entryKind<FnMetaOriginDataAttr, readFnMetaOriginDataAttr,
              writeFnMetaOriginDataAttr>(3),
    entryKind<DocStringAttr, readDocStringAttr, writeDocStringAttr>(4),
    entryKind<UnboundMLIROperationAttr, readUnboundMLIROperationAttr,
              writeUnboundMLIROperationAttr>(5),
    entryKind<
        TypeConventionAttr,
        readEnum<TypeConventionAttr, TypeConvention, symbolizeTypeConvention>,
        writeEnum<TypeConventionAttr>>(20),
    entryKind<VarDeclKindAttr,
              readEnum<VarDeclKindAttr, VarDeclKind, symbolizeVarDeclKind>,
              writeEnum<VarDeclKindAttr>>(21),
    entryKind<DeprecationInfoAttr, readReplacementInfo<DeprecationInfoAttr>,
              writeDeprecationInfoAttr>(22),
    entryKind<UnavailableInfoAttr, readReplacementInfo<UnavailableInfoAttr>,
              writeUnavailableInfoAttr>(23),
    entryKind<ImplicitConversionKindAttr,
              readEnum<ImplicitConversionKindAttr, ImplicitConversionKind,
                       symbolizeImplicitConversionKind>,
              writeEnum<ImplicitConversionKindAttr>>(28),
    entryKind<ImportPathAttr, readImportPathAttr, writeImportPathAttr>(29),
};

// The origins hold the codes 8 to 15 and 24 to 27. The leaf origins pair readLeafOrigin with
// writeTypeOnly; the others name a reader and a writer that must agree on the field order.
const Q::EntryKind<Attribute> kOriginKinds[] = {
    entryKind<AnyOriginAttr, readLeafOrigin<AnyOriginAttr>,
              writeTypeOnly<AnyOriginAttr>>(8),
    entryKind<OriginEqAttr, readOriginEqAttr, writeOriginEqAttr>(9),
    entryKind<OriginUnionAttr, readWrappedOriginUnionAttr,
              writeWrappedOriginUnionAttr>(10),
    entryKind<OriginMutCastAttr, readWrappedOriginMutCastAttr,
              writeWrappedOriginMutCastAttr>(11),
    entryKind<OriginFieldAttr, readWrappedOriginFieldAttr,
              writeWrappedOriginFieldAttr>(12),
    entryKind<ImplicitOriginRefAttr, readImplicitOriginRefAttr,
              writeImplicitOriginRefAttr>(13),
    entryKind<OriginSetAttr, readWrappedOriginSetAttr,
              writeWrappedOriginSetAttr>(14),
    entryKind<OriginSetUnionAttr, readWrappedOriginSetUnionAttr,
              writeWrappedOriginSetUnionAttr>(15),
    entryKind<ComptimeOriginAttr, readLeafOrigin<ComptimeOriginAttr>,
              writeTypeOnly<ComptimeOriginAttr>>(24),
    entryKind<StaticOriginAttr, readLeafOrigin<StaticOriginAttr>,
              writeTypeOnly<StaticOriginAttr>>(25),
    entryKind<InteriorOriginAttr, readWrappedInteriorOriginAttr,
              writeWrappedInteriorOriginAttr>(26),
    entryKind<OriginSubtreeAttr, readWrappedOriginSubtreeAttr,
              writeWrappedOriginSubtreeAttr>(27),
};

// The module type and the deferred-type marker have no code: MLIR stores
// them as text.
const Q::EntryKind<Type> kTypeKinds[] = {
    entryKind<TypeCheckErrorType, readParameterless<TypeCheckErrorType>,
              Q::writeNoFields<TypeCheckErrorType>>(0),
    entryKind<UnresolvedType, readParameterless<UnresolvedType>,
              Q::writeNoFields<UnresolvedType>>(1),
    entryKind<EllipsisType, readParameterless<EllipsisType>,
              Q::writeNoFields<EllipsisType>>(2),
    entryKind<TypeSignatureType, readTypeSignatureType, writeTypeSignatureType>(
        3),
    entryKind<StructType, readStructType, writeStructType>(4),
    entryKind<TraitType, readTraitType, writeTraitType>(5),
    entryKind<MetaType, readMetaType, writeMetaType>(6),
    entryKind<OriginType, readOriginType, writeOriginType>(7),
    entryKind<OriginSetType, readParameterless<OriginSetType>,
              Q::writeNoFields<OriginSetType>>(8),
    entryKind<RefType, readRefType, writeRefType>(9),
    entryKind<RefPackType, readRefPackType, writeRefPackType>(10),
    entryKind<REPLResultRefType, readREPLResultRefType, writeREPLResultRefType>(
        11),
    entryKind<MagicMLIRAttrType, readParameterless<MagicMLIRAttrType>,
              Q::writeNoFields<MagicMLIRAttrType>>(12),
    entryKind<MagicMLIROpType, readParameterless<MagicMLIROpType>,
              Q::writeNoFields<MagicMLIROpType>>(13),
    entryKind<MagicMLIRTypeType, readParameterless<MagicMLIRTypeType>,
              Q::writeNoFields<MagicMLIRTypeType>>(14),
    entryKind<MagicMLIRDeferredAttrType,
              readParameterless<MagicMLIRDeferredAttrType>,
              Q::writeNoFields<MagicMLIRDeferredAttrType>>(15),
    entryKind<NameLookupArgWildcardType,
              readParameterless<NameLookupArgWildcardType>,
              Q::writeNoFields<NameLookupArgWildcardType>>(16),
};

using AttributeTable = Q::EntryTable<Attribute, kNumAttributeCodes>;
using TypeTable = Q::EntryTable<Type, kNumTypeCodes>;

/// The tables of the dialect's bytecode interface.
struct LITBytecodeTables {
  static const AttributeTable &attributes() {
    // Built on the first call and shared from then on; C++ makes the initialisation of a local
    // static thread-safe. All three arrays must be listed, because a kind whose array is left out
    // would have no entry in the table.
    static const AttributeTable table(
        {kValueKinds, kMetadataKinds, kOriginKinds},
        "unknown attribute code: ");
    return table;
  }

  // The type table reports an unknown code with the attribute table's words.
  static const TypeTable &types() {
    static const TypeTable table({kTypeKinds}, "unknown attribute code: ");
    return table;
  }
};

} // namespace

// LITDialect::initialize calls this last, after the attributes and types have been registered.
void Q::BROX::LIT::addLITBytecodeInterface(mlir::Dialect &dialect) {
  // The dialect takes ownership of the interface. The interface gets its tables through the type
  // LITBytecodeTables, whose static functions supply them, so no table is passed in here.
  dialect.addInterface(
      std::make_unique<Q::EntryTableBytecodeInterface<LITBytecodeTables>>(
          &dialect));
}
