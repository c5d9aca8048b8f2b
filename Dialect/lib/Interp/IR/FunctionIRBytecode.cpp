//===- FunctionIRBytecode.cpp - Translating functions to bytecode ---------===//
//
// One pre-order walk over the function body writes every region's header and
// every operation's record into a single buffer. Offsets, not pointers, tie
// records together, so the buffer may move while it grows.
//
//===----------------------------------------------------------------------===//

#include "Dialect/Interp/IR/FunctionIRBytecode.h"

#include "Support/ProcessUtils.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

#include <cstring>
#include <limits>

using namespace Q;

namespace {

constexpr uint64_t kChunk = 32 * 1024;

uint64_t align8(uint64_t value) { return llvm::alignTo(value, 8); }

/// The growing buffer. Every reservation is checked against the 32-bit
/// offsets the records use.
class BytecodeStream {
public:
  BytecodeStream() {
    data = allocate(kChunk);
    capacity = kChunk;
  }
  ~BytecodeStream() { std::free(data); }
  BytecodeStream(const BytecodeStream &) = delete;
  BytecodeStream &operator=(const BytecodeStream &) = delete;

  /// Moves to the next 8-byte boundary and returns it: the offset of the
  /// next record.
  ErrorOr<uint64_t> getNextOffset() {
    uint64_t aligned = align8(pos);
    if (auto grown = ensure(aligned); !grown)
      return grown.takeError();
    pos = aligned;
    return pos;
  }

  /// Reserves `bytes` at the next 8-byte boundary and returns their offset;
  /// the bytes are zeroed so that nothing of an earlier buffer leaks into
  /// padding.
  ErrorOr<uint64_t> reserve(uint64_t bytes) {
    uint64_t start = align8(pos);
    if (bytes > kMaxSize - start)
      return tooLarge();
    if (auto grown = ensure(start + bytes); !grown)
      return grown.takeError();
    std::memset(data + start, 0, bytes);
    pos = start + bytes;
    return start;
  }

  template <typename T> T *at(uint64_t offset) {
    return reinterpret_cast<T *>(data + offset);
  }

  /// Hands the buffer over; the stream is empty afterwards.
  char *release() {
    char *result = data;
    data = nullptr;
    capacity = 0;
    return result;
  }

  uint64_t getPos() const { return pos; }

private:
  /// Offsets are 32-bit: a function whose bytecode would not fit is refused.
  static constexpr uint64_t kMaxSize = std::numeric_limits<uint32_t>::max();

  static Error tooLarge() {
    return Error("function is too large to translate to bytecode; split it "
                 "into smaller functions");
  }

  static char *allocate(uint64_t bytes) {
    auto *memory = static_cast<char *>(alignedAlloc(8, bytes));
    if (!memory)
      llvm::report_bad_alloc_error("out of memory growing function bytecode");
    return memory;
  }

  /// Grows to 32 KiB times the smallest power of two strictly greater than
  /// the number of 32 KiB units `end` needs.
  ErrorOrSuccess ensure(uint64_t end) {
    if (end <= capacity)
      return SuccessType();
    if (end > kMaxSize)
      return tooLarge();
    uint64_t units = llvm::divideCeil(end, kChunk);
    uint64_t newCapacity = kChunk * llvm::NextPowerOf2(units);
    char *grown = allocate(newCapacity);
    std::memcpy(grown, data, capacity);
    std::free(data);
    data = grown;
    capacity = newCapacity;
    return SuccessType();
  }

  char *data = nullptr;
  uint64_t capacity = 0;
  uint64_t pos = 0;
};

class BytecodeBuilder {
public:
  explicit BytecodeBuilder(TargetInfoAttr target) : target(target) {}

  /// Writes `region`; only the function body must have a block, an empty
  /// nested region (an if without else) gets a header without operations.
  /// `parentRecord` is the record of the operation that owns `region`, or
  /// `BytecodeRegion::kNoOffset` for the body.
  ErrorTreeOrSuccess writeRegion(mlir::Region &region, bool isBody,
                                 uint32_t parentRecord);

