//===- InterpreterAttrs.cpp - Attributes of the interp dialect ------------===//
//
// Builders, verifiers and the textual form of the interp attributes. Blobs,
// memory spaces, symbol lists and models print in a bare form where they
// stand inside one another; the parsers accept the bare form or a full
// attribute there.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Interp/IR/InterpreterDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/TypeSwitch.h"
#include "llvm/Support/MathExtras.h"

#include <cstring>

using namespace mlir;
using namespace Q;

//===----------------------------------------------------------------------===//
// Plain parameter types
//===----------------------------------------------------------------------===//

StringRef Q::stringifyMemoryKind(MemoryKind kind) {
  switch (kind) {
  case MemoryKind::Heap:
    return "heap";
  case MemoryKind::Stack:
    return "stack";
  case MemoryKind::ConstGlobal:
    return "const_global";
  case MemoryKind::Persistent:
    return "persistent";
  }
  llvm_unreachable("memory kind out of range");
}

std::optional<MemoryKind> Q::symbolizeMemoryKind(StringRef keyword) {
  return llvm::StringSwitch<std::optional<MemoryKind>>(keyword)
      .Case("heap", MemoryKind::Heap)
      .Case("stack", MemoryKind::Stack)
      .Case("const_global", MemoryKind::ConstGlobal)
      .Case("persistent", MemoryKind::Persistent)
      .Default(std::nullopt);
}

AlignedBlob
AlignedBlob::copyInto(StorageUniquer::StorageAllocator &allocator) const {
  AlignedBlob copy = *this;
  // The allocator cannot return an empty block; an empty blob still gets a
  // distinct aligned address so that `data` is aligned in every case.
  void *memory = allocator.allocate(size == 0 ? 1 : size, alignment);
  if (size != 0)
    std::memcpy(memory, data, size);
  copy.data = static_cast<const uint8_t *>(memory);
  return copy;
}

bool Q::isGlobalBlob(MemoryBlobAttr blob) {
  switch (blob.getKind()) {
  case MemoryKind::ConstGlobal:
    return true;
  case MemoryKind::Persistent:
    return blob.getAddressSpace() != 0;
  case MemoryKind::Heap:
  case MemoryKind::Stack:
    return false;
  }
  llvm_unreachable("memory kind out of range");
}

#define GET_ATTRDEF_CLASSES
#include "Dialect/Interp/IR/InterpreterAttrs.cpp.inc"

//===----------------------------------------------------------------------===//
// Shared parsing pieces
//===----------------------------------------------------------------------===//

namespace {

/// The type written after a typed attribute, or none when nothing was.
Type typeOrNone(AsmParser &parser, Type type) {
  return type ? type : NoneType::get(parser.getContext());
}

/// Reads `T` at a place that takes its bare form or a full attribute: the
/// bare form when `isBareStart` consumed its opening token, otherwise any
/// attribute that must be a `T` ("invalid kind of attribute specified").
template <typename T>
FailureOr<T> parseBareOrFull(AsmParser &parser, StringRef what,
                             function_ref<ParseResult()> isBareStart) {
  parser.getContext()->getOrLoadDialect<InterpreterDialect>();
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (succeeded(isBareStart())) {
    Attribute bare = T::parseBody(parser, loc);
    if (!bare)
      return parser.emitError(loc, what), failure();
    return llvm::cast<T>(bare);
  }
  T full;
  if (parser.parseAttribute(full))
    return parser.emitError(loc, what), failure();
  return full;
}

} // namespace

//===----------------------------------------------------------------------===//
// PointerAttr
//===----------------------------------------------------------------------===//

