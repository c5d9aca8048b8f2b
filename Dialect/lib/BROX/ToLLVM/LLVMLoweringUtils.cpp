//===- LLVMLoweringUtils.cpp - Layout of LLVM-dialect types --------------===//

#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"

#include "Dialect/Q/IR/DataLayout.h"
#include "IR/Support/DTypeMLIR.h"

#include "mlir/Dialect/LLVMIR/LLVMTypes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

using namespace Q;
using namespace Q::BROX;

namespace {

// Answers size, alignment and field offset queries on LLVM-dialect types for one target, and maps
// dtypes and target settings to MLIR types and attributes. The size and alignment queries recurse
// through vectors, arrays and structs: an array asks for its element's allocation size, and a
// struct goes through layoutStruct, which asks for the size and alignment of each field. A type
// the layout queries cannot handle ends in a fatal error, whereas the dtype mapping returns
// nullopt and leaves the decision to its caller.
void requireLLVMType(mlir::Type type) {
  if (!mlir::LLVM::isCompatibleType(type))
    llvm::report_fatal_error("expected an LLVM type");
}

/// Entry 0 describes the default address space; a target without it cannot
/// be lowered, and reaching here with one is a broken invariant.
const DataLayout::PointerLayout &getDefaultPointerLayout(const DataLayout &dl) {
  llvm::ArrayRef<DataLayout::PointerLayout> layouts = dl.getPointerLayouts();
  if (layouts.empty() || layouts[0].bitWidth <= 0 || layouts[0].abiAlign <= 0)
    llvm::report_fatal_error(
        "the target's data layout describes no pointers of address space 0");
  return layouts[0];
}

// Tests the signed value before callers turn it into uint64_t, where a negative alignment would
// become a huge one. llvm::alignTo needs a nonzero alignment.
int64_t checkedAlign(int64_t align) {
  if (align <= 0)
    llvm::report_fatal_error("zero alignment in an LLVM struct layout");
  return align;
}

} // namespace

// Gives the bare width without padding, so i1 yields 1; getTypeAllocSize does the rounding.
// Integers and floats are answered before requireLLVMType, so 8-bit float formats that the LLVM
// dialect does not accept still have a size.
int64_t LLVMDataLayout::getTypeSizeInBits(mlir::Type type) const {
  if (auto intType = mlir::dyn_cast<mlir::IntegerType>(type))
    return intType.getWidth();
  if (auto floatType = mlir::dyn_cast<mlir::FloatType>(type))
    return floatType.getWidth();
  requireLLVMType(type);

  const DataLayout &dl = target.getDataLayout();
  if (auto ptrType = mlir::dyn_cast<mlir::LLVM::LLVMPointerType>(type)) {
    const DataLayout::PointerLayout &defaultLayout =
        getDefaultPointerLayout(dl);
    llvm::ArrayRef<DataLayout::PointerLayout> layouts = dl.getPointerLayouts();
    unsigned addrSpace = ptrType.getAddressSpace();
    // An address space past the end of the table, or one whose entry has width 0, takes the width
    // of entry 0.
    if (addrSpace < layouts.size() && layouts[addrSpace].bitWidth != 0)
      return layouts[addrSpace].bitWidth;
    return defaultLayout.bitWidth;
  }
  if (mlir::LLVM::isCompatibleVectorType(type)) {
    auto vectorType = mlir::cast<mlir::VectorType>(type);
    // Vector elements are packed by bit width, with no padding between them: four i1 take 4 bits.
    // A scalable vector counts only its known minimum number of elements.
    return static_cast<int64_t>(
               mlir::LLVM::getVectorNumElements(type).getKnownMinValue()) *
           getTypeSizeInBits(vectorType.getElementType());
  }
  // Elements are strided by their allocation size, as the core dialect lays
  // out arrays, so that offsets computed on either side agree.
  if (auto arrayType = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type))
    return static_cast<int64_t>(arrayType.getNumElements()) *
           getTypeAllocSize(arrayType.getElementType()) * 8;
  if (auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type))
    return layoutStruct(structType, nullptr) * 8;
  llvm::report_fatal_error("unsupported LLVM dialect type");
}

// Returns the alignment together with the scalar or pointer type that imposes it. Vectors and
// arrays defer to their element, so a vector of four f32 is aligned like a single f32.
std::pair<int64_t, mlir::Type>
LLVMDataLayout::getTypeABIAlignAndType(mlir::Type type) const {
  const DataLayout &dl = target.getDataLayout();
  if (auto intType = mlir::dyn_cast<mlir::IntegerType>(type))
    return {dl.getIntegerABIAlign(intType.getWidth()), type};
  if (auto floatType = mlir::dyn_cast<mlir::FloatType>(type))
    return {dl.getFloatABIAlign(floatType.getWidth()), type};
  requireLLVMType(type);

  // Sizes follow the address space, alignments do not.
  if (mlir::isa<mlir::LLVM::LLVMPointerType>(type))
    return {getDefaultPointerLayout(dl).abiAlign, type};
  if (mlir::LLVM::isCompatibleVectorType(type))
    return getTypeABIAlignAndType(
        mlir::cast<mlir::VectorType>(type).getElementType());
  if (auto arrayType = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type))
    return getTypeABIAlignAndType(arrayType.getElementType());
  if (auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type)) {
    // A struct without fields keeps alignment 1 and a null carrier type, so callers that use the
    // type must allow for null.
    int64_t align = 1;
    mlir::Type carrier;
    for (mlir::Type field : structType.getBody()) {
      auto [fieldAlign, fieldCarrier] = getTypeABIAlignAndType(field);
      // Among equally aligned fields the last one's carrier is kept.
      if (fieldAlign >= align)
        carrier = fieldCarrier;
      align = std::max(align, fieldAlign);
    }
    return {align, carrier};
  }
  llvm::report_fatal_error("unsupported LLVM dialect type");
}