  BytecodeStream stream;
  llvm::DenseMap<const void *, uint32_t> cfgIndices;
  uint32_t slotCounter = 0;

private:
  ErrorTreeOrSuccess writeOp(mlir::Operation &op, uint32_t parentRecord);
  /// Whether the interpreter may run the record at `recordOffset` as
  /// `control` says, the record's regions written.
  bool fitsControl(mlir::Operation &op, uint64_t recordOffset,
                   const BytecodeControl &control, uint32_t parentRecord);

  uint32_t newSlot(mlir::Value value) {
    uint32_t slot = slotCounter++;
    valueSlots[value] = slot;
    return slot;
  }

  TargetInfoAttr target;
  llvm::DenseMap<mlir::Value, uint32_t> valueSlots;
};

} // namespace

ErrorTreeOrSuccess BytecodeBuilder::writeRegion(mlir::Region &region,
                                                bool isBody,
                                                uint32_t parentRecord) {
  mlir::Location loc = region.getLoc();
  if (region.empty() && !isBody) {
    ErrorOr<uint64_t> header = stream.reserve(sizeof(BytecodeRegion));
    if (!header)
      return ErrorTree(loc, header.takeError());
    stream.at<BytecodeRegion>(*header)->firstOpOffset =
        BytecodeRegion::kNoOffset;
    cfgIndices[&region] = static_cast<uint32_t>(*header);
    return SuccessType();
  }
  // Control moves only between whole regions of structured operations; a
  // region with branches between blocks has no place in this bytecode.
  if (!region.hasOneBlock())
    return ErrorTree(
        loc, Error("cannot translate a region with " +
                   llvm::Twine(llvm::range_size(region.getBlocks())) +
                   " blocks to bytecode; compile-time code must use "
                   "structured control flow with single-block regions"));
  mlir::Block &block = region.front();
  uint64_t numArgs = block.getNumArguments();
  ErrorOr<uint64_t> header =
      stream.reserve(sizeof(BytecodeRegion) + 4 * numArgs);
  if (!header)
    return ErrorTree(loc, header.takeError());
  uint64_t headerOffset = *header;
  ErrorOr<uint64_t> firstOp = stream.getNextOffset();
  if (!firstOp)
    return ErrorTree(loc, firstOp.takeError());
  auto *regionHeader = stream.at<BytecodeRegion>(headerOffset);
  regionHeader->numArgs = static_cast<uint32_t>(numArgs);
  regionHeader->firstOpOffset = static_cast<uint32_t>(*firstOp);
  for (auto [index, argument] : llvm::enumerate(block.getArguments()))
    stream.at<BytecodeRegion>(headerOffset)->argSlots()[index] =
        newSlot(argument);

  for (mlir::Operation &op : block)
    if (auto written = writeOp(op, parentRecord); !written)
      return written.takeError();

  cfgIndices[&region] = static_cast<uint32_t>(headerOffset);
  return SuccessType();
}

bool BytecodeBuilder::fitsControl(mlir::Operation &op, uint64_t recordOffset,
                                  const BytecodeControl &control,
                                  uint32_t parentRecord) {
  const BytecodeOp &record = *stream.at<BytecodeOp>(recordOffset);
  switch (control.kind) {
  case BytecodeControl::Kind::None:
    return false;
  case BytecodeControl::Kind::Branch: {
    // Both regions must begin with an operation and take no arguments, as
    // the transfer into a region checks.
    if (!control.condition || record.numOperands != 1 ||
        op.getNumRegions() != 2)
      return false;
    for (unsigned index = 0; index < 2; ++index) {
      uint32_t offset = cfgIndices.lookup(&op.getRegion(index));
      const BytecodeRegion &header = *stream.at<BytecodeRegion>(offset);
      if (header.firstOpOffset == BytecodeRegion::kNoOffset ||
          header.numArgs != 0)
        return false;
    }
    return true;
  }
  case BytecodeControl::Kind::YieldToParent:
    // The hook refuses a parent whose results the operands do not match.
    return parentRecord != BytecodeRegion::kNoOffset &&
           stream.at<BytecodeOp>(parentRecord)->numResults ==
               record.numOperands;
  case BytecodeControl::Kind::Return:
  case BytecodeControl::Kind::DirectCall:
    return true;
  case BytecodeControl::Kind::RememberedConversion:
    return record.numOperands == 1 && record.numResults == 1;
  }
  llvm_unreachable("unknown bytecode control");
}

