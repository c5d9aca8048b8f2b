//===- BROXAttrsBytecode.h - Entries of the core attributes -----*- C++ -*-===//
//
// What the attribute entry families share: the codes, the families' lists
// of kinds, and the field shapes that several families store. Each family
// of BROXAttrs.td has its kinds' readers and writers in
// BROXAttrsBytecode<Family>.cpp; BROXAttrsBytecode.cpp dispatches.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_LIB_BROXDIALECT_BROXATTRSBYTECODE_H
#define BROX_LIB_BROXDIALECT_BROXATTRSBYTECODE_H

#include "BROXBytecodeFields.h"
#include "IR/Support/BytecodeEntryTable.h"
#include "IR/Support/SymbolNames.h"

#include "Dialect/BROX/IR/BROXDType.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace Q::BROX::bytecode {

/// Every entry is a varint code naming the kind, then the kind's fields in a
/// fixed order. The codes and field orders are a stored format: they never
/// change, and a new kind takes the next free code. Kinds without a code
/// are left to MLIR's textual fallback.
enum AttributeCode : uint64_t {
  kConstraintAttr = 0,
  kParameterExprArrayAttr = 1,
  kParamDeclAttr = 2,
  kParamDeclArrayAttr = 3,
  kParamListAttr = 4,
  kParamListReduceAttr = 5,
  kParamListTabulateAttr = 6,
  kParamListSizeAttr = 7,
  kParamListGetAttr = 8,
  kParamListConcatAttr = 9,
  kUnknownAttr = 10,
  kUnboundAttr = 11,
  kNoneAttr = 12,
  kParamDeclRefAttr = 13,
  kParamIndexRefAttr = 14,
  kTypeParamAttr = 15,
  kBindParamsAttr = 16,
  kTypeGeneratorRefAttr = 17,
  kTypeInstanceRefAttr = 18,
  kDTypeConstantAttr = 19,
  kSymbolConstantAttr = 20,
  kFuncSymbolAttr = 21,
  kGeneratorAttr = 22,
  kTargetParamAttr = 23,
  kStructDefFieldAttr = 24,
  kStructAttr = 25,
  kStructExtractAttr = 26,
  kUpcastAttr = 27,
  kGetWitnessAttr = 28,
  kVariantAttr = 29,
  kEnvAttr = 30,
  kParamOperatorAttr = 31,
  kCmpPredicateAttr = 32,
  kMLIROpAttr = 33,
  kDecoratorsAttr = 34,
  kPreservedAttr = 35,
  kExportKindAttr = 36,
  kLinkDependencyArrayAttr = 37,
  kTailKindAttr = 38,
  kLLVMBitcodeLibAttr = 39,
  kLLVMBitcodeLibArrayAttr = 40,
  kSugarAttr = 41,
  kClosureSymbolAttr = 42,
  kClosureMethodAttr = 43,
  kLinkageNameAttr = 44,
  kTypeConformsToTraitAttr = 45,
  kDowncastAttr = 46,
  kExtensionAttr = 47,
  kCompileOffloadClosureAttr = 48,
  kGetLinkageNameAttr = 49,
  kGetSourceNameAttr = 50,
  kGetFunctionParameterCountAttr = 51,
  kGetFunctionParameterNamesAttr = 52,
  kGetFunctionIsRaisingAttr = 53,
  kCompileAssemblyAttr = 54,
  kGetTypeNameAttr = 55,
  kStructFieldTypesAttr = 56,
  kStructFieldNamesAttr = 57,
  kStructFieldIndexByNameAttr = 58,
  kStructFieldTypeByNameAttr = 59,
  kStructFieldOffsetByIndexAttr = 60,
  kStructFieldOffsetByNameAttr = 61,
  kIsStructTypeAttr = 62,
  kFnTypeIsCABIAttr = 63,
  kGetBaseTypeNameAttr = 64,
  kDeferredAttr = 65,
  kAttrCtorDeferredAttr = 66,
  kToStringDeferredAttr = 67,
  kCastFromBuiltinAttr = 68,
  kCastToBuiltinAttr = 69,
  kSIMDAttr = 70,
  kSIMDSplatAttr = 71,
  kPogMetadataAttr = 72,
  kPogListAttr = 73,
  kFuncPtrBitcastAttr = 74,
  kParamIdenticalAttr = 75,
  kSingletonAttr = 76,
  kFnMetadataAttr = 77,
  kTraitSymbolAttr = 78,
  kTraitSymbolArrayAttr = 79,
  kFnGenBuilderParamDeclAttr = 80,
  kFnGenBuilderParamDeclArrayAttr = 81,
  kFnGenBuilderParamDeclRefAttr = 82,
};

/// The next free code; a new kind takes it and moves this bound.
constexpr uint64_t kNumAttributeCodes = kFnGenBuilderParamDeclRefAttr + 1;

using AttributeKind = EntryKind<mlir::Attribute>;
using Reader = mlir::DialectBytecodeReader;
using Writer = mlir::DialectBytecodeWriter;

//===----------------------------------------------------------------------===//
// Families
//===----------------------------------------------------------------------===//

