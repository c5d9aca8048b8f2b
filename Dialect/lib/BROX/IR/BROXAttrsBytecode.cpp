//===- BROXAttrsBytecode.cpp - Bytecode of the core attributes ------------===//
//
// Every entry is a varint code naming the kind, then the kind's fields in a
// fixed order. The codes and field orders are a stored format: they never
// change, and a new kind takes the next free code. Kinds without a code are
// left to MLIR's textual fallback.
//
//===----------------------------------------------------------------------===//

#include "BROXBytecodeFields.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/DTypeValue.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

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

using Reader = DialectBytecodeReader;

//===----------------------------------------------------------------------===//
// Field helpers
//===----------------------------------------------------------------------===//

template <typename T>
LogicalResult readList(Reader &reader, SmallVectorImpl<T> &elements) {
  return readAttributeList(reader, elements);
}

template <typename EnumT>
LogicalResult readI32Enum(Reader &reader, EnumT &value, StringRef name,
                          std::optional<EnumT> (*symbolize)(uint32_t)) {
  return readEnum<EnumT, uint32_t>(reader, value, name, symbolize);
}

/// A dtype code the dialect names; other bytes are damage.
LogicalResult checkKnownDType(Reader &reader, uint64_t code, BROXDType &dtype) {
  if (code <= std::numeric_limits<uint8_t>::max()) {
    dtype = BROXDType(static_cast<uint8_t>(code));
    std::optional<BROXDType> named =
        BROXDType::getFromString(dtype.getAsString());
    if (named && *named == dtype && !dtype.isInvalid())
      return success();
  }
  return reader.emitError()
         << "unknown dtype code " << code
         << " in bytecode; the file is damaged or from a newer compiler";
}

/// A payload of a known width in the encoding of MLIR's
/// `writeAPIntWithKnownWidth`, read here so that damage is reported: MLIR's
/// reader asserts on a value wider than its width, and sizes its words by
/// the stored count before reading one.
FailureOr<llvm::APInt> readPayload(Reader &reader, unsigned width) {
  auto tooWide = [&] {
    return reader.emitError() << "payload does not fit in " << width
                              << " bits; the bytecode is damaged";
  };
  if (width <= 8) {
    FailureOr<llvm::APInt> byte = reader.readAPIntWithKnownWidth(8);
    if (failed(byte))
      return failure();
    uint64_t value = byte->getZExtValue();
    if (!llvm::isUIntN(width, value))
      return tooWide();
    return llvm::APInt(width, value);
  }
  if (width <= 64) {
    int64_t value;
    if (failed(reader.readSignedVarInt(value)))
      return failure();
    if (!llvm::isUIntN(width, uint64_t(value)))
      return tooWide();
    return llvm::APInt(width, uint64_t(value));
  }
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return failure();
  unsigned numWords = llvm::APInt::getNumWords(width);
  if (count > numWords)
    return tooWide();
  SmallVector<uint64_t, 4> words;
  for (uint64_t i = 0; i < count; ++i) {
    int64_t word;
    if (failed(reader.readSignedVarInt(word)))
      return failure();
    words.push_back(uint64_t(word));
  }
  if (count == numWords && width % 64 && words.back() >> (width % 64))
    return tooWide();
  return llvm::APInt(width, words);
}

/// Readers of "symbol, values, generator type" entries.
template <typename T> Attribute readSymbolWithValues(Reader &reader) {
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  FuncTypeGeneratorType type;
  if (failed(reader.readAttribute(symbol)) ||
      failed(readList(reader, values)) || failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, symbol, ArrayRef<TypedAttr>(values), type);
}

/// Readers of entries whose fields are a typed value and a type.
template <typename T, typename TypeT = Type>
Attribute readValueAndType(Reader &reader) {
  TypedAttr value;
  TypeT type;
  if (failed(reader.readAttribute(value)) || failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, value, type);
}

/// Readers of entries whose fields are a type and a typed value.
template <typename T> Attribute readTypeAndValue(Reader &reader) {
  Type type;
  TypedAttr value;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(value)))
    return {};
  return rebuild<T>(reader, type, value);
}

/// Readers of entries whose only field is a list of attributes of class
/// `ElementT`.
template <typename T, typename ElementT>
Attribute readListEntry(Reader &reader) {
  SmallVector<ElementT> elements;
  if (failed(readList(reader, elements)))
    return {};
  return rebuild<T>(reader, ArrayRef<ElementT>(elements));
}

/// Readers of entries with one field of class `FieldT`.
template <typename T, typename FieldT>
Attribute readSingleAttribute(Reader &reader) {
  FieldT field;
  if (failed(reader.readAttribute(field)))
    return {};
  return rebuild<T>(reader, field);
}

template <typename T> Attribute readSingleType(Reader &reader) {
  Type type;
  if (failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, type);
}

/// Readers of entries with a name and a type.
template <typename T> Attribute readNameAndType(Reader &reader) {
  StringAttr name;
  Type type;
  if (failed(reader.readAttribute(name)) || failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, name, type);
}

/// Readers of entries with a target, a function and a type.
template <typename T> Attribute readTargetFuncType(Reader &reader) {
  TypedAttr target, func;
  Type type;
  if (failed(reader.readAttribute(target)) ||
      failed(reader.readAttribute(func)) || failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, target, func, type);
}

/// Readers of entries with a type value, a second value and a third typed
/// field or type.
template <typename T, typename LastT>
Attribute readTypeValueQuery(Reader &reader) {
  TypedAttr typeValue, second;
  LastT last;
  if (failed(reader.readAttribute(typeValue)) ||
      failed(reader.readAttribute(second)))
    return {};
  if constexpr (std::is_base_of_v<Type, LastT>) {
    if (failed(reader.readType(last)))
      return {};
  } else {
    if (failed(reader.readAttribute(last)))
      return {};
  }
  return rebuild<T>(reader, typeValue, second, last);
}

