//===- DebugInfoBytecode.cpp - Bytecode encoding of debuginfo -------------===//
//
// Every entry is a varint code selecting the class, then the class's fields
// in declaration order. Files written by earlier runs are read with the same
// codes and order; the dialect writes no version of its own. Classes without
// a code (call locations, debug expressions, variant and target-independent
// pointer types, and vector types that carry a name) are stored as text.
//
// Written by hand for the same reasons as the Q dialect's encoding: counts
// read from a file are never reserved for up front, and every enumeration,
// flag set, bool and 32-bit field is checked before anything is built, so a
// damaged file is an error rather than an assertion or a truncated value.
//
//===----------------------------------------------------------------------===//

#include "Support/DebugInfoDialect/IR/DebugInfoAttrs.h"
#include "Support/DebugInfoDialect/IR/DebugInfoDialect.h"
#include "Support/DebugInfoDialect/IR/DebugInfoTypes.h"

#include "DebugInfoDialectDetail.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/TypeSwitch.h"

#include <cstdint>
#include <limits>

using namespace mlir;
using namespace Q::DebugInfo;

namespace {

// The codes are part of the stored format.
enum AttributeCode : uint64_t {
  kSourceNameAttr = 0,
  kDICompileUnitAttr = 1,
  kDIFileAttr = 2,
  kDILexicalBlockAttr = 3,
  kDILocalVariableAttr = 4,
  kDISubprogramAttr = 5,
};

enum TypeCode : uint64_t {
  kDIArrayType = 0,
  kDIBasicType = 1,
  kDIMemberType = 2,
  kDIPointerType = 3,
  kDIStructType = 4,
  kDISubroutineType = 5,
  kDIUnresolvedMLIRType = 6,
  kDIUnspecifiedType = 7,
  kDIVectorType = 8,
};

//===----------------------------------------------------------------------===//
// Checked reads of plain fields
//===----------------------------------------------------------------------===//

LogicalResult readUInt32(DialectBytecodeReader &reader, StringRef field,
                         unsigned &value) {
  uint64_t raw;
  if (failed(reader.readVarInt(raw)))
    return failure();
  if (raw > std::numeric_limits<uint32_t>::max())
    return reader.emitError()
           << "invalid '" << field << "' value " << raw
           << "; it does not fit in 32 bits, the file is damaged";
  value = static_cast<unsigned>(raw);
  return success();
}

/// The one-byte bool, read as a byte so that a damaged one is seen.
LogicalResult readBoolByte(DialectBytecodeReader &reader, StringRef field,
                           bool &value) {
  FailureOr<APInt> byte = reader.readAPIntWithKnownWidth(8);
  if (failed(byte))
    return failure();
  if (byte->getZExtValue() > 1)
    return reader.emitError()
           << "invalid '" << field << "' value " << byte->getZExtValue()
           << "; expected 0 or 1, the file is damaged";
  value = byte->getZExtValue() == 1;
  return success();
}

/// A plain enumeration: its number must name a case.
template <typename EnumT, typename SymbolizeFn>
LogicalResult readEnum(DialectBytecodeReader &reader, StringRef enumName,
                       SymbolizeFn &&symbolize, EnumT &value) {
  uint64_t raw;
  if (failed(reader.readVarInt(raw)))
    return failure();
  std::optional<EnumT> known = symbolize(raw);
  if (!known)
    return reader.emitError() << "invalid '" << enumName << "' value " << raw
                              << "; no case has it, the file is damaged";
  value = *known;
  return success();
}

/// A 32-bit flag set: no bit outside its flags may be set.
template <typename FlagsT, typename SymbolizeFn>
LogicalResult readFlags(DialectBytecodeReader &reader, StringRef flagsName,
                        SymbolizeFn &&symbolize, FlagsT &value) {
  unsigned raw;
  if (failed(readUInt32(reader, flagsName, raw)))
    return failure();
  std::optional<FlagsT> known = symbolize(raw);
  if (!known)
    return reader.emitError() << "invalid '" << flagsName << "' value " << raw
                              << "; it sets bits that are no flag, the file "
                                 "is damaged";
  value = *known;
  return success();
}

/// A count, then that many attributes of class T. Nothing is reserved for
/// the count: a damaged one fails at the end of the data.
template <typename T>
LogicalResult readAttributeList(DialectBytecodeReader &reader,
                                SmallVectorImpl<T> &elements) {
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return failure();
  for (uint64_t i = 0; i < count; ++i) {
    T element;
    if (failed(reader.readAttribute(element)))
      return failure();
    elements.push_back(element);
  }
  return success();
}

/// A count, then that many types of class T, read like `readAttributeList`.
template <typename T>
LogicalResult readTypeList(DialectBytecodeReader &reader,
                           SmallVectorImpl<T> &elements) {
  uint64_t count;
  if (failed(reader.readVarInt(count)))
    return failure();
  for (uint64_t i = 0; i < count; ++i) {
    T element;
    if (failed(reader.readType(element)))
      return failure();
    elements.push_back(element);
  }
  return success();
}

/// 0 for none, else the 32-bit value shifted left with the low bit set.
LogicalResult readFlaggedUInt32(DialectBytecodeReader &reader, StringRef field,
                                std::optional<unsigned> &value) {
  uint64_t raw;
  if (failed(reader.readVarInt(raw)))
    return failure();
  if (raw == 0) {
    value.reset();
    return success();
  }
  if (!(raw & 1) || (raw >> 1) > std::numeric_limits<uint32_t>::max())
    return reader.emitError()
           << "invalid '" << field << "' entry " << raw
           << "; expected 0 or a 32-bit value with the presence bit, the file "
              "is damaged";
  value = static_cast<unsigned>(raw >> 1);
  return success();
}

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

Attribute readSourceName(DialectBytecodeReader &reader) {
  StringAttr name;
  SmallVector<SourceNameAttr> paramTypes, argTypes, decorators;
  SmallVector<StringAttr> paramValues;
  SourceNameAttr parent;
  SourceNameKind kind;
  if (failed(reader.readAttribute(name)) ||
      failed(readAttributeList(reader, paramTypes)) ||
      failed(readAttributeList(reader, argTypes)) ||
      failed(readAttributeList(reader, paramValues)) ||
      failed(reader.readOptionalAttribute(parent)) ||
      failed(readEnum(
          reader, "SourceNameKind",
          [](uint64_t raw) { return symbolizeSourceNameKind(raw); }, kind)) ||
      failed(readAttributeList(reader, decorators)))
    return {};
  return SourceNameAttr::get(reader.getContext(), name, paramTypes, argTypes,
                             paramValues, parent, kind, decorators);
}

Attribute readCompileUnit(DialectBytecodeReader &reader) {
  unsigned sourceLanguage;
  DIFileAttr file;
  StringAttr producer;
  bool isOptimized;
  EmissionKind emissionKind;
  NameTableKind nameTableKind;
  if (failed(readUInt32(reader, "sourceLanguage", sourceLanguage)) ||
      failed(reader.readAttribute(file)) ||
      failed(reader.readAttribute(producer)) ||
      failed(readBoolByte(reader, "isOptimized", isOptimized)) ||
      failed(readEnum(
          reader, "EmissionKind",
          [](uint64_t raw) { return symbolizeEmissionKind(raw); },
          emissionKind)) ||
      failed(readEnum(
          reader, "NameTableKind",
          [](uint64_t raw) { return symbolizeNameTableKind(raw); },
          nameTableKind)))
    return {};
  // The producer is kept as the attribute read, so a typed string survives.
  return DICompileUnitAttr::get(file.getContext(), sourceLanguage, file,
                                producer, isOptimized, emissionKind,
                                nameTableKind);
}

Attribute readFile(DialectBytecodeReader &reader) {
  StringAttr name, directory;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readAttribute(directory)))
    return {};
  return DIFileAttr::get(reader.getContext(), name, directory);
}

