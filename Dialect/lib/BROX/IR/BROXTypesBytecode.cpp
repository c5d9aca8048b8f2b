//===- BROXTypesBytecode.cpp - Bytecode of the core types -----------------===//
//
// Like the attributes: a varint code naming the kind, then its fields in a
// fixed order, a stored format that never changes; one table of the kinds
// dispatches both ways.
//
//===----------------------------------------------------------------------===//

#include "BROXBytecodeFields.h"
#include "IR/Support/BytecodeEntryTable.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/SmallVector.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// The number is what gets stored, so an enumerator keeps its value for good: renumbering or
// reusing one would make existing bytecode decode as another kind. The values run from 0 to 20
// without a gap, which makes kNumTypeCodes 21, the size the dispatch table is built with.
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

/// The next free code; a new kind takes it and moves this bound.
constexpr uint64_t kNumTypeCodes = kSIMDType + 1;

using Reader = DialectBytecodeReader;
using Writer = DialectBytecodeWriter;
using TypeKind = EntryKind<Type>;

/// The types without fields: the code alone.
template <typename T> Type readSingleton(Reader &reader) {
  // Nothing is consumed from the stream here. The type is uniqued in the reader's context, so
  // every read of this code yields the same type.
  return T::get(reader.getContext());
}

// Pairs readSingleton with writeNoFields, so neither side touches the stream after the code. A
// kind that gains a field cannot stay in this form, since entries already stored hold no bytes for
// it.
template <typename T> constexpr TypeKind singletonKind(TypeCode code) {
  return entryKind<T, readSingleton<T>, writeNoFields<T>>(code);
}

// FieldT decides what is accepted: with TypedAttr an attribute that carries no type fails the
// read, while the plain Attribute used for MLIRDeferredType takes whatever was stored.
template <typename T, typename FieldT>
Type readSingleAttribute(Reader &reader) {
  FieldT field;
  if (failed(reader.readAttribute(field)))
    return {};
  return rebuild<T>(reader, field);
}

// Wraps the value through getFromBytecode instead of the rebuild helper that the kinds with plain
// fields use. The value brings its own context, so the reader is not handed on.
Type readWrappedParamType(Reader &reader) {
  TypedAttr param;
  if (failed(reader.readAttribute(param)))
    return {};
  return ParamType::getFromBytecode(param);
}

void writeParamType(ParamType type, Writer &writer) {
  writer.writeAttribute(type.getParam());
}

// Takes the same path as readWrappedParamType. Both kinds store one typed attribute, so the code
// in front is what tells the two entries apart.
Type readWrappedTypeValueType(Reader &reader) {
  TypedAttr typeValue;
  if (failed(reader.readAttribute(typeValue)))
    return {};
  return TypeValueType::getFromBytecode(typeValue);
}

void writeTypeValueType(TypeValueType type, Writer &writer) {
  writer.writeAttribute(type.getTypeValue());
}

// The parameter lists are optional in the stream: an absent one leaves paramLists null and the
// read still succeeds, while the body has to be there. The first read that fails ends the entry
// with a null type.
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

/// A generator without a body has no entry; text keeps it.
bool hasGeneratorEntry(GeneratorType type) { return bool(type.getBody()); }

// Relies on hasGeneratorEntry to turn away a null body, because writeType has no form for null.
// The attribute list may be null and therefore goes through the optional form, which has to stay
// paired with readOptionalAttribute.
void writeGeneratorType(GeneratorType type, Writer &writer) {
  writer.writeTypes(type.getInputParamTypes());
  writer.writeType(type.getBody());
  writer.writeOptionalAttribute(type.getParamListAttrs());
}

// The signature is read as a FunctionType, so a stored type of another kind already fails here.
// Metadata and argument list are both required; a function type without argument names gets an
// empty list from the builders, not a null one.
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

void writeFuncType(FuncType type, Writer &writer) {
  writer.writeType(type.getValues());
  writer.writeAttribute(type.getMetadataAttr());
  writer.writeAttribute(type.getArgListAttrs());
}

void writeFuncLiteralType(FuncLiteralType type, Writer &writer) {
  writer.writeAttribute(type.getFuncLiteral());
}

Type readPointerType(Reader &reader) {
  Type element;
  TypedAttr addressSpace;
  // Has no initial value, so it may be used only after readBoolByte succeeded. The short-circuit
  // chain below lets rebuild run only then.
  bool nonNull;
  if (failed(reader.readType(element)) ||
      failed(reader.readAttribute(addressSpace)) ||
      failed(readBoolByte(reader, nonNull)))
    return {};
  return rebuild<PointerType>(reader, element, addressSpace, nonNull);
}

// Nothing in the stream labels a field, so the order of element, address space and flag has to
// stay in step with readPointerType.
void writePointerType(PointerType type, Writer &writer) {
  writer.writeType(type.getElementType());
  writer.writeAttribute(type.getAddressSpace());
  writer.writeOwnedBool(type.getIsNonNull());
}

