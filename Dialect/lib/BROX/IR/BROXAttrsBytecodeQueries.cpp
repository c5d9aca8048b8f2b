//===- BROXAttrsBytecodeQueries.cpp - Entries of relations and queries ----===//
//
// The bytecode entries of the type relations and queries
// (BROXAttrsQueries.td): conformance, casts, extensions, traits and
// witnesses, offload and assembly compilation, linkage and source names, and
// the queries of functions, types and struct fields. Refinement has no
// entry.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

#include "mlir/IR/BuiltinTypes.h"

#include <type_traits>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

//===----------------------------------------------------------------------===//
// Type relations
//===----------------------------------------------------------------------===//

Attribute readTypeConformsToTrait(Reader &reader) {
  // The trait is read as a general `TypedAttr`, not as a `TraitSymbolAttr` as in `readGetWitness`,
  // so it can be an expression as well as a direct symbol.
  TypedAttr typeValue, trait;
  if (failed(reader.readAttribute(typeValue)) ||
      failed(reader.readAttribute(trait)))
    return {};
  return rebuild<TypeConformsToTraitAttr>(reader, typeValue, trait);
}

// No type is written, and `readTypeConformsToTrait` rebuilds the attribute from the two operands
// alone.
void writeTypeConformsToTrait(TypeConformsToTraitAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getTypeValue());
  writer.writeAttribute(attr.getTraitType());
}

/// Up- and downcasts: the type, then the value cast.
template <typename T> Attribute readCast(Reader &reader) {
  // The result type can be any type; `T` alone separates an upcast from a downcast, as both have
  // the same stored form.
  Type type;
  TypedAttr value;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(value)))
    return {};
  return rebuild<T>(reader, type, value);
}

// The type goes first here, whereas the function and type queries below put it last. The shared
// `readValueAndType` therefore does not fit the casts.
template <typename T> void writeCast(T attr, Writer &writer) {
  writer.writeType(attr.getType());
  writer.writeAttribute(attr.getInputTypeValue());
}

Attribute readExtension(Reader &reader) {
  Type type;
  TypedAttr anchor;
  // The extensions are a counted list of any length, which is why they come last, after the two
  // single fields. With two extensions the stream holds the type, the anchor, the count 2 and the
  // two attributes.
  SmallVector<TypedAttr> extensions;
  if (failed(reader.readType(type)) || failed(reader.readAttribute(anchor)) ||
      failed(readAttributeList(reader, extensions)))
    return {};
  // The view into the local vector ends with this function, so it must not be kept beyond the
  // call.
  return rebuild<ExtensionAttr>(reader, type, anchor,
                                ArrayRef<TypedAttr>(extensions));
}

void writeExtension(ExtensionAttr attr, Writer &writer) {
  writer.writeType(attr.getType());
  // The anchor is written apart from the extensions, so the count that follows covers the
  // extensions and not the anchor.
  writer.writeAttribute(attr.getAnchor());
  writer.writeAttributes(attr.getExtensions());
}

Attribute readTraitSymbol(Reader &reader) {
  // Starts out null and is filled by `readSymbolName`, the helper that other symbol references use
  // too.
  SymbolRefAttr symbol;
  if (failed(readSymbolName(reader, symbol)))
    return {};
  return rebuild<TraitSymbolAttr>(reader, symbol);
}

// The symbol is written as an ordinary attribute, so `readSymbolName` has to accept that form;
// writing it in another way would need a change to the helper and to its other users.
void writeTraitSymbol(TraitSymbolAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getSymbol());
}

Attribute readGetWitness(Reader &reader) {
  TypedAttr typeValue;
  // The concrete classes make the reads themselves reject a trait that is not a `TraitSymbolAttr`
  // or a witness name that is not a string. The type value stays a general `TypedAttr`, as it may
  // still be a parameter expression.
  TraitSymbolAttr trait;
  StringAttr witness;
  Type type;
  if (failed(reader.readAttribute(typeValue)) ||
      failed(reader.readAttribute(trait)) ||
      failed(reader.readAttribute(witness)) || failed(reader.readType(type)))
    return {};
  // Here the constructor's order matches the stream: type value, trait, witness name, type.
  return rebuild<GetWitnessAttr>(reader, typeValue, trait, witness, type);
}