Attribute readLexicalBlock(DialectBytecodeReader &reader) {
  DILocalScopeAttr scope;
  DIFileAttr file;
  unsigned line, column;
  if (failed(reader.readAttribute(scope)) ||
      failed(reader.readAttribute(file)) ||
      failed(readUInt32(reader, "line", line)) ||
      failed(readUInt32(reader, "column", column)))
    return {};
  return DILexicalBlockAttr::get(scope, file, line, column);
}

Attribute readLocalVariable(DialectBytecodeReader &reader) {
  DILocalScopeAttr scope;
  StringAttr name;
  DIFileAttr file;
  unsigned line, arg, alignInBits;
  DIType type;
  DIFlags flags;
  if (failed(reader.readAttribute(scope)) ||
      failed(reader.readAttribute(name)) ||
      failed(reader.readOptionalAttribute(file)) ||
      failed(readUInt32(reader, "line", line)) ||
      failed(readUInt32(reader, "arg", arg)) ||
      failed(readUInt32(reader, "alignInBits", alignInBits)) ||
      failed(reader.readType(type)) ||
      failed(readFlags(
          reader, "DIFlags", [](uint32_t raw) { return symbolizeDIFlags(raw); },
          flags)))
    return {};
  return DILocalVariableAttr::get(scope, name, file, line, arg, alignInBits,
                                  type, flags);
}

