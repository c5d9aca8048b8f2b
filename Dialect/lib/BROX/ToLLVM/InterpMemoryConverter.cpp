//===- InterpMemoryConverter.cpp - Interpreter memory as LLVM IR ----------===//

#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QArrayAttrs.h"

#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Alignment.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/xxhash.h"

#include <algorithm>
#include <optional>

using namespace Q;
using namespace Q::BROX;

using Base = InterpreterMemoryConverter::MaterializationScope::Base;

// The element type is i8, so the index is a plain byte count, and it may be negative. Offsets too
// wide for the constant form of a GEP index go through an i64 constant operation. The inbounds
// flag promises LLVM that base and result lie within the same object.
mlir::Value Q::BROX::createByteOffset(mlir::ImplicitLocOpBuilder &builder,
                                      mlir::Type ptrType, mlir::Value base,
                                      int64_t offset) {
  mlir::LLVM::GEPArg index =
      llvm::isInt<mlir::LLVM::kGEPConstantBitWidth>(offset)
          ? mlir::LLVM::GEPArg(static_cast<int32_t>(offset))
          : mlir::LLVM::GEPArg(mlir::LLVM::ConstantOp::create(
                                   builder, builder.getI64Type(), offset)
                                   .getResult());
  return mlir::LLVM::GEPOp::create(builder, ptrType, builder.getI8Type(), base,
                                   llvm::ArrayRef<mlir::LLVM::GEPArg>(index),
                                   mlir::LLVM::GEPNoWrapFlags::inbounds);
}

namespace {

/// `base` moved by `offset` bytes; the base itself at offset zero. An offset
/// of zero would only be folded away again, and a function with a fold left
/// takes the canonicalizer another sweep over all of its operations.
mlir::Value offsetFrom(mlir::ImplicitLocOpBuilder &builder, mlir::Type ptrType,
                       mlir::Value base, int64_t offset) {
  if (offset == 0 && base.getType() == ptrType)
    return base;
  return createByteOffset(builder, ptrType, base, offset);
}

} // namespace

// On success the builder is left at the start of the entry block. Callers that want to go on where
// they were must hold an insertion guard, as createBase does.
ErrorOr<mlir::Block *> Q::BROX::getStackSlotBlock(mlir::OpBuilder &builder) {
  mlir::Block *block = builder.getInsertionBlock();
  mlir::Operation *parent = block ? block->getParentOp() : nullptr;
  // The block may belong directly to the function or sit inside a nested loop or branch, so the
  // enclosing function is looked up when the parent is something else.
  auto func = parent ? mlir::dyn_cast<mlir::LLVM::LLVMFuncOp>(parent) : nullptr;
  if (parent && !func)
    func = parent->getParentOfType<mlir::LLVM::LLVMFuncOp>();
  if (!func || func.getBody().empty())
    return Error("cannot materialize stack memory in a global initializer");
  mlir::Block *entry = &func.getBody().front();
  // At the very start the slot dominates all uses in the function, including those in blocks and
  // nested regions that come later.
  builder.setInsertionPointToStart(entry);
  return entry;
}

mlir::LLVM::GlobalOp
InterpreterMemoryConverter::getOrCreateGlobal(mlir::Location loc,
                                              MemoryBlobAttr blob) {
  // The entry is reserved with one lookup and filled in at the end. `it` stays valid only because
  // nothing in between inserts into `globals`.
  auto [it, inserted] = globals.try_emplace(blob);
  if (!inserted)
    return it->second;

  mlir::MLIRContext *context = loc.getContext();
  AlignedBlob memory = blob.getHandle().getMemory();
  llvm::ArrayRef<uint8_t> bytes = memory.getBytes();
  mlir::Attribute value;
  // The flag selects the form of the initializer and the prefix of the name; the bytes are the
  // same in both forms.
  if (memory.isString) {
    value = mlir::StringAttr::get(
        context, llvm::StringRef(reinterpret_cast<const char *>(bytes.data()),
                                 bytes.size()));
  } else {
    value = IntArrayElementsAttr::get<char>(
        context,
        llvm::ArrayRef(reinterpret_cast<const char *>(bytes.data()),
                       bytes.size()),
        mlir::IntegerType::Signless);
  }
  // The name depends on the content alone, so it does not change with the order in which blobs are
  // met. Blobs with equal bytes but another alignment or address space ask for the same name, and
  // the symbol table's insertion has to tell them apart.
  std::string name = memory.isString ? "static_string_" : "memory_blob_";
  name += llvm::utohexstr(llvm::xxh3_64bits(bytes), /*LowerCase=*/true,
                          /*Width=*/16);

  mlir::OpBuilder detached(context);
  // The operation is built outside the module and placed by the symbol table below. Only
  // ConstGlobal blobs are marked constant; other kinds that end up here stay writable at run time.
  auto global = mlir::LLVM::GlobalOp::create(
      detached, loc,
      mlir::LLVM::LLVMArrayType::get(mlir::IntegerType::get(context, 8),
                                     bytes.size()),
      /*isConstant=*/blob.getKind() == MemoryKind::ConstGlobal,
      mlir::LLVM::Linkage::Internal, name, value, memory.alignment,
      blob.getAddressSpace());
  symbolTable.insert(global);
  it->second = global;
  return global;
}