/// The wrapped kinds' `getFromBytecode` answers null for parts that do not
/// verify; the class's own diagnostic is recovered for the reader.
template <typename T, typename... Args>
Attribute reportUnverified(Reader &reader, StringRef name, Args... args) {
  if (!rebuild<T>(reader, args...))
    return {};
  reader.emitError() << "stored '" << name
                     << "' attribute is invalid; the bytecode is damaged";
  return {};
}

//===----------------------------------------------------------------------===//
// Readers
//===----------------------------------------------------------------------===//

Attribute readConstraintAttr(Reader &reader) {
  TypedAttr proposition;
  LocationAttr loc;
  StringAttr message;
  if (failed(reader.readAttribute(proposition)) ||
      failed(reader.readAttribute(loc)) ||
      failed(reader.readOptionalAttribute(message)))
    return {};
  return rebuild<ConstraintAttr>(reader, proposition, loc, message);
}

Attribute readParamListAttr(Reader &reader) {
  SmallVector<TypedAttr> values;
  ParamListType type;
  if (failed(readList(reader, values)) || failed(reader.readType(type)))
    return {};
  return rebuild<ParamListAttr>(reader, ArrayRef<TypedAttr>(values), type);
}

Attribute readParamListReduceAttr(Reader &reader) {
  Type type;
  TypedAttr base, paramList, generator;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(base)) ||
      failed(reader.readAttribute(paramList)) ||
      failed(reader.readAttribute(generator)))
    return {};
  return rebuild<ParamListReduceAttr>(reader, type, base, paramList, generator);
}

Attribute readParamListTabulateAttr(Reader &reader) {
  ParamListType type;
  TypedAttr count, generator;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(count)) ||
      failed(reader.readAttribute(generator)))
    return {};
  return rebuild<ParamListTabulateAttr>(reader, type, count, generator);
}

Attribute readParamListSizeAttr(Reader &reader) {
  // The type is always index, and stored only to keep the field order.
  IndexType index;
  TypedAttr paramList;
  if (failed(reader.readType(index)) || failed(reader.readAttribute(paramList)))
    return {};
  return rebuild<ParamListSizeAttr>(reader, paramList);
}

Attribute readParamListGetAttr(Reader &reader) {
  Type type;
  TypedAttr paramList, index;
  if (failed(reader.readType(type)) ||
      failed(reader.readAttribute(paramList)) ||
      failed(reader.readAttribute(index)))
    return {};
  return rebuild<ParamListGetAttr>(reader, type, paramList, index);
}

Attribute readParamListConcatAttr(Reader &reader) {
  ParamListType type;
  TypedAttr paramLists;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(paramLists)))
    return {};
  return rebuild<ParamListConcatAttr>(reader, type, paramLists);
}

Attribute readParamIndexRefAttr(Reader &reader) {
  uint64_t depth, index;
  Type type;
  if (failed(reader.readVarInt(depth)) || failed(reader.readVarInt(index)) ||
      failed(reader.readType(type)))
    return {};
  return rebuild<ParamIndexRefAttr>(reader, size_t(depth), size_t(index), type);
}

Attribute readWrappedTypeParamAttr(Reader &reader) {
  Type typeValue, mlirType, type;
  if (failed(reader.readType(typeValue)) || failed(reader.readType(mlirType)) ||
      failed(reader.readType(type)))
    return {};
  if (auto attr = TypeParamAttr::getFromBytecode(typeValue, mlirType, type))
    return attr;
  return reportUnverified<TypeParamAttr>(reader, "brox.type", typeValue,
                                         mlirType, type);
}

Attribute readBindParamsAttr(Reader &reader) {
  TypedAttr generator;
  SmallVector<TypedAttr> values;
  DenseBoolArrayAttr discharged;
  if (failed(reader.readAttribute(generator)) ||
      failed(readList(reader, values)) ||
      failed(reader.readOptionalAttribute(discharged)))
    return {};
  if (auto attr =
          BindParamsAttr::getFromBytecode(generator, values, discharged))
    return attr;
  // The binding's own checks say what is wrong with it.
  if (failed(verifyBindParamsBinding([&] { return reader.emitError(); },
                                     generator, values, discharged)))
    return {};
  reader.emitError()
      << "stored 'brox.bind_params' attribute is invalid; the bytecode is "
         "damaged";
  return {};
}

Attribute readTypeGeneratorRefAttr(Reader &reader) {
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  Type type;
  if (failed(reader.readAttribute(symbol)) ||
      failed(readList(reader, values)) || failed(reader.readType(type)))
    return {};
  return rebuild<TypeGeneratorRefAttr>(reader, symbol,
                                       ArrayRef<TypedAttr>(values), type);
}

Attribute readTypeInstanceRefAttr(Reader &reader) {
  SymbolRefAttr symbol;
  Type type;
  if (failed(reader.readAttribute(symbol)) || failed(reader.readType(type)))
    return {};
  return rebuild<TypeInstanceRefAttr>(reader, symbol, type);
}

Attribute readDTypeConstantAttr(Reader &reader) {
  FailureOr<llvm::APInt> code = reader.readAPIntWithKnownWidth(8);
  BROXDType dtype;
  if (failed(code) ||
      failed(checkKnownDType(reader, code->getZExtValue(), dtype)))
    return {};
  return rebuild<DTypeConstantAttr>(reader, dtype);
}

Attribute readFuncSymbolAttr(Reader &reader) {
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  FuncType type;
  if (failed(reader.readAttribute(symbol)) ||
      failed(readList(reader, values)) || failed(reader.readType(type)))
    return {};
  return rebuild<FuncSymbolAttr>(reader, symbol, ArrayRef<TypedAttr>(values),
                                 type);
}

