//===- BROXAttrsBytecodeMetadata.cpp - Entries of constraints, metadata ---===//
//
// The bytecode entries of the constraints and metadata
// (BROXAttrsMetadata.td): constraints, parameter and function metadata,
// parameter lists of generators and the LLVM bitcode libraries to link.
//
//===----------------------------------------------------------------------===//

#include "BROXAttrsBytecode.h"

#include "Dialect/BROX/IR/BROXAttrs.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::bytecode;

namespace {

// The proposition and the location must be present, but the message may be missing. In that case
// it stays null and is passed to `rebuild` that way.
Attribute readConstraint(Reader &reader) {
  TypedAttr proposition;
  LocationAttr loc;
  StringAttr message;
  if (failed(reader.readAttribute(proposition)) ||
      failed(reader.readAttribute(loc)) ||
      failed(reader.readOptionalAttribute(message)))
    return {};
  return rebuild<ConstraintAttr>(reader, proposition, loc, message);
}

void writeConstraint(ConstraintAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getProposition());
  writer.writeAttribute(attr.getLoc());
  writer.writeOptionalAttribute(attr.getMessage());
}

// The two enumerators are stored as neighbouring varints with nothing to tell them apart. If one
// side swapped them, a number valid in both enumerations would be read without an error and with
// the wrong meaning, so keep this order equal to that of `writePogMetadata`.
Attribute readPogMetadata(Reader &reader) {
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

void writePogMetadata(PogMetadataAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getName());
  writer.writeVarInt(static_cast<uint32_t>(attr.getPassingKind()));
  writer.writeVarInt(static_cast<uint32_t>(attr.getVariadic()));
  // A parameter without a default is recorded as missing, which the reader turns back into a null
  // `defaultValue`.
  writer.writeOptionalAttribute(attr.getDefaultValue());
}

// Reads a counted list of conventions, then the effects, then optional metadata. The conventions
// are plain enumerators, not attributes, so `readAttributeList` does not fit and `readListOf`
// takes a callback that decodes one element.
Attribute readFnMetadata(Reader &reader) {
  SmallVector<ArgConvention> conventions;
  // Stored as a 16-bit value, unlike the other enumerations here, so it is read with `readEnum`
  // and `uint16_t` instead of `readI32Enum`.
  FnEffects effects;
  FnMetadataAttrInterface metadata;
  if (failed(readListOf(reader, conventions,
                        [&](ArgConvention &convention) {
                          // Fills the element passed by reference; its result tells `readListOf`
                          // whether the number named a convention.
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

void writeFnMetadata(FnMetadataAttr attr, Writer &writer) {
  ArrayRef<ArgConvention> conventions = attr.getArgConventions();
  // The count is written by hand because `writeAttributes` handles only attributes. Three
  // conventions give the varint 3, then three numbers, then the effects; with no conventions, a 0
  // is followed directly by the effects.
  writer.writeVarInt(conventions.size());
  for (ArgConvention convention : conventions)
    writer.writeVarInt(static_cast<uint32_t>(convention));
  // The cast has the same width as the `uint16_t` the reader asks for; change both together.
  writer.writeVarInt(static_cast<uint16_t>(attr.getFnEffects()));
  writer.writeOptionalAttribute(attr.getMetadata());
}

// Each list has its own count, which marks where the first ends. Two pogs and one constraint are
// stored as 2, two references, 1, one reference, and then the convention. The element classes make
// a list with any other attribute in it fail to read.
Attribute readPogList(Reader &reader) {
  SmallVector<PogMetadataAttr> pogs;
  SmallVector<ConstraintAttr> constraints;
  ArgConvention convention;
  if (failed(readAttributeList(reader, pogs)) ||
      failed(readAttributeList(reader, constraints)) ||
      failed(readI32Enum(reader, convention, "ArgConvention",
                         symbolizeArgConvention)))
    return {};
  return rebuild<PogListAttr>(reader, ArrayRef<PogMetadataAttr>(pogs),
                              ArrayRef<ConstraintAttr>(constraints),
                              convention);
}

void writePogList(PogListAttr attr, Writer &writer) {
  writer.writeAttributes(attr.getPogs());
  writer.writeAttributes(attr.getBodyConstraints());
  // Written for every list, whatever its pogs are, because the reader expects a number here each
  // time.
  writer.writeVarInt(static_cast<uint32_t>(attr.getOrigVariadicConvention()));
}

Attribute readLLVMBitcodeLib(Reader &reader) {
  // The flag is stored as a `BoolAttr` reference, not as a raw bool, so both sides use the
  // attribute calls for it.
  BoolAttr used;
  Attribute library;
  if (failed(reader.readAttribute(used)) ||
      failed(reader.readAttribute(library)))
    return {};
  return rebuild<LLVMBitcodeLibAttr>(reader, used, library);
}

void writeLLVMBitcodeLib(LLVMBitcodeLibAttr attr, Writer &writer) {
  writer.writeAttribute(attr.getUsed());
  writer.writeAttribute(attr.getLibrary());
}

// `LLVMBitcodeLibArrayAttr` needs no functions of its own: the shared list shape stores references
// to its elements, and each element is decoded through the `LLVMBitcodeLibAttr` entry. A kind
// added here also needs a code in `AttributeCode`.
constexpr AttributeKind kinds[] = {
    entryKind<ConstraintAttr, readConstraint, writeConstraint>(kConstraintAttr),
    entryKind<PogMetadataAttr, readPogMetadata, writePogMetadata>(
        kPogMetadataAttr),
    entryKind<FnMetadataAttr, readFnMetadata, writeFnMetadata>(kFnMetadataAttr),
    entryKind<PogListAttr, readPogList, writePogList>(kPogListAttr),
    entryKind<LLVMBitcodeLibAttr, readLLVMBitcodeLib, writeLLVMBitcodeLib>(
        kLLVMBitcodeLibAttr),
    entryKind<LLVMBitcodeLibArrayAttr,
              readListEntry<LLVMBitcodeLibArrayAttr, LLVMBitcodeLibAttr>,
              writeListEntry<LLVMBitcodeLibArrayAttr>>(
        kLLVMBitcodeLibArrayAttr),
};

} // namespace

// Hands the entries to `getAttributeTable`, which dispatches by code; without this call the kinds
// above would have no entry there.
ArrayRef<AttributeKind> Q::BROX::bytecode::getMetadataKinds() { return kinds; }