mlir::LLVM::GlobalOp InterpreterMemoryConverter::getOrCreateConstant(
    mlir::Location loc, llvm::StringRef prefix, mlir::Attribute value,
    mlir::Type type, uint64_t alignment) {
  // Equal bytes with a different alignment get a constant of their own, so a user that counts on
  // 16-byte alignment is not given one made for 1. The prefix is not part of the key: whoever
  // comes first names the constant.
  auto [it, inserted] = constants.try_emplace({value, alignment});
  if (!inserted)
    return it->second;
  mlir::OpBuilder detached(loc.getContext());
  auto global = mlir::LLVM::GlobalOp::create(
      detached, loc, type, /*isConstant=*/true, mlir::LLVM::Linkage::Internal,
      prefix, value, alignment, /*addrSpace=*/0);
  // No one compares the address of such a constant, and saying so allows LLVM to merge it with an
  // equal one.
  global.setUnnamedAddr(mlir::LLVM::UnnamedAddr::Global);
  symbolTable.insert(global);
  it->second = global;
  return global;
}

// Builds the function that copyContents calls to write many pointers into one target. For each i
// below count it stores pointee + table[2i+1] at dst + table[2i]. With the table {16, 0, 40, 8}
// and a count of 2, it writes pointee at dst+16 and pointee+8 at dst+40. One function is kept per
// store alignment, as the alignment is fixed in the store instruction.
mlir::LLVM::LLVMFuncOp InterpreterMemoryConverter::getOrCreatePointerStore(
    mlir::Location loc, TargetInfoAttr target, unsigned alignment) {
  auto [it, inserted] = pointerStores.try_emplace(alignment);
  if (!inserted)
    return it->second;
  // The function is the module's, made for whichever user came first: a
  // debug scope of that user's would attach its subprogram to two functions.
  loc = Q::DebugInfo::stripDebugScopesRecursively(loc);
  mlir::MLIRContext *context = loc.getContext();
  auto ptr = mlir::LLVM::LLVMPointerType::get(context, 0);
  auto i64 = mlir::IntegerType::get(context, 64);
  auto i8 = mlir::IntegerType::get(context, 8);
  auto type = mlir::LLVM::LLVMFunctionType::get(
      mlir::LLVM::LLVMVoidType::get(context), {ptr, ptr, i64, ptr});
  mlir::OpBuilder detached(context);
  mlir::LLVM::LLVMFuncOp func = createLLVMFunc(
      detached, target, loc, "memory_store_pointers_a" + llvm::Twine(alignment),
      type, mlir::LLVM::Linkage::Internal);

  // Structured control flow: the function-level passes that follow refuse
  // CFG regions, and lower this loop with the program's own.
  mlir::Block *entry = func.addEntryBlock(detached);
  // These four must match the operands of the call in copyContents, in the same order.
  mlir::Value dst = entry->getArgument(0), table = entry->getArgument(1),
              count = entry->getArgument(2), pointee = entry->getArgument(3);
  auto b = mlir::ImplicitLocOpBuilder::atBlockEnd(loc, entry);
  mlir::Value zero = mlir::LLVM::ConstantOp::create(b, i64, 0);
  mlir::Value one = mlir::LLVM::ConstantOp::create(b, i64, 1);
  mlir::Value two = mlir::LLVM::ConstantOp::create(b, i64, 2);
  // The index is carried as the loop's argument: zero on entry, and the value given to the
  // ContinueOp on later rounds.
  auto loop = HLCF::LoopOp::create(b, mlir::TypeRange(), mlir::ValueRange{zero},
                                   mlir::StringAttr());
  mlir::Block *body = &loop.getBody().emplaceBlock();
  mlir::Value index = body->addArgument(i64, loc);
  b.setInsertionPointToEnd(body);

  auto scalarBool =
      mlir::cast<SIMDType>(SIMDAttr::getScalarBool(context, false).getType());
  // The test stands at the top of the body, so a count of zero leaves before the first load.
  mlir::Value done = mlir::LLVM::ICmpOp::create(
      b, mlir::LLVM::ICmpPredicate::uge, index, count);
  // The structured `if` is given a scalar boolean of the SIMD type, while the comparison yields an
  // i1. The cast bridges the two until the types are lowered.
  mlir::Value condition =
      mlir::UnrealizedConversionCastOp::create(b, scalarBool, done)
          .getResult(0);
  auto test = HLCF::IfOp::create(b, condition);
  {
    mlir::OpBuilder::InsertionGuard guard(b);
    b.setInsertionPointToEnd(&test.getThenRegion().emplaceBlock());
    // Leaves the loop and not just the branch. The else side yields, and control continues with
    // the operations after the `if`.
    HLCF::BreakOp::create(b, mlir::ValueRange(), mlir::StringAttr());
    b.setInsertionPointToEnd(&test.getElseRegion().emplaceBlock());
    HLCF::YieldOp::create(b);
  }

  mlir::Value pair = mlir::LLVM::MulOp::create(b, index, two);
  auto load = [&](mlir::Value at) {
    // The element type is i64, so the index counts words. The load's alignment of 8 relies on
    // copyContents creating the table with that alignment.
    mlir::Value address =
        mlir::LLVM::GEPOp::create(b, ptr, i64, table, mlir::ValueRange{at},
                                  mlir::LLVM::GEPNoWrapFlags::inbounds);
    return mlir::LLVM::LoadOp::create(b, i64, address, /*alignment=*/8)
        .getResult();
  };
  mlir::Value slot = load(pair);
  mlir::Value addend = load(mlir::LLVM::AddOp::create(b, pair, one));
  mlir::Value address =
      mlir::LLVM::GEPOp::create(b, ptr, i8, dst, mlir::ValueRange{slot},
                                mlir::LLVM::GEPNoWrapFlags::inbounds);
  mlir::Value value =
      mlir::LLVM::GEPOp::create(b, ptr, i8, pointee, mlir::ValueRange{addend},
                                mlir::LLVM::GEPNoWrapFlags::inbounds);
  // The same alignment holds for all rounds, so the caller has to pass one that every slot in the
  // table meets.
  mlir::LLVM::StoreOp::create(b, value, address, alignment);
  mlir::Value next = mlir::LLVM::AddOp::create(b, index, one);
  HLCF::ContinueOp::create(b, mlir::ValueRange{next}, mlir::StringAttr());

  // The builder still stands inside the loop body and must leave it before the return is created.
  b.setInsertionPointAfter(loop);
  mlir::LLVM::ReturnOp::create(b, mlir::ValueRange{});

  symbolTable.insert(func);
  it->second = func;
  return func;
}

