//===- InterpreterBytecode.cpp - Bytecode encoding of the interp dialect --===//
//
// Every record is a varint code selecting the class, then the class's fields.
// Memory images travel in transform-cache entries and precompiled packages,
// so every value read is checked before anything is built from it: memory
// kinds and address spaces before they are narrowed, handle alignments, and
// the verifiers of memory spaces and memrefs.
//
// Written by hand rather than with `mlir-tblgen -gen-bytecode`, for the
// reasons given at the top of the Q dialect's bytecode: the generated list
// readers reserve a stored count before reading an element (a damaged count
// aborts in the allocator instead of failing at the end of the data), and
// the checked construction and narrowing checks would all be C++ snippets in
// the .td.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "IR/Support/BytecodeReading.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace Q;

namespace {

// The codes are part of the stored format.
enum AttributeCode : uint64_t {
  // Writer and reader share these values: writeAttribute puts one in front of each record and
  // readInterpAttribute picks the field reader from it. Renumbering an entry would make stored
  // data decode as another class, so a new class needs an unused value plus a case on both sides.
  kPointerAttr = 0,
  kMemoryHandleAttr = 1,
  kMemoryBlobAttr = 2,
  kMemorySpaceAttr = 3,
  kMemRefAttr = 4,
  kStoreToMemAttr = 5,
  kUninitMemAttr = 6,
  kMemoryModelAttr = 7,
  kSymbolArrayAttr = 8,
  kCoordinateAttr = 9,
};

// Accepts any signed 64-bit address; nothing here ties it to a blob that exists.
Attribute readPointer(DialectBytecodeReader &reader) {
  int64_t addr;
  Type type;
  if (failed(reader.readSignedVarInt(addr)) || failed(reader.readType(type)))
    return {};
  return PointerAttr::get(addr, type);
}

Attribute readMemoryHandle(DialectBytecodeReader &reader) {
  uint64_t alignment;
  ArrayRef<char> bytes;
  bool isString;
  // The fields carry no tags, so this order must stay that of the writer: alignment, bytes, string
  // flag. The chain stops at the first failure, before an unset local can be used.
  if (failed(reader.readVarInt(alignment)) || failed(reader.readBlob(bytes)) ||
      failed(reader.readBool(isString)))
    return {};
  // The verifier refuses alignments the context's allocator should not be
  // asked for before the bytes are copied; the copy is aligned wherever the
  // bytes lie in the buffer.
  ArrayRef<uint8_t> data = asBytes(bytes);
  // This blob only borrows the reader's buffer, so it must not outlive the call that builds the
  // attribute.
  AlignedBlob blob{alignment, data.data(), data.size(), isString};
  // A refused blob is reported through the reader's diagnostics and gives a null attribute, which
  // callers treat like a failed read.
  return MemoryHandleAttr::getChecked([&] { return reader.emitError(); },
                                      reader.getContext(), blob);
}

Attribute readMemoryBlob(DialectBytecodeReader &reader) {
  MemoryHandleAttr handle;
  uint64_t kind;
  if (failed(reader.readAttribute(handle)) || failed(reader.readVarInt(kind)))
    return {};
  // The test runs on the full 64-bit value because a cast to the enum first could fold a large
  // number onto a valid kind.
  if (kind > kMaxMemoryKind) {
    reader.emitError() << "invalid memory kind " << kind << "; expected 0 to "
                       << kMaxMemoryKind;
    return {};
  }
  SmallVector<PointerRegion> regions;
  // Fills one region per call, in the order writeMemoryBlob emits: offset, blobIndex, blobOffset.
  // The first field that fails ends the whole list.
  if (failed(readListOf(reader, regions, [&](PointerRegion &region) {
        return success(succeeded(reader.readSignedVarInt(region.offset)) &&
                       succeeded(reader.readSignedVarInt(region.blobIndex)) &&
                       succeeded(reader.readSignedVarInt(region.blobOffset)));
      })))
    return {};
  SmallVector<int64_t> symbolRegions;
  if (failed(readListOf(reader, symbolRegions, [&](int64_t &offset) {
        return reader.readSignedVarInt(offset);
      })))
    return {};
  uint32_t addressSpace;
  // A stored 4294967296 (2^32) is refused here; a plain cast to uint32_t would turn it into
  // address space 0.
  if (failed(readNarrowVarInt(reader, addressSpace, [&](uint64_t raw) {
        reader.emitError() << "invalid address space " << raw
                           << "; expected a 32-bit value";
      })))
    return {};
  return MemoryBlobAttr::get(handle, static_cast<MemoryKind>(kind), regions,
                             symbolRegions, addressSpace);
}

Attribute readMemorySpace(DialectBytecodeReader &reader) {
  SmallVector<MemoryBlobAttr> blobs;
  if (failed(readAttributeList(reader, blobs)))
    return {};
  // Built only once the whole list has been read, since the verifier judges the blobs together as
  // one space.
  return MemorySpaceAttr::getChecked([&] { return reader.emitError(); },
                                     reader.getContext(),
                                     ArrayRef<MemoryBlobAttr>(blobs));
}

Attribute readMemRef(DialectBytecodeReader &reader) {
  MemoryModelAttr model;
  int64_t index, offset;
  Type type;
  if (failed(reader.readAttribute(model)) ||
      failed(reader.readSignedVarInt(index)) ||
      failed(reader.readSignedVarInt(offset)) || failed(reader.readType(type)))
    return {};
  return MemRefAttr::getChecked([&] { return reader.emitError(); },
                                reader.getContext(), model, index, offset,
                                type);
}

Attribute readStoreToMem(DialectBytecodeReader &reader) {
  TypedAttr value;
  Type type;
  // The typed readAttribute also fails when the stored attribute is not of the requested class, so
  // value is a non-null TypedAttr afterwards.
  if (failed(reader.readAttribute(value)) || failed(reader.readType(type)))
    return {};
  return StoreToMemAttr::get(value, type);
}

Attribute readUninitMem(DialectBytecodeReader &reader) {
  Type type;
  if (failed(reader.readType(type)))
    return {};
  return UninitMemAttr::get(type);
}

Attribute readMemoryModel(DialectBytecodeReader &reader) {
  MemorySpaceAttr memory;
  SymbolArrayAttr symbols;
  int64_t self;
  if (failed(reader.readAttribute(memory)) ||
      failed(reader.readAttribute(symbols)) ||
      failed(reader.readSignedVarInt(self)))
    return {};
  // The sign is tested before the cast because a negative number would become a huge unsigned one.
  // With three blobs, -1, 0, 1 and 2 pass, while -2 and 3 are refused. Reading memory first is
  // what makes its blob count available here.
  if (self < -1 ||
      (self >= 0 && static_cast<uint64_t>(self) >= memory.getValue().size())) {
    reader.emitError() << "invalid self blob index " << self
                       << "; expected -1 (none) or a blob index";
    return {};
  }
  // Turns the stored -1 back into an empty optional, so the sentinel does not reach the attribute.
  std::optional<int64_t> selfBlobIndex;
  if (self >= 0)
    selfBlobIndex = self;
  return MemoryModelAttr::get(reader.getContext(), memory, symbols,
                              selfBlobIndex);
}

Attribute readSymbolArray(DialectBytecodeReader &reader) {
  SmallVector<TypedAttr> values;
  if (failed(readAttributeList(reader, values)))
    return {};
  return SymbolArrayAttr::get(reader.getContext(), values);
}

// Offset and slot are plain varints, unlike the signed fields of the other records. The two
// encodings do not mix: a signed varint is zigzag-coded, so a 1 written as signed would be read
// here as 2.
Attribute readCoordinate(DialectBytecodeReader &reader) {
  uint64_t offset, refSlot;
  Type type;
  if (failed(reader.readVarInt(offset)) || failed(reader.readVarInt(refSlot)) ||
      failed(reader.readType(type)))
    return {};
  return CoordinateAttr::get(reader.getContext(), offset, refSlot, type);
}

// Counterpart of readMemoryBlob; a field added or moved in one has to change in the other, or the
// fields after it are read from the wrong place.
void writeMemoryBlob(MemoryBlobAttr blob, DialectBytecodeWriter &writer) {
  writer.writeVarInt(kMemoryBlobAttr);
  writer.writeAttribute(blob.getHandle());
  writer.writeVarInt(static_cast<uint64_t>(blob.getKind()));
  // The count is the only thing that tells the reader where the list ends. Two regions give a 2
  // followed by six signed varints; an empty list is a single 0.
  writer.writeVarInt(blob.getPointerRegions().size());
  for (const PointerRegion &region : blob.getPointerRegions()) {
    writer.writeSignedVarInt(region.offset);
    writer.writeSignedVarInt(region.blobIndex);
    writer.writeSignedVarInt(region.blobOffset);
  }
  writer.writeVarInt(blob.getSymbolRegions().size());
  for (int64_t offset : blob.getSymbolRegions())
    writer.writeSignedVarInt(offset);
  writer.writeVarInt(blob.getAddressSpace());
}

} // namespace