ErrorTreeOrSuccess BytecodeBuilder::writeOp(mlir::Operation &op,
                                            uint32_t parentRecord) {
  OpBytecodeGenerator generator = getBytecodeGenerator(&op);
  uint64_t numOperands = op.getNumOperands();
  uint64_t numResults = op.getNumResults();
  uint64_t fixedSize = sizeof(BytecodeOp) + 4 * (numOperands + numResults);
  if (generator.compile)
    fixedSize = align8(fixedSize);
  ErrorOr<uint64_t> reserved =
      stream.reserve(fixedSize + uint64_t(generator.payloadSize));
  if (!reserved)
    return ErrorTree(op.getLoc(), reserved.takeError());
  uint64_t recordOffset = *reserved;

  // The buffer may move while nested regions are written: the record is
  // looked up again by offset after every reservation.
  auto record = [&] { return stream.at<BytecodeOp>(recordOffset); };
  record()->op = &op;
  record()->interpretFn = generator.interpret;
  record()->parametricInterpretFn = generator.parametric_interpret;
  record()->takesUnboxedValues =
      generator.interpret && generator.takesUnboxedValues;
  if (generator.interpret && generator.unboxedBinary && numOperands == 2 &&
      numResults == 1) {
    record()->unboxedBinaryFn = generator.unboxedBinary;
    record()->unboxedBinaryGivesBool = generator.unboxedBinaryGivesBool;
  }
  record()->numOperands = static_cast<uint32_t>(numOperands);
  record()->numResults = static_cast<uint32_t>(numResults);
  record()->payloadOffset = static_cast<uint32_t>(fixedSize);

  for (auto [index, operand] : llvm::enumerate(op.getOperands())) {
    auto slot = valueSlots.find(operand);
    if (slot == valueSlots.end())
      return ErrorTree(
          op.getLoc(),
          Error("operand #" + llvm::Twine(index) + " of '" +
                op.getName().getStringRef() +
                "' is defined outside the function being translated; "
                "compile-time code cannot capture values of an enclosing "
                "function"));
    record()->operandSlots()[index] = slot->second;
  }
  for (auto [index, result] : llvm::enumerate(op.getResults()))
    record()->resultSlots()[index] = newSlot(result);

  if (generator.compile) {
    ErrorOrSuccess compiled = generator.compile(
        &op, stream.at<char>(recordOffset + fixedSize), target);
    if (!compiled)
      return ErrorTree(op.getLoc(), compiled.takeError());
  }

  if (op.getNumRegions() != 0) {
    for (mlir::Region &region : op.getRegions())
      if (auto written = writeRegion(region, /*isBody=*/false,
                                     static_cast<uint32_t>(recordOffset));
          !written)
        return written.takeError();
    cfgIndices[&op] = static_cast<uint32_t>(recordOffset);
  }

  // The interpreter runs the hook for whatever it does not take itself, so
  // only an operation with a hook gets a control.
  BytecodeControl control = getBytecodeControl(&op);
  using Step = BytecodeOp::Step;
  record()->step =
      !generator.interpret ? Step::Fold
      : record()->unboxedBinaryFn
          ? (generator.unboxedBinaryGivesBool ? Step::IndexComparison
                                              : Step::IndexBinary)
          : Step::Hook;
  if (generator.interpret &&
      fitsControl(op, recordOffset, control, parentRecord)) {
    record()->control = control.kind;
    record()->conditionFn = control.condition;
    switch (control.kind) {
    case BytecodeControl::Kind::None:
      break;
    case BytecodeControl::Kind::Branch:
      // Both regions begin with an operation, as `fitsControl` checked.
      for (unsigned index = 0; index < 2; ++index)
        record()->controlTargets[index] =
            stream.at<BytecodeRegion>(cfgIndices.lookup(&op.getRegion(index)))
                ->firstOpOffset;
      record()->step = Step::Branch;
      break;
    case BytecodeControl::Kind::YieldToParent:
      record()->controlTargets[0] = parentRecord;
      record()->step = Step::YieldToParent;
      break;
    case BytecodeControl::Kind::Return:
      record()->step = Step::Return;
      break;
    case BytecodeControl::Kind::DirectCall:
      record()->step = Step::DirectCall;
      break;
    case BytecodeControl::Kind::RememberedConversion:
      record()->conversionType = op.getResult(0).getType().getAsOpaquePointer();
      record()->step = Step::RememberedConversion;
      break;
    }
  }

  ErrorOr<uint64_t> next = stream.getNextOffset();
  if (!next)
    return ErrorTree(op.getLoc(), next.takeError());
  record()->nextOffset = static_cast<uint32_t>(*next);
  return SuccessType();
}

