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

#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"

#include "DebugInfoDialectDetail.h"

#include "IR/Support/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/TypeSwitch.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>

using namespace mlir;
using namespace Q::DebugInfo;
using Q::readAttributeList;
using Q::readTypeList;

namespace {

/// The classes that have an entry, in code order: an entry's code is the
/// position of its class in its list. The codes are part of the stored
/// format, so a class is only ever added at the end.
template <typename... Classes> struct EntryClasses {
  template <typename T> static constexpr uint64_t codeOf() {
    static_assert((std::is_same_v<T, Classes> || ...),
                  "the class has no entry");
    constexpr bool matches[] = {std::is_same_v<T, Classes>...};
    uint64_t code = 0;
    while (!matches[code])
      ++code;
    return code;
  }
};

using AttributeEntries =
    EntryClasses<SourceNameAttr, DICompileUnitAttr, DIFileAttr,
                 DILexicalBlockAttr, DILocalVariableAttr, DISubprogramAttr>;

using TypeEntries =
    EntryClasses<DIArrayType, DIBasicType, DIMemberType, DIPointerType,
                 DIStructType, DISubroutineType, DIUnresolvedMLIRType,
                 DIUnspecifiedType, DIVectorType>;

template <typename T> constexpr uint64_t codeOf() {
  if constexpr (std::is_base_of_v<Attribute, T>)
    return AttributeEntries::codeOf<T>();
  else
    return TypeEntries::codeOf<T>();
}

//===----------------------------------------------------------------------===//
// Fields
//===----------------------------------------------------------------------===//
//
// `readEntry(T *, reader)` reads the entry of class T (the pointer only
// chooses the overload) with `readFields`, and `writeEntry` writes it with
// `writeFields`, each field by its C++ class: attributes, types and lists of
// them by reference, 64-bit numbers as varints. Fields that are checked when
// read are named by a wrapper below, which gives the name that errors quote.

/// A 32-bit number, stored as a varint.
struct UInt32Field {
  StringRef name;
  unsigned &value;
};

/// A bool, stored as one byte and read as one so that a damaged one is seen.
struct BoolField {
  StringRef name;
  bool &value;
};

/// An optional 32-bit number: 0 for none, else the value shifted left with
/// the low bit set.
struct FlaggedUInt32Field {
  StringRef name;
  std::optional<unsigned> &value;
};

/// An attribute that may be absent.
template <typename T> struct OptionalField {
  T &value;
};

/// A plain enumeration, stored as a varint that must name a case, or, when
/// `IsFlagSet`, a 32-bit flag set that may set no bit outside its flags.
template <typename EnumT, typename SymbolizeFn, bool IsFlagSet>
struct EnumField {
  StringRef name;
  EnumT &value;
  SymbolizeFn symbolize;
};

template <typename T> OptionalField<T> optional(T &value) { return {value}; }

template <typename EnumT, typename SymbolizeFn>
EnumField<EnumT, SymbolizeFn, false> caseOf(StringRef name, EnumT &value,
                                            SymbolizeFn symbolize) {
  return {name, value, symbolize};
}

template <typename FlagsT, typename SymbolizeFn>
EnumField<FlagsT, SymbolizeFn, true> flagsOf(StringRef name, FlagsT &value,
                                             SymbolizeFn symbolize) {
  return {name, value, symbolize};
}

LogicalResult readField(DialectBytecodeReader &reader, UInt32Field field) {
  return Q::readNarrowVarInt(reader, field.value, [&](uint64_t raw) {
    reader.emitError() << "invalid '" << field.name << "' value " << raw
                       << "; it does not fit in 32 bits, the file is damaged";
  });
}

LogicalResult readField(DialectBytecodeReader &reader, BoolField field) {
  FailureOr<uint64_t> byte = Q::readFlagByte(reader);
  if (failed(byte))
    return failure();
  if (*byte > 1)
    return reader.emitError()
           << "invalid '" << field.name << "' value " << *byte
           << "; expected 0 or 1, the file is damaged";
  field.value = *byte == 1;
  return success();
}

LogicalResult readField(DialectBytecodeReader &reader,
                        FlaggedUInt32Field field) {
  uint64_t raw;
  if (failed(reader.readVarInt(raw)))
    return failure();
  if (raw == 0) {
    field.value.reset();
    return success();
  }
  if (!(raw & 1) || (raw >> 1) > std::numeric_limits<uint32_t>::max())
    return reader.emitError()
           << "invalid '" << field.name << "' entry " << raw
           << "; expected 0 or a 32-bit value with the presence bit, the file "
              "is damaged";
  field.value = static_cast<unsigned>(raw >> 1);
  return success();
}

template <typename T>
LogicalResult readField(DialectBytecodeReader &reader, OptionalField<T> field) {
  return reader.readOptionalAttribute(field.value);
}

template <typename EnumT, typename SymbolizeFn, bool IsFlagSet>
LogicalResult readField(DialectBytecodeReader &reader,
                        EnumField<EnumT, SymbolizeFn, IsFlagSet> field) {
  std::conditional_t<IsFlagSet, unsigned, uint64_t> raw;
  if constexpr (IsFlagSet) {
    if (failed(readField(reader, UInt32Field{field.name, raw})))
      return failure();
  } else if (failed(reader.readVarInt(raw))) {
    return failure();
  }
  std::optional<EnumT> known = field.symbolize(raw);
  if (!known)
    return reader.emitError()
           << "invalid '" << field.name << "' value " << raw << "; "
           << (IsFlagSet ? "it sets bits that are no flag" : "no case has it")
           << ", the file is damaged";
  field.value = *known;
  return success();
}

/// An attribute, a type, a list of either, or a 64-bit number.
template <typename T>
LogicalResult readField(DialectBytecodeReader &reader, T &value) {
  if constexpr (std::is_same_v<T, uint64_t>)
    return reader.readVarInt(value);
  else if constexpr (std::is_base_of_v<Attribute, T>)
    return reader.readAttribute(value);
  else
    return reader.readType(value);
}

template <typename T>
LogicalResult readField(DialectBytecodeReader &reader,
                        SmallVector<T> &elements) {
  if constexpr (std::is_base_of_v<Attribute, T>)
    return readAttributeList(reader, elements);
  else
    return readTypeList(reader, elements);
}

/// Reads the fields in order and stops at the first that fails.
template <typename... Fields>
LogicalResult readFields(DialectBytecodeReader &reader, Fields &&...fields) {
  return success((succeeded(readField(reader, fields)) && ...));
}

/// The write side of `FlaggedUInt32Field`.
struct FlaggedUInt32 {
  std::optional<unsigned> value;
};

/// The write side of `OptionalField`.
struct OptionalAttribute {
  Attribute value;
};

void writeField(DialectBytecodeWriter &writer, FlaggedUInt32 field) {
  writer.writeVarInt(field.value ? (uint64_t(*field.value) << 1) | 1 : 0);
}

void writeField(DialectBytecodeWriter &writer, OptionalAttribute field) {
  writer.writeOptionalAttribute(field.value);
}

template <typename T>
void writeField(DialectBytecodeWriter &writer, ArrayRef<T> elements) {
  if constexpr (std::is_base_of_v<Attribute, T>)
    writer.writeAttributes(elements);
  else
    writer.writeTypes(elements);
}

/// An attribute, a type, a number, an enumeration or a flag set, or a bool.
template <typename T> void writeField(DialectBytecodeWriter &writer, T value) {
  if constexpr (std::is_same_v<T, bool>)
    writer.writeOwnedBool(value);
  else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
    writer.writeVarInt(static_cast<uint64_t>(value));
  else if constexpr (std::is_base_of_v<Attribute, T>)
    writer.writeAttribute(value);
  else
    writer.writeType(value);
}

/// Writes the code of `entry`'s class, then the entry's fields in order.
template <typename EntryT, typename... Fields>
void writeFields(DialectBytecodeWriter &writer, EntryT,
                 const Fields &...fields) {
  writer.writeVarInt(codeOf<EntryT>());
  (writeField(writer, fields), ...);
}

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

Attribute readEntry(SourceNameAttr *, DialectBytecodeReader &reader) {
  StringAttr name;
  SmallVector<SourceNameAttr> paramTypes, argTypes, decorators;
  SmallVector<StringAttr> paramValues;
  SourceNameAttr parent;
  SourceNameKind kind;
  if (failed(readFields(
          reader, name, paramTypes, argTypes, paramValues, optional(parent),
          caseOf("SourceNameKind", kind,
                 [](uint64_t raw) { return symbolizeSourceNameKind(raw); }),
          decorators)))
    return {};
  return SourceNameAttr::get(reader.getContext(), name, paramTypes, argTypes,
                             paramValues, parent, kind, decorators);
}

Attribute readEntry(DICompileUnitAttr *, DialectBytecodeReader &reader) {
  unsigned sourceLanguage;
  DIFileAttr file;
  StringAttr producer;
  bool isOptimized;
  EmissionKind emissionKind;
  NameTableKind nameTableKind;
  if (failed(readFields(
          reader, UInt32Field{"sourceLanguage", sourceLanguage}, file, producer,
          BoolField{"isOptimized", isOptimized},
          caseOf("EmissionKind", emissionKind,
                 [](uint64_t raw) { return symbolizeEmissionKind(raw); }),
          caseOf("NameTableKind", nameTableKind,
                 [](uint64_t raw) { return symbolizeNameTableKind(raw); }))))
    return {};
  // The producer is kept as the attribute read, so a typed string survives.
  return DICompileUnitAttr::get(file.getContext(), sourceLanguage, file,
                                producer, isOptimized, emissionKind,
                                nameTableKind);
}

Attribute readEntry(DIFileAttr *, DialectBytecodeReader &reader) {
  StringAttr name, directory;
  if (failed(readFields(reader, name, directory)))
    return {};
  return DIFileAttr::get(reader.getContext(), name, directory);
}

Attribute readEntry(DILexicalBlockAttr *, DialectBytecodeReader &reader) {
  DILocalScopeAttr scope;
  DIFileAttr file;
  unsigned line, column;
  if (failed(readFields(reader, scope, file, UInt32Field{"line", line},
                        UInt32Field{"column", column})))
    return {};
  return DILexicalBlockAttr::get(scope, file, line, column);
}

Attribute readEntry(DILocalVariableAttr *, DialectBytecodeReader &reader) {
  DILocalScopeAttr scope;
  StringAttr name;
  DIFileAttr file;
  unsigned line, arg, alignInBits;
  DIType type;
  DIFlags flags;
  if (failed(readFields(reader, scope, name, optional(file),
                        UInt32Field{"line", line}, UInt32Field{"arg", arg},
                        UInt32Field{"alignInBits", alignInBits}, type,
                        flagsOf("DIFlags", flags, [](uint32_t raw) {
                          return symbolizeDIFlags(raw);
                        }))))
    return {};
  return DILocalVariableAttr::get(scope, name, file, line, arg, alignInBits,
                                  type, flags);
}

Attribute readEntry(DISubprogramAttr *, DialectBytecodeReader &reader) {
  DICompileUnitAttr compileUnit;
  DIScopeAttr scope;
  SourceNameAttr sourceName;
  StringAttr linkageName;
  DIFileAttr file;
  unsigned line, scopeLine;
  SubprogramFlags subprogramFlags;
  DISubroutineType type;
  if (failed(readFields(
          reader, optional(compileUnit), optional(scope), sourceName,
          optional(linkageName), optional(file), UInt32Field{"line", line},
          UInt32Field{"scopeLine", scopeLine},
          flagsOf("SubprogramFlags", subprogramFlags,
                  [](uint32_t raw) { return symbolizeSubprogramFlags(raw); }),
          type)))
    return {};
  return DISubprogramAttr::get(compileUnit, scope, sourceName, linkageName,
                               file, line, scopeLine, subprogramFlags, type);
}

void writeEntry(SourceNameAttr attr, DialectBytecodeWriter &writer) {
  writeFields(writer, attr, attr.getName(), attr.getParamTypes(),
              attr.getArgTypes(), attr.getParamValues(),
              OptionalAttribute{attr.getParent()}, attr.getKind(),
              attr.getDecorators());
}

void writeEntry(DICompileUnitAttr attr, DialectBytecodeWriter &writer) {
  writeFields(writer, attr, attr.getSourceLanguage(), attr.getFile(),
              attr.getProducer(), attr.getIsOptimized(), attr.getEmissionKind(),
              attr.getNameTableKind());
}

void writeEntry(DIFileAttr attr, DialectBytecodeWriter &writer) {
  writeFields(writer, attr, attr.getName(), attr.getDirectory());
}

void writeEntry(DILexicalBlockAttr attr, DialectBytecodeWriter &writer) {
  writeFields(writer, attr, attr.getScope(), attr.getFile(), attr.getLine(),
              attr.getColumn());
}

void writeEntry(DILocalVariableAttr attr, DialectBytecodeWriter &writer) {
  writeFields(writer, attr, attr.getScope(), attr.getName(),
              OptionalAttribute{attr.getFile()}, attr.getLine(), attr.getArg(),
              attr.getAlignInBits(), attr.getType(), attr.getFlags());
}

void writeEntry(DISubprogramAttr attr, DialectBytecodeWriter &writer) {
  writeFields(writer, attr, OptionalAttribute{attr.getCompileUnit()},
              OptionalAttribute{attr.getScope()}, attr.getSourceName(),
              OptionalAttribute{attr.getLinkageName()},
              OptionalAttribute{attr.getFile()}, attr.getLine(),
              attr.getScopeLine(), attr.getSubprogramFlags(), attr.getType());
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

/// Arrays and unnamed vectors: an element type and a count, checked for a
/// size in bits that overflows.
template <typename SequenceT, typename... NameT>
Type readSequenceType(DialectBytecodeReader &reader, NameT... name) {
  DIType elementType;
  uint64_t elementCount;
  if (failed(readFields(reader, elementType, elementCount)))
    return {};
  return SequenceT::getChecked([&] { return reader.emitError(); }, elementType,
                               elementCount, name...);
}

Type readEntry(DIArrayType *, DialectBytecodeReader &reader) {
  return readSequenceType<DIArrayType>(reader);
}

Type readEntry(DIBasicType *, DialectBytecodeReader &reader) {
  StringAttr name;
  uint64_t sizeInBits;
  unsigned alignInBits, encoding;
  if (failed(readFields(reader, name, sizeInBits,
                        UInt32Field{"alignInBits", alignInBits},
                        UInt32Field{"encoding", encoding})))
    return {};
  return DIBasicType::get(reader.getContext(), name, sizeInBits, alignInBits,
                          encoding);
}

Type readEntry(DIMemberType *, DialectBytecodeReader &reader) {
  StringAttr name;
  DIType type;
  if (failed(readFields(reader, name, type)))
    return {};
  return DIMemberType::get(name, type);
}

Type readEntry(DIPointerType *, DialectBytecodeReader &reader) {
  DIType elementType;
  unsigned sizeInBits, alignInBits;
  std::optional<unsigned> addressSpace;
  if (failed(readFields(reader, elementType,
                        UInt32Field{"sizeInBits", sizeInBits},
                        UInt32Field{"alignInBits", alignInBits},
                        FlaggedUInt32Field{"addressSpace", addressSpace})))
    return {};
  return DIPointerType::get(elementType, sizeInBits, alignInBits, addressSpace);
}

Type readEntry(DIStructType *, DialectBytecodeReader &reader) {
  StringAttr name;
  SmallVector<DIMemberType> members;
  if (failed(readFields(reader, name, members)))
    return {};
  return DIStructType::getChecked([&] { return reader.emitError(); }, name,
                                  members);
}

Type readEntry(DISubroutineType *, DialectBytecodeReader &reader) {
  unsigned callingConvention;
  SmallVector<DIType> argumentTypes, resultTypes;
  if (failed(readFields(reader,
                        UInt32Field{"callingConvention", callingConvention},
                        argumentTypes, resultTypes)))
    return {};
  return DISubroutineType::get(reader.getContext(), callingConvention,
                               argumentTypes, resultTypes);
}

Type readEntry(DIUnresolvedMLIRType *, DialectBytecodeReader &reader) {
  Type type;
  if (failed(readFields(reader, type)))
    return {};
  return DIUnresolvedMLIRType::getChecked([&] { return reader.emitError(); },
                                          reader.getContext(), type);
}

Type readEntry(DIUnspecifiedType *, DialectBytecodeReader &reader) {
  StringAttr name;
  if (failed(readFields(reader, name)))
    return {};
  return DIUnspecifiedType::get(name);
}

Type readEntry(DIVectorType *, DialectBytecodeReader &reader) {
  return readSequenceType<DIVectorType>(reader, StringAttr());
}

void writeEntry(DIArrayType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getElementType(), type.getElementCount());
}

void writeEntry(DIBasicType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getName(), type.getSizeInBits(),
              type.getAlignInBits(), type.getEncoding());
}