Attribute readGeneratorAttr(Reader &reader) {
  SmallVector<Type> inputs;
  TypedAttr body;
  PogListAttr metadata;
  if (failed(readTypeList(reader, inputs)) ||
      failed(reader.readAttribute(body)) ||
      failed(reader.readOptionalAttribute(metadata)))
    return {};
  return rebuild<GeneratorAttr>(reader, body, ArrayRef<Type>(inputs), metadata);
}

Attribute readStructDefFieldAttr(Reader &reader) {
  StringAttr name;
  TypedAttr typeValue;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readAttribute(typeValue)))
    return {};
  return rebuild<StructDefFieldAttr>(reader, name, typeValue);
}

Attribute readStructAttr(Reader &reader) {
  SmallVector<TypedAttr> values;
  StructType type;
  if (failed(readList(reader, values)) || failed(reader.readType(type)))
    return {};
  return rebuild<StructAttr>(reader, ArrayRef<TypedAttr>(values), type);
}

Attribute readWrappedStructExtractAttr(Reader &reader) {
  TypedAttr structValue, fieldNo;
  Type type;
  if (failed(reader.readAttribute(structValue)) ||
      failed(reader.readAttribute(fieldNo)) || failed(reader.readType(type)))
    return {};
  if (auto attr =
          StructExtractAttr::getFromBytecode(structValue, fieldNo, type))
    return attr;
  return reportUnverified<StructExtractAttr>(reader, "brox.struct.extract",
                                             structValue, fieldNo, type);
}

Attribute readGetWitnessAttr(Reader &reader) {
  TypedAttr typeValue;
  TraitSymbolAttr trait;
  StringAttr witness;
  Type type;
  if (failed(reader.readAttribute(typeValue)) ||
      failed(reader.readAttribute(trait)) ||
      failed(reader.readAttribute(witness)) || failed(reader.readType(type)))
    return {};
  return rebuild<GetWitnessAttr>(reader, typeValue, trait, witness, type);
}

Attribute readVariantAttr(Reader &reader) {
  TypedAttr value;
  uint64_t index;
  VariantType type;
  if (failed(reader.readAttribute(value)) || failed(reader.readVarInt(index)))
    return {};
  if (index > std::numeric_limits<uint32_t>::max()) {
    reader.emitError() << "variant index " << index
                       << " is out of range; the bytecode is damaged";
    return {};
  }
  if (failed(reader.readType(type)))
    return {};
  return rebuild<VariantAttr>(reader, value, unsigned(index), type);
}

Attribute readWrappedParamOperatorAttr(Reader &reader) {
  POC opcode;
  SmallVector<TypedAttr> operands;
  Type type;
  if (failed(readI32Enum(reader, opcode, "POC", symbolizePOC)) ||
      failed(readList(reader, operands)) || failed(reader.readType(type)))
    return {};
  // Checked and simplified like every expression that is made; a stored
  // one was simplified when it was made, so it reads back unchanged.
  return ParamOperatorAttr::getChecked([&] { return reader.emitError(); },
                                       reader.getContext(), opcode,
                                       ArrayRef<TypedAttr>(operands), type);
}

Attribute readMLIROpAttr(Reader &reader) {
  StringAttr name;
  DictionaryAttr attrs;
  FuncTypeGeneratorType type;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readAttribute(attrs)) || failed(reader.readType(type)))
    return {};
  return rebuild<MLIROpAttr>(reader, name, attrs, type);
}

Attribute readLLVMBitcodeLibAttr(Reader &reader) {
  BoolAttr used;
  Attribute library;
  if (failed(reader.readAttribute(used)) ||
      failed(reader.readAttribute(library)))
    return {};
  return rebuild<LLVMBitcodeLibAttr>(reader, used, library);
}

Attribute readSugarAttr(Reader &reader) {
  SugarKind kind;
  StringAttr memberName;
  TypedAttr sugared, expanded;
  if (failed(readI32Enum(reader, kind, "SugarKind", symbolizeSugarKind)) ||
      failed(reader.readOptionalAttribute(memberName)) ||
      failed(reader.readAttribute(sugared)) ||
      failed(reader.readAttribute(expanded)))
    return {};
  // The canonical value is computed again; the public constructor asserts
  // what the verifier checks, so it runs only on parts that verify.
  auto emitError = [&] { return reader.emitError(); };
  if (failed(SugarAttr::verifyInvariants(emitError, kind, memberName, sugared,
                                         expanded, TypedAttr())))
    return {};
  return SugarAttr::get(reader.getContext(), kind, memberName, sugared,
                        expanded, TypedAttr());
}

Attribute readClosureSymbolAttr(Reader &reader) {
  SymbolRefAttr parent;
  StringAttr nested;
  ClosureMethodAttr method;
  SmallVector<TypedAttr> values;
  FuncTypeGeneratorType type;
  if (failed(reader.readAttribute(parent)) ||
      failed(reader.readAttribute(nested)) ||
      failed(reader.readAttribute(method)) ||
      failed(readList(reader, values)) || failed(reader.readType(type)))
    return {};
  return rebuild<ClosureSymbolAttr>(reader, parent, nested, method,
                                    ArrayRef<TypedAttr>(values), type);
}

Attribute readLinkageNameAttr(Reader &reader) {
  TypedAttr name;
  BoolAttr mangle;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readAttribute(mangle)))
    return {};
  return rebuild<LinkageNameAttr>(reader, name, mangle);
}

Attribute readTypeConformsToTraitAttr(Reader &reader) {
  TypedAttr typeValue, trait;
  if (failed(reader.readAttribute(typeValue)) ||
      failed(reader.readAttribute(trait)))
    return {};
  return rebuild<TypeConformsToTraitAttr>(reader, typeValue, trait);
}

Attribute readExtensionAttr(Reader &reader) {
  Type type;
  TypedAttr anchor;
  SmallVector<TypedAttr> extensions;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(anchor)) ||
      failed(readList(reader, extensions)))
    return {};
  return rebuild<ExtensionAttr>(reader, type, anchor,
                                ArrayRef<TypedAttr>(extensions));
}

