//===- BytecodeReading.cpp - One operation from a bytecode buffer ---------===//
//
// Buffers come from files and caches, so they may be damaged or crafted.
// MLIR's reader sizes tables and allocations from counts in the file before
// it reads what they count (strings, dialects, operation names, properties,
// attributes and types, block arguments, results, operands, successors,
// regions, blocks, values), and trusts some sizes it reads; its builtin
// dialect reserves room for the lists of its attributes and types before it
// reads them. Those are checked here first by walking the sections the way
// MLIR's reader does, without building any attribute, type or operation;
// everything else is left to MLIR's reader, which reports it.
//
//===----------------------------------------------------------------------===//

#include "IR/Support/BytecodeReading.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Bytecode/Encoding.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/CheckedArithmetic.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace mlir;

bool Q::BytecodeCursor::readByte(uint8_t &byte) {
  if (rest.empty())
    return false;
  byte = rest.front();
  rest = rest.drop_front();
  return true;
}

bool Q::BytecodeCursor::readBytes(uint64_t count,
                                  llvm::ArrayRef<uint8_t> &bytes) {
  if (count > rest.size())
    return false;
  bytes = rest.take_front(count);
  rest = rest.drop_front(count);
  return true;
}

bool Q::BytecodeCursor::readVarInt(uint64_t &value) {
  uint8_t first;
  if (!readByte(first))
    return false;
  unsigned length = first == 0 ? 9 : llvm::countr_zero(first) + 1;
  llvm::ArrayRef<uint8_t> tail;
  if (!readBytes(length - 1, tail))
    return false;
  uint64_t raw = 0;
  for (auto [index, byte] : llvm::enumerate(tail))
    raw |= uint64_t(byte) << (8 * index);
  value = length == 9 ? raw : ((raw << 8) | first) >> length;
  return true;
}

bool Q::BytecodeCursor::skipPadding(uint64_t alignment) {
  // MLIR's reader takes the alignment as a 32-bit number; following it keeps
  // this walk on the same bytes as the reader.
  uint32_t truncated = static_cast<uint32_t>(alignment);
  if (!llvm::isPowerOf2_32(truncated))
    return false;
  uint8_t padding;
  while (reinterpret_cast<uintptr_t>(rest.data()) & (truncated - 1))
    if (!readByte(padding) || padding != bytecode::kAlignmentByte)
      return false;
  return true;
}

bool Q::BytecodeCursor::readSection(uint8_t &id,
                                    llvm::ArrayRef<uint8_t> &data) {
  uint8_t idAndAligned;
  uint64_t length, alignment;
  if (!readByte(idAndAligned) || !readVarInt(length))
    return false;
  id = idAndAligned & 0x7F;
  if (id >= bytecode::Section::kNumSections)
    return false;
  if ((idAndAligned & 0x80) &&
      (!readVarInt(alignment) || !skipPadding(alignment)))
    return false;
  return readBytes(length, data);
}