namespace {

/// Creates the bases and fills of one `getOrMaterialize` request.
class Request {
public:
  Request(InterpreterMemoryConverter &converter,
          mlir::ImplicitLocOpBuilder &builder, MemorySpaceAttr space)
      : converter(converter), builder(builder), space(space),
        layout(converter.getTypeConverter().layout) {
    // A 256-bit target gives chunks of 32 bytes. The chunk is both the step of the walk over a
    // blob and the largest single store.
    int64_t simd = layout.getTarget().getSimdBitWidth();
    // An unstated SIMD width gives scalar pieces of at most 8 bytes.
    chunk = simd >= 8 ? static_cast<uint64_t>(simd / 8) : 8;
    // The size in bits is rounded up to whole bytes, so 64 bits give 8. storeContents skips this
    // many bytes after each pointer it writes.
    pointerSize = static_cast<uint64_t>(
        (layout.getTypeSizeInBits(
             mlir::LLVM::LLVMPointerType::get(builder.getContext(), 0)) +
         7) /
        8);
  }

  // The three steps run in this order: a base for the requested blob, bases for what it points to,
  // then the contents. fill needs the bases of all targets, because a stored pointer is computed
  // from the base of its target.
  ErrorOrSuccess createBase(uint64_t index);
  ErrorOrSuccess walkPointees(uint64_t index);
  void fill(uint64_t index);

