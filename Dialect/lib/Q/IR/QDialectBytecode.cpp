//===- QDialectBytecode.cpp - Bytecode encoding of the Q dialect ----------===//
//
// Every entry is a varint code selecting the class, then the class's fields.
// Outside input reaches the readers, so every value is checked by the
// class's verifier before anything is built from it.
//
// Written by hand rather than with `mlir-tblgen -gen-bytecode`. The generator
// reproduces the codes, the dispatch, the "unknown attribute code" message
// and every byte the writers emit, but its readers lack what these have:
// - `Array<...>` reads lists with `DialectBytecodeReader::readList`, which
//   reserves the stored count before reading an element, so a damaged count
//   of 2^64 - 1 aborts in the allocator instead of failing at the end of the
//   data;
// - it has no optional field: the presence flag and the width behind it
//   would be a C++ snippet, and `KnownWidthAPInt<"1">` reads the flag as a
//   1-bit APInt, which cannot hold a damaged byte such as 2, so "invalid
//   presence flag 2; expected 0 or 1" cannot be reported;
// - checked construction, the typed list elements and the target's texts
//   (triple, data layout, relocation model) are C++ snippets in the .td too.
// What would remain generated is the switch over codes. A dialect whose
// entries are plain fields of the stock kinds, with no list read from
// outside input, can use the generator; a stored format that must survive
// damaged files is better written like this one.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Q/IR/QDialectBytecode.h"

#include "Dialect/Q/IR/QAttrs.h"
#include "Dialect/Q/IR/QTypes.h"
#include "IR/Support/BytecodeReading.h"
#include "IR/Support/SymbolNames.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypeInterfaces.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q;