Attribute readSubprogram(DialectBytecodeReader &reader) {
  DICompileUnitAttr compileUnit;
  DIScopeAttr scope;
  SourceNameAttr sourceName;
  StringAttr linkageName;
  DIFileAttr file;
  unsigned line, scopeLine;
  SubprogramFlags subprogramFlags;
  DISubroutineType type;
  if (failed(reader.readOptionalAttribute(compileUnit)) ||
      failed(reader.readOptionalAttribute(scope)) ||
      failed(reader.readAttribute(sourceName)) ||
      failed(reader.readOptionalAttribute(linkageName)) ||
      failed(reader.readOptionalAttribute(file)) ||
      failed(readUInt32(reader, "line", line)) ||
      failed(readUInt32(reader, "scopeLine", scopeLine)) ||
      failed(readFlags(
          reader, "SubprogramFlags",
          [](uint32_t raw) { return symbolizeSubprogramFlags(raw); },
          subprogramFlags)) ||
      failed(reader.readType(type)))
    return {};
  return DISubprogramAttr::get(compileUnit, scope, sourceName, linkageName,
                               file, line, scopeLine, subprogramFlags, type);
}

void writeAttributeCode(DialectBytecodeWriter &writer, AttributeCode code) {
  writer.writeVarInt(code);
}

void writeEntry(SourceNameAttr attr, DialectBytecodeWriter &writer) {
  writeAttributeCode(writer, kSourceNameAttr);
  writer.writeAttribute(attr.getName());
  writer.writeAttributes(attr.getParamTypes());
  writer.writeAttributes(attr.getArgTypes());
  writer.writeAttributes(attr.getParamValues());
  writer.writeOptionalAttribute(attr.getParent());
  writer.writeVarInt(static_cast<uint64_t>(attr.getKind()));
  writer.writeAttributes(attr.getDecorators());
}

void writeEntry(DICompileUnitAttr attr, DialectBytecodeWriter &writer) {
  writeAttributeCode(writer, kDICompileUnitAttr);
  writer.writeVarInt(attr.getSourceLanguage());
  writer.writeAttribute(attr.getFile());
  writer.writeAttribute(attr.getProducer());
  writer.writeOwnedBool(attr.getIsOptimized());
  writer.writeVarInt(static_cast<uint64_t>(attr.getEmissionKind()));
  writer.writeVarInt(static_cast<uint64_t>(attr.getNameTableKind()));
}

void writeEntry(DIFileAttr attr, DialectBytecodeWriter &writer) {
  writeAttributeCode(writer, kDIFileAttr);
  writer.writeAttribute(attr.getName());
  writer.writeAttribute(attr.getDirectory());
}

void writeEntry(DILexicalBlockAttr attr, DialectBytecodeWriter &writer) {
  writeAttributeCode(writer, kDILexicalBlockAttr);
  writer.writeAttribute(attr.getScope());
  writer.writeAttribute(attr.getFile());
  writer.writeVarInt(attr.getLine());
  writer.writeVarInt(attr.getColumn());
}

void writeEntry(DILocalVariableAttr attr, DialectBytecodeWriter &writer) {
  writeAttributeCode(writer, kDILocalVariableAttr);
  writer.writeAttribute(attr.getScope());
  writer.writeAttribute(attr.getName());
  writer.writeOptionalAttribute(attr.getFile());
  writer.writeVarInt(attr.getLine());
  writer.writeVarInt(attr.getArg());
  writer.writeVarInt(attr.getAlignInBits());
  writer.writeType(attr.getType());
  writer.writeVarInt(static_cast<uint32_t>(attr.getFlags()));
}