// The result type is written last because it depends on the witness and is not worked out again on
// reading.
void writeGetWitness(GetWitnessAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getTypeValue());
  writer.writeAttribute(attr.getTraitSymbol());
  writer.writeAttribute(attr.getWitnessName());
  writer.writeType(attr.getType());
}

//===----------------------------------------------------------------------===//
// Compilation and function queries
//===----------------------------------------------------------------------===//

/// Queries of a function for a target: the target, the function, the type.
template <typename T> Attribute readTargetFuncQuery(Reader &reader) {
  // Target and function are both `TypedAttr`, so a swap in the reader or writer would pass the
  // reads and give a query with its operands exchanged.
  TypedAttr target, func;
  Type type;
  if (failed(reader.readAttribute(target)) ||
      failed(reader.readAttribute(func)) || failed(reader.readType(type)))
    return {};
  return rebuild<T>(reader, target, func, type);
}

// Serves the offload compilation and the linkage name query, which share the accessors `getTarget`
// and `getFunc`. A further query can use it if it has these accessors and its builder takes the
// same order.
template <typename T> void writeTargetFuncQuery(T attr, Writer &writer) {
  writer.writeAttribute(attr.getTarget());
  writer.writeAttribute(attr.getFunc());
  writer.writeType(attr.getType());
}

Attribute readLinkageName(Reader &reader) {
  TypedAttr name;
  // The flag is a required `BoolAttr`, so a stored value must be present and boolean; a null flag
  // is not a valid form here.
  BoolAttr mangle;
  if (failed(reader.readAttribute(name)) ||
      failed(reader.readAttribute(mangle)))
    return {};
  // No type is stored or passed on, unlike in `GetLinkageNameAttr`, which is a separate kind with
  // a function, a target and a type.
  return rebuild<LinkageNameAttr>(reader, name, mangle);
}

void writeLinkageName(LinkageNameAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getName());
  writer.writeAttribute(attr.getMangle());
}

/// Queries of a function alone: the function, then the type (read by
/// `readValueAndType`).
template <typename T> void writeFuncQuery(T attr, Writer &writer) {
  // The same layout as `writeTypeQuery`; the two differ just in the accessor that supplies the
  // first operand.
  writer.writeAttribute(attr.getFunc());
  writer.writeType(attr.getType());
}

Attribute readCompileAssembly(Reader &reader) {
  // Four general operands in a row cannot be told apart by class, so their order must follow
  // `writeCompileAssembly` exactly.
  TypedAttr target, kind, options, func;
  // The boolean sits between the options and the function. Its class makes a shifted stream likely
  // to fail at this read instead of yielding an attribute with misplaced operands.
  BoolAttr propagate;
  Type type;
  if (failed(reader.readAttribute(target)) ||
      failed(reader.readAttribute(kind)) ||
      failed(reader.readAttribute(options)) ||
      failed(reader.readAttribute(propagate)) ||
      failed(reader.readAttribute(func)) || failed(reader.readType(type)))
    return {};
  // The reads above are joined by `||`, so this point is reached only when each of the six fields
  // was read.
  return rebuild<CompileAssemblyAttr>(reader, target, kind, options, propagate,
                                      func, type);
}

void writeCompileAssembly(CompileAssemblyAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getTarget());
  // The emission kind and options come before the error flag and the function; the locals `kind`
  // and `options` in the reader receive them.
  writer.writeAttribute(attr.getEmissionKind());
  writer.writeAttribute(attr.getEmissionOptions());
  writer.writeAttribute(attr.getPropagateError());
  writer.writeAttribute(attr.getFunc());
  writer.writeType(attr.getType());
}

//===----------------------------------------------------------------------===//
// Type and struct field queries
//===----------------------------------------------------------------------===//

/// Queries of a type value alone: the type value, then the type (read by
/// `readValueAndType`).
template <typename T> void writeTypeQuery(T attr, Writer &writer) {
  // For queries whose single operand is a type value, such as the field types and names or the
  // struct test. The result type is stored even where its class is fixed, since the reader passes
  // it to `rebuild`.
  writer.writeAttribute(attr.getTypeValue());
  writer.writeType(attr.getType());
}