  // Maps a blob's index in the space to its global or to the local pointer. It also serves as the
  // visited set of walkPointees.
  llvm::DenseMap<uint64_t, Base> bases;

private:
  mlir::Type ptrType() const {
    return mlir::LLVM::LLVMPointerType::get(builder.getContext(), 0);
  }

  void storeContents(llvm::ArrayRef<PointerRegion> regions);
  void copyContents(llvm::ArrayRef<const PointerRegion *> regions);
  void storePointer(const PointerRegion &region);
  void rangeStore(uint64_t offset, uint64_t length);
  void flush();
  void storeBytes(uint64_t offset, uint64_t count);
  // The largest power of two that divides both the blob's alignment and the offset: with a blob
  // aligned to 16, offset 24 gives 8 and offset 0 gives 16.
  unsigned alignmentAt(uint64_t offset) const {
    return static_cast<unsigned>(
        llvm::commonAlignment(llvm::Align(blobAlign), offset).value());
  }

  InterpreterMemoryConverter &converter;
  mlir::ImplicitLocOpBuilder &builder;
  MemorySpaceAttr space;
  const LLVMDataLayout &layout;
  uint64_t chunk;
  uint64_t pointerSize;

  // The blob being filled.
  mlir::Value base;
  llvm::ArrayRef<uint8_t> bytes;
  uint64_t blobAlign = 1;
  // A stretch of one repeated byte that has been seen but not written yet. It must be contiguous,
  // since only its start and length are kept.
  struct Run {
    uint64_t start;
    uint8_t byte;
    uint64_t length;
  };
  std::optional<Run> pending;
  // While set, the stores are only counted, to choose between storing the
  // bytes and copying them.
  bool counting = false;
  uint64_t counted = 0;
  // The pointer regions the stores reach, in order.
  llvm::SmallVector<const PointerRegion *> reached;
};

} // namespace

ErrorOrSuccess Request::createBase(uint64_t index) {
  if (bases.count(index))
    return SuccessType();
  MemoryBlobAttr blob = space.getValue()[index];
  // A global carries its contents in its initializer, so it needs no allocation and no later fill.
  if (isGlobalBlob(blob)) {
    bases[index] = converter.getOrCreateGlobal(builder.getLoc(), blob);
    return SuccessType();
  }

  AlignedBlob memory = blob.getHandle().getMemory();
  mlir::MLIRContext *context = builder.getContext();
  auto allocType = PointerType::get(mlir::IntegerType::get(context, 8), 0u);
  mlir::Value allocation;
  // getStackSlotBlock moves the builder to the entry block. The guard brings it back on return, so
  // that the contents are stored at the place of the request. A heap allocation does not move and
  // stays at that place.
  mlir::OpBuilder::InsertionGuard guard(builder);
  if (blob.getKind() == MemoryKind::Heap) {
    mlir::Value align = mlir::index::ConstantOp::create(
        builder, static_cast<int64_t>(memory.alignment));
    mlir::Value size = mlir::index::ConstantOp::create(
        builder, static_cast<int64_t>(memory.size));
    allocation = POP::AlignedAllocOp::create(builder, allocType, align, size)
                     .getResult();
  } else {
    // Stack memory goes to the function's entry block, so that a slot made
    // inside a loop is one slot and not one per iteration.
    ErrorOr<mlir::Block *> entry = getStackSlotBlock(builder);
    if (!entry)
      return entry.takeError();
    allocation =
        POP::StackAllocationOp::create(
            builder, allocType, static_cast<int64_t>(memory.size),
            builder.getIndexAttr(static_cast<int64_t>(memory.alignment)),
            /*markedLifetimes=*/false)
            .getResult();
  }
  // The allocation yields a pointer of the POP dialect, while the stores work on LLVM pointers.
  // The cast is created next to the allocation and so dominates the same code.
  mlir::Value cast =
      mlir::UnrealizedConversionCastOp::create(builder, ptrType(), allocation)
          .getResult(0);
  bases[index] = cast;
  return SuccessType();
}