Attribute PointerAttr::parse(AsmParser &parser, Type type) {
  int64_t addr;
  if (parser.parseLess())
    return {};
  if (parser.parseInteger(addr)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse PointerAttr parameter 'addr' which is to "
                     "be a `int64_t`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), addr, typeOrNone(parser, type));
}

void PointerAttr::print(AsmPrinter &printer) const {
  printer << "<" << getAddr() << ">";
}

//===----------------------------------------------------------------------===//
// StoreToMemAttr
//===----------------------------------------------------------------------===//

Attribute StoreToMemAttr::parse(AsmParser &parser, Type type) {
  if (parser.parseLess())
    return {};
  llvm::SMLoc loc = parser.getCurrentLocation();
  TypedAttr value;
  if (parser.parseAttribute(value)) {
    parser.emitError(loc, "failed to parse StoreToMemAttr parameter 'value' "
                          "which is to be a `TypedAttr`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), value, typeOrNone(parser, type));
}

void StoreToMemAttr::print(AsmPrinter &printer) const {
  printer << "<";
  printer.printAttribute(getValue());
  printer << ">";
}

//===----------------------------------------------------------------------===//
// MemoryHandleAttr
//===----------------------------------------------------------------------===//

MemoryHandleAttr MemoryHandleAttr::get(MLIRContext *context, StringRef text) {
  return get(context,
             AlignedBlob{16, reinterpret_cast<const uint8_t *>(text.data()),
                         text.size(), /*isString=*/true});
}

MemoryHandleAttr MemoryHandleAttr::get(MLIRContext *context, uint64_t alignment,
                                       ArrayRef<uint8_t> bytes) {
  return get(context,
             AlignedBlob{alignment, bytes.data(), bytes.size(), false});
}

LogicalResult
MemoryHandleAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                         AlignedBlob memory) {
  if (!llvm::isPowerOf2_64(memory.alignment) ||
      memory.alignment > kMaxMemoryHandleAlignment)
    return emitError() << "memory handle alignment " << memory.alignment
                       << " is not a power of two up to "
                       << kMaxMemoryHandleAlignment;
  return success();
}

namespace {

/// "0x" and hexadecimal digits; an odd count reads as if led by a 0.
std::optional<std::string> decodeHexBlob(StringRef text) {
  if (text.size() < 2 || !text.starts_with("0x"))
    return std::nullopt;
  StringRef digits = text.drop_front(2);
  std::string padded;
  if (digits.size() % 2 != 0) {
    padded = "0" + digits.str();
    digits = padded;
  }
  std::string bytes;
  if (!llvm::tryGetFromHex(digits, bytes))
    return std::nullopt;
  return bytes;
}

} // namespace

Attribute MemoryHandleAttr::parse(AsmParser &parser, Type) {
  OwnedAlignedBlob blob;
  if (parser.parseLess())
    return {};
  llvm::SMLoc alignmentLoc = parser.getCurrentLocation();
  if (parser.parseInteger(blob.alignment) || parser.parseComma())
    return {};
  llvm::SMLoc stringLoc = parser.getCurrentLocation();
  std::string text;
  if (parser.parseString(&text))
    return {};
  if (succeeded(parser.parseOptionalKeyword("string"))) {
    blob.bytes = std::move(text);
    blob.isString = true;
  } else {
    std::optional<std::string> bytes = decodeHexBlob(text);
    if (!bytes) {
      parser.emitError(stringLoc, "expected a hex string blob");
      return {};
    }
    blob.bytes = std::move(*bytes);
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(alignmentLoc); },
                    parser.getContext(), blob.getBlob());
}

void MemoryHandleAttr::print(AsmPrinter &printer) const {
  AlignedBlob blob = getMemory();
  raw_ostream &os = printer.getStream();
  os << "<" << blob.alignment << ", \"";
  if (blob.isString) {
    for (uint8_t byte : blob.getBytes()) {
      if (byte == '\\')
        os << "\\\\";
      else if (llvm::isPrint(byte) && byte != '"')
        os << static_cast<char>(byte);
      else
        os << '\\' << llvm::hexdigit(byte >> 4) << llvm::hexdigit(byte & 0xF);
    }
    os << "\" string>";
    return;
  }
  os << "0x" << llvm::toHex(blob.getBytes()) << "\">";
}

//===----------------------------------------------------------------------===//
// CoordinateAttr
//===----------------------------------------------------------------------===//

Attribute CoordinateAttr::parse(AsmParser &parser, Type type) {
  uint64_t offset, refSlot;
  if (parser.parseLParen())
    return {};
  if (parser.parseInteger(offset)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse CoordinateAttr parameter 'offset' which "
                     "is to be a `uint64_t`");
    return {};
  }
  if (parser.parseComma())
    return {};
  if (parser.parseInteger(refSlot)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse CoordinateAttr parameter 'refSlot' which "
                     "is to be a `uint64_t`");
    return {};
  }
  if (parser.parseRParen())
    return {};
  return get(parser.getContext(), offset, refSlot, typeOrNone(parser, type));
}

void CoordinateAttr::print(AsmPrinter &printer) const {
  printer << "(" << getOffset() << ", " << getRefSlot() << ")";
}

