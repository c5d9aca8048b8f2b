//===- BROXTypesBytecode.cpp - Bytecode of the core types -----------------===//
//
// Like the attributes: a varint code naming the kind, then its fields in a
// fixed order, a stored format that never changes.
//
//===----------------------------------------------------------------------===//

#include "BROXBytecodeFields.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

enum TypeCode : uint64_t {
  kParamType = 0,
  kTypeValueType = 1,
  kNonStructTypeType = 2,
  kTypeType = 3,
  kDTypeType = 4,
  kStringType = 5,
  kGeneratorType = 6,
  kFuncType = 7,
  kFuncLiteralType = 8,
  kPointerType = 9,
  kParamListType = 10,
  kNoneType = 11,
  kTargetType = 12,
  kBuildInfoType = 13,
  kStructType = 14,
  kStructInstanceType = 15,
  kVariantType = 16,
  kDeferredType = 17,
  kMLIRDeferredType = 18,
  kNeverType = 19,
  kSIMDType = 20,
};

using Reader = DialectBytecodeReader;

Type readWrappedParamType(Reader &reader) {
  TypedAttr param;
  if (failed(reader.readAttribute(param)))
    return {};
  return ParamType::getFromBytecode(param);
}

Type readWrappedTypeValueType(Reader &reader) {
  TypedAttr typeValue;
  if (failed(reader.readAttribute(typeValue)))
    return {};
  return TypeValueType::getFromBytecode(typeValue);
}

Type readGeneratorType(Reader &reader) {
  SmallVector<Type> inputs;
  Type body;
  PogListAttr paramLists;
  if (failed(readTypeList(reader, inputs)) || failed(reader.readType(body)) ||
      failed(reader.readOptionalAttribute(paramLists)))
    return {};
  return rebuild<GeneratorType>(reader, ArrayRef<Type>(inputs), body,
                                paramLists);
}

Type readFuncType(Reader &reader) {
  FunctionType signature;
  FnMetadataAttr metadata;
  PogListAttr argLists;
  if (failed(reader.readType(signature)) ||
      failed(reader.readAttribute(metadata)) ||
      failed(reader.readAttribute(argLists)))
    return {};
  return rebuild<FuncType>(reader, signature, metadata, argLists);
}

Type readPointerType(Reader &reader) {
  Type element;
  TypedAttr addressSpace;
  bool nonNull;
  if (failed(reader.readType(element)) ||
      failed(reader.readAttribute(addressSpace)) ||
      failed(readBoolByte(reader, nonNull)))
    return {};
  return rebuild<PointerType>(reader, element, addressSpace, nonNull);
}

Type readStructType(Reader &reader) {
  TypedAttr elements, memoryOnly, minAlignment;
  bool paramPack;
  if (failed(reader.readAttribute(elements)) ||
      failed(reader.readAttribute(memoryOnly)) ||
      failed(reader.readAttribute(minAlignment)) ||
      failed(readBoolByte(reader, paramPack)))
    return {};
  return rebuild<StructType>(reader, elements, memoryOnly, minAlignment,
                             paramPack);
}

Type readStructInstanceType(Reader &reader) {
  StringAttr name;
  SmallVector<StringAttr> paramNames;
  SmallVector<TypedAttr> paramValues;
  SmallVector<StructDefFieldAttr> fields;
  TypedAttr memoryOnly;
  if (failed(reader.readAttribute(name)) ||
      failed(readAttributeList(reader, paramNames)) ||
      failed(readAttributeList(reader, paramValues)) ||
      failed(readAttributeList(reader, fields)) ||
      failed(reader.readAttribute(memoryOnly)))
    return {};
  return rebuild<StructInstanceType>(
      reader, name, ArrayRef<StringAttr>(paramNames),
      ArrayRef<TypedAttr>(paramValues), ArrayRef<StructDefFieldAttr>(fields),
      memoryOnly);
}

Type readSIMDType(Reader &reader) {
  TypedAttr size, dtype;
  if (failed(reader.readAttribute(size)) || failed(reader.readAttribute(dtype)))
    return {};
  return rebuild<SIMDType>(reader, size, dtype);
}

template <typename T, typename FieldT>
Type readSingleAttribute(Reader &reader) {
  FieldT field;
  if (failed(reader.readAttribute(field)))
    return {};
  return rebuild<T>(reader, field);
}

} // namespace