ErrorOrSuccess Request::walkPointees(uint64_t index) {
  llvm::SmallVector<uint64_t> work{index};
  while (!work.empty()) {
    MemoryBlobAttr blob = space.getValue()[work.pop_back_val()];
    // Regions are visited in stored order, depth first, as a recursive walk
    // would; the stack keeps deep chains of pointers off the C++ stack.
    llvm::SmallVector<uint64_t> next;
    for (const PointerRegion &region : blob.getPointerRegions()) {
      // The index is a position within the same memory space, so pointers between blobs do not
      // leave the space.
      auto target = static_cast<uint64_t>(region.blobIndex);
      // Blobs that have a base are not visited again, which ends the walk when blobs point to each
      // other in a circle. It also lets the requested blob be a stack blob that points to itself,
      // as its base exists before the walk starts.
      if (bases.count(target))
        continue;
      if (space.getValue()[target].getKind() == MemoryKind::Stack)
        return Error("indirect access to interpreter stack memory");
      if (ErrorOrSuccess created = createBase(target); !created)
        return created;
      next.push_back(target);
    }
    // The stack hands out its last element first, so the targets are added in reverse to have the
    // first one visited next.
    work.append(next.rbegin(), next.rend());
  }
  return SuccessType();
}

// Writes an arbitrary range as pieces whose sizes are powers of two, the largest first: 13 bytes
// become 8, 4 and 1. Larger pieces are vectors of i8 and a single byte is a scalar.
void Request::storeBytes(uint64_t offset, uint64_t count) {
  mlir::MLIRContext *context = builder.getContext();
  while (count != 0) {
    // The dry run must split the range exactly as the real one does below, or the count no longer
    // tells how many stores would be made.
    if (counting) {
      uint64_t piece = count == 1 ? 1 : llvm::bit_floor(count);
      ++counted;
      offset += piece;
      count -= piece;
      continue;
    }
    mlir::Value address =
        offsetFrom(builder, ptrType(), base, static_cast<int64_t>(offset));
    mlir::Value value;
    uint64_t piece = 1;
    if (count == 1) {
      value = mlir::LLVM::ConstantOp::create(builder, builder.getI8Type(),
                                             bytes[offset]);
    } else {
      piece = llvm::bit_floor(count);
      auto type = mlir::VectorType::get({static_cast<int64_t>(piece)},
                                        mlir::IntegerType::get(context, 8));
      value = mlir::LLVM::ConstantOp::create(
          builder, type,
          ArrayElementsAttr::get(bytes.slice(offset, piece), type));
    }
    // The alignment follows from the offset of this piece, so it has to be taken before the offset
    // moves on.
    mlir::LLVM::StoreOp::create(builder, value, address, alignmentAt(offset));
    offset += piece;
    count -= piece;
  }
}

void Request::flush() {
  if (!pending)
    return;
  Run run = *pending;
  // The run is taken out before it is written, so a second call does nothing.
  pending.reset();
  // With 16-byte chunks, a run of more than 128 bytes becomes one memset, while 64 bytes become
  // four vector stores. In the dry run the memset counts as a single store.
  if (run.length > 8 * chunk) {
    if (counting) {
      ++counted;
      return;
    }
    mlir::Value address =
        offsetFrom(builder, ptrType(), base, static_cast<int64_t>(run.start));
    mlir::Value byte =
        mlir::LLVM::ConstantOp::create(builder, builder.getI8Type(), run.byte);
    mlir::Value length = mlir::LLVM::ConstantOp::create(
        builder, builder.getI64Type(), static_cast<int64_t>(run.length));
    mlir::LLVM::MemsetOp::create(builder, address, byte, length,
                                 /*isVolatile=*/false);
    return;
  }
  for (uint64_t at = run.start, end = run.start + run.length; at < end;
       at += chunk)
    storeBytes(at, std::min(chunk, end - at));
}

void Request::rangeStore(uint64_t offset, uint64_t length) {
  // storeContents passes an empty range when a pointer starts right at the current position.
  // Taking the front of it further down would be out of bounds.
  if (length == 0)
    return;
  llvm::ArrayRef<uint8_t> range = bytes.slice(offset, length);
  if (llvm::all_equal(range)) {
    // Only the byte is compared and not the position. That is enough because the walk moves
    // forward without gaps and flushes before it steps over a pointer.
    if (pending && pending->byte == range.front()) {
      pending->length += length;
      return;
    }
    flush();
    pending = Run{offset, range.front(), length};
    return;
  }
  // The mixed range lies behind the pending run, so the run is written first to keep the stores in
  // the order of their addresses.
  flush();
  storeBytes(offset, length);
}