Attribute readCompileAssemblyAttr(Reader &reader) {
  TypedAttr target, kind, options, func;
  BoolAttr propagate;
  Type type;
  if (failed(reader.readAttribute(target)) ||
      failed(reader.readAttribute(kind)) ||
      failed(reader.readAttribute(options)) ||
      failed(reader.readAttribute(propagate)) ||
      failed(reader.readAttribute(func)) || failed(reader.readType(type)))
    return {};
  return rebuild<CompileAssemblyAttr>(reader, target, kind, options, propagate,
                                      func, type);
}

Attribute readToStringDeferredAttr(Reader &reader) {
  Attribute attr;
  UnitAttr elide;
  if (failed(reader.readAttribute(attr)) ||
      failed(reader.readOptionalAttribute(elide)))
    return {};
  return rebuild<ToStringDeferredAttr>(reader, attr, elide);
}

Attribute readSIMDAttr(Reader &reader) {
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return {};
  // No room is reserved for the count: it comes from the file.
  SmallVector<DTypeValue> values;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t code, width;
    BROXDType dtype;
    if (failed(reader.readVarInt(code)) ||
        failed(checkKnownDType(reader, code, dtype)) ||
        failed(reader.readVarInt(width)))
      return {};
    int64_t expected =
        dtype.isIndexLike() ? DTypeValue::kIndexWidth : dtype.getWidthInBits();
    if (expected <= 0 || width != uint64_t(expected)) {
      reader.emitError() << "payload width " << width << " of a '"
                         << dtype.getAsString() << "' element is not "
                         << expected << "; the bytecode is damaged";
      return {};
    }
    FailureOr<llvm::APInt> payload = readPayload(reader, unsigned(width));
    if (failed(payload))
      return {};
    if (dtype.isBool() && payload->ugt(1)) {
      reader.emitError() << "bool payload " << payload->getZExtValue()
                         << " is not 0 or 1; the bytecode is damaged";
      return {};
    }
    values.emplace_back(std::move(*payload), dtype);
  }
  SIMDType type;
  if (failed(reader.readType(type)))
    return {};
  return rebuild<SIMDAttr>(reader, ArrayRef<DTypeValue>(values), type);
}

Attribute readPogMetadataAttr(Reader &reader) {
  StringAttr name;
  PassingKind passing;
  VariadicKind variadic;
  TypedAttr defaultValue;
  if (failed(reader.readAttribute(name)) ||
      failed(
          readI32Enum(reader, passing, "PassingKind", symbolizePassingKind)) ||
      failed(readI32Enum(reader, variadic, "VariadicKind",
                         symbolizeVariadicKind)) ||
      failed(reader.readOptionalAttribute(defaultValue)))
    return {};
  return rebuild<PogMetadataAttr>(reader, name, passing, variadic,
                                  defaultValue);
}

Attribute readPogListAttr(Reader &reader) {
  SmallVector<PogMetadataAttr> pogs;
  SmallVector<ConstraintAttr> constraints;
  ArgConvention convention;
  if (failed(readList(reader, pogs)) || failed(readList(reader, constraints)) ||
      failed(readI32Enum(reader, convention, "ArgConvention",
                         symbolizeArgConvention)))
    return {};
  return rebuild<PogListAttr>(reader, ArrayRef<PogMetadataAttr>(pogs),
                              ArrayRef<ConstraintAttr>(constraints),
                              convention);
}

Attribute readFuncPtrBitcastAttr(Reader &reader) {
  SymbolConstantAttr callee;
  FuncTypeGeneratorType type;
  if (failed(reader.readAttribute(callee)) || failed(reader.readType(type)))
    return {};
  return rebuild<FuncPtrBitcastAttr>(reader, callee, type);
}

Attribute readFnMetadataAttr(Reader &reader) {
  SmallVector<ArgConvention> conventions;
  FnEffects effects;
  FnMetadataAttrInterface metadata;
  if (failed(readListOf(reader, conventions,
                        [&](ArgConvention &convention) {
                          return readI32Enum(reader, convention,
                                             "ArgConvention",
                                             symbolizeArgConvention);
                        })) ||
      failed(readEnum<FnEffects, uint16_t>(
          reader, effects, "FnEffects",
          [](uint16_t bits) { return symbolizeFnEffectsBits(bits); })) ||
      failed(reader.readOptionalAttribute(metadata)))
    return {};
  return rebuild<FnMetadataAttr>(reader, ArrayRef<ArgConvention>(conventions),
                                 effects, metadata);
}

} // namespace