void writeEntry(DISubprogramAttr attr, DialectBytecodeWriter &writer) {
  writeAttributeCode(writer, kDISubprogramAttr);
  writer.writeOptionalAttribute(attr.getCompileUnit());
  writer.writeOptionalAttribute(attr.getScope());
  writer.writeAttribute(attr.getSourceName());
  writer.writeOptionalAttribute(attr.getLinkageName());
  writer.writeOptionalAttribute(attr.getFile());
  writer.writeVarInt(attr.getLine());
  writer.writeVarInt(attr.getScopeLine());
  writer.writeVarInt(static_cast<uint32_t>(attr.getSubprogramFlags()));
  writer.writeType(attr.getType());
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

Type readArrayType(DialectBytecodeReader &reader) {
  DIType elementType;
  uint64_t elementCount;
  if (failed(reader.readType(elementType)) ||
      failed(reader.readVarInt(elementCount)))
    return {};
  return DIArrayType::getChecked([&] { return reader.emitError(); },
                                 elementType, elementCount);
}

Type readBasicType(DialectBytecodeReader &reader) {
  StringAttr name;
  uint64_t sizeInBits;
  unsigned alignInBits, encoding;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readVarInt(sizeInBits)) ||
      failed(readUInt32(reader, "alignInBits", alignInBits)) ||
      failed(readUInt32(reader, "encoding", encoding)))
    return {};
  return DIBasicType::get(reader.getContext(), name, sizeInBits, alignInBits,
                          encoding);
}

Type readMemberType(DialectBytecodeReader &reader) {
  StringAttr name;
  DIType type;
  if (failed(reader.readAttribute(name)) || failed(reader.readType(type)))
    return {};
  return DIMemberType::get(name, type);
}

Type readPointerType(DialectBytecodeReader &reader) {
  DIType elementType;
  unsigned sizeInBits, alignInBits;
  std::optional<unsigned> addressSpace;
  if (failed(reader.readType(elementType)) ||
      failed(readUInt32(reader, "sizeInBits", sizeInBits)) ||
      failed(readUInt32(reader, "alignInBits", alignInBits)) ||
      failed(readFlaggedUInt32(reader, "addressSpace", addressSpace)))
    return {};
  return DIPointerType::get(elementType, sizeInBits, alignInBits, addressSpace);
}

Type readStructType(DialectBytecodeReader &reader) {
  StringAttr name;
  SmallVector<DIMemberType> members;
  if (failed(reader.readAttribute(name)) ||
      failed(readTypeList(reader, members)))
    return {};
  return DIStructType::getChecked([&] { return reader.emitError(); }, name,
                                  members);
}

Type readSubroutineType(DialectBytecodeReader &reader) {
  unsigned callingConvention;
  SmallVector<DIType> argumentTypes, resultTypes;
  if (failed(readUInt32(reader, "callingConvention", callingConvention)) ||
      failed(readTypeList(reader, argumentTypes)) ||
      failed(readTypeList(reader, resultTypes)))
    return {};
  return DISubroutineType::get(reader.getContext(), callingConvention,
                               argumentTypes, resultTypes);
}

Type readUnresolvedType(DialectBytecodeReader &reader) {
  Type type;
  if (failed(reader.readType(type)))
    return {};
  return DIUnresolvedMLIRType::getChecked([&] { return reader.emitError(); },
                                          reader.getContext(), type);
}

Type readUnspecifiedType(DialectBytecodeReader &reader) {
  StringAttr name;
  if (failed(reader.readAttribute(name)))
    return {};
  return DIUnspecifiedType::get(name);
}

Type readVectorType(DialectBytecodeReader &reader) {
  DIType elementType;
  uint64_t elementCount;
  if (failed(reader.readType(elementType)) ||
      failed(reader.readVarInt(elementCount)))
    return {};
  return DIVectorType::getChecked([&] { return reader.emitError(); },
                                  elementType, elementCount, StringAttr());
}

void writeTypeCode(DialectBytecodeWriter &writer, TypeCode code) {
  writer.writeVarInt(code);
}

void writeEntry(DIArrayType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIArrayType);
  writer.writeType(type.getElementType());
  writer.writeVarInt(type.getElementCount());
}

void writeEntry(DIBasicType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIBasicType);
  writer.writeAttribute(type.getName());
  writer.writeVarInt(type.getSizeInBits());
  writer.writeVarInt(type.getAlignInBits());
  writer.writeVarInt(type.getEncoding());
}

void writeEntry(DIMemberType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIMemberType);
  writer.writeAttribute(type.getName());
  writer.writeType(type.getType());
}