//===----------------------------------------------------------------------===//
// MemoryBlobAttr
//===----------------------------------------------------------------------===//

Attribute MemoryBlobAttr::parseBody(AsmParser &parser, llvm::SMLoc) {
  MemoryHandleAttr handle;
  if (parser.parseAttribute(handle) || parser.parseComma())
    return {};

  llvm::SMLoc kindLoc = parser.getCurrentLocation();
  StringRef keyword;
  if (parser.parseKeyword(&keyword))
    return {};
  std::optional<MemoryKind> kind = symbolizeMemoryKind(keyword);
  if (!kind) {
    parser.emitError(kindLoc, "unknown memory kind '")
        << keyword
        << "'; expected 'heap', 'stack', 'const_global' or 'persistent'";
    return {};
  }

  SmallVector<PointerRegion> regions;
  if (parser.parseComma() ||
      parser.parseCommaSeparatedList(
          AsmParser::Delimiter::Square, [&]() -> ParseResult {
            PointerRegion region;
            if (parser.parseLParen() || parser.parseInteger(region.offset) ||
                parser.parseComma() || parser.parseInteger(region.blobIndex) ||
                parser.parseComma() || parser.parseInteger(region.blobOffset) ||
                parser.parseRParen())
              return failure();
            regions.push_back(region);
            return success();
          }))
    return {};

  SmallVector<int64_t> symbolRegions;
  if (parser.parseComma() ||
      parser.parseCommaSeparatedList(
          AsmParser::Delimiter::Square, [&]() -> ParseResult {
            return parser.parseInteger(symbolRegions.emplace_back());
          }))
    return {};

  uint32_t addressSpace = 0;
  if (succeeded(parser.parseOptionalComma()) &&
      parser.parseInteger(addressSpace))
    return {};
  if (parser.parseRParen())
    return {};
  return get(handle, *kind, regions, symbolRegions, addressSpace);
}

Attribute MemoryBlobAttr::parse(AsmParser &parser, Type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLParen())
    return {};
  return parseBody(parser, loc);
}

void MemoryBlobAttr::printBare(AsmPrinter &printer) const {
  printer << "(";
  printer.printAttribute(getHandle());
  printer << ", " << stringifyMemoryKind(getKind()) << ", [";
  llvm::interleaveComma(
      getPointerRegions(), printer, [&](const PointerRegion &region) {
        printer << "(" << region.offset << ", " << region.blobIndex << ", "
                << region.blobOffset << ")";
      });
  printer << "], [";
  llvm::interleaveComma(getSymbolRegions(), printer);
  printer << "]";
  if (getAddressSpace() != 0)
    printer << ", " << getAddressSpace();
  printer << ")";
}

void MemoryBlobAttr::print(AsmPrinter &printer) const { printBare(printer); }

//===----------------------------------------------------------------------===//
// MemorySpaceAttr
//===----------------------------------------------------------------------===//

namespace {

/// The narrowest pointer any target of the interpreter has; whether a slot
/// holds a pointer of the target's width is checked when an image is loaded.
constexpr uint64_t kMinPointerBytes = 4;

/// Whether a pointer-sized slot at `offset` lies inside `size` bytes.
bool holdsSlot(uint64_t size, int64_t offset) {
  return rangeFits(offset, kMinPointerBytes, size);
}

} // namespace

LogicalResult
MemorySpaceAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                        ArrayRef<MemoryBlobAttr> blobs) {
  int64_t numBlobs = static_cast<int64_t>(blobs.size());
  for (auto [index, blob] : llvm::enumerate(blobs)) {
    if (blob.getKind() == MemoryKind::ConstGlobal &&
        !blob.getPointerRegions().empty())
      return emitError() << "const_global blob #" << index
                         << " cannot have pointer regions";
    uint64_t size = blob.getHandle().getMemory().size;
    for (const PointerRegion &region : blob.getPointerRegions()) {
      if (region.blobIndex < 0 || region.blobIndex >= numBlobs)
        return emitError() << "blob #" << index << " pointer at offset "
                           << region.offset
                           << " has an out-of-bounds blob index: "
                           << region.blobIndex;
      if (!holdsSlot(size, region.offset))
        return emitError() << "blob #" << index << " pointer at offset "
                           << region.offset << " does not fit in the blob's "
                           << size << " bytes";
      uint64_t targetSize =
          blobs[region.blobIndex].getHandle().getMemory().size;
      // A pointer may address the end of its blob, not beyond.
      if (region.blobOffset < 0 ||
          static_cast<uint64_t>(region.blobOffset) > targetSize)
        return emitError() << "blob #" << index << " pointer at offset "
                           << region.offset << " addresses offset "
                           << region.blobOffset << " outside blob #"
                           << region.blobIndex << " of " << targetSize
                           << " bytes";
    }
    for (int64_t offset : blob.getSymbolRegions())
      if (!holdsSlot(size, offset))
        return emitError() << "blob #" << index << " symbol slot at offset "
                           << offset << " does not fit in the blob's " << size
                           << " bytes";
  }
  return success();
}