Attribute Q::BROX::readBROXAttribute(Reader &reader) {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case kConstraintAttr:
    return readConstraintAttr(reader);
  case kParameterExprArrayAttr:
    return readListEntry<ParameterExprArrayAttr, TypedAttr>(reader);
  case kParamDeclAttr:
    return readNameAndType<ParamDeclAttr>(reader);
  case kParamDeclArrayAttr:
    return readListEntry<ParamDeclArrayAttr, ParamDeclAttr>(reader);
  case kParamListAttr:
    return readParamListAttr(reader);
  case kParamListReduceAttr:
    return readParamListReduceAttr(reader);
  case kParamListTabulateAttr:
    return readParamListTabulateAttr(reader);
  case kParamListSizeAttr:
    return readParamListSizeAttr(reader);
  case kParamListGetAttr:
    return readParamListGetAttr(reader);
  case kParamListConcatAttr:
    return readParamListConcatAttr(reader);
  case kUnknownAttr:
    return readSingleType<UnknownAttr>(reader);
  case kUnboundAttr:
    return readSingleType<UnboundAttr>(reader);
  case kNoneAttr:
    return NoneAttr::get(reader.getContext());
  case kParamDeclRefAttr:
    return readNameAndType<ParamDeclRefAttr>(reader);
  case kParamIndexRefAttr:
    return readParamIndexRefAttr(reader);
  case kTypeParamAttr:
    return readWrappedTypeParamAttr(reader);
  case kBindParamsAttr:
    return readBindParamsAttr(reader);
  case kTypeGeneratorRefAttr:
    return readTypeGeneratorRefAttr(reader);
  case kTypeInstanceRefAttr:
    return readTypeInstanceRefAttr(reader);
  case kDTypeConstantAttr:
    return readDTypeConstantAttr(reader);
  case kSymbolConstantAttr:
    return readSymbolWithValues<SymbolConstantAttr>(reader);
  case kFuncSymbolAttr:
    return readFuncSymbolAttr(reader);
  case kGeneratorAttr:
    return readGeneratorAttr(reader);
  case kTargetParamAttr:
    return readSingleAttribute<TargetParamAttr, TargetInfoAttr>(reader);
  case kStructDefFieldAttr:
    return readStructDefFieldAttr(reader);
  case kStructAttr:
    return readStructAttr(reader);
  case kStructExtractAttr:
    return readWrappedStructExtractAttr(reader);
  case kUpcastAttr:
    return readTypeAndValue<UpcastAttr>(reader);
  case kGetWitnessAttr:
    return readGetWitnessAttr(reader);
  case kVariantAttr:
    return readVariantAttr(reader);
  case kEnvAttr:
    return readSingleAttribute<EnvAttr, DictionaryAttr>(reader);
  case kParamOperatorAttr:
    return readWrappedParamOperatorAttr(reader);
  case kCmpPredicateAttr: {
    CmpPredicate value;
    if (failed(
            readI32Enum(reader, value, "CmpPredicate", symbolizeCmpPredicate)))
      return {};
    return CmpPredicateAttr::get(reader.getContext(), value);
  }
  case kMLIROpAttr:
    return readMLIROpAttr(reader);
  case kDecoratorsAttr:
    return readListEntry<DecoratorsAttr, TypedAttr>(reader);
  case kPreservedAttr:
    return readSingleAttribute<PreservedAttr, Attribute>(reader);
  case kExportKindAttr: {
    ExportKind value;
    if (failed(readI32Enum(reader, value, "ExportKind", symbolizeExportKind)))
      return {};
    return ExportKindAttr::get(reader.getContext(), value);
  }
  case kLinkDependencyArrayAttr:
    return readListEntry<LinkDependencyArrayAttr, FlatSymbolRefAttr>(reader);
  case kTailKindAttr: {
    TailKind value;
    if (failed(readI32Enum(reader, value, "TailKind", symbolizeTailKind)))
      return {};
    return TailKindAttr::get(reader.getContext(), value);
  }
  case kLLVMBitcodeLibAttr:
    return readLLVMBitcodeLibAttr(reader);
  case kLLVMBitcodeLibArrayAttr:
    return readListEntry<LLVMBitcodeLibArrayAttr, LLVMBitcodeLibAttr>(reader);
  case kSugarAttr:
    return readSugarAttr(reader);
  case kClosureSymbolAttr:
    return readClosureSymbolAttr(reader);
  case kClosureMethodAttr: {
    ClosureMethod value;
    if (failed(readI32Enum(reader, value, "ClosureMethod",
                           symbolizeClosureMethod)))
      return {};
    return ClosureMethodAttr::get(reader.getContext(), value);
  }
  case kLinkageNameAttr:
    return readLinkageNameAttr(reader);
  case kTypeConformsToTraitAttr:
    return readTypeConformsToTraitAttr(reader);
  case kDowncastAttr:
    return readTypeAndValue<DowncastAttr>(reader);
  case kExtensionAttr:
    return readExtensionAttr(reader);
  case kCompileOffloadClosureAttr:
    return readTargetFuncType<CompileOffloadClosureAttr>(reader);
  case kGetLinkageNameAttr:
    return readTargetFuncType<GetLinkageNameAttr>(reader);
  case kGetSourceNameAttr:
    return readValueAndType<GetSourceNameAttr>(reader);
  case kGetFunctionParameterCountAttr:
    return readValueAndType<GetFunctionParameterCountAttr, IndexType>(reader);
  case kGetFunctionParameterNamesAttr:
    return readValueAndType<GetFunctionParameterNamesAttr, ParamListType>(
        reader);
  case kGetFunctionIsRaisingAttr:
    return readValueAndType<GetFunctionIsRaisingAttr, IntegerType>(reader);
  case kCompileAssemblyAttr:
    return readCompileAssemblyAttr(reader);
  case kGetTypeNameAttr:
    return readTypeValueQuery<GetTypeNameAttr, Type>(reader);
  case kStructFieldTypesAttr:
    return readValueAndType<StructFieldTypesAttr, ParamListType>(reader);
  case kStructFieldNamesAttr:
    return readValueAndType<StructFieldNamesAttr, ParamListType>(reader);
  case kStructFieldIndexByNameAttr:
    return readTypeValueQuery<StructFieldIndexByNameAttr, IndexType>(reader);
  case kStructFieldTypeByNameAttr:
    return readTypeValueQuery<StructFieldTypeByNameAttr, Type>(reader);
  case kStructFieldOffsetByIndexAttr:
    return readTypeValueQuery<StructFieldOffsetByIndexAttr, TypedAttr>(reader);
  case kStructFieldOffsetByNameAttr:
    return readTypeValueQuery<StructFieldOffsetByNameAttr, TypedAttr>(reader);
  case kIsStructTypeAttr:
    return readValueAndType<IsStructTypeAttr, IntegerType>(reader);
  case kFnTypeIsCABIAttr:
    return readValueAndType<FnTypeIsCABIAttr, IntegerType>(reader);
  case kGetBaseTypeNameAttr:
    return readSingleAttribute<GetBaseTypeNameAttr, TypedAttr>(reader);
  case kDeferredAttr:
    return readSingleAttribute<DeferredAttr, Attribute>(reader);
  case kAttrCtorDeferredAttr:
    return readListEntry<AttrCtorDeferredAttr, TypedAttr>(reader);
  case kToStringDeferredAttr:
    return readToStringDeferredAttr(reader);
  case kCastFromBuiltinAttr:
    return readValueAndType<CastFromBuiltinAttr, SIMDType>(reader);
  case kCastToBuiltinAttr:
    return readValueAndType<CastToBuiltinAttr>(reader);
  case kSIMDAttr:
    return readSIMDAttr(reader);
  case kSIMDSplatAttr:
    return readValueAndType<SIMDSplatAttr, SIMDType>(reader);
  case kPogMetadataAttr:
    return readPogMetadataAttr(reader);
  case kPogListAttr:
    return readPogListAttr(reader);
  case kFuncPtrBitcastAttr:
    return readFuncPtrBitcastAttr(reader);
  case kParamIdenticalAttr: {
    SmallVector<TypedAttr> operands;
    if (failed(readList(reader, operands)))
      return {};
    return ParamIdenticalAttr::getChecked([&] { return reader.emitError(); },
                                          operands);
  }
  case kSingletonAttr:
    return readSingleType<SingletonAttr>(reader);
  case kFnMetadataAttr:
    return readFnMetadataAttr(reader);
  case kTraitSymbolAttr:
    return readSingleAttribute<TraitSymbolAttr, SymbolRefAttr>(reader);
  case kTraitSymbolArrayAttr:
    return readListEntry<TraitSymbolArrayAttr, TraitSymbolAttr>(reader);
  case kFnGenBuilderParamDeclAttr:
    return readNameAndType<FnGenBuilderParamDeclAttr>(reader);
  case kFnGenBuilderParamDeclArrayAttr:
    return readListEntry<FnGenBuilderParamDeclArrayAttr,
                         FnGenBuilderParamDeclAttr>(reader);
  case kFnGenBuilderParamDeclRefAttr:
    return readNameAndType<FnGenBuilderParamDeclRefAttr>(reader);
  default:
    emitUnknownCode(reader, code);
    return {};
  }
}

