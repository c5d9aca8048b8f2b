//===- BROXAttrsBytecodeSymbols.cpp - Entries of bindings and symbols -----===//
//
// The bytecode entries of the bindings and symbols (BROXAttrsSymbols.td):
// parameter bindings, generator and instance references, dtype constants,
// symbol and function-pointer constants, generators and the target. Trait
// references have no entry.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXBinding.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "llvm/ADT/APInt.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// Stores parameter bindings, references to symbols, dtype constants, generators and the target.
// Readers gather the fields in the order written and pass them to `rebuild`, while a binding is
// constructed through its own entry point and checked again when that fails, to find the message
// to report. Symbol references with parameter values share one pair of templates. A failed reader
// returns a null attribute, and the table at the end links each pair to its kind.
Attribute readBindParams(Reader &reader) {
  TypedAttr generator;
  SmallVector<TypedAttr> values;
  // May stay null: the field is optional, and the optional read and write keep a missing array
  // distinct from an empty one.
  DenseBoolArrayAttr discharged;
  if (failed(reader.readAttribute(generator)) ||
      failed(readAttributeList(reader, values)) ||
      failed(reader.readOptionalAttribute(discharged)))
    return {};
  if (auto attr =
          BindParamsAttr::getFromBytecode(generator, values, discharged))
    return attr;
  // The binding's own checks say what is wrong with it.
  if (failed(verifyBindParamsBinding([&] { return reader.emitError(); },
                                     generator, values, discharged)))
    return {};
  // Reached when construction failed although the checks found nothing to report. Without this
  // error the null result would come back with no message.
  reader.emitError()
      << "stored 'brox.bind_params' attribute is invalid; the bytecode is "
         "damaged";
  return {};
}

void writeBindParams(BindParamsAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getGenerator());
  // The values carry their own count, so the optional array after them starts at a known place.
  writer.writeAttributes(attr.getParamValues());
  writer.writeOptionalAttribute(attr.getDischarged());
}

Attribute readTypeInstanceRef(Reader &reader) {
  SymbolRefAttr symbol;
  // Any type is accepted at this step, as the class is not narrowed by the read.
  Type type;
  if (failed(readSymbolName(reader, symbol)) || failed(reader.readType(type)))
    return {};
  return rebuild<TypeInstanceRefAttr>(reader, symbol, type);
}

void writeTypeInstanceRef(TypeInstanceRefAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getSymbol());
  writer.writeType(attr.getType());
}

/// The dtype's code in one byte.
Attribute readDTypeConstant(Reader &reader) {
  FailureOr<llvm::APInt> code = reader.readAPIntWithKnownWidth(8);
  BROXDType dtype;
  // The order matters: `code` may be dereferenced only once `failed(code)` is known to be false,
  // and `||` stops before the second operand otherwise. `checkKnownDType` then turns the number
  // into `dtype` or fails.
  if (failed(code) ||
      failed(checkKnownDType(reader, code->getZExtValue(), dtype)))
    return {};
  return rebuild<DTypeConstantAttr>(reader, dtype);
}

void writeDTypeConstant(DTypeConstantAttr attr, Writer &writer) {
  // The width of 8 must equal the one the reader asks for, because the width itself is not stored.
  writer.writeAPIntWithKnownWidth(llvm::APInt(8, attr.getDType().getCode()));
}

Attribute readFuncPtrBitcast(Reader &reader) {
  // Narrowed to a symbol constant, so a callee that is any other kind of attribute fails to load.
  SymbolConstantAttr callee;
  FuncTypeGeneratorType type;
  if (failed(reader.readAttribute(callee)) || failed(reader.readType(type)))
    return {};
  return rebuild<FuncPtrBitcastAttr>(reader, callee, type);
}

void writeFuncPtrBitcast(FuncPtrBitcastAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getCallee());
  writer.writeType(attr.getType());
}

Attribute readGenerator(Reader &reader) {
  SmallVector<Type> inputs;
  TypedAttr body;
  PogListAttr metadata;
  if (failed(readTypeList(reader, inputs)) ||
      failed(reader.readAttribute(body)) ||
      failed(reader.readOptionalAttribute(metadata)))
    return {};
  // The order differs from the stream: the input types are stored first, but the body is passed
  // first. Both orders are fixed, one by `writeGenerator` and one by the builder.
  return rebuild<GeneratorAttr>(reader, body, ArrayRef<Type>(inputs), metadata);
}

void writeGenerator(GeneratorAttr attr, Writer &writer) {
  writer.writeTypes(attr.getInputParamTypes());
  writer.writeAttribute(attr.getBody());
  // Metadata can be absent, so it needs the optional form here and in the reader; the plain write
  // does not take a null attribute.
  writer.writeOptionalAttribute(attr.getMetadata());
}

// Read back by `readSingleAttribute` with `TargetInfoAttr`, so the stored attribute must be of
// that class.
void writeTargetParam(TargetParamAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getTarget());
}

// Both references with values use the same templates and differ in the type they accept: any
// `Type` for a type generator, a `FuncTypeGeneratorType` for a symbol constant.
constexpr AttributeKind kinds[] = {
    entryKind<BindParamsAttr, readBindParams, writeBindParams>(kBindParamsAttr),
    entryKind<TypeGeneratorRefAttr,
              readSymbolWithValues<TypeGeneratorRefAttr, Type>,
              writeSymbolWithValues<TypeGeneratorRefAttr>>(
        kTypeGeneratorRefAttr),
    entryKind<TypeInstanceRefAttr, readTypeInstanceRef, writeTypeInstanceRef>(
        kTypeInstanceRefAttr),
    entryKind<DTypeConstantAttr, readDTypeConstant, writeDTypeConstant>(
        kDTypeConstantAttr),
    entryKind<SymbolConstantAttr,
              readSymbolWithValues<SymbolConstantAttr, FuncTypeGeneratorType>,
              writeSymbolWithValues<SymbolConstantAttr>>(kSymbolConstantAttr),
    entryKind<FuncPtrBitcastAttr, readFuncPtrBitcast, writeFuncPtrBitcast>(
        kFuncPtrBitcastAttr),
    entryKind<GeneratorAttr, readGenerator, writeGenerator>(kGeneratorAttr),
    entryKind<TargetParamAttr,
              readSingleAttribute<TargetParamAttr, TargetInfoAttr>,
              writeTargetParam>(kTargetParamAttr),
};

} // namespace

// Gives out a view and no copy; the entries are constants, so callers can share it.
ArrayRef<AttributeKind> Q::BROX::bytecode::getSymbolKinds() { return kinds; }