Attribute MemorySpaceAttr::parseBody(AsmParser &parser, llvm::SMLoc loc) {
  SmallVector<MemoryBlobAttr> blobs;
  auto parseBlob = [&]() -> ParseResult {
    FailureOr<MemoryBlobAttr> blob = parseBareOrFull<MemoryBlobAttr>(
        parser,
        "failed to parse MemorySpaceAttr parameter 'value' which is to "
        "be a `::llvm::ArrayRef<MemoryBlobAttr>`",
        [&] { return parser.parseOptionalLParen(); });
    if (failed(blob))
      return failure();
    blobs.push_back(*blob);
    return success();
  };
  // The opening bracket was read by the caller.
  if (failed(parser.parseOptionalRSquare())) {
    if (parser.parseCommaSeparatedList(parseBlob) || parser.parseRSquare())
      return {};
  }
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    blobs);
}

Attribute MemorySpaceAttr::parse(AsmParser &parser, Type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLSquare())
    return {};
  return parseBody(parser, loc);
}

void MemorySpaceAttr::printBare(AsmPrinter &printer) const {
  printer << "[";
  llvm::interleaveComma(getValue(), printer,
                        [&](MemoryBlobAttr blob) { blob.printBare(printer); });
  printer << "]";
}

void MemorySpaceAttr::print(AsmPrinter &printer) const { printBare(printer); }

//===----------------------------------------------------------------------===//
// SymbolArrayAttr
//===----------------------------------------------------------------------===//

Attribute SymbolArrayAttr::parseBody(AsmParser &parser, llvm::SMLoc) {
  SmallVector<TypedAttr> values;
  llvm::SMLoc listLoc = parser.getCurrentLocation();
  auto parseValue = [&]() -> ParseResult {
    return parser.parseAttribute(values.emplace_back());
  };
  if (failed(parser.parseOptionalRSquare())) {
    if (parser.parseCommaSeparatedList(parseValue) || parser.parseRSquare()) {
      parser.emitError(listLoc, "failed to parse SymbolArrayAttr parameter "
                                "'value' which is to be a "
                                "`::llvm::ArrayRef<TypedAttr>`");
      return {};
    }
  }
  return get(parser.getContext(), values);
}

Attribute SymbolArrayAttr::parse(AsmParser &parser, Type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLSquare())
    return {};
  return parseBody(parser, loc);
}

void SymbolArrayAttr::printBare(AsmPrinter &printer) const {
  printer << "[";
  llvm::interleaveComma(getValue(), printer, [&](TypedAttr value) {
    printer.printAttribute(value);
  });
  printer << "]";
}

void SymbolArrayAttr::print(AsmPrinter &printer) const { printBare(printer); }

//===----------------------------------------------------------------------===//
// MemoryModelAttr
//===----------------------------------------------------------------------===//

Attribute MemoryModelAttr::parseBody(AsmParser &parser, llvm::SMLoc) {
  FailureOr<MemorySpaceAttr> memory = parseBareOrFull<MemorySpaceAttr>(
      parser,
      "failed to parse MemoryModelAttr parameter 'memory' which is to be a "
      "`MemorySpaceAttr`",
      [&] { return parser.parseOptionalLSquare(); });
  if (failed(memory) || parser.parseComma())
    return {};
  FailureOr<SymbolArrayAttr> symbols = parseBareOrFull<SymbolArrayAttr>(
      parser,
      "failed to parse MemoryModelAttr parameter 'symbols' which is to be a "
      "`SymbolArrayAttr`",
      [&] { return parser.parseOptionalLSquare(); });
  if (failed(symbols))
    return {};
  std::optional<int64_t> selfBlobIndex;
  if (succeeded(parser.parseOptionalComma())) {
    llvm::SMLoc selfLoc = parser.getCurrentLocation();
    if (parser.parseKeyword("self") || parser.parseEqual())
      return {};
    int64_t index;
    OptionalParseResult parsed = parser.parseOptionalInteger(index);
    if (parsed.has_value()) {
      if (failed(*parsed)) {
        parser.emitError(selfLoc, "failed to parse MemoryModelAttr parameter "
                                  "'selfBlobIndex' which is to be a "
                                  "`std::optional<int64_t>`");
        return {};
      }
      // The bytecode stores "no index" as -1; any index must name a blob.
      if (index < 0 ||
          static_cast<uint64_t>(index) >= memory->getValue().size()) {
        parser.emitError(selfLoc, "self blob index ")
            << index << " is out-of-bounds";
        return {};
      }
      selfBlobIndex = index;
    }
  }
  if (parser.parseRBrace())
    return {};
  return get(parser.getContext(), *memory, *symbols, selfBlobIndex);
}