Type readParamListType(Reader &reader) {
  Type element;
  if (failed(reader.readType(element)))
    return {};
  return rebuild<ParamListType>(reader, element);
}

void writeParamListType(ParamListType type, Writer &writer) {
  writer.writeType(type.getElementType());
}

// The first three fields are all TypedAttr. If their order differed from writeStructType, the
// reads would still succeed and give a struct with, for example, its memory-only value and its
// alignment exchanged.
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

void writeStructType(StructType type, Writer &writer) {
  writer.writeAttribute(type.getElementTypesVariadic());
  writer.writeAttribute(type.getIsMemoryOnly());
  writer.writeAttribute(type.getMinAlignment());
  writer.writeOwnedBool(type.getIsParamPack());
}

// Each of the three lists is stored with its own length in front, so lists of different lengths
// read back without a separator. The ArrayRefs handed to rebuild are views of the local vectors
// and end with this call.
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

void writeStructInstanceType(StructInstanceType type, Writer &writer) {
  writer.writeAttribute(type.getName());
  writer.writeAttributes(type.getParamNames());
  writer.writeAttributes(type.getParamValues());
  writer.writeAttributes(type.getFields());
  writer.writeAttribute(type.getIsMemoryOnly());
}

/// The alternatives are uniqued as stored, not rebuilt from a list.
void writeVariantType(VariantType type, Writer &writer) {
  writer.writeAttribute(type.getVariadic());
}

void writeMLIRDeferredType(MLIRDeferredType type, Writer &writer) {
  writer.writeAttribute(type.getAttr());
}

// Both fields are TypedAttr, as in the struct entry, so only the shared order of size and then
// dtype keeps them apart.
Type readSIMDType(Reader &reader) {
  TypedAttr size, dtype;
  if (failed(reader.readAttribute(size)) || failed(reader.readAttribute(dtype)))
    return {};
  return rebuild<SIMDType>(reader, size, dtype);
}

void writeSIMDType(SIMDType type, Writer &writer) {
  writer.writeAttribute(type.getSize());
  writer.writeAttribute(type.getDType());
}

// One row for each code, in code order; a new kind needs its enumerator, its row and the moved
// bound together. NoneType is spelled in full because mlir has a NoneType too and both namespaces
// are open here. GeneratorType alone passes a fourth argument, the predicate that says whether the
// type can have an entry.
constexpr TypeKind kinds[] = {
    entryKind<ParamType, readWrappedParamType, writeParamType>(kParamType),
    entryKind<TypeValueType, readWrappedTypeValueType, writeTypeValueType>(
        kTypeValueType),
    singletonKind<NonStructTypeType>(kNonStructTypeType),
    singletonKind<TypeType>(kTypeType),
    singletonKind<DTypeType>(kDTypeType),
    singletonKind<StringType>(kStringType),
    entryKind<GeneratorType, readGeneratorType, writeGeneratorType,
              hasGeneratorEntry>(kGeneratorType),
    entryKind<FuncType, readFuncType, writeFuncType>(kFuncType),
    entryKind<FuncLiteralType, readSingleAttribute<FuncLiteralType, TypedAttr>,
              writeFuncLiteralType>(kFuncLiteralType),
    entryKind<PointerType, readPointerType, writePointerType>(kPointerType),
    entryKind<ParamListType, readParamListType, writeParamListType>(
        kParamListType),
    singletonKind<Q::BROX::NoneType>(kNoneType),
    singletonKind<TargetType>(kTargetType),
    singletonKind<BuildInfoType>(kBuildInfoType),
    entryKind<StructType, readStructType, writeStructType>(kStructType),
    entryKind<StructInstanceType, readStructInstanceType,
              writeStructInstanceType>(kStructInstanceType),
    entryKind<VariantType, readSingleAttribute<VariantType, TypedAttr>,
              writeVariantType>(kVariantType),
    singletonKind<DeferredType>(kDeferredType),
    entryKind<MLIRDeferredType,
              readSingleAttribute<MLIRDeferredType, Attribute>,
              writeMLIRDeferredType>(kMLIRDeferredType),
    singletonKind<NeverType>(kNeverType),
    entryKind<SIMDType, readSIMDType, writeSIMDType>(kSIMDType),
};

// The table is a function-local static: it is built at first use, once even when several threads
// arrive together, and then shared by reading and writing.
const EntryTable<Type, kNumTypeCodes> &getTypeTable() {
  // Damaged type entries have always been reported in the attributes' words.
  static const EntryTable<Type, kNumTypeCodes> table(
      {kinds}, "unknown attribute code: ");
  return table;
}

} // namespace

Type Q::BROX::readBROXType(Reader &reader) {
  return getTypeTable().read(reader);
}

LogicalResult Q::BROX::writeBROXType(Type type, Writer &writer) {
  return getTypeTable().write(type, writer);
}