void writeEntry(DIPointerType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIPointerType);
  writer.writeType(type.getElementType());
  writer.writeVarInt(type.getSizeInBits());
  writer.writeVarInt(type.getAlignInBits());
  std::optional<unsigned> addressSpace = type.getAddressSpace();
  writer.writeVarInt(addressSpace ? (uint64_t(*addressSpace) << 1) | 1 : 0);
}

void writeEntry(DIStructType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIStructType);
  writer.writeAttribute(type.getName());
  writer.writeTypes(type.getMembers());
}

void writeEntry(DISubroutineType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDISubroutineType);
  writer.writeVarInt(type.getCallingConvention());
  writer.writeTypes(type.getArgumentTypes());
  writer.writeTypes(type.getResultTypes());
}

void writeEntry(DIUnresolvedMLIRType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIUnresolvedMLIRType);
  writer.writeType(type.getType());
}

void writeEntry(DIUnspecifiedType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIUnspecifiedType);
  writer.writeAttribute(type.getName());
}

void writeEntry(DIVectorType type, DialectBytecodeWriter &writer) {
  writeTypeCode(writer, kDIVectorType);
  writer.writeType(type.getElementType());
  writer.writeVarInt(type.getElementCount());
}

//===----------------------------------------------------------------------===//
// The interface
//===----------------------------------------------------------------------===//

class DebugInfoDialectBytecodeInterface : public BytecodeDialectInterface {
public:
  explicit DebugInfoDialectBytecodeInterface(Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    uint64_t code;
    if (failed(reader.readVarInt(code)))
      return {};
    switch (code) {
    case kSourceNameAttr:
      return readSourceName(reader);
    case kDICompileUnitAttr:
      return readCompileUnit(reader);
    case kDIFileAttr:
      return readFile(reader);
    case kDILexicalBlockAttr:
      return readLexicalBlock(reader);
    case kDILocalVariableAttr:
      return readLocalVariable(reader);
    case kDISubprogramAttr:
      return readSubprogram(reader);
    default:
      reader.emitError() << "unknown attribute code: " << code;
      return {};
    }
  }

  Type readType(DialectBytecodeReader &reader) const override {
    uint64_t code;
    if (failed(reader.readVarInt(code)))
      return {};
    switch (code) {
    case kDIArrayType:
      return readArrayType(reader);
    case kDIBasicType:
      return readBasicType(reader);
    case kDIMemberType:
      return readMemberType(reader);
    case kDIPointerType:
      return readPointerType(reader);
    case kDIStructType:
      return readStructType(reader);
    case kDISubroutineType:
      return readSubroutineType(reader);
    case kDIUnresolvedMLIRType:
      return readUnresolvedType(reader);
    case kDIUnspecifiedType:
      return readUnspecifiedType(reader);
    case kDIVectorType:
      return readVectorType(reader);
    default:
      // The stored format names types' codes like attributes' ones.
      reader.emitError() << "unknown attribute code: " << code;
      return {};
    }
  }

  LogicalResult writeAttribute(Attribute attr,
                               DialectBytecodeWriter &writer) const override {
    return TypeSwitch<Attribute, LogicalResult>(attr)
        .Case<DICompileUnitAttr, DIFileAttr, DILexicalBlockAttr,
              DILocalVariableAttr, DISubprogramAttr, SourceNameAttr>(
            [&](auto attr) {
              writeEntry(attr, writer);
              return success();
            })
        .Default([](Attribute) { return failure(); });
  }

  LogicalResult writeType(Type type,
                          DialectBytecodeWriter &writer) const override {
    // A vector's name has no place in its entry: a named vector is stored as
    // text, or it would come back as another type.
    if (auto vector = llvm::dyn_cast<DIVectorType>(type);
        vector && vector.getName())
      return failure();
    return TypeSwitch<Type, LogicalResult>(type)
        .Case<DIArrayType, DIBasicType, DIMemberType, DIPointerType,
              DIStructType, DISubroutineType, DIUnresolvedMLIRType,
              DIUnspecifiedType, DIVectorType>([&](auto type) {
          writeEntry(type, writer);
          return success();
        })
        .Default([](Type) { return failure(); });
  }
};

} // namespace

void Q::DebugInfo::detail::addBytecodeInterface(DebugInfoDialect &dialect) {
  dialect.addInterfaces<DebugInfoDialectBytecodeInterface>();
}