Attribute MemoryModelAttr::parse(AsmParser &parser, Type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLBrace())
    return {};
  return parseBody(parser, loc);
}

void MemoryModelAttr::printBare(AsmPrinter &printer) const {
  printer << "{";
  getMemory().printBare(printer);
  printer << ", ";
  getSymbols().printBare(printer);
  if (std::optional<int64_t> self = getSelfBlobIndex())
    printer << ", self = " << *self;
  printer << "}";
}

void MemoryModelAttr::print(AsmPrinter &printer) const { printBare(printer); }

//===----------------------------------------------------------------------===//
// MemRefAttr
//===----------------------------------------------------------------------===//

LogicalResult MemRefAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 MemoryModelAttr model, int64_t index,
                                 int64_t offset, Type type) {
  if (!model || !model.getMemory())
    return emitError() << "memref has no memory model";
  if (index < 0 ||
      index >= static_cast<int64_t>(model.getMemory().getValue().size()))
    return emitError() << "memref blob index " << index << " is out-of-bounds";
  return success();
}

Attribute MemRefAttr::parse(AsmParser &parser, Type type) {
  llvm::SMLoc loc = parser.getCurrentLocation();
  if (parser.parseLess())
    return {};
  FailureOr<MemoryModelAttr> model = parseBareOrFull<MemoryModelAttr>(
      parser,
      "failed to parse MemRefAttr parameter 'model' which is to be a "
      "`MemoryModelAttr`",
      [&] { return parser.parseOptionalLBrace(); });
  if (failed(model) || parser.parseComma())
    return {};
  int64_t index, offset;
  if (parser.parseInteger(index)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse MemRefAttr parameter 'index' which is to "
                     "be a `int64_t`");
    return {};
  }
  if (parser.parseComma())
    return {};
  if (parser.parseInteger(offset)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse MemRefAttr parameter 'offset' which is "
                     "to be a `int64_t`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    *model, index, offset, typeOrNone(parser, type));
}

void MemRefAttr::print(AsmPrinter &printer) const {
  printer << "<";
  getModel().printBare(printer);
  printer << ", " << getIndex() << ", " << getOffset() << ">";
}

//===----------------------------------------------------------------------===//
// UninitMemAttr
//===----------------------------------------------------------------------===//

Attribute UninitMemAttr::parse(AsmParser &parser, Type type) {
  return get(parser.getContext(), typeOrNone(parser, type));
}

void UninitMemAttr::print(AsmPrinter &) const {}

//===----------------------------------------------------------------------===//
// Dialect registration
//===----------------------------------------------------------------------===//

void InterpreterDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "Dialect/Interp/IR/InterpreterAttrs.cpp.inc"
      >();
}

Attribute InterpreterDialect::parseAttribute(DialectAsmParser &parser,
                                             Type type) const {
  llvm::SMLoc typeLoc = parser.getCurrentLocation();
  StringRef mnemonic;
  Attribute attr;
  OptionalParseResult parsed =
      generatedAttributeParser(parser, &mnemonic, type, attr);
  if (parsed.has_value())
    return attr;
  parser.emitError(typeLoc) << "unknown attribute `" << mnemonic
                            << "` in dialect `" << getNamespace() << "`";
  return {};
}

void InterpreterDialect::printAttribute(Attribute attr,
                                        DialectAsmPrinter &printer) const {
  if (succeeded(generatedAttributePrinter(attr, printer)))
    return;
  llvm_unreachable("attribute of another dialect");
}