void writeEntry(DIMemberType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getName(), type.getType());
}

void writeEntry(DIPointerType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getElementType(), type.getSizeInBits(),
              type.getAlignInBits(), FlaggedUInt32{type.getAddressSpace()});
}

void writeEntry(DIStructType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getName(), type.getMembers());
}

void writeEntry(DISubroutineType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getCallingConvention(),
              type.getArgumentTypes(), type.getResultTypes());
}

void writeEntry(DIUnresolvedMLIRType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getType());
}

void writeEntry(DIUnspecifiedType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getName());
}

void writeEntry(DIVectorType type, DialectBytecodeWriter &writer) {
  writeFields(writer, type, type.getElementType(), type.getElementCount());
}

//===----------------------------------------------------------------------===//
// The interface
//===----------------------------------------------------------------------===//

/// Reads the code, then the entry of the class with that code.
template <typename EntryT, typename... Classes>
EntryT readByCode(DialectBytecodeReader &reader, EntryClasses<Classes...>) {
  static constexpr EntryT (*readers[])(DialectBytecodeReader &) = {
      [](DialectBytecodeReader &reader) -> EntryT {
        return readEntry(static_cast<Classes *>(nullptr), reader);
      }...};
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  if (code >= sizeof...(Classes)) {
    // The stored format names types' codes like attributes' ones.
    reader.emitError() << "unknown attribute code: " << code;
    return {};
  }
  return readers[code](reader);
}