/// The kinds of each family of BROXAttrs.td that have an entry.
llvm::ArrayRef<AttributeKind> getParamDeclKinds();
llvm::ArrayRef<AttributeKind> getParamListKinds();
llvm::ArrayRef<AttributeKind> getParamValueKinds();
llvm::ArrayRef<AttributeKind> getQueryKinds();
llvm::ArrayRef<AttributeKind> getSymbolKinds();
llvm::ArrayRef<AttributeKind> getStructValueKinds();
llvm::ArrayRef<AttributeKind> getExprKinds();
llvm::ArrayRef<AttributeKind> getDeclKinds();
llvm::ArrayRef<AttributeKind> getMetadataKinds();
llvm::ArrayRef<AttributeKind> getSugarSIMDKinds();

//===----------------------------------------------------------------------===//
// Fields
//===----------------------------------------------------------------------===//

/// An enumerator of an enumeration with 32-bit values.
template <typename EnumT>
mlir::LogicalResult readI32Enum(Reader &reader, EnumT &value,
                                llvm::StringRef name,
                                std::optional<EnumT> (*symbolize)(uint32_t)) {
  return readEnum<EnumT, uint32_t>(reader, value, name, symbolize);
}

/// A dtype code the dialect names; other bytes are damage.
inline mlir::LogicalResult checkKnownDType(Reader &reader, uint64_t code,
                                           BROXDType &dtype) {
  if (code <= std::numeric_limits<uint8_t>::max()) {
    dtype = BROXDType(static_cast<uint8_t>(code));
    std::optional<BROXDType> named =
        BROXDType::getFromString(dtype.getAsString());
    if (named && *named == dtype && !dtype.isInvalid())
      return mlir::success();
  }
  return reader.emitError()
         << "unknown dtype code " << code
         << " in bytecode; the file is damaged or from a newer compiler";
}

/// The wrapped kinds' `getFromBytecode` answers null for parts that do not
/// verify; the class's own diagnostic is recovered for the reader.
template <typename T, typename... Args>
mlir::Attribute reportUnverified(Reader &reader, llvm::StringRef name,
                                 Args... args) {
  if (!rebuild<T>(reader, args...))
    return {};
  reader.emitError() << "stored '" << name
                     << "' attribute is invalid; the bytecode is damaged";
  return {};
}

//===----------------------------------------------------------------------===//
// Shapes of entries in several families, each reader beside its writer
//===----------------------------------------------------------------------===//

/// A list of attributes of class `ElementT`, the kind's `getValue()`.
template <typename T, typename ElementT>
mlir::Attribute readListEntry(Reader &reader) {
  llvm::SmallVector<ElementT> elements;
  if (mlir::failed(readAttributeList(reader, elements)))
    return {};
  return rebuild<T>(reader, llvm::ArrayRef<ElementT>(elements));
}

template <typename T> void writeListEntry(T attr, Writer &writer) {
  writer.writeAttributes(attr.getValue());
}

/// A name and a type.
template <typename T> mlir::Attribute readNameAndType(Reader &reader) {
  mlir::StringAttr name;
  mlir::Type type;
  if (mlir::failed(reader.readAttribute(name)) ||
      mlir::failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, name, type);
}

template <typename T> void writeNameAndType(T attr, Writer &writer) {
  writer.writeAttribute(attr.getName());
  writer.writeType(attr.getType());
}

/// A symbol, its parameter values and a type of class `TypeT`.
template <typename T, typename TypeT>
mlir::Attribute readSymbolWithValues(Reader &reader) {
  mlir::SymbolRefAttr symbol;
  llvm::SmallVector<mlir::TypedAttr> values;
  TypeT type;
  if (mlir::failed(readSymbolName(reader, symbol)) ||
      mlir::failed(readAttributeList(reader, values)) ||
      mlir::failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, symbol, llvm::ArrayRef<mlir::TypedAttr>(values),
                    type);
}

template <typename T> void writeSymbolWithValues(T attr, Writer &writer) {
  writer.writeAttribute(attr.getSymbol());
  writer.writeAttributes(attr.getParamValues());
  writer.writeType(attr.getType());
}

/// An enumerator, the kind's `getValue()`, stored as its 32-bit value.
template <typename T, typename EnumT>
mlir::Attribute readEnumEntry(Reader &reader, llvm::StringRef name,
                              std::optional<EnumT> (*symbolize)(uint32_t)) {
  EnumT value;
  if (mlir::failed(readI32Enum(reader, value, name, symbolize)))
    return {};
  return T::get(reader.getContext(), value);
}

template <typename T> void writeEnumEntry(T attr, Writer &writer) {
  writer.writeVarInt(static_cast<uint32_t>(attr.getValue()));
}

// The shapes below have writers in each family, since their kinds name the
// fields differently.

/// One attribute of class `FieldT`.
template <typename T, typename FieldT>
mlir::Attribute readSingleAttribute(Reader &reader) {
  FieldT field;
  if (mlir::failed(reader.readAttribute(field)))
    return {};
  return rebuild<T>(reader, field);
}

/// A typed value and a type of class `TypeT`.
template <typename T, typename TypeT = mlir::Type>
mlir::Attribute readValueAndType(Reader &reader) {
  mlir::TypedAttr value;
  TypeT type;
  if (mlir::failed(reader.readAttribute(value)) ||
      mlir::failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, value, type);
}

} // namespace Q::BROX::bytecode

#endif // BROX_LIB_BROXDIALECT_BROXATTRSBYTECODE_H