namespace {

/// Above this many stores a blob's bytes are copied from a constant instead:
/// one copy costs a call (or a short inline loop), while a long straight run
/// of stores costs the machine scheduler time quadratic in its length. Below
/// it the stores are cheaper than a constant in the binary and a copy.
constexpr uint64_t kMaxStores = 32;

/// From this many pointer words into one blob, they are stored by a loop
/// over a table rather than one store each.
constexpr size_t kMinPointerTable = 8;

// The builder can also stand in the initializer region of a global, where neither the block's
// parent nor its ancestors are a function.
bool insideFunction(mlir::OpBuilder &builder) {
  mlir::Block *block = builder.getInsertionBlock();
  mlir::Operation *parent = block ? block->getParentOp() : nullptr;
  return parent && (mlir::isa<mlir::LLVM::LLVMFuncOp>(parent) ||
                    parent->getParentOfType<mlir::LLVM::LLVMFuncOp>());
}

} // namespace

void Request::fill(uint64_t index) {
  MemoryBlobAttr blob = space.getValue()[index];
  AlignedBlob memory = blob.getHandle().getMemory();
  // The cast requires a local base. getOrMaterialize leaves out the global blobs before it calls
  // this.
  base = mlir::cast<mlir::Value>(bases.lookup(index));
  bytes = memory.getBytes();
  blobAlign = memory.alignment;
  pending.reset();
  if (bytes.empty())
    return;

  llvm::ArrayRef<PointerRegion> regions = blob.getPointerRegions();
  // A copy needs a function to run in; a global's initialiser has none.
  if (insideFunction(builder)) {
    // The contents are walked twice: first to count the stores and note the pointers met, then for
    // real. 32 stores are still emitted one by one; from 33 on the bytes are copied.
    counting = true;
    counted = 0;
    reached.clear();
    storeContents(regions);
    // Counting has to be off before copyContents runs. It calls storePointer, which would
    // otherwise append to `reached` while that list is being read, and emit nothing.
    counting = false;
    pending.reset();
    if (counted > kMaxStores) {
      copyContents(reached);
      return;
    }
  }
  storeContents(regions);
}

void Request::storePointer(const PointerRegion &region) {
  if (counting) {
    ++counted;
    reached.push_back(&region);
    return;
  }
  // `offset` is where the pointer word lies in this blob; `blobIndex` and `blobOffset` say where
  // it points.
  mlir::Value address = offsetFrom(builder, ptrType(), base, region.offset);
  mlir::Value pointee =
      InterpreterMemoryConverter::MaterializationScope::getBlobPointer(
          builder, ptrType(),
          bases.lookup(static_cast<uint64_t>(region.blobIndex)),
          static_cast<uint64_t>(region.blobIndex), region.blobOffset);
  mlir::LLVM::StoreOp::create(
      builder, pointee, address,
      alignmentAt(static_cast<uint64_t>(region.offset)));
}