ErrorTreeOr<FunctionIRBytecode>
FunctionIRBytecode::compile(mlir::Region &body, TargetInfoAttr target) {
  BytecodeBuilder builder(target);
  if (auto written =
          builder.writeRegion(body, /*isBody=*/true, BytecodeRegion::kNoOffset);
      !written)
    return written.takeError();
  uint64_t size = builder.stream.getPos();
  FunctionIRBytecode code(builder.slotCounter, builder.stream.release(), size,
                          std::move(builder.cfgIndices));
  code.collectEntryConstants();
  return code;
}

void FunctionIRBytecode::collectEntryConstants() {
  initialSlots.assign(numSlots, mlir::Attribute());
  const BytecodeRegion &body = getBody();
  uint32_t offset = body.firstOpOffset;
  firstEntryConstantSlot = body.numArgs;
  // Every call runs the operations before the first that is not such a
  // constant, in order, and nothing else can see them run. The body's last
  // operation is never skipped: a call always has one to begin at.
  while (offset != BytecodeRegion::kNoOffset && offset < size) {
    const BytecodeOp &record = getOpAt(offset);
    if (record.nextOffset >= size || record.numOperands != 0 ||
        record.numResults != 1 || record.op->getNumRegions() != 0 ||
        record.resultSlots()[0] != firstEntryConstantSlot + numEntryConstants)
      break;
    OpBytecodeGenerator generator = getBytecodeGenerator(record.op);
    mlir::Attribute value =
        generator.constant ? generator.constant(record.op, record.payload())
                           : mlir::Attribute();
    if (!value)
      break;
    initialSlots[record.resultSlots()[0]] = value;
    std::optional<int64_t> index;
    if (auto integer = llvm::dyn_cast<mlir::IntegerAttr>(value);
        integer && integer.getType().isIndex())
      index = integer.getInt();
    entryConstants.push_back({value, index});
    ++numEntryConstants;
    offset = record.nextOffset;
  }
  afterEntryConstants = offset;
}

FunctionIRBytecode &
FunctionIRBytecode::operator=(FunctionIRBytecode &&other) noexcept {
  if (this != &other) {
    std::free(data);
    numSlots = other.numSlots;
    data = other.data;
    size = other.size;
    cfgIndices = std::move(other.cfgIndices);
    initialSlots = std::move(other.initialSlots);
    entryConstants = std::move(other.entryConstants);
    numEntryConstants = other.numEntryConstants;
    afterEntryConstants = other.afterEntryConstants;
    firstEntryConstantSlot = other.firstEntryConstantSlot;
    other.numEntryConstants = 0;
    other.data = nullptr;
    other.size = 0;
    other.numSlots = 0;
  }
  return *this;
}