// Reads the code and hands the rest of the record to the matching reader. Failure at any level
// comes back as a null attribute.
static Attribute readInterpAttribute(DialectBytecodeReader &reader) {
  uint64_t code;
  if (failed(reader.readVarInt(code)))
    return {};
  switch (code) {
  case kPointerAttr:
    return readPointer(reader);
  case kMemoryHandleAttr:
    return readMemoryHandle(reader);
  case kMemoryBlobAttr:
    return readMemoryBlob(reader);
  case kMemorySpaceAttr:
    return readMemorySpace(reader);
  case kMemRefAttr:
    return readMemRef(reader);
  case kStoreToMemAttr:
    return readStoreToMem(reader);
  case kUninitMemAttr:
    return readUninitMem(reader);
  case kMemoryModelAttr:
    return readMemoryModel(reader);
  case kSymbolArrayAttr:
    return readSymbolArray(reader);
  case kCoordinateAttr:
    return readCoordinate(reader);
  default:
    // The length of an unknown record cannot be told from its code, so reading stops with an error
    // instead of skipping it.
    reader.emitError() << "unknown attribute code: " << code;
    return {};
  }
}

Attribute InterpreterDialectBytecodeInterface::readAttribute(
    DialectBytecodeReader &reader) const {
  // Records nest: a memref names a model, the model a space, the space its blobs and each blob a
  // handle. Reading one attribute can therefore lead to reading others, and entry goes through
  // readNestedEntry rather than straight to the switch.
  return readNestedEntry(reader, readInterpAttribute);
}