// Copies the blob from a constant image, sets its zero tail and then writes the pointer words. The
// pointers must come last, as the copy and the memset would overwrite them with the zeros of the
// image.
void Request::copyContents(llvm::ArrayRef<const PointerRegion *> regions) {
  mlir::MLIRContext *context = builder.getContext();
  uint64_t size = bytes.size();
  // The pointer words are written after the copy; zeroing them in the image
  // lets equal values share one constant whatever the interpreter's
  // addresses were.
  llvm::SmallVector<char> image(bytes.begin(), bytes.end());
  for (const PointerRegion *region : regions) {
    auto slot = static_cast<uint64_t>(region->offset);
    // A word that reaches past the end of the blob is cleared only up to the end.
    if (slot < size)
      std::fill_n(image.begin() + slot, std::min(pointerSize, size - slot), 0);
  }
  // A container's unused capacity is a zero tail: it is set rather than
  // copied, which keeps it out of the binary.
  uint64_t copied = size;
  // A blob of 4096 bytes with its last nonzero byte at position 99 copies 100 bytes and sets 3996.
  // If the image is zero throughout, `copied` becomes 0, no constant is made and the memset covers
  // the whole blob.
  while (copied != 0 && image[copied - 1] == 0)
    --copied;
  image.truncate(copied);
  auto i8 = mlir::IntegerType::get(context, 8);
  auto i64 = mlir::IntegerType::get(context, 64);
  if (copied != 0) {
    mlir::LLVM::GlobalOp global = converter.getOrCreateConstant(
        builder.getLoc(), "memory_image",
        IntArrayElementsAttr::get<char>(context, image,
                                        mlir::IntegerType::Signless),
        mlir::LLVM::LLVMArrayType::get(i8, copied), blobAlign);
    mlir::Value source = mlir::LLVM::AddressOfOp::create(builder, global);
    mlir::Value length = mlir::LLVM::ConstantOp::create(
        builder, i64, static_cast<int64_t>(copied));
    mlir::LLVM::MemcpyOp::create(builder, base, source, length,
                                 /*isVolatile=*/false);
  }
  if (copied != size) {
    mlir::Value zero = mlir::LLVM::ConstantOp::create(builder, i8, 0);
    mlir::Value length = mlir::LLVM::ConstantOp::create(
        builder, i64, static_cast<int64_t>(size - copied));
    mlir::LLVM::MemsetOp::create(
        builder,
        offsetFrom(builder, ptrType(), base, static_cast<int64_t>(copied)),
        zero, length, /*isVolatile=*/false);
  }

  // Grouping is by target because the store function takes a single pointee. The map keeps the
  // order in which targets were first met, so the output does not depend on hashing.
  llvm::MapVector<int64_t, llvm::SmallVector<const PointerRegion *>> byTarget;
  for (const PointerRegion *region : regions)
    byTarget[region->blobIndex].push_back(region);
  for (auto &[target, group] : byTarget) {
    if (group.size() < kMinPointerTable) {
      for (const PointerRegion *region : group)
        storePointer(*region);
      continue;
    }
    llvm::SmallVector<int64_t> table;
    table.reserve(2 * group.size());
    // Starts at the blob's alignment and drops to the weakest slot of the group. In a blob aligned
    // to 16, slots at 16 and 24 give 8, which holds for both.
    auto alignment = static_cast<unsigned>(blobAlign);
    for (const PointerRegion *region : group) {
      // The pair order is what the store function reads: first the place in this blob, then the
      // distance into the target.
      table.push_back(region->offset);
      table.push_back(region->blobOffset);
      alignment = std::min(alignment,
                           alignmentAt(static_cast<uint64_t>(region->offset)));
    }
    auto tableType =
        mlir::RankedTensorType::get({static_cast<int64_t>(table.size())}, i64);
    mlir::LLVM::GlobalOp tableGlobal = converter.getOrCreateConstant(
        builder.getLoc(), "memory_pointer_table",
        mlir::DenseIntElementsAttr::get(tableType, llvm::ArrayRef(table)),
        mlir::LLVM::LLVMArrayType::get(i64, table.size()), 8);
    mlir::LLVM::LLVMFuncOp store = converter.getOrCreatePointerStore(
        builder.getLoc(), layout.getTarget(), alignment);
    // The pointer is taken at offset zero because the table's second words add the distance for
    // each slot.
    mlir::Value pointee =
        InterpreterMemoryConverter::MaterializationScope::getBlobPointer(
            builder, ptrType(), bases.lookup(static_cast<uint64_t>(target)),
            static_cast<uint64_t>(target), 0);
    mlir::Value count = mlir::LLVM::ConstantOp::create(
        builder, i64, static_cast<int64_t>(group.size()));
    mlir::LLVM::CallOp::create(
        builder, store,
        mlir::ValueRange{base,
                         mlir::LLVM::AddressOfOp::create(builder, tableGlobal),
                         count, pointee});
  }
}

// Walks the blob from front to back and alternates between byte ranges of at most one chunk and
// pointers. With 16-byte chunks, 8-byte pointers, 48 bytes and a pointer at 24, it stores 0 to 16,
// 16 to 24, the pointer, and 32 to 48.
void Request::storeContents(llvm::ArrayRef<PointerRegion> regions) {
  uint64_t size = bytes.size();
  uint64_t at = 0;
  while (true) {
    if (regions.empty()) {
      for (; at < size; at += chunk)
        rangeStore(at, std::min(chunk, size - at));
      flush();
      return;
    }
    const PointerRegion &region = regions.front();
    auto slot = static_cast<uint64_t>(region.offset);
    // The next pointer does not start within this chunk, so a full chunk of bytes is written. The
    // walk does not go back: regions must come in ascending order without overlap, as one that
    // lies behind `at` stays at the front and the rest is then stored as plain bytes.
    if (slot < at || slot - at >= chunk) {
      rangeStore(at, std::min(chunk, size - at));
      at += chunk;
      if (at >= size) {
        flush();
        return;
      }
      continue;
    }
    rangeStore(at, slot - at);
    // The pending run must end before the pointer. If it stayed open, equal bytes after the
    // pointer would lengthen it, and it would cover the pointer's slot instead of the bytes behind
    // it.
    flush();
    storePointer(region);
    // The blob's own bytes in the pointer's slot are skipped, and the chunks are counted anew from
    // the end of the slot.
    at = slot + pointerSize;
    regions = regions.drop_front();
    if (at >= size) {
      flush();
      return;
    }
  }
}