/// Queries with a second operand: the type value, the operand, then a type
/// or, for the offsets, the target.
template <typename T, typename LastT>
Attribute readTypeQueryWithOperand(Reader &reader) {
  // What `second` holds depends on `T`: a field name, a field index or, for the type name query,
  // the flag for qualified builtins. It is read as a `TypedAttr` in each case, so its class is not
  // narrowed here.
  TypedAttr typeValue, second;
  LastT last;
  if (failed(reader.readAttribute(typeValue)) ||
      failed(reader.readAttribute(second)))
    return {};
  // Types and attributes are read by different calls, so the choice is made at compile time and
  // the unused branch is not instantiated. `Type` counts as its own base in `is_base_of_v`, so
  // `Type` and `IndexType` take this branch, while `TypedAttr` takes the other.
  if constexpr (std::is_base_of_v<Type, LastT>) {
    if (failed(reader.readType(last)))
      return {};
  } else {
    // Taken by the two offset queries, whose last field is the target. Their writers must end with
    // `writeAttribute`, not `writeType`.
    if (failed(reader.readAttribute(last)))
      return {};
  }
  // The same call serves both branches, so the builder of `T` must take its last part, type or
  // target, in third place.
  return rebuild<T>(reader, typeValue, second, last);
}

// Has its own writer because the second operand comes from `getQualifiedBuiltins`; the layout is
// still the one of `readTypeQueryWithOperand`.
void writeGetTypeName(GetTypeNameAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getTypeValue());
  writer.writeAttribute(attr.getQualifiedBuiltins());
  writer.writeType(attr.getType());
}

// Used for a field's index and for its type. The former is read back with `IndexType` as the last
// class, so its stored type has to be an index, while the latter may have any type.
template <typename T> void writeFieldByName(T attr, Writer &writer) {
  writer.writeAttribute(attr.getTypeValue());
  writer.writeAttribute(attr.getFieldName());
  writer.writeType(attr.getType());
}

// The result type is not stored for an offset: the third slot holds the target, and the reader is
// instantiated with `TypedAttr` to match.
void writeStructFieldOffsetByIndex(StructFieldOffsetByIndexAttr attr,
                                   Writer &writer) {
  writer.writeAttribute(attr.getTypeValue());
  writer.writeAttribute(attr.getFieldIndex());
  writer.writeAttribute(attr.getTarget());
}

// Differs from the lookup by index just in the second operand. Both offsets give the same sequence
// of three attributes, so the kind is what separates them.
void writeStructFieldOffsetByName(StructFieldOffsetByNameAttr attr,
                                  Writer &writer) {
  writer.writeAttribute(attr.getTypeValue());
  writer.writeAttribute(attr.getFieldName());
  writer.writeAttribute(attr.getTarget());
}

// One attribute and no type, read back by `readSingleAttribute`.
void writeGetBaseTypeName(GetBaseTypeNameAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getTypeValue());
}