namespace {

// The codes are part of the stored format.
enum AttributeCode : uint64_t {
  kStringArrayAttr = 0,
  kTypeArrayAttr = 1,
  kPrimitiveArrayAttr = 2,
  kArrayElementsAttr = 3,
  kAlignedBytesAttr = 4,
  kMultiLineStringAttr = 5,
  kTargetInfoAttr = 6,
  kSymbolRefArrayAttr = 7,
};

enum TypeCode : uint64_t {
  kArrayType = 0,
  kAlignedBytesType = 1,
};

template <typename ListAttrT, typename ElementT>
Attribute readListAttr(DialectBytecodeReader &reader) {
  SmallVector<ElementT> elements;
  if (failed(readAttributeList(reader, elements)))
    return {};
  return ListAttrT::get(reader.getContext(), elements);
}

Attribute readSymbolRefArray(DialectBytecodeReader &reader) {
  SmallVector<SymbolRefAttr> symbols;
  if (failed(readSymbolNameList(reader, symbols)))
    return {};
  return SymbolRefArrayAttr::get(reader.getContext(), symbols);
}

template <typename ListAttrT>
void writeListAttr(ListAttrT list, uint64_t code,
                   DialectBytecodeWriter &writer) {
  writer.writeVarInt(code);
  writer.writeAttributes(list.getValue());
}

Attribute readPrimitiveArray(DialectBytecodeReader &reader) {
  ArrayRef<char> blob;
  Type elementType;
  if (failed(reader.readBlob(blob)) || failed(reader.readType(elementType)))
    return {};
  return PrimitiveArrayAttr::getChecked([&] { return reader.emitError(); },
                                        asBytes(blob), elementType);
}

Attribute readArrayElements(DialectBytecodeReader &reader) {
  PrimitiveArrayAttr data;
  ShapedType type;
  if (failed(reader.readAttribute(data)) || failed(reader.readType(type)))
    return {};
  return ArrayElementsAttr::getChecked([&] { return reader.emitError(); },
                                       reader.getContext(), data, type);
}

Attribute readAlignedBytes(DialectBytecodeReader &reader) {
  ArrayRef<char> blob;
  uint64_t align;
  if (failed(reader.readBlob(blob)) || failed(reader.readVarInt(align)))
    return {};
  // The verifier refuses alignments the context's allocator cannot honour
  // before the bytes are copied.
  return AlignedBytesAttr::getChecked([&] { return reader.emitError(); },
                                      reader.getContext(), asBytes(blob),
                                      align);
}

Attribute readTargetInfo(DialectBytecodeReader &reader) {
  StringRef triple, arch, stdlibPlugin, features, dataLayout, relocationModel;
  int64_t simdBitWidth;
  std::optional<int64_t> indexBitWidth;
  StringRef tuneCpu, acceleratorArch, abi;
  if (failed(reader.readString(triple)) || failed(reader.readString(arch)) ||
      failed(reader.readString(stdlibPlugin)) ||
      failed(reader.readString(features)) ||
      failed(reader.readString(dataLayout)) ||
      failed(reader.readString(relocationModel)) ||
      failed(reader.readSignedVarInt(simdBitWidth)) ||
      failed(readOptional(reader, indexBitWidth, readIntegral)) ||
      failed(reader.readString(tuneCpu)) ||
      failed(reader.readString(acceleratorArch)) ||
      failed(reader.readString(abi)))
    return {};

  ErrorOr<DataLayout> layout = DataLayout::parse(dataLayout);
  if (!layout) {
    reader.emitError(layout.getError());
    return {};
  }
  ErrorOr<llvm::Reloc::Model> model = symbolizeRelocationModel(relocationModel);
  if (!model) {
    // MLIR's reader says nothing when an entry fails silently.
    reader.emitError(model.getError());
    return {};
  }
  return TargetInfoAttr::getChecked(
      [&] { return reader.emitError(); }, reader.getContext(),
      llvm::Triple(triple), arch, stdlibPlugin, features, layout.takeValue(),
      *model, simdBitWidth, indexBitWidth, tuneCpu, acceleratorArch, abi);
}

void writeTargetInfo(TargetInfoAttr target, DialectBytecodeWriter &writer) {
  MLIRContext *context = target.getContext();
  // The writer keeps only a reference to each string until the file is
  // complete, and these two texts are temporaries: intern them.
  StringRef triple = StringAttr::get(context, target.getTriple().str());
  StringRef relocationModel = StringAttr::get(
      context, stringifyRelocationModel(target.getRelocationModel()));

  writer.writeVarInt(kTargetInfoAttr);
  writer.writeOwnedString(triple);
  writer.writeOwnedString(target.getArch());
  writer.writeOwnedString(target.getStdlibPlugin());
  writer.writeOwnedString(target.getFeatures());
  writer.writeOwnedString(target.getDataLayout().getLayoutString());
  writer.writeOwnedString(relocationModel);
  writer.writeSignedVarInt(target.getSimdBitWidth());
  std::optional<int64_t> indexBitWidth = target.getIndexBitWidth();
  writer.writeAPIntWithKnownWidth(llvm::APInt(1, indexBitWidth.has_value()));
  if (indexBitWidth)
    writer.writeVarInt(static_cast<uint64_t>(*indexBitWidth));
  writer.writeOwnedString(target.getTuneCpu());
  writer.writeOwnedString(target.getAcceleratorArch());
  writer.writeOwnedString(target.getAbi());
}

} // namespace

LogicalResult Q::readIntegral(DialectBytecodeReader &reader, int64_t &value) {
  uint64_t raw;
  if (failed(reader.readVarInt(raw)))
    return failure();
  value = static_cast<int64_t>(raw);
  return success();
}