namespace {

/// What the check found: nothing to object to, or what is wrong.
using Finding = std::optional<std::string>;

Finding overrun(llvm::StringRef table) {
  return ("the " + table + " section counts more entries than it holds").str();
}

Finding cutShort(llvm::StringRef table) {
  return ("the " + table + " section ends before its last entry").str();
}

/// Reads a count of entries that take at least one byte each.
bool readCount(Q::BytecodeCursor &section, uint64_t &count, bool &fits) {
  if (!section.readVarInt(count))
    return false;
  fits = count <= section.size();
  return true;
}

/// The string table: a count, the strings' sizes in reverse order, then the
/// strings. MLIR drops the last byte of each string as its terminator, so a
/// size of zero would make a string that reaches across the address space.
/// The strings go to `strings`, in their table order.
Finding checkStrings(llvm::ArrayRef<uint8_t> data,
                     std::vector<llvm::StringRef> &strings) {
  Q::BytecodeCursor section(data);
  uint64_t numStrings, size;
  bool fits;
  if (!readCount(section, numStrings, fits))
    return cutShort("string");
  if (!fits)
    return overrun("string");
  std::vector<uint64_t> sizes;
  for (uint64_t i = 0; i < numStrings; ++i) {
    if (!section.readVarInt(size))
      return cutShort("string");
    if (size == 0)
      return llvm::StringLiteral(
                 "the string section holds a string without its terminator")
          .str();
    sizes.push_back(size);
  }
  // The last size read is that of the first string; the strings are taken
  // from the end of the section backwards, as MLIR's reader takes them.
  strings.assign(numStrings, llvm::StringRef());
  uint64_t end = data.size();
  for (uint64_t i = 0; i < numStrings; ++i) {
    if (sizes[i] > end)
      return overrun("string");
    end -= sizes[i];
    strings[numStrings - 1 - i] = llvm::StringRef(
        reinterpret_cast<const char *>(data.data()) + end, sizes[i] - 1);
  }
  return std::nullopt;
}

/// The dialects, each a name with an optional version section, then (since
/// version 4) the number of operation names that the groups after it hold.
/// The dialects' name indices go to `names`.
Finding checkDialects(llvm::ArrayRef<uint8_t> data, uint64_t version,
                      std::vector<uint64_t> &names) {
  Q::BytecodeCursor section(data);
  uint64_t numDialects, entry, numOpNames;
  bool fits;
  if (!readCount(section, numDialects, fits))
    return cutShort("dialect");
  if (!fits)
    return overrun("dialect");
  for (uint64_t i = 0; i < numDialects; ++i) {
    if (!section.readVarInt(entry))
      return cutShort("dialect");
    bool versioned = version >= bytecode::kDialectVersioning;
    names.push_back(versioned ? entry >> 1 : entry);
    if (!versioned || !(entry & 1))
      continue;
    uint8_t id;
    llvm::ArrayRef<uint8_t> versionData;
    if (!section.readSection(id, versionData))
      return cutShort("dialect");
  }
  if (version >= bytecode::kElideUnknownBlockArgLocation) {
    if (!readCount(section, numOpNames, fits))
      return cutShort("dialect");
    if (!fits)
      return overrun("dialect");
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// The attribute and type entries
//===----------------------------------------------------------------------===//

/// An entry of the attribute and type section.
struct AttrTypeEntry {
  llvm::ArrayRef<uint8_t> data;
  /// In the builtin dialect's own encoding, rather than text.
  bool builtin;
  /// A builtin entry written as text.
  bool builtinText = false;
};

/// Reads the fields of one builtin entry. MLIR's builtin reader reserves room
/// for every list before it reads the elements, so a damaged count aborts or
/// exhausts memory; every element takes a byte at least, so no sound count
/// exceeds the bytes left in its entry.
class BuiltinEntryReader {
public:
  explicit BuiltinEntryReader(llvm::ArrayRef<uint8_t> entry) : reader(entry) {}

  bool readVarInt(uint64_t &value) { return reader.readVarInt(value); }
  bool skip() {
    uint64_t value;
    return readVarInt(value);
  }
  /// A count, then when `elementBytes` is set, that many elements of so many
  /// bytes each; when `varInts` is set, that many varints.
  bool list(bool varInts = false, uint64_t elementBytes = 0) {
    uint64_t count;
    if (!readVarInt(count))
      return fail(cutShort(kTable));
    if (count > reader.size())
      return fail(overrun(kTable));
    llvm::ArrayRef<uint8_t> bytes;
    for (uint64_t i = 0; (varInts || elementBytes) && i < count; ++i)
      if (varInts ? !skip() : !reader.readBytes(elementBytes, bytes))
        return fail(cutShort(kTable));
    return true;
  }
  /// A value of more than 64 bits is a count of words, then the words.
  bool wideValue(uint64_t width) {
    return width <= 64 || list(/*varInts=*/true);
  }
  bool fail(Finding found) {
    fault = std::move(found);
    return false;
  }

  Finding fault;

private:
  static constexpr llvm::StringLiteral kTable = "attribute and type";
  Q::BytecodeCursor reader;
};

/// The width in bits of the values of a builtin type entry, when it is an
/// integer or floating-point type whose attributes MLIR reads by that width.
uint64_t valueWidth(const AttrTypeEntry &type) {
  if (!type.builtin)
    return 0;
  BuiltinEntryReader reader(type.data);
  uint64_t code, widthAndSignedness;
  if (!reader.readVarInt(code))
    return 0;
  switch (code) {
  case 0: // IntegerType
    return reader.readVarInt(widthAndSignedness) ? widthAndSignedness >> 2 : 0;
  case 1: // IndexType
    return 64;
  case 7: // Float80Type
    return 80;
  case 8: // Float128Type
    return 128;
  default:
    return 0;
  }
}

/// Entries that do not read to their end are left to MLIR's reader, which
/// reports them; those below hold what it would take on trust.
Finding checkBuiltinType(llvm::ArrayRef<uint8_t> entry) {
  BuiltinEntryReader reader(entry);
  uint64_t code, value;
  if (!reader.readVarInt(code))
    return std::nullopt;
  switch (code) {
  case 0: // IntegerType
    // MLIR builds the type unchecked, and an integer attribute of it then
    // sizes its value by the width.
    if (reader.readVarInt(value) && (value >> 2) > IntegerType::kMaxWidth)
      return llvm::StringLiteral("the attribute and type section holds an "
                                 "integer type wider than MLIR allows")
          .str();
    break;
  case 2: // FunctionType
    if (reader.list(/*varInts=*/true))
      (void)reader.list();
    break;
  case 10: // MemRefType
  case 13: // RankedTensorType
  case 15: // TupleType
  case 19: // VectorType
    (void)reader.list();
    break;
  case 11: // MemRefType with a memory space
  case 14: // RankedTensorType with an encoding
    if (reader.skip())
      (void)reader.list();
    break;
  case 20: // VectorType with scalable dimensions, a byte each
    if (reader.list(/*varInts=*/false, /*elementBytes=*/1))
      (void)reader.list();
    break;
  default:
    break;
  }
  return reader.fault;
}

Finding checkBuiltinAttribute(llvm::ArrayRef<uint8_t> entry,
                              llvm::ArrayRef<AttrTypeEntry> types) {
  BuiltinEntryReader reader(entry);
  uint64_t code, type;
  if (!reader.readVarInt(code))
    return std::nullopt;
  switch (code) {
  case 0:  // ArrayAttr
  case 1:  // DictionaryAttr
  case 12: // FusedLoc
  case 13: // FusedLoc with metadata
    (void)reader.list();
    break;
  case 5: // SymbolRefAttr
    if (reader.skip())
      (void)reader.list();
    break;
  case 8: // IntegerAttr
  case 9: // FloatAttr
    // Wide values give their number of words, which MLIR allocates.
    if (reader.readVarInt(type) && type < types.size())
      (void)reader.wideValue(valueWidth(types[type]));
    break;
  default:
    break;
  }
  return reader.fault;
}

/// The dense attributes of the builtin dialect, checked against their types.
/// MLIR's reader builds them unchecked: data shorter than its type is read
/// past its end, an element type without a size or a dynamic shape stops the
/// process, and string elements are counted by the shape before they are
/// read. The types are rebuilt in a context of their own, as far as their
/// shape and element type go, so that MLIR's own rules decide.
class DenseElementTypes {
public:
  explicit DenseElementTypes(llvm::ArrayRef<AttrTypeEntry> types)
      : types(types) {}

  Finding check(llvm::ArrayRef<uint8_t> entry);

private:
  static constexpr llvm::StringLiteral kMismatch =
      "the attribute and type section holds dense elements that do not match "
      "their type";

  /// Type `index` as far as dense elements depend on it: a shaped type
  /// becomes the ranked tensor of its shape, with `elementDepth` levels of
  /// element types below it (none: of `none`). Null when it is not a builtin
  /// type, or cannot be read.
  mlir::Type rebuild(uint64_t index, unsigned elementDepth);
  /// The number of elements of a static shape, when it fits.
  static std::optional<int64_t> numElements(llvm::ArrayRef<int64_t> shape) {
    int64_t count = 1;
    for (int64_t dimension : shape) {
      std::optional<int64_t> product =
          dimension < 0 ? std::nullopt : llvm::checkedMul(count, dimension);
      if (!product)
        return std::nullopt;
      count = *product;
    }
    return count;
  }
  /// A type that dense integer or float data can hold.
  static bool isSizedElement(mlir::Type type) {
    if (auto complex = llvm::dyn_cast<mlir::ComplexType>(type))
      type = complex.getElementType();
    return type.isIntOrIndexOrFloat();
  }

  llvm::ArrayRef<AttrTypeEntry> types;
  /// Made when the first dense attribute is checked.
  std::unique_ptr<mlir::MLIRContext> context;
};

mlir::Type DenseElementTypes::rebuild(uint64_t index, unsigned elementDepth) {
  if (index >= types.size())
    return {};
  const AttrTypeEntry &entry = types[index];
  if (!context) {
    context = std::make_unique<mlir::MLIRContext>(
        mlir::MLIRContext::Threading::DISABLED);
    context->getDiagEngine().registerHandler(
        [](mlir::Diagnostic &) { return mlir::success(); });
  }
  if (entry.builtinText) {
    llvm::StringRef text(reinterpret_cast<const char *>(entry.data.data()),
                         entry.data.size());
    mlir::Type type = mlir::parseType(text.rtrim('\0'), context.get());
    if (auto shaped = llvm::dyn_cast_if_present<mlir::ShapedType>(type))
      return shaped.hasRank() ? mlir::RankedTensorType::get(
                                    shaped.getShape(), shaped.getElementType())
                              : mlir::Type();
    return type;
  }
  if (!entry.builtin)
    return {};
  Q::BytecodeCursor reader(entry.data);
  uint64_t code, value;
  if (!reader.readVarInt(code))
    return {};
  mlir::Builder builder(context.get());
  auto readShape = [&](llvm::SmallVectorImpl<int64_t> &shape) {
    uint64_t rank;
    if (!reader.readVarInt(rank) || rank > reader.size())
      return false;
    for (uint64_t i = 0; i < rank; ++i) {
      if (!reader.readVarInt(value))
        return false;
      // Signed varints are zigzag-encoded.
      shape.push_back(static_cast<int64_t>((value >> 1) ^ -(value & 1)));
    }
    return true;
  };
  auto shapedType = [&](llvm::ArrayRef<int64_t> shape) -> mlir::Type {
    uint64_t element;
    if (!reader.readVarInt(element))
      return {};
    // Without element levels, only the shape counts.
    mlir::Type elementType = elementDepth == 0
                                 ? builder.getNoneType()
                                 : rebuild(element, elementDepth - 1);
    if (!elementType || llvm::any_of(shape, [](int64_t d) { return d < 0; }))
      return {};
    return mlir::RankedTensorType::get(shape, elementType);
  };
  llvm::SmallVector<int64_t> shape;
  switch (code) {
  case 0: // IntegerType
    if (!reader.readVarInt(value) ||
        (value >> 2) > mlir::IntegerType::kMaxWidth)
      return {};
    return mlir::IntegerType::get(
        context.get(), value >> 2,
        static_cast<mlir::IntegerType::SignednessSemantics>(value & 3));
  case 1:
    return builder.getIndexType();
  case 3:
    return builder.getBF16Type();
  case 4:
    return builder.getF16Type();
  case 5:
    return builder.getF32Type();
  case 6:
    return builder.getF64Type();
  case 7:
    return builder.getF80Type();
  case 8:
    return builder.getF128Type();
  case 9: { // ComplexType
    if (elementDepth == 0 || !reader.readVarInt(value))
      return {};
    mlir::Type element = rebuild(value, elementDepth - 1);
    return element && (llvm::isa<mlir::FloatType, mlir::IntegerType>(element))
               ? mlir::ComplexType::get(element)
               : mlir::Type();
  }
  case 11: // MemRefType with a memory space
  case 14: // RankedTensorType with an encoding
    if (!reader.readVarInt(value))
      return {};
    [[fallthrough]];
  case 10: // MemRefType
  case 13: // RankedTensorType
  case 19: // VectorType
    return readShape(shape) ? shapedType(shape) : mlir::Type();
  case 20: { // VectorType with scalable dimensions, a byte each
    llvm::ArrayRef<uint8_t> flags;
    if (!reader.readVarInt(value) || !reader.readBytes(value, flags))
      return {};
    return readShape(shape) ? shapedType(shape) : mlir::Type();
  }
  default:
    return {};
  }
}

Finding DenseElementTypes::check(llvm::ArrayRef<uint8_t> entry) {
  Q::BytecodeCursor reader(entry);
  uint64_t code, type, value;
  if (!reader.readVarInt(code) || code < 17 || code > 19 ||
      !reader.readVarInt(type))
    return std::nullopt;
  auto blob = [&](llvm::ArrayRef<uint8_t> &data) {
    return reader.readVarInt(value) && reader.readBytes(value, data);
  };
  llvm::ArrayRef<uint8_t> data;
  switch (code) {
  case 17: { // DenseArrayAttr: its element type, its size, its data
    mlir::Type element = rebuild(type, 1);
    uint64_t size;
    if (!reader.readVarInt(size) || !blob(data))
      return std::nullopt;
    if (!element ||
        !(element.isInteger() || llvm::isa<mlir::FloatType>(element)))
      return kMismatch.str();
    uint64_t elementBytes =
        llvm::divideCeil(element.getIntOrFloatBitWidth(), 8);
    if (size > data.size() || size * elementBytes != data.size())
      return kMismatch.str();
    return std::nullopt;
  }
  case 18: { // DenseIntOrFPElementsAttr: its shaped type, its data
    auto shaped = llvm::dyn_cast_if_present<mlir::ShapedType>(rebuild(type, 3));
    if (!blob(data))
      return std::nullopt;
    bool splat;
    if (!shaped || !isSizedElement(shaped.getElementType()) ||
        !numElements(shaped.getShape()) ||
        !mlir::DenseElementsAttr::isValidRawBuffer(shaped, Q::asChars(data),
                                                   splat))
      return kMismatch.str();
    return std::nullopt;
  }
  default: { // DenseStringElementsAttr: its shaped type, splat, strings
    auto shaped = llvm::dyn_cast_if_present<mlir::ShapedType>(rebuild(type, 0));
    uint64_t isSplat;
    if (!reader.readVarInt(isSplat))
      return std::nullopt;
    std::optional<int64_t> count =
        shaped ? numElements(shaped.getShape()) : std::nullopt;
    // Each string is a varint of a byte at least.
    if (!count || (!isSplat && uint64_t(*count) > reader.size()))
      return kMismatch.str();
    return std::nullopt;
  }
  }
}

/// The entries of the attribute and type section as one graph: attribute i
/// is node i, type i is node `numAttributes + i`; an edge leads from a
/// builtin entry to each attribute and type it refers to.
class BuiltinReferences {
public:
  BuiltinReferences(llvm::ArrayRef<AttrTypeEntry> attributes,
                    llvm::ArrayRef<AttrTypeEntry> types)
      : numAttributes(attributes.size()), numTypes(types.size()) {
    edgesBegin.reserve(numAttributes + numTypes + 1);
    for (const AttrTypeEntry &attribute : attributes)
      addNode(attribute, &BuiltinReferences::readAttributeReferences);
    for (const AttrTypeEntry &type : types)
      addNode(type, &BuiltinReferences::readTypeReferences);
    edgesBegin.push_back(edges.size());
  }

  /// Whether some entries refer to each other in a cycle. MLIR's reader
  /// reads a referred entry inside the entry that refers to it and, past a
  /// certain depth, defers it and reads it again later; the builtin entries
  /// of a cycle are deferred again each time, without end. (Entries of our
  /// own dialects count their nesting themselves, see `readNestedEntry`.)
  bool hasCycle() const;

private:
  using ReadFn = void (BuiltinReferences::*)();

  void addNode(const AttrTypeEntry &entry, ReadFn read) {
    edgesBegin.push_back(edges.size());
    if (!entry.builtin)
      return;
    Q::BytecodeCursor cursor(entry.data);
    reader = &cursor;
    (this->*read)();
  }

  /// The builtin dialect's encoding, field by field, as far as its last
  /// reference. Reading stops where an entry ends early or is damaged:
  /// MLIR's reader reports that.
  void readAttributeReferences();
  void readTypeReferences();

  bool reference(uint64_t tableSize, uint64_t firstNode) {
    uint64_t index;
    if (!reader->readVarInt(index))
      return false;
    // References outside the table are MLIR's reader's to report.
    if (index < tableSize)
      edges.push_back(firstNode + index);
    return true;
  }
  bool attribute() { return reference(numAttributes, 0); }
  bool type() { return reference(numTypes, numAttributes); }
  /// A count, then that many of `element`.
  template <typename ElementFn> bool list(ElementFn &&element) {
    uint64_t count;
    if (!reader->readVarInt(count))
      return false;
    for (uint64_t i = 0; i < count; ++i)
      if (!element())
        return false;
    return true;
  }
  bool attributes() {
    return list([&] { return attribute(); });
  }
  bool types() {
    return list([&] { return type(); });
  }
  bool shape() {
    return list([&] {
      uint64_t dimension;
      return reader->readVarInt(dimension);
    });
  }

  uint64_t numAttributes, numTypes;
  /// Node i's edges are `edges[edgesBegin[i] .. edgesBegin[i + 1])`.
  std::vector<uint64_t> edgesBegin, edges;
  Q::BytecodeCursor *reader = nullptr;
};

void BuiltinReferences::readAttributeReferences() {
  uint64_t code, string;
  if (!reader->readVarInt(code))
    return;
  switch (code) {
  case 0:  // ArrayAttr
  case 12: // FusedLoc
    (void)attributes();
    break;
  case 1: // DictionaryAttr: names and values
    (void)list([&] { return attribute() && attribute(); });
    break;
  case 3: // StringAttr with a type
    (void)(reader->readVarInt(string) && type());
    break;
  case 4:  // FlatSymbolRefAttr
  case 11: // FileLineColLoc
  case 21: // DistinctAttr
  case 22: // FileLineColRange
    (void)attribute();
    break;
  case 5: // SymbolRefAttr
    (void)(attribute() && attributes());
    break;
  case 6:  // TypeAttr
  case 8:  // IntegerAttr
  case 9:  // FloatAttr
  case 16: // DenseResourceElementsAttr
  case 17: // DenseArrayAttr
  case 18: // DenseIntOrFPElementsAttr
  case 19: // DenseStringElementsAttr
    (void)type();
    break;
  case 10: // CallSiteLoc
  case 14: // NameLoc
    (void)(attribute() && attribute());
    break;
  case 13: // FusedLoc with metadata
    (void)(attributes() && attribute());
    break;
  case 20: // SparseElementsAttr
    (void)(type() && attribute() && attribute());
    break;
  default:
    break;
  }
}

void BuiltinReferences::readTypeReferences() {
  uint64_t code;
  if (!reader->readVarInt(code))
    return;
  switch (code) {
  case 2: // FunctionType
    (void)(types() && types());
    break;
  case 9:  // ComplexType
  case 16: // UnrankedMemRefType
  case 18: // UnrankedTensorType
    (void)type();
    break;
  case 10: // MemRefType
    (void)(shape() && type() && attribute());
    break;
  case 11: // MemRefType with a memory space
    (void)(attribute() && shape() && type() && attribute());
    break;
  case 13: // RankedTensorType
  case 19: // VectorType
    (void)(shape() && type());
    break;
  case 14: // RankedTensorType with an encoding
    (void)(attribute() && shape() && type());
    break;
  case 15: // TupleType
    (void)types();
    break;
  case 17: // UnrankedMemRefType with a memory space
    (void)(attribute() && type());
    break;
  case 20: { // VectorType with scalable dimensions, a byte each
    llvm::ArrayRef<uint8_t> flag;
    (void)(list([&] { return reader->readBytes(1, flag); }) && shape() &&
           type());
    break;
  }
  default:
    break;
  }
}

bool BuiltinReferences::hasCycle() const {
  // Depth-first, with an explicit stack: a damaged file may chain its
  // entries arbitrarily deep.
  enum : uint8_t { kUnseen, kOnPath, kDone };
  uint64_t numNodes = numAttributes + numTypes;
  std::vector<uint8_t> state(numNodes, kUnseen);
  /// A node on the path, and the next of its edges to follow.
  std::vector<std::pair<uint64_t, uint64_t>> path;
  for (uint64_t root = 0; root < numNodes; ++root) {
    if (state[root] != kUnseen)
      continue;
    state[root] = kOnPath;
    path.push_back({root, edgesBegin[root]});
    while (!path.empty()) {
      auto &[node, next] = path.back();
      if (next == edgesBegin[node + 1]) {
        state[node] = kDone;
        path.pop_back();
        continue;
      }
      uint64_t target = edges[next++];
      if (state[target] == kOnPath)
        return true;
      if (state[target] == kUnseen) {
        state[target] = kOnPath;
        path.push_back({target, edgesBegin[target]});
      }
    }
  }
  return false;
}

/// The attribute and type offsets: two counts, then for each of the two
/// tables, dialect groups that together hold exactly the table's entries,
/// whose sizes add up to no more than the attribute and type section. The
/// builtin dialect's own entries are checked too; `isBuiltin` says which
/// dialect indices are the builtin dialect.
Finding checkAttrTypeOffsets(llvm::ArrayRef<uint8_t> data,
                             llvm::ArrayRef<uint8_t> attrTypes,
                             llvm::function_ref<bool(uint64_t)> isBuiltin) {
  constexpr llvm::StringLiteral kTable = "attribute and type offset";
  Q::BytecodeCursor section(data);
  uint64_t numAttributes, numTypes;
  if (!section.readVarInt(numAttributes) || !section.readVarInt(numTypes))
    return cutShort(kTable);
  if (numAttributes > section.size() ||
      numTypes > section.size() - numAttributes)
    return overrun(kTable);
  std::vector<AttrTypeEntry> attributes, types;
  uint64_t offset = 0;
  for (auto [entries, table] : {std::make_pair(numAttributes, &attributes),
                                std::make_pair(numTypes, &types)}) {
    while (entries != 0) {
      uint64_t dialect, numEntries, sizeAndFlag;
      if (!section.readVarInt(dialect) || !section.readVarInt(numEntries))
        return cutShort(kTable);
      if (numEntries > entries)
        return overrun(kTable);
      bool builtin = isBuiltin(dialect);
      for (uint64_t i = 0; i < numEntries; ++i) {
        if (!section.readVarInt(sizeAndFlag))
          return cutShort(kTable);
        // MLIR adds the sizes up unchecked; a wrapped sum would pass its
        // bounds check.
        uint64_t size = sizeAndFlag >> 1;
        if (size > attrTypes.size() - offset)
          return llvm::StringLiteral(
                     "the attribute and type offset section points past the "
                     "end of the attribute and type section")
              .str();
        table->push_back({attrTypes.slice(offset, size),
                          builtin && (sizeAndFlag & 1),
                          builtin && !(sizeAndFlag & 1)});
        offset += size;
      }
      entries -= numEntries;
    }
  }
  for (const AttrTypeEntry &type : types)
    if (type.builtin)
      if (Finding found = checkBuiltinType(type.data))
        return found;
  if (BuiltinReferences(attributes, types).hasCycle())
    return llvm::StringLiteral("the attribute and type section holds "
                               "entries that refer to each other in a cycle")
        .str();
  DenseElementTypes denseTypes(types);
  for (const AttrTypeEntry &attribute : attributes) {
    if (!attribute.builtin)
      continue;
    if (Finding found = checkBuiltinAttribute(attribute.data, types))
      return found;
    if (Finding found = denseTypes.check(attribute.data))
      return found;
  }
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// The IR section
//===----------------------------------------------------------------------===//

/// Walks the IR section in the order MLIR's reader reads it: a block is a
/// header and its operations; an operation with regions is followed by their
/// blocks, or, when it is isolated from above, by a nested IR section that
/// holds them. The walk keeps its own stack, as the reader does, so that deep
/// nesting costs memory in proportion to the bytes rather than native stack.
///
/// Values are numbered as the reader numbers them, so that the uses of each
/// can be counted: MLIR's reader applies a use-list order given as index
/// pairs without checking the indices against the uses.
class IRWalk {
public:
  explicit IRWalk(uint64_t version) : version(version) {}

  Finding walk(llvm::ArrayRef<uint8_t> data);

private:
  /// The regions of one operation being walked.
  struct Regions {
    std::unique_ptr<Q::BytecodeCursor> ownedReader;
    Q::BytecodeCursor *reader;
    uint64_t regionsLeft;
    uint64_t blocksLeft = 0;
    uint64_t opsLeft = 0;
    /// The values the current region defines.
    uint64_t numValues = 0;
    /// Whether the current region's header has been read.
    bool inRegion = false;
    /// Whether the regions number their values afresh.
    bool isolated = false;
  };

  /// The values visible in an isolated region: those of each region being
  /// walked in it, innermost last.
  struct ValueScope {
    /// The uses of each value, and the uses a use-list order needs it to
    /// have, if it has more than one.
    std::vector<uint64_t> uses, usesNeeded;
    /// For each region, the number of the next value it defines.
    std::vector<uint64_t> nextValues;
  };

  /// Reads the part of an operation before its regions; an operation with
  /// regions pushes them.
  Finding walkOperation(Q::BytecodeCursor &reader);
  Finding walkBlockHeader(Regions &state);
  /// The orders of the uses of `numValues` values, the first of which is
  /// number `firstValue` of the current scope (none when out of range).
  Finding walkUseListOrders(Q::BytecodeCursor &reader, uint64_t numValues,
                            std::optional<uint64_t> firstValue);

  Finding beginRegion(Regions &state, uint64_t numValues);
  Finding endRegion(Regions &state);
  /// Numbers `count` new values of the current region; none when the region
  /// has no room, which MLIR's reader reports.
  std::optional<uint64_t> define(uint64_t count);

  Finding count(Q::BytecodeCursor &reader, uint64_t &value) {
    bool fits;
    if (!readCount(reader, value, fits))
      return cutShort("IR");
    if (!fits)
      return overrun("IR");
    return std::nullopt;
  }
  Finding skipVarInts(Q::BytecodeCursor &reader, uint64_t number) {
    uint64_t value;
    for (uint64_t i = 0; i < number; ++i)
      if (!reader.readVarInt(value))
        return cutShort("IR");
    return std::nullopt;
  }

  uint64_t version;
  std::vector<Regions> stack;
  std::vector<ValueScope> scopes;
  /// The values of every region being walked, and the most there can be:
  /// each is defined in a byte of the section at least.
  uint64_t liveValues = 0, maxValues = 0;
  /// Whether the header being read is the top-level block's.
  bool atTopLevel = false;
};

Finding IRWalk::walk(llvm::ArrayRef<uint8_t> data) {
  maxValues = data.size();
  // The top level is one block of a region of its own.
  Regions top;
  top.ownedReader = std::make_unique<Q::BytecodeCursor>(data);
  top.reader = top.ownedReader.get();
  top.regionsLeft = 1;
  top.isolated = true;
  stack.push_back(std::move(top));
  scopes.emplace_back();
  if (Finding found = beginRegion(stack.back(), 0))
    return found;
  atTopLevel = true;
  if (Finding found = walkBlockHeader(stack.back()))
    return found;
  atTopLevel = false;

  while (!stack.empty()) {
    size_t depth = stack.size();
    bool descended = false;
    while (!descended && stack[depth - 1].regionsLeft != 0) {
      Regions &state = stack[depth - 1];
      Q::BytecodeCursor &reader = *state.reader;
      if (!state.inRegion) {
        uint64_t numBlocks, numValues;
        if (Finding found = count(reader, numBlocks))
          return found;
        if (numBlocks == 0) {
          --state.regionsLeft;
          continue;
        }
        if (Finding found = count(reader, numValues))
          return found;
        state.blocksLeft = numBlocks - 1;
        if (Finding found = beginRegion(state, numValues))
          return found;
        if (Finding found = walkBlockHeader(state))
          return found;
      }
      while (true) {
        while (stack[depth - 1].opsLeft != 0) {
          --stack[depth - 1].opsLeft;
          if (Finding found = walkOperation(*stack[depth - 1].reader))
            return found;
          if (stack.size() != depth) {
            descended = true;
            break;
          }
        }
        if (descended)
          break;
        Regions &current = stack[depth - 1];
        if (current.blocksLeft == 0)
          break;
        --current.blocksLeft;
        if (Finding found = walkBlockHeader(current))
          return found;
      }
      if (!descended) {
        if (Finding found = endRegion(stack[depth - 1]))
          return found;
        --stack[depth - 1].regionsLeft;
      }
    }
    if (!descended) {
      if (stack.back().isolated)
        scopes.pop_back();
      stack.pop_back();
    }
  }
  return std::nullopt;
}

Finding IRWalk::beginRegion(Regions &state, uint64_t numValues) {
  // Every region being walked reserves room for its values at once.
  if (numValues > maxValues - liveValues)
    return overrun("IR");
  liveValues += numValues;
  ValueScope &scope = scopes.back();
  scope.nextValues.push_back(scope.uses.size());
  scope.uses.resize(scope.uses.size() + numValues);
  scope.usesNeeded.resize(scope.uses.size());
  state.numValues = numValues;
  state.inRegion = true;
  return std::nullopt;
}

Finding IRWalk::endRegion(Regions &state) {
  ValueScope &scope = scopes.back();
  uint64_t first = scope.uses.size() - state.numValues;
  for (uint64_t value = first; value < scope.uses.size(); ++value)
    if (scope.uses[value] > 1 && scope.usesNeeded[value] > scope.uses[value])
      return llvm::StringLiteral("the IR section orders the uses of a value "
                                 "by uses it does not have")
          .str();
  scope.uses.resize(first);
  scope.usesNeeded.resize(first);
  scope.nextValues.pop_back();
  liveValues -= state.numValues;
  state.inRegion = false;
  return std::nullopt;
}

std::optional<uint64_t> IRWalk::define(uint64_t count) {
  ValueScope &scope = scopes.back();
  uint64_t &next = scope.nextValues.back();
  if (count > scope.uses.size() - next)
    return std::nullopt;
  uint64_t first = next;
  next += count;
  return first;
}

Finding IRWalk::walkBlockHeader(Regions &state) {
  Q::BytecodeCursor &reader = *state.reader;
  uint64_t opsAndFlag;
  if (!reader.readVarInt(opsAndFlag))
    return cutShort("IR");
  state.opsLeft = opsAndFlag >> 1;
  if (state.opsLeft > reader.size())
    return overrun("IR");
  bool hasArgs = opsAndFlag & 1;
  if (!hasArgs)
    return std::nullopt;
  // MLIR's reader defines the values of the top-level block before it has
  // made room for any.
  if (atTopLevel)
    return llvm::StringLiteral("the IR section gives the top-level block "
                               "arguments")
        .str();

  uint64_t numArgs, typeAndFlag, value;
  if (Finding found = count(reader, numArgs))
    return found;
  for (uint64_t i = 0; i < numArgs; ++i) {
    if (!reader.readVarInt(typeAndFlag))
      return cutShort("IR");
    // Before version 4 every argument has a location; since, a flag says.
    bool hasLocation =
        version < bytecode::kElideUnknownBlockArgLocation || (typeAndFlag & 1);
    if (hasLocation && !reader.readVarInt(value))
      return cutShort("IR");
  }
  std::optional<uint64_t> firstArg = define(numArgs);
  if (version < bytecode::kUseListOrdering)
    return std::nullopt;
  uint8_t hasUseListOrders;
  if (!reader.readByte(hasUseListOrders))
    return cutShort("IR");
  if (hasUseListOrders)
    return walkUseListOrders(reader, numArgs, firstArg);
  return std::nullopt;
}

Finding IRWalk::walkUseListOrders(Q::BytecodeCursor &reader, uint64_t numValues,
                                  std::optional<uint64_t> firstValue) {
  // MLIR's reader takes the orders' value indices on trust: an order for a
  // value that does not exist reaches past the block's arguments or the
  // operation's results.
  auto badOrder = [] {
    return llvm::StringLiteral(
               "the IR section orders the uses of a value that does not exist")
        .str();
  };
  if (numValues == 0)
    return badOrder();
  uint64_t numLists = 1, index = 0, indicesAndFlag, use;
  if (numValues > 1 && !reader.readVarInt(numLists))
    return cutShort("IR");
  for (uint64_t i = 0; i < numLists; ++i) {
    if (numValues > 1 && !reader.readVarInt(index))
      return cutShort("IR");
    if (index >= numValues)
      return badOrder();
    if (!reader.readVarInt(indicesAndFlag))
      return cutShort("IR");
    // Index pairs are read two at a time, past the end of an odd list.
    uint64_t numIndices = indicesAndFlag >> 1;
    bool pairs = indicesAndFlag & 1;
    if (pairs && (numIndices & 1))
      return llvm::StringLiteral("the IR section holds a use-list order of "
                                 "unpaired indices")
          .str();
    // Of a pair, the first index is that of a use, which the reader writes
    // to; MLIR's reader checks the rest of an order.
    uint64_t usesNeeded = 0;
    for (uint64_t j = 0; j < numIndices; ++j) {
      if (!reader.readVarInt(use))
        return cutShort("IR");
      if (pairs && j % 2 == 0)
        usesNeeded = std::max(usesNeeded, use == UINT64_MAX ? use : use + 1);
    }
    if (firstValue) {
      uint64_t &needed = scopes.back().usesNeeded[*firstValue + index];
      needed = std::max(needed, usesNeeded);
    }
  }
  return std::nullopt;
}

Finding IRWalk::walkOperation(Q::BytecodeCursor &reader) {
  namespace Mask = bytecode::OpEncodingMask;
  uint64_t name, location, value;
  uint8_t mask;
  if (!reader.readVarInt(name) || !reader.readByte(mask) ||
      !reader.readVarInt(location))
    return cutShort("IR");
  if ((mask & Mask::kHasAttrs) && !reader.readVarInt(value))
    return cutShort("IR");
  // Native properties are an index into their section; properties of an
  // unregistered operation are an attribute: one number either way.
  if ((mask & Mask::kHasProperties) && !reader.readVarInt(value))
    return cutShort("IR");

  uint64_t numResults = 0, number;
  if (mask & Mask::kHasResults) {
    if (Finding found = count(reader, numResults))
      return found;
    if (Finding found = skipVarInts(reader, numResults))
      return found;
  }
  if (mask & Mask::kHasOperands) {
    if (Finding found = count(reader, number))
      return found;
    std::vector<uint64_t> &uses = scopes.back().uses;
    for (uint64_t i = 0; i < number; ++i) {
      if (!reader.readVarInt(value))
        return cutShort("IR");
      // A value out of range is MLIR's reader's to report.
      if (value < uses.size())
        ++uses[value];
    }
  }
  if (mask & Mask::kHasSuccessors) {
    if (Finding found = count(reader, number))
      return found;
    if (Finding found = skipVarInts(reader, number))
      return found;
  }
  // The results are defined once the operation is read, after its operands.
  std::optional<uint64_t> firstResult = define(numResults);
  if (version >= bytecode::kUseListOrdering && (mask & Mask::kHasUseListOrders))
    if (Finding found = walkUseListOrders(reader, numResults, firstResult))
      return found;
  if (!(mask & Mask::kHasInlineRegions))
    return std::nullopt;

  uint64_t regionsAndFlag;
  if (!reader.readVarInt(regionsAndFlag))
    return cutShort("IR");
  uint64_t numRegions = regionsAndFlag >> 1;
  if (numRegions > reader.size())
    return overrun("IR");
  if (numRegions == 0)
    return std::nullopt;

  Regions child;
  child.reader = &reader;
  child.regionsLeft = numRegions;
  child.isolated = regionsAndFlag & 1;
  if (version >= bytecode::kLazyLoading && child.isolated) {
    uint8_t id;
    llvm::ArrayRef<uint8_t> data;
    if (!reader.readSection(id, data))
      return cutShort("IR");
    if (id != bytecode::Section::kIR)
      return llvm::StringLiteral("the IR section holds regions outside an "
                                 "IR section")
          .str();
    child.ownedReader = std::make_unique<Q::BytecodeCursor>(data);
    child.reader = child.ownedReader.get();
  }
  stack.push_back(std::move(child));
  if (stack.back().isolated)
    scopes.emplace_back();
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// The file
//===----------------------------------------------------------------------===//

Finding checkCounts(llvm::ArrayRef<uint8_t> buffer) {
  Q::BytecodeCursor file(buffer);
  llvm::ArrayRef<uint8_t> magic;
  uint64_t version;
  // MLIR's lazy reader skips the magic unread, taking it as checked, so a
  // buffer without it is read on as bytecode whose counts nobody checked.
  if (!file.readBytes(4, magic) ||
      llvm::StringRef(reinterpret_cast<const char *>(magic.data()), 4) !=
          "ML\xEFR")
    return llvm::StringLiteral("the buffer does not begin with MLIR's "
                               "bytecode magic")
        .str();
  if (!file.readVarInt(version) || version > bytecode::kVersion)
    return std::nullopt;
  for (uint8_t byte = 1; byte != 0;)
    if (!file.readByte(byte))
      return std::nullopt;

  // MLIR's reader frames every section before it reads any: a file whose
  // framing fails is rejected without a count being used.
  std::array<std::optional<llvm::ArrayRef<uint8_t>>,
             bytecode::Section::kNumSections>
      sections;
  while (!file.empty()) {
    uint8_t id;
    llvm::ArrayRef<uint8_t> data;
    if (!file.readSection(id, data) || sections[id])
      return std::nullopt;
    sections[id] = data;
  }
  auto section = [&](bytecode::Section::ID id) {
    return sections[id].value_or(llvm::ArrayRef<uint8_t>());
  };

  std::vector<llvm::StringRef> strings;
  if (!section(bytecode::Section::kString).empty())
    if (Finding found =
            checkStrings(section(bytecode::Section::kString), strings))
      return found;
  std::vector<uint64_t> dialectNames;
  if (!section(bytecode::Section::kDialect).empty())
    if (Finding found = checkDialects(section(bytecode::Section::kDialect),
                                      version, dialectNames))
      return found;
  if (!section(bytecode::Section::kProperties).empty()) {
    Q::BytecodeCursor properties(section(bytecode::Section::kProperties));
    uint64_t count;
    bool fits;
    if (!readCount(properties, count, fits))
      return cutShort("properties");
    if (!fits)
      return overrun("properties");
  }
  if (sections[bytecode::Section::kAttrTypeOffset])
    if (Finding found = checkAttrTypeOffsets(
            *sections[bytecode::Section::kAttrTypeOffset],
            section(bytecode::Section::kAttrType), [&](uint64_t dialect) {
              return dialect < dialectNames.size() &&
                     dialectNames[dialect] < strings.size() &&
                     strings[dialectNames[dialect]] == "builtin";
            }))
      return found;
  if (sections[bytecode::Section::kIR])
    return IRWalk(version).walk(*sections[bytecode::Section::kIR]);
  return std::nullopt;
}

} // namespace

Q::ErrorOrSuccess Q::checkBytecodeCounts(llvm::MemoryBufferRef buffer) {
  llvm::ArrayRef<uint8_t> bytes(
      reinterpret_cast<const uint8_t *>(buffer.getBufferStart()),
      buffer.getBufferSize());
  if (Finding found = checkCounts(bytes))
    return Error("malformed bytecode: " + *found);
  return SuccessType();
}

OwningOpRef<Operation *> Q::readOpFromBytecodeFile(llvm::MemoryBufferRef buffer,
                                                   const ParserConfig &config) {
  MLIRContext *context = config.getContext();
  auto fileLoc = [&] {
    return FileLineColLoc::get(
        StringAttr::get(context, buffer.getBufferIdentifier()), 0, 0);
  };
  ErrorOrSuccess checked = checkBytecodeCounts(buffer);
  if (!checked) {
    emitError(fileLoc()) << checked.getError();
    return {};
  }

  // Whatever the read leaves in the block dies with it on every path. A few
  // of MLIR's own readers refuse a damaged entry without a word; the
  // refusal is then reported here, so no damaged file is refused silently.
  Block block;
  bool reported = false;
  LogicalResult read = success();
  {
    ScopedDiagnosticHandler watch(context, [&](Diagnostic &diagnostic) {
      if (diagnostic.getSeverity() == DiagnosticSeverity::Error)
        reported = true;
      return failure(); // Handed on to the handlers before this one.
    });
    read = readBytecodeFile(buffer, &block, config);
  }
  if (failed(read)) {
    if (!reported)
      emitError(fileLoc()) << "bytecode file is damaged: an entry could not "
                              "be read";
    return {};
  }
  // A file that reads but holds another number of operations is refused
  // too, and says so: the caller sees only the missing operation.
  if (!llvm::hasSingleElement(block)) {
    emitError(fileLoc()) << "bytecode file holds "
                         << block.getOperations().size()
                         << " top-level operations instead of one; store "
                            "exactly one operation per file";
    return {};
  }
  Operation &op = block.front();
  op.remove();
  return &op;
}

//===----------------------------------------------------------------------===//
// Nested entries
//===----------------------------------------------------------------------===//

namespace {
/// Real IR nests far less deeply.
constexpr unsigned kMaxNesting = 512;
thread_local unsigned nesting = 0;

/// Reading a file makes progress in every few entry reads; this many
/// failures in a row without one success mean a cycle.
constexpr unsigned kMaxFailuresInARow = 100000;
thread_local unsigned failuresInARow = 0;
} // namespace

bool Q::Detail::enterNestedEntry(DialectBytecodeReader &reader) {
  if (nesting >= kMaxNesting) {
    reader.emitError() << "attributes and types nest more than " << kMaxNesting
                       << " deep; the bytecode is damaged, an entry may "
                          "refer to itself";
    return false;
  }
  if (failuresInARow >= kMaxFailuresInARow) {
    // Failing without reading a reference defers nothing, so the read of
    // the file ends.
    failuresInARow = 0;
    reader.emitError() << "attributes and types refer to each other in a "
                          "cycle; the bytecode is damaged";
    return false;
  }
  ++nesting;
  return true;
}

void Q::Detail::leaveNestedEntry(bool succeeded) {
  --nesting;
  failuresInARow = succeeded ? 0 : failuresInARow + 1;
}