// The extra argument of `readValueAndType` narrows the stored type: the name and field lists need
// a `ParamListType`, and the raising, struct and C ABI tests an `IntegerType`. The argument must
// agree with what the writer's `getType` returns, or valid attributes would fail to load. The same
// goes for the last argument of `readTypeQueryWithOperand`, which also selects between reading a
// type and an attribute.
constexpr AttributeKind kinds[] = {
    // Type relations.
    entryKind<TypeConformsToTraitAttr, readTypeConformsToTrait,
              writeTypeConformsToTrait>(kTypeConformsToTraitAttr),
    entryKind<UpcastAttr, readCast<UpcastAttr>, writeCast<UpcastAttr>>(
        kUpcastAttr),
    entryKind<DowncastAttr, readCast<DowncastAttr>, writeCast<DowncastAttr>>(
        kDowncastAttr),
    entryKind<ExtensionAttr, readExtension, writeExtension>(kExtensionAttr),
    entryKind<TraitSymbolAttr, readTraitSymbol, writeTraitSymbol>(
        kTraitSymbolAttr),
    entryKind<TraitSymbolArrayAttr,
              readListEntry<TraitSymbolArrayAttr, TraitSymbolAttr>,
              writeListEntry<TraitSymbolArrayAttr>>(kTraitSymbolArrayAttr),
    entryKind<GetWitnessAttr, readGetWitness, writeGetWitness>(kGetWitnessAttr),
    // Compilation and function queries.
    entryKind<CompileOffloadClosureAttr,
              readTargetFuncQuery<CompileOffloadClosureAttr>,
              writeTargetFuncQuery<CompileOffloadClosureAttr>>(
        kCompileOffloadClosureAttr),
    entryKind<GetLinkageNameAttr, readTargetFuncQuery<GetLinkageNameAttr>,
              writeTargetFuncQuery<GetLinkageNameAttr>>(kGetLinkageNameAttr),
    entryKind<LinkageNameAttr, readLinkageName, writeLinkageName>(
        kLinkageNameAttr),
    entryKind<GetSourceNameAttr, readValueAndType<GetSourceNameAttr>,
              writeFuncQuery<GetSourceNameAttr>>(kGetSourceNameAttr),
    // The count's verifier checks its type, which is an index or an index
    // scalar.
    entryKind<GetFunctionParameterCountAttr,
              readValueAndType<GetFunctionParameterCountAttr>,
              writeFuncQuery<GetFunctionParameterCountAttr>>(
        kGetFunctionParameterCountAttr),
    entryKind<GetFunctionParameterNamesAttr,
              readValueAndType<GetFunctionParameterNamesAttr, ParamListType>,
              writeFuncQuery<GetFunctionParameterNamesAttr>>(
        kGetFunctionParameterNamesAttr),
    entryKind<GetFunctionIsRaisingAttr,
              readValueAndType<GetFunctionIsRaisingAttr, IntegerType>,
              writeFuncQuery<GetFunctionIsRaisingAttr>>(
        kGetFunctionIsRaisingAttr),
    entryKind<CompileAssemblyAttr, readCompileAssembly, writeCompileAssembly>(
        kCompileAssemblyAttr),
    // Type and struct field queries.
    entryKind<GetTypeNameAttr, readTypeQueryWithOperand<GetTypeNameAttr, Type>,
              writeGetTypeName>(kGetTypeNameAttr),
    entryKind<StructFieldTypesAttr,
              readValueAndType<StructFieldTypesAttr, ParamListType>,
              writeTypeQuery<StructFieldTypesAttr>>(kStructFieldTypesAttr),
    entryKind<StructFieldNamesAttr,
              readValueAndType<StructFieldNamesAttr, ParamListType>,
              writeTypeQuery<StructFieldNamesAttr>>(kStructFieldNamesAttr),
    entryKind<StructFieldIndexByNameAttr,
              readTypeQueryWithOperand<StructFieldIndexByNameAttr, IndexType>,
              writeFieldByName<StructFieldIndexByNameAttr>>(
        kStructFieldIndexByNameAttr),
    entryKind<StructFieldTypeByNameAttr,
              readTypeQueryWithOperand<StructFieldTypeByNameAttr, Type>,
              writeFieldByName<StructFieldTypeByNameAttr>>(
        kStructFieldTypeByNameAttr),
    entryKind<StructFieldOffsetByIndexAttr,
              readTypeQueryWithOperand<StructFieldOffsetByIndexAttr, TypedAttr>,
              writeStructFieldOffsetByIndex>(kStructFieldOffsetByIndexAttr),
    entryKind<StructFieldOffsetByNameAttr,
              readTypeQueryWithOperand<StructFieldOffsetByNameAttr, TypedAttr>,
              writeStructFieldOffsetByName>(kStructFieldOffsetByNameAttr),
    entryKind<IsStructTypeAttr, readValueAndType<IsStructTypeAttr, IntegerType>,
              writeTypeQuery<IsStructTypeAttr>>(kIsStructTypeAttr),
    entryKind<FnTypeIsCABIAttr, readValueAndType<FnTypeIsCABIAttr, IntegerType>,
              writeTypeQuery<FnTypeIsCABIAttr>>(kFnTypeIsCABIAttr),
    entryKind<GetBaseTypeNameAttr,
              readSingleAttribute<GetBaseTypeNameAttr, TypedAttr>,
              writeGetBaseTypeName>(kGetBaseTypeNameAttr),
};

} // namespace

// `kinds` has internal linkage in this anonymous namespace, so other tables can use the same name,
// and this getter is the way to reach it from outside.
ArrayRef<AttributeKind> Q::BROX::bytecode::getQueryKinds() { return kinds; }
