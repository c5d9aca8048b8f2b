//===- BROXAttrsBytecodeDecls.cpp - Entries of declaration properties -----===//
//
// The bytecode entries of the declaration properties (BROXAttrsDecls.td):
// decorators, preserved names, export and tail kinds, link dependencies,
// closure methods, closure and function symbols, and values whose
// construction is deferred.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// Stores the value as one attribute reference. Its reader is the shared `readSingleAttribute` with
// field class `Attribute`, so an attribute of any class reads back here.
void writePreserved(PreservedAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getValue());
}

// The enumeration's name and symbolizer are run-time arguments of `readEnumEntry`, while a table
// entry names a reader that takes only the `Reader`. This wrapper and the two below bind them. A
// stored number the symbolizer does not know gives a null attribute.
Attribute readExportKind(Reader &reader) {
  return readEnumEntry<ExportKindAttr>(reader, "ExportKind",
                                       symbolizeExportKind);
}

Attribute readTailKind(Reader &reader) {
  return readEnumEntry<TailKindAttr>(reader, "TailKind", symbolizeTailKind);
}

Attribute readClosureMethod(Reader &reader) {
  return readEnumEntry<ClosureMethodAttr>(reader, "ClosureMethod",
                                          symbolizeClosureMethod);
}

// The reader differs from the writer's shape on purpose: the table pairs it with the shared
// `writeListEntry`, which stores a plain attribute list. `readSymbolNameList` therefore has to
// accept exactly what `writeAttributes` emits.
Attribute readLinkDependencies(Reader &reader) {
  SmallVector<FlatSymbolRefAttr> symbols;
  if (failed(readSymbolNameList(reader, symbols)))
    return {};
  return rebuild<LinkDependencyArrayAttr>(reader,
                                          ArrayRef<FlatSymbolRefAttr>(symbols));
}

// Reads the fields in the order `writeClosureSymbol` stores them. Nothing in the stream names a
// field, so both functions must keep the same order. The `||` chain stops at the first failure,
// before a later read could start at the wrong place.
Attribute readClosureSymbol(Reader &reader) {
  SymbolRefAttr parent;
  StringAttr nested;
  // Read as an attribute, not as a bare number: the number itself is in the method's own entry,
  // which `readClosureMethod` decodes.
  ClosureMethodAttr method;
  SmallVector<TypedAttr> values;
  FuncTypeGeneratorType type;
  if (failed(readSymbolName(reader, parent)) ||
      failed(reader.readAttribute(nested)) ||
      failed(reader.readAttribute(method)) ||
      failed(readAttributeList(reader, values)) ||
      failed(reader.readType(type)))
    return {};
  return rebuild<ClosureSymbolAttr>(reader, parent, nested, method,
                                    ArrayRef<TypedAttr>(values), type);
}

void writeClosureSymbol(ClosureSymbolAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getParentSymbol());
  writer.writeAttribute(attr.getNestedFuncName());
  writer.writeAttribute(attr.getMethod());
  // The list carries its own count, so with no parameter values a zero is stored and the type
  // follows directly.
  writer.writeAttributes(attr.getParamValues());
  writer.writeType(attr.getType());
}

void writeDeferred(DeferredAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getAttr());
}

// Emits the same layout as `writeListEntry`, which cannot be used because it calls `getValue()`
// and this kind's list comes from `getStrings()`. The table can still pair it with the shared
// `readListEntry`.
void writeAttrCtorDeferred(AttrCtorDeferredAttr attr, Writer &writer) {
  writer.writeAttributes(attr.getStrings());
}

Attribute readToStringDeferred(Reader &reader) {
  Attribute attr;
  // A unit attribute carries no data, so its presence is the whole information. When it was stored
  // as missing, the read succeeds and this stays null.
  UnitAttr elide;
  if (failed(reader.readAttribute(attr)) ||
      failed(reader.readOptionalAttribute(elide)))
    return {};
  return rebuild<ToStringDeferredAttr>(reader, attr, elide);
}

void writeToStringDeferred(ToStringDeferredAttr attr, Writer &writer) {
  // `writeAttribute` needs a non-null value, while the next call also records a null one as
  // missing; the reader uses the matching required and optional forms.
  writer.writeAttribute(attr.getAttr());
  writer.writeOptionalAttribute(attr.getNeedElideType());
}

// Each entry ties a class to its reader, its writer and its stored code. The code is the explicit
// argument, not the position: the codes here run 34 to 38, then 43, 42, 21 and 65 to 67. Entries
// can be reordered, but a code must stay with its kind.
constexpr AttributeKind kinds[] = {
    entryKind<DecoratorsAttr, readListEntry<DecoratorsAttr, TypedAttr>,
              writeListEntry<DecoratorsAttr>>(kDecoratorsAttr),
    entryKind<PreservedAttr, readSingleAttribute<PreservedAttr, Attribute>,
              writePreserved>(kPreservedAttr),
    entryKind<ExportKindAttr, readExportKind, writeEnumEntry<ExportKindAttr>>(
        kExportKindAttr),
    entryKind<LinkDependencyArrayAttr, readLinkDependencies,
              writeListEntry<LinkDependencyArrayAttr>>(
        kLinkDependencyArrayAttr),
    entryKind<TailKindAttr, readTailKind, writeEnumEntry<TailKindAttr>>(
        kTailKindAttr),
    entryKind<ClosureMethodAttr, readClosureMethod,
              writeEnumEntry<ClosureMethodAttr>>(kClosureMethodAttr),
    entryKind<ClosureSymbolAttr, readClosureSymbol, writeClosureSymbol>(
        kClosureSymbolAttr),
    entryKind<FuncSymbolAttr, readSymbolWithValues<FuncSymbolAttr, FuncType>,
              writeSymbolWithValues<FuncSymbolAttr>>(kFuncSymbolAttr),
    entryKind<DeferredAttr, readSingleAttribute<DeferredAttr, Attribute>,
              writeDeferred>(kDeferredAttr),
    entryKind<AttrCtorDeferredAttr,
              readListEntry<AttrCtorDeferredAttr, TypedAttr>,
              writeAttrCtorDeferred>(kAttrCtorDeferredAttr),
    entryKind<ToStringDeferredAttr, readToStringDeferred,
              writeToStringDeferred>(kToStringDeferredAttr),
};

} // namespace

// The result is a view of the array above, which has static storage, so it stays valid for the
// table built from it.
ArrayRef<AttributeKind> Q::BROX::bytecode::getDeclKinds() { return kinds; }