LogicalResult Q::BROX::writeBROXAttribute(Attribute attr,
                                          DialectBytecodeWriter &writer) {
  auto code = [&](AttributeCode c) { writer.writeVarInt(c); };
  return llvm::TypeSwitch<Attribute, LogicalResult>(attr)
      .Case([&](ConstraintAttr a) {
        code(kConstraintAttr);
        writer.writeAttribute(a.getProposition());
        writer.writeAttribute(a.getLoc());
        writer.writeOptionalAttribute(a.getMessage());
        return success();
      })
      .Case([&](ParameterExprArrayAttr a) {
        code(kParameterExprArrayAttr);
        writer.writeAttributes(a.getValue());
        return success();
      })
      .Case([&](ParamDeclAttr a) {
        code(kParamDeclAttr);
        writer.writeAttribute(a.getName());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](ParamDeclArrayAttr a) {
        code(kParamDeclArrayAttr);
        writer.writeAttributes(a.getValue());
        return success();
      })
      .Case([&](ParamListAttr a) {
        code(kParamListAttr);
        writer.writeAttributes(a.getValues());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](ParamListReduceAttr a) {
        code(kParamListReduceAttr);
        writer.writeType(a.getType());
        writer.writeAttribute(a.getBase());
        writer.writeAttribute(a.getParamList());
        writer.writeAttribute(a.getGenerator());
        return success();
      })
      .Case([&](ParamListTabulateAttr a) {
        code(kParamListTabulateAttr);
        writer.writeType(a.getType());
        writer.writeAttribute(a.getCount());
        writer.writeAttribute(a.getGenerator());
        return success();
      })
      .Case([&](ParamListSizeAttr a) {
        code(kParamListSizeAttr);
        writer.writeType(IndexType::get(a.getContext()));
        writer.writeAttribute(a.getParamList());
        return success();
      })
      .Case([&](ParamListGetAttr a) {
        code(kParamListGetAttr);
        writer.writeType(a.getType());
        writer.writeAttribute(a.getParamList());
        writer.writeAttribute(a.getIndex());
        return success();
      })
      .Case([&](ParamListConcatAttr a) {
        code(kParamListConcatAttr);
        writer.writeType(a.getType());
        writer.writeAttribute(a.getParamLists());
        return success();
      })
      .Case([&](UnknownAttr a) {
        code(kUnknownAttr);
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](UnboundAttr a) {
        code(kUnboundAttr);
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](NoneAttr) {
        code(kNoneAttr);
        return success();
      })
      .Case([&](ParamDeclRefAttr a) {
        code(kParamDeclRefAttr);
        writer.writeAttribute(a.getName());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](ParamIndexRefAttr a) {
        code(kParamIndexRefAttr);
        writer.writeVarInt(a.getDepth());
        writer.writeVarInt(a.getIndex());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](TypeParamAttr a) {
        code(kTypeParamAttr);
        writer.writeType(a.getTypeValue());
        writer.writeType(a.getMlirType());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](BindParamsAttr a) {
        code(kBindParamsAttr);
        writer.writeAttribute(a.getGenerator());
        writer.writeAttributes(a.getParamValues());
        writer.writeOptionalAttribute(a.getDischarged());
        return success();
      })
      .Case([&](TypeGeneratorRefAttr a) {
        code(kTypeGeneratorRefAttr);
        writer.writeAttribute(a.getSymbol());
        writer.writeAttributes(a.getParamValues());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](TypeInstanceRefAttr a) {
        code(kTypeInstanceRefAttr);
        writer.writeAttribute(a.getSymbol());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](DTypeConstantAttr a) {
        code(kDTypeConstantAttr);
        writer.writeAPIntWithKnownWidth(llvm::APInt(8, a.getDType().getCode()));
        return success();
      })
      .Case([&](SymbolConstantAttr a) {
        code(kSymbolConstantAttr);
        writer.writeAttribute(a.getSymbol());
        writer.writeAttributes(a.getParamValues());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](FuncSymbolAttr a) {
        code(kFuncSymbolAttr);
        writer.writeAttribute(a.getSymbol());
        writer.writeAttributes(a.getParamValues());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GeneratorAttr a) {
        code(kGeneratorAttr);
        writer.writeTypes(a.getInputParamTypes());
        writer.writeAttribute(a.getBody());
        writer.writeOptionalAttribute(a.getMetadata());
        return success();
      })
      .Case([&](TargetParamAttr a) {
        code(kTargetParamAttr);
        writer.writeAttribute(a.getTarget());
        return success();
      })
      .Case([&](StructDefFieldAttr a) {
        code(kStructDefFieldAttr);
        writer.writeAttribute(a.getName());
        writer.writeAttribute(a.getTypeValue());
        return success();
      })
      .Case([&](StructAttr a) {
        code(kStructAttr);
        writer.writeAttributes(a.getElements());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](StructExtractAttr a) {
        code(kStructExtractAttr);
        writer.writeAttribute(a.getStructValue());
        writer.writeAttribute(a.getFieldNo());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](UpcastAttr a) {
        code(kUpcastAttr);
        writer.writeType(a.getType());
        writer.writeAttribute(a.getInputTypeValue());
        return success();
      })
      .Case([&](GetWitnessAttr a) {
        code(kGetWitnessAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeAttribute(a.getTraitSymbol());
        writer.writeAttribute(a.getWitnessName());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](VariantAttr a) {
        code(kVariantAttr);
        writer.writeAttribute(a.getValue());
        writer.writeVarInt(a.getIndex());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](EnvAttr a) {
        code(kEnvAttr);
        writer.writeAttribute(a.getValues());
        return success();
      })
      .Case([&](ParamOperatorAttr a) {
        code(kParamOperatorAttr);
        writer.writeVarInt(static_cast<uint32_t>(a.getOpcode()));
        writer.writeAttributes(a.getOperands());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](CmpPredicateAttr a) {
        code(kCmpPredicateAttr);
        writer.writeVarInt(static_cast<uint32_t>(a.getValue()));
        return success();
      })
      .Case([&](MLIROpAttr a) {
        code(kMLIROpAttr);
        writer.writeAttribute(a.getName());
        writer.writeAttribute(a.getAttrs());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](DecoratorsAttr a) {
        code(kDecoratorsAttr);
        writer.writeAttributes(a.getValue());
        return success();
      })
      .Case([&](PreservedAttr a) {
        code(kPreservedAttr);
        writer.writeAttribute(a.getValue());
        return success();
      })
      .Case([&](ExportKindAttr a) {
        code(kExportKindAttr);
        writer.writeVarInt(static_cast<uint32_t>(a.getValue()));
        return success();
      })
      .Case([&](LinkDependencyArrayAttr a) {
        code(kLinkDependencyArrayAttr);
        writer.writeAttributes(a.getValue());
        return success();
      })
      .Case([&](TailKindAttr a) {
        code(kTailKindAttr);
        writer.writeVarInt(static_cast<uint32_t>(a.getValue()));
        return success();
      })
      .Case([&](LLVMBitcodeLibAttr a) {
        code(kLLVMBitcodeLibAttr);
        writer.writeAttribute(a.getUsed());
        writer.writeAttribute(a.getLibrary());
        return success();
      })
      .Case([&](LLVMBitcodeLibArrayAttr a) {
        code(kLLVMBitcodeLibArrayAttr);
        writer.writeAttributes(a.getValue());
        return success();
      })
      .Case([&](SugarAttr a) {
        code(kSugarAttr);
        writer.writeVarInt(static_cast<uint32_t>(a.getKind()));
        writer.writeOptionalAttribute(a.getMemberName());
        writer.writeAttribute(a.getSugared());
        writer.writeAttribute(a.getExpanded());
        return success();
      })
      .Case([&](ClosureSymbolAttr a) {
        code(kClosureSymbolAttr);
        writer.writeAttribute(a.getParentSymbol());
        writer.writeAttribute(a.getNestedFuncName());
        writer.writeAttribute(a.getMethod());
        writer.writeAttributes(a.getParamValues());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](ClosureMethodAttr a) {
        code(kClosureMethodAttr);
        writer.writeVarInt(static_cast<uint32_t>(a.getValue()));
        return success();
      })
      .Case([&](LinkageNameAttr a) {
        code(kLinkageNameAttr);
        writer.writeAttribute(a.getName());
        writer.writeAttribute(a.getMangle());
        return success();
      })
      .Case([&](TypeConformsToTraitAttr a) {
        code(kTypeConformsToTraitAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeAttribute(a.getTraitType());
        return success();
      })
      .Case([&](DowncastAttr a) {
        code(kDowncastAttr);
        writer.writeType(a.getType());
        writer.writeAttribute(a.getInputTypeValue());
        return success();
      })
      .Case([&](ExtensionAttr a) {
        code(kExtensionAttr);
        writer.writeType(a.getType());
        writer.writeAttribute(a.getAnchor());
        writer.writeAttributes(a.getExtensions());
        return success();
      })
      .Case([&](CompileOffloadClosureAttr a) {
        code(kCompileOffloadClosureAttr);
        writer.writeAttribute(a.getTarget());
        writer.writeAttribute(a.getFunc());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GetLinkageNameAttr a) {
        code(kGetLinkageNameAttr);
        writer.writeAttribute(a.getTarget());
        writer.writeAttribute(a.getFunc());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GetSourceNameAttr a) {
        code(kGetSourceNameAttr);
        writer.writeAttribute(a.getFunc());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GetFunctionParameterCountAttr a) {
        code(kGetFunctionParameterCountAttr);
        writer.writeAttribute(a.getFunc());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GetFunctionParameterNamesAttr a) {
        code(kGetFunctionParameterNamesAttr);
        writer.writeAttribute(a.getFunc());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GetFunctionIsRaisingAttr a) {
        code(kGetFunctionIsRaisingAttr);
        writer.writeAttribute(a.getFunc());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](CompileAssemblyAttr a) {
        code(kCompileAssemblyAttr);
        writer.writeAttribute(a.getTarget());
        writer.writeAttribute(a.getEmissionKind());
        writer.writeAttribute(a.getEmissionOptions());
        writer.writeAttribute(a.getPropagateError());
        writer.writeAttribute(a.getFunc());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GetTypeNameAttr a) {
        code(kGetTypeNameAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeAttribute(a.getQualifiedBuiltins());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldTypesAttr a) {
        code(kStructFieldTypesAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldNamesAttr a) {
        code(kStructFieldNamesAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldIndexByNameAttr a) {
        code(kStructFieldIndexByNameAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeAttribute(a.getFieldName());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldTypeByNameAttr a) {
        code(kStructFieldTypeByNameAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeAttribute(a.getFieldName());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](StructFieldOffsetByIndexAttr a) {
        code(kStructFieldOffsetByIndexAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeAttribute(a.getFieldIndex());
        writer.writeAttribute(a.getTarget());
        return success();
      })
      .Case([&](StructFieldOffsetByNameAttr a) {
        code(kStructFieldOffsetByNameAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeAttribute(a.getFieldName());
        writer.writeAttribute(a.getTarget());
        return success();
      })
      .Case([&](IsStructTypeAttr a) {
        code(kIsStructTypeAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](FnTypeIsCABIAttr a) {
        code(kFnTypeIsCABIAttr);
        writer.writeAttribute(a.getTypeValue());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](GetBaseTypeNameAttr a) {
        code(kGetBaseTypeNameAttr);
        writer.writeAttribute(a.getTypeValue());
        return success();
      })
      .Case([&](DeferredAttr a) {
        code(kDeferredAttr);
        writer.writeAttribute(a.getAttr());
        return success();
      })
      .Case([&](AttrCtorDeferredAttr a) {
        code(kAttrCtorDeferredAttr);
        writer.writeAttributes(a.getStrings());
        return success();
      })
      .Case([&](ToStringDeferredAttr a) {
        code(kToStringDeferredAttr);
        writer.writeAttribute(a.getAttr());
        writer.writeOptionalAttribute(a.getNeedElideType());
        return success();
      })
      .Case([&](CastFromBuiltinAttr a) {
        code(kCastFromBuiltinAttr);
        writer.writeAttribute(a.getArg());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](CastToBuiltinAttr a) {
        code(kCastToBuiltinAttr);
        writer.writeAttribute(a.getArg());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](SIMDAttr a) {
        code(kSIMDAttr);
        ArrayRef<DTypeValue> values = a.getValues();
        writer.writeVarInt(values.size());
        for (const DTypeValue &value : values) {
          writer.writeVarInt(value.getDType().getCode());
          writer.writeVarInt(value.getData().getBitWidth());
          writer.writeAPIntWithKnownWidth(value.getData());
        }
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](SIMDSplatAttr a) {
        code(kSIMDSplatAttr);
        writer.writeAttribute(a.getArg());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](PogMetadataAttr a) {
        code(kPogMetadataAttr);
        writer.writeAttribute(a.getName());
        writer.writeVarInt(static_cast<uint32_t>(a.getPassingKind()));
        writer.writeVarInt(static_cast<uint32_t>(a.getVariadic()));
        writer.writeOptionalAttribute(a.getDefaultValue());
        return success();
      })
      .Case([&](PogListAttr a) {
        code(kPogListAttr);
        writer.writeAttributes(a.getPogs());
        writer.writeAttributes(a.getBodyConstraints());
        writer.writeVarInt(
            static_cast<uint32_t>(a.getOrigVariadicConvention()));
        return success();
      })
      .Case([&](FuncPtrBitcastAttr a) {
        code(kFuncPtrBitcastAttr);
        writer.writeAttribute(a.getCallee());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](ParamIdenticalAttr a) {
        code(kParamIdenticalAttr);
        writer.writeAttributes(a.getOperands());
        return success();
      })
      .Case([&](SingletonAttr a) {
        code(kSingletonAttr);
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](FnMetadataAttr a) {
        code(kFnMetadataAttr);
        ArrayRef<ArgConvention> conventions = a.getArgConventions();
        writer.writeVarInt(conventions.size());
        for (ArgConvention convention : conventions)
          writer.writeVarInt(static_cast<uint32_t>(convention));
        writer.writeVarInt(static_cast<uint16_t>(a.getFnEffects()));
        writer.writeOptionalAttribute(a.getMetadata());
        return success();
      })
      .Case([&](TraitSymbolAttr a) {
        code(kTraitSymbolAttr);
        writer.writeAttribute(a.getSymbol());
        return success();
      })
      .Case([&](TraitSymbolArrayAttr a) {
        code(kTraitSymbolArrayAttr);
        writer.writeAttributes(a.getValue());
        return success();
      })
      .Case([&](FnGenBuilderParamDeclAttr a) {
        code(kFnGenBuilderParamDeclAttr);
        writer.writeAttribute(a.getName());
        writer.writeType(a.getType());
        return success();
      })
      .Case([&](FnGenBuilderParamDeclArrayAttr a) {
        code(kFnGenBuilderParamDeclArrayAttr);
        writer.writeAttributes(a.getValue());
        return success();
      })
      .Case([&](FnGenBuilderParamDeclRefAttr a) {
        code(kFnGenBuilderParamDeclRefAttr);
        writer.writeAttribute(a.getName());
        writer.writeType(a.getType());
        return success();
      })
      .Default([](Attribute) { return failure(); });
}