Type InterpreterDialectBytecodeInterface::readType(
    DialectBytecodeReader &reader) const {
  // writeType below emits no type records, so there is no valid one to decode.
  reader.emitError("unknown attribute");
  return {};
}

// Each case writes the code first and then the fields in the order of the matching reader. An
// attribute of any other class writes nothing and returns failure, which lets MLIR's bytecode
// writer fall back to the textual form.
LogicalResult InterpreterDialectBytecodeInterface::writeAttribute(
    Attribute attribute, DialectBytecodeWriter &writer) const {
  return llvm::TypeSwitch<Attribute, LogicalResult>(attribute)
      .Case([&](PointerAttr attr) {
        writer.writeVarInt(kPointerAttr);
        writer.writeSignedVarInt(attr.getAddr());
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](MemoryHandleAttr attr) {
        AlignedBlob blob = attr.getMemory();
        writer.writeVarInt(kMemoryHandleAttr);
        writer.writeVarInt(blob.alignment);
        // The writer may keep a pointer to these bytes until the bytecode is finished. They belong
        // to the attribute's storage in the context, not to the local blob, so they live long
        // enough.
        writer.writeOwnedBlob(asChars(blob.getBytes()));
        writer.writeOwnedBool(blob.isString);
        return success();
      })
      .Case([&](MemoryBlobAttr attr) {
        writeMemoryBlob(attr, writer);
        return success();
      })
      .Case([&](MemorySpaceAttr attr) {
        writer.writeVarInt(kMemorySpaceAttr);
        // Emits the number of elements and then each one, the layout readAttributeList expects.
        writer.writeAttributes(attr.getValue());
        return success();
      })
      .Case([&](MemRefAttr attr) {
        writer.writeVarInt(kMemRefAttr);
        writer.writeAttribute(attr.getModel());
        writer.writeSignedVarInt(attr.getIndex());
        writer.writeSignedVarInt(attr.getOffset());
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](StoreToMemAttr attr) {
        writer.writeVarInt(kStoreToMemAttr);
        writer.writeAttribute(attr.getValue());
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](UninitMemAttr attr) {
        writer.writeVarInt(kUninitMemAttr);
        writer.writeType(attr.getType());
        return success();
      })
      .Case([&](MemoryModelAttr attr) {
        writer.writeVarInt(kMemoryModelAttr);
        writer.writeAttribute(attr.getMemory());
        writer.writeAttribute(attr.getSymbols());
        // No blob index is negative, so -1 is free to mean that there is none; the field must stay
        // signed for that.
        writer.writeSignedVarInt(attr.getSelfBlobIndex().value_or(-1));
        return success();
      })
      .Case([&](SymbolArrayAttr attr) {
        writer.writeVarInt(kSymbolArrayAttr);
        writer.writeAttributes(attr.getValue());
        return success();
      })
      .Case([&](CoordinateAttr attr) {
        writer.writeVarInt(kCoordinateAttr);
        writer.writeVarInt(attr.getOffset());
        writer.writeVarInt(attr.getRefSlot());
        writer.writeType(attr.getType());
        return success();
      })
      .Default([](Attribute) { return failure(); });
}

LogicalResult
InterpreterDialectBytecodeInterface::writeType(Type,
                                               DialectBytecodeWriter &) const {
  return failure();
}