static Attribute readQAttribute(DialectBytecodeReader &reader) {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case kStringArrayAttr:
    return readListAttr<StringArrayAttr, StringAttr>(reader);
  case kTypeArrayAttr: {
    SmallVector<Type> types;
    if (failed(readTypeList(reader, types)))
      return {};
    return TypeArrayAttr::get(reader.getContext(), types);
  }
  case kPrimitiveArrayAttr:
    return readPrimitiveArray(reader);
  case kArrayElementsAttr:
    return readArrayElements(reader);
  case kAlignedBytesAttr:
    return readAlignedBytes(reader);
  case kMultiLineStringAttr:
    return readListAttr<MultiLineStringAttr, StringAttr>(reader);
  case kTargetInfoAttr:
    return readTargetInfo(reader);
  case kSymbolRefArrayAttr:
    return readSymbolRefArray(reader);
  default:
    reader.emitError() << "unknown attribute code: " << code;
    return {};
  }
}

static Type readQType(DialectBytecodeReader &reader) {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case kArrayType: {
    int64_t size;
    Type elementType;
    if (failed(reader.readSignedVarInt(size)) ||
        failed(reader.readType(elementType)))
      return {};
    return ArrayType::getChecked([&] { return reader.emitError(); }, size,
                                 elementType);
  }
  case kAlignedBytesType: {
    uint64_t size, align;
    if (failed(reader.readVarInt(size)) || failed(reader.readVarInt(align)))
      return {};
    // Checked: a size beyond the signed dimension range has no shape.
    return AlignedBytesType::getChecked([&] { return reader.emitError(); },
                                        reader.getContext(), size, align);
  }
  default:
    reader.emitError() << "unknown attribute code: " << code;
    return {};
  }
}

Attribute
QDialectBytecodeInterface::readAttribute(DialectBytecodeReader &reader) const {
  return readNestedEntry(reader, readQAttribute);
}

Type QDialectBytecodeInterface::readType(DialectBytecodeReader &reader) const {
  return readNestedEntry(reader, readQType);
}

LogicalResult
QDialectBytecodeInterface::writeAttribute(Attribute attribute,
                                          DialectBytecodeWriter &writer) const {
  return llvm::TypeSwitch<Attribute, LogicalResult>(attribute)
      .Case([&](StringArrayAttr list) {
        writeListAttr(list, kStringArrayAttr, writer);
        return success();
      })
      .Case([&](TypeArrayAttr list) {
        writer.writeVarInt(kTypeArrayAttr);
        writer.writeTypes(list.getValue());
        return success();
      })
      .Case([&](PrimitiveArrayAttr array) {
        writer.writeVarInt(kPrimitiveArrayAttr);
        writer.writeOwnedBlob(asChars(array.getData()));
        writer.writeType(array.getElementType());
        return success();
      })
      .Case([&](ArrayElementsAttr array) {
        writer.writeVarInt(kArrayElementsAttr);
        writer.writeAttribute(array.getData());
        writer.writeType(array.getType());
        return success();
      })
      .Case([&](AlignedBytesAttr bytes) {
        writer.writeVarInt(kAlignedBytesAttr);
        writer.writeOwnedBlob(asChars(bytes.getData()));
        writer.writeVarInt(bytes.getAlign());
        return success();
      })
      .Case([&](MultiLineStringAttr lines) {
        writeListAttr(lines, kMultiLineStringAttr, writer);
        return success();
      })
      .Case([&](TargetInfoAttr target) {
        writeTargetInfo(target, writer);
        return success();
      })
      .Case([&](SymbolRefArrayAttr list) {
        writeListAttr(list, kSymbolRefArrayAttr, writer);
        return success();
      })
      .Default([](Attribute) { return failure(); });
}

LogicalResult
QDialectBytecodeInterface::writeType(Type type,
                                     DialectBytecodeWriter &writer) const {
  return llvm::TypeSwitch<Type, LogicalResult>(type)
      .Case([&](ArrayType array) {
        writer.writeVarInt(kArrayType);
        writer.writeSignedVarInt(array.getSize());
        writer.writeType(array.getElementType());
        return success();
      })
      .Case([&](AlignedBytesType bytes) {
        writer.writeVarInt(kAlignedBytesType);
        writer.writeVarInt(bytes.getSize());
        writer.writeVarInt(bytes.getAlign());
        return success();
      })
      .Default([](Type) { return failure(); });
}