ErrorOr<Base>
InterpreterMemoryConverter::MaterializationScope::getOrMaterialize(
    mlir::ImplicitLocOpBuilder &builder, MemorySpaceAttr space,
    uint64_t index) {
  // Within one scope a blob is materialized on the first request, and later ones get the same
  // base. The space is part of the key because an index means something only within its own space.
  auto known = materialized.find(space);
  if (known != materialized.end()) {
    auto base = known->second.find(index);
    if (base != known->second.end())
      return base->second;
  }
  if (index >= space.getValue().size())
    llvm::report_fatal_error("blob index beyond the memory space");

  Request request(*converter, builder, space);
  if (ErrorOrSuccess created = request.createBase(index); !created)
    return created.takeError();
  // An error returns before the results are recorded, so the cache holds no base whose contents
  // were not written.
  if (ErrorOrSuccess walked = request.walkPointees(index); !walked)
    return walked.takeError();
  // The loop goes by index and not over the hash map, so that the stores come out in the same
  // order on each run.
  for (uint64_t blob = 0, e = space.getValue().size(); blob != e; ++blob)
    if (!isGlobalBlob(space.getValue()[blob]) && request.bases.count(blob))
      request.fill(blob);

  llvm::DenseMap<uint64_t, Base> &entry = materialized[space];
  // The targets found by the walk are recorded together with the requested blob, so a later
  // request for one of them is answered by the lookup above. The order of this loop does not
  // matter, as it only fills another map.
  for (auto &[blob, base] : request.bases)
    entry.try_emplace(blob, base);
  return entry.lookup(index);
}

mlir::Value InterpreterMemoryConverter::MaterializationScope::getBlobPointer(
    mlir::ImplicitLocOpBuilder &builder, mlir::Type ptrType, Base base,
    uint64_t /*index*/, int64_t offset) {
  mlir::Value pointer;
  // A global is kept as its operation, and its address is taken anew at each use. That way no
  // address value has to dominate all the places that need it.
  if (auto *global = mlir::dyn_cast<mlir::Operation *>(base)) {
    mlir::Value address = mlir::LLVM::AddressOfOp::create(
        builder, mlir::cast<mlir::LLVM::GlobalOp>(global));
    // A global in another address space needs a cast; one in the same
    // space is the pointer already.
    if (address.getType() != ptrType)
      pointer = mlir::LLVM::AddrSpaceCastOp::create(builder, ptrType, address);
    else
      pointer = address;
  } else {
    pointer = mlir::cast<mlir::Value>(base);
    if (!pointer)
      llvm::report_fatal_error("a local blob's base is not a value");
  }
  return offsetFrom(builder, ptrType, pointer, offset);
}

ErrorOr<mlir::Value>
InterpreterMemoryConverter::MaterializationScope::convertMemRef(
    mlir::ImplicitLocOpBuilder &builder, MemRefAttr memRef) {
  // The reference names a space, a blob in it and a byte offset. Materializing the blob may emit
  // allocations and stores at the builder's position before the pointer itself is computed.
  ErrorOr<Base> base =
      getOrMaterialize(builder, memRef.getModel().getMemory(),
                       static_cast<uint64_t>(memRef.getIndex()));
  if (!base)
    return base.takeError();
  mlir::Type ptrType =
      converter->getTypeConverter().convertType(memRef.getType());
  if (!ptrType)
    return Error("cannot lower pointer type of interpreter memory reference");
  mlir::Value pointer = getBlobPointer(builder, ptrType, base.get(),
                                       static_cast<uint64_t>(memRef.getIndex()),
                                       memRef.getOffset());
  if (pointer.getType() == ptrType)
    return pointer;
  return mlir::Value(mlir::LLVM::BitcastOp::create(builder, ptrType, pointer));
}