/// Writes the entry of `entry`'s class; fails for a class without one.
template <typename BaseT, typename... Classes>
LogicalResult writeByClass(BaseT entry, DialectBytecodeWriter &writer,
                           EntryClasses<Classes...>) {
  return TypeSwitch<BaseT, LogicalResult>(entry)
      .template Case<Classes...>([&](auto entry) {
        writeEntry(entry, writer);
        return success();
      })
      .Default([](BaseT) { return failure(); });
}

class DebugInfoDialectBytecodeInterface : public BytecodeDialectInterface {
public:
  explicit DebugInfoDialectBytecodeInterface(Dialect *dialect)
      : BytecodeDialectInterface(dialect) {}

  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    return Q::readNestedEntry(reader, [](DialectBytecodeReader &reader) {
      return readByCode<Attribute>(reader, AttributeEntries());
    });
  }

  Type readType(DialectBytecodeReader &reader) const override {
    return Q::readNestedEntry(reader, [](DialectBytecodeReader &reader) {
      return readByCode<Type>(reader, TypeEntries());
    });
  }

  LogicalResult writeAttribute(Attribute attr,
                               DialectBytecodeWriter &writer) const override {
    return writeByClass(attr, writer, AttributeEntries());
  }

  LogicalResult writeType(Type type,
                          DialectBytecodeWriter &writer) const override {
    // A vector's name has no place in its entry: a named vector is stored as
    // text, or it would come back as another type.
    if (auto vector = llvm::dyn_cast<DIVectorType>(type);
        vector && vector.getName())
      return failure();
    return writeByClass(type, writer, TypeEntries());
  }
};

} // namespace

void Q::DebugInfo::detail::addBytecodeInterface(DebugInfoDialect &dialect) {
  dialect.addInterfaces<DebugInfoDialectBytecodeInterface>();
}