// Returns the size in bytes and, if fieldOffsets is given, appends one offset per field in order.
// With alignments 1, 4 and 1, the struct {i8, i32, i8} gets offsets 0, 4 and 8 and size 12.
int64_t LLVMDataLayout::layoutStruct(
    mlir::LLVM::LLVMStructType type,
    llvm::SmallVectorImpl<int64_t> *fieldOffsets) const {
  // Each field occupies its allocation size at an ABI-aligned offset, the
  // core dialect's rule; the packed flag is deliberately ignored.
  uint64_t offset = 0;
  uint64_t maxAlign = 1;
  for (mlir::Type field : type.getBody()) {
    uint64_t align = checkedAlign(getTypeABIAlign(field));
    uint64_t bytes = getTypeSizeInBytes(field);
    offset = llvm::alignTo(offset, align);
    if (fieldOffsets)
      fieldOffsets->push_back(static_cast<int64_t>(offset));
    // Rounding the size keeps the next field out of this one's tail padding: after 6 bytes aligned
    // to 4 at offset 0, an i8 lands at 8, not 6.
    offset += llvm::alignTo(bytes, align);
    maxAlign = std::max(maxAlign, align);
  }
  return static_cast<int64_t>(llvm::alignTo(offset, maxAlign));
}

llvm::SmallVector<int64_t>
LLVMDataLayout::getStructFieldOffsets(mlir::LLVM::LLVMStructType type) const {
  llvm::SmallVector<int64_t> offsets;
  layoutStruct(type, &offsets);
  return offsets;
}

int64_t LLVMDataLayout::getTypeAllocSize(mlir::Type type) const {
  return static_cast<int64_t>(llvm::alignTo(
      getTypeSizeInBytes(type), checkedAlign(getTypeABIAlign(type))));
}

// Gives the integer width that stands in for a small float format; nullopt means that the type is
// not replaced, as for f16.
std::optional<unsigned> Q::BROX::isFPTyLoweredAsInt(mlir::Type type) {
  if (mlir::isa<mlir::Float4E2M1FNType>(type))
    return 4;
  if (mlir::isa<mlir::Float6E2M3FNType, mlir::Float6E3M2FNType>(type))
    return 6;
  if (mlir::isa<mlir::Float8E5M2Type, mlir::Float8E5M2FNUZType,
                mlir::Float8E4M3FNType, mlir::Float8E3M4Type,
                mlir::Float8E4M3FNUZType, mlir::Float8E8M0FNUType>(type))
    return 8;
  return std::nullopt;
}

// Index and unsigned index map to the same signless integer, so signedness must be taken from the
// dtype, not from the result.
std::optional<mlir::Type>
Q::BROX::getMLIRTypeForDType(mlir::MLIRContext *context, BROXDType dtype,
                             uint64_t indexBitWidth) {
  if (dtype.isIndex() || dtype.isUIndex())
    return mlir::IntegerType::get(context, indexBitWidth);
  if (dtype.isAddress())
    return mlir::LLVM::LLVMPointerType::get(context, 0);
  if (dtype.isBool())
    return mlir::IntegerType::get(context, 1);
  if (dtype.isInt())
    return mlir::IntegerType::get(context,
                                  dtype.getDType().getIntegerWidthInBits());
  if (dtype.getCode() >= 64 && !(dtype.getCode() & DType::kIntBit)) {
    mlir::FloatType floatType =
        getEquivalentFloatType(context, dtype.getDType());
    if (!floatType)
      return std::nullopt;
    // Small formats become integers of equal width, so an f8E5M2 dtype yields i8.
    if (std::optional<unsigned> width = isFPTyLoweredAsInt(floatType))
      return mlir::IntegerType::get(context, *width);
    return floatType;
  }
  return std::nullopt;
}

// Keeps existing entries first and appends the target's as [key, value] string pairs; a null array
// counts as empty. Keys are not compared, so a second call on the same list would repeat them.
mlir::ArrayAttr Q::BROX::attachTargetPassthroughAttrs(
    mlir::OpBuilder &builder, TargetInfoAttr target, mlir::ArrayAttr existing) {
  llvm::SmallVector<mlir::Attribute> entries;
  if (existing)
    llvm::append_range(entries, existing.getValue());
  auto addPair = [&](llvm::StringRef key, llvm::StringRef value) {
    entries.push_back(builder.getStrArrayAttr({key, value}));
  };
  addPair("target-cpu", target.getArch());
  addPair("target-features", target.getFeatures());
  if (!target.getTuneCpu().empty())
    addPair("tune-cpu", target.getTuneCpu());
  return builder.getArrayAttr(entries);
}