Type Q::BROX::readBROXType(Reader &reader) {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  MLIRContext *context = reader.getContext();
  switch (code) {
  case kParamType:
    return readWrappedParamType(reader);
  case kTypeValueType:
    return readWrappedTypeValueType(reader);
  case kNonStructTypeType:
    return NonStructTypeType::get(context);
  case kTypeType:
    return TypeType::get(context);
  case kDTypeType:
    return DTypeType::get(context);
  case kStringType:
    return StringType::get(context);
  case kGeneratorType:
    return readGeneratorType(reader);
  case kFuncType:
    return readFuncType(reader);
  case kFuncLiteralType:
    return readSingleAttribute<FuncLiteralType, TypedAttr>(reader);
  case kPointerType:
    return readPointerType(reader);
  case kParamListType: {
    Type element;
    if (failed(reader.readType(element)))
      return {};
    return rebuild<ParamListType>(reader, element);
  }
  case kNoneType:
    return NoneType::get(context);
  case kTargetType:
    return TargetType::get(context);
  case kBuildInfoType:
    return BuildInfoType::get(context);
  case kStructType:
    return readStructType(reader);
  case kStructInstanceType:
    return readStructInstanceType(reader);
  case kVariantType:
    // The alternatives are uniqued as stored, not rebuilt from a list.
    return readSingleAttribute<VariantType, TypedAttr>(reader);
  case kDeferredType:
    return DeferredType::get(context);
  case kMLIRDeferredType:
    return readSingleAttribute<MLIRDeferredType, Attribute>(reader);
  case kNeverType:
    return NeverType::get(context);
  case kSIMDType:
    return readSIMDType(reader);
  default:
    emitUnknownCode(reader, code);
    return {};
  }
}

LogicalResult Q::BROX::writeBROXType(Type type, DialectBytecodeWriter &writer) {
  auto code = [&](TypeCode c) { writer.writeVarInt(c); };
  auto codeAlone = [&](TypeCode c) {
    code(c);
    return success();
  };
  return llvm::TypeSwitch<Type, LogicalResult>(type)
      .Case([&](ParamType t) {
        code(kParamType);
        writer.writeAttribute(t.getParam());
        return success();
      })
      .Case([&](TypeValueType t) {
        code(kTypeValueType);
        writer.writeAttribute(t.getTypeValue());
        return success();
      })
      .Case([&](NonStructTypeType) { return codeAlone(kNonStructTypeType); })
      .Case([&](TypeType) { return codeAlone(kTypeType); })
      .Case([&](DTypeType) { return codeAlone(kDTypeType); })
      .Case([&](StringType) { return codeAlone(kStringType); })
      .Case([&](GeneratorType t) {
        // A generator without a body has no entry; text keeps it.
        if (!t.getBody())
          return failure();
        code(kGeneratorType);
        writer.writeTypes(t.getInputParamTypes());
        writer.writeType(t.getBody());
        writer.writeOptionalAttribute(t.getParamListAttrs());
        return success();
      })
      .Case([&](FuncType t) {
        code(kFuncType);
        writer.writeType(t.getValues());
        writer.writeAttribute(t.getMetadataAttr());
        writer.writeAttribute(t.getArgListAttrs());
        return success();
      })
      .Case([&](FuncLiteralType t) {
        code(kFuncLiteralType);
        writer.writeAttribute(t.getFuncLiteral());
        return success();
      })
      .Case([&](PointerType t) {
        code(kPointerType);
        writer.writeType(t.getElementType());
        writer.writeAttribute(t.getAddressSpace());
        writer.writeOwnedBool(t.getIsNonNull());
        return success();
      })
      .Case([&](ParamListType t) {
        code(kParamListType);
        writer.writeType(t.getElementType());
        return success();
      })
      .Case([&](NoneType) { return codeAlone(kNoneType); })
      .Case([&](TargetType) { return codeAlone(kTargetType); })
      .Case([&](BuildInfoType) { return codeAlone(kBuildInfoType); })
      .Case([&](StructType t) {
        code(kStructType);
        writer.writeAttribute(t.getElementTypesVariadic());
        writer.writeAttribute(t.getIsMemoryOnly());
        writer.writeAttribute(t.getMinAlignment());
        writer.writeOwnedBool(t.getIsParamPack());
        return success();
      })
      .Case([&](StructInstanceType t) {
        code(kStructInstanceType);
        writer.writeAttribute(t.getName());
        writer.writeAttributes(t.getParamNames());
        writer.writeAttributes(t.getParamValues());
        writer.writeAttributes(t.getFields());
        writer.writeAttribute(t.getIsMemoryOnly());
        return success();
      })
      .Case([&](VariantType t) {
        code(kVariantType);
        writer.writeAttribute(t.getVariadic());
        return success();
      })
      .Case([&](DeferredType) { return codeAlone(kDeferredType); })
      .Case([&](MLIRDeferredType t) {
        code(kMLIRDeferredType);
        writer.writeAttribute(t.getAttr());
        return success();
      })
      .Case([&](NeverType) { return codeAlone(kNeverType); })
      .Case([&](SIMDType t) {
        code(kSIMDType);
        writer.writeAttribute(t.getSize());
        writer.writeAttribute(t.getDType());
        return success();
      })
      .Default([](Type) { return failure(); });
}
