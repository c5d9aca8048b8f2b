//===- POPAggregateToLLVM.cpp - pop arrays, unions and strings to LLVM ----===//
//
// Arrays and strings stay SSA aggregates, built and taken apart by insert
// and extract operations. A long repeated array is one constant when its
// elements are constants and otherwise filled in a stack slot by doubling
// copies, so its cost does not grow with one operation per element. Unions
// are reinterpreted through a stack slot.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/POP/IR/POPTypes.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Conversion/LLVMCommon/Pattern.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

using namespace Q;
using namespace Q::BROX;

namespace {

/// Repeats of at most this many elements are built by one insert each.
constexpr int64_t kMaxInsertedRepeat = 64;

// Starts from an undef aggregate and threads it through one insert per position, so each insert
// takes the result of the one before. The modulo cycles through the operands: a count of 5 over
// elements a, b gives a, b, a, b, a. A count of 0 skips the loop and returns the undef value
// itself, for which no element is needed.
mlir::Value insertAll(mlir::OpBuilder &builder, mlir::Location loc,
                      mlir::Type type, mlir::ValueRange elements,
                      int64_t count) {
  mlir::Value aggregate = mlir::LLVM::UndefOp::create(builder, loc, type);
  for (int64_t position = 0; position < count; ++position)
    aggregate = mlir::LLVM::InsertValueOp::create(
        builder, loc, aggregate, elements[position % elements.size()],
        llvm::ArrayRef<int64_t>{position});
  return aggregate;
}

// The count passed to insertAll is the operand count, so the modulo there never wraps and operand
// i lands at position i.
class ConvertPOPArrayCreate : public POPConversionPattern<POP::ArrayCreateOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::ArrayCreateOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = converter().convertType(op.getType());
    if (!type)
      return op.emitError("failed to convert array type");
    mlir::ValueRange elements = adaptor.getElements();
    rewriter.replaceOp(op, insertAll(rewriter, op.getLoc(), type, elements,
                                     static_cast<int64_t>(elements.size())));
    return mlir::success();
  }
};

// Picks the cheapest of three forms in turn: inserts for short arrays, one constant when all
// operands are constants, and a stack slot for the rest.
class ConvertPOPArrayRepeat : public POPConversionPattern<POP::ArrayRepeatOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::ArrayRepeatOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = converter().convertType(op.getType());
    if (!type)
      return op.emitError("failed to convert array type");
    auto arrayType = mlir::cast<mlir::LLVM::LLVMArrayType>(type);
    // The length comes from the pop type, where it is optional. A length that is absent or
    // negative ends in an error before any operation is created.
    std::optional<int64_t> size =
        mlir::cast<POP::ArrayType>(op.getType()).getResolvedSize();
    if (!size || *size < 0)
      return op.emitError("failed to convert array type");
    if (*size >= (int64_t(1) << 32))
      return op.emitError("array repeat count ")
             << *size << " does not fit in 32 bits";
    mlir::ValueRange elements = adaptor.getElements();
    mlir::Location loc = op.getLoc();
    // A size of 64 is still built with inserts, while 65 goes on to the constant or the slot.
    if (*size == 0 || *size <= kMaxInsertedRepeat) {
      rewriter.replaceOp(op, insertAll(rewriter, loc, type, elements, *size));
      return mlir::success();
    }
    // Both remaining forms need at least one element. buildConstant takes a position modulo the
    // number of values, and the doubling loop in fillSlot would copy 0 elements for ever if the
    // filled prefix were empty.
    if (elements.empty())
      return op.emitError("array repeat of ")
             << *size << " elements has no element to repeat";
    // A null result here is no error; it only means that the array has to be filled at run time.
    // buildConstant creates its operation last, so giving up leaves nothing behind in the IR.
    if (mlir::Value constant =
            buildConstant(rewriter, loc, arrayType, elements, *size)) {
      rewriter.replaceOp(op, constant);
      return mlir::success();
    }
    rewriter.replaceOp(op,
                       fillSlot(rewriter, loc, op, arrayType, elements, *size));
    return mlir::success();
  }

private:
  /// One constant of the whole array, null unless every element is an
  /// integer or float constant.
  static mlir::Value buildConstant(mlir::OpBuilder &builder, mlir::Location loc,
                                   mlir::LLVM::LLVMArrayType type,
                                   mlir::ValueRange elements, int64_t size) {
    // A dense attribute is built only for integer and float elements, so arrays of pointers,
    // structs or nested arrays go to the stack slot.
    mlir::Type elementType = type.getElementType();
    if (!mlir::isa<mlir::IntegerType, mlir::FloatType>(elementType))
      return {};
    llvm::SmallVector<mlir::Attribute> values;
    values.reserve(elements.size());
    for (mlir::Value element : elements) {
      auto constant =
          squashPointlessCasts(element).getDefiningOp<mlir::LLVM::ConstantOp>();
      // One operand without a usable constant is enough to give up. That covers block arguments,
      // which have no defining operation, and constants that hold some other kind of attribute.
      if (!constant ||
          !mlir::isa<mlir::IntegerAttr, mlir::FloatAttr>(constant.getValue()))
        return {};
      values.push_back(constant.getValue());
    }
    llvm::SmallVector<mlir::Attribute> all;
    all.reserve(size);
    // The operands repeat in order: with 3 values and a size of 100, position 99 takes value 0.
    // The list holds one entry per array element, so compile-time memory grows with the size even
    // though a single operation comes out.
    for (int64_t position = 0; position < size; ++position)
      all.push_back(values[position % values.size()]);
    // The tensor type only gives the dense attribute its shape; the constant operation itself has
    // the LLVM array type.
    auto tensor = mlir::RankedTensorType::get({size}, elementType);
    return mlir::LLVM::ConstantOp::create(
        builder, loc, type, mlir::DenseElementsAttr::get(tensor, all));
  }

  /// Stores the operands once, then doubles the filled prefix with copies
  /// until the slot is full, and loads the array back.
  mlir::Value fillSlot(mlir::OpBuilder &builder, mlir::Location loc,
                       mlir::Operation *op, mlir::LLVM::LLVMArrayType type,
                       mlir::ValueRange elements, int64_t size) const {
    unsigned align =
        static_cast<unsigned>(converter().layout.getTypeABIAlign(type));
    mlir::Value slot = materializeLLVMAlloca(
        builder, converter().layout.getTarget(), type, 1, op, align);
    mlir::Type elementType = type.getElementType();
    auto ptr = mlir::LLVM::LLVMPointerType::get(builder.getContext());
    mlir::Type indexType = converter().getIndexType();
    // The distance between neighbours is the allocation size, tail padding included, because that
    // is how LLVM spaces array elements. A smaller store size would make the copies below fall
    // short of the last elements.
    int64_t stride =
        static_cast<int64_t>(converter().getLLVMAllocSize(elementType));
    // Counts the elements valid at the front of the slot. Positions 0 to filled - 1 always hold
    // their final values, which is what lets the prefix serve as a copy source.
    int64_t filled = 0;
    for (mlir::Value element : elements) {
      // With more operands than array positions, the surplus operands are not stored, so no store
      // goes past the end of the slot.
      if (filled == size)
        break;
      // The leading 0 stays on the one array in the slot and the second index selects the element
      // inside it.
      mlir::Value address = mlir::LLVM::GEPOp::create(
          builder, loc, ptr, type, slot,
          llvm::ArrayRef<mlir::LLVM::GEPArg>{0, static_cast<int32_t>(filled)},
          mlir::LLVM::GEPNoWrapFlags::inbounds);
      mlir::LLVM::StoreOp::create(builder, loc, element, address);
      ++filled;
    }
    // Each round copies the prefix to the place right behind it. With 3 operands and a size of
    // 100, filled goes 3, 6, 12, 24, 48, 96 and a last copy of 4 gives 100, six copies in all.
    // Until that last copy filled is a multiple of the operand count, so the pattern continues
    // without a shift.
    while (filled < size) {
      // Taking the smaller value keeps the copy inside the slot. It also never exceeds filled, so
      // source and destination do not overlap, as memcpy requires.
      int64_t copied = std::min(filled, size - filled);
      mlir::Value destination = mlir::LLVM::GEPOp::create(
          builder, loc, ptr, type, slot,
          llvm::ArrayRef<mlir::LLVM::GEPArg>{0, static_cast<int32_t>(filled)},
          mlir::LLVM::GEPNoWrapFlags::inbounds);
      // The length is in bytes: 48 elements with a stride of 4 give 192.
      mlir::Value bytes = mlir::LLVM::ConstantOp::create(
          builder, loc, indexType,
          builder.getIntegerAttr(indexType, copied * stride));
      mlir::LLVM::MemcpyOp::create(builder, loc, destination, slot, bytes,
                                   /*isVolatile=*/false);
      filled += copied;
    }
    // Loading the whole array turns the slot back into an SSA value, so users see the same kind of
    // result as from the other two forms.
    return mlir::LLVM::LoadOp::create(builder, loc, type, slot);
  }
};

// Reports the error on the operation itself, for a null attribute as well as for one of another
// kind, so callers only have to return failure.
mlir::FailureOr<int64_t> readIndex(mlir::Operation *op, mlir::TypedAttr attr) {
  if (auto index = mlir::dyn_cast_or_null<mlir::IntegerAttr>(attr))
    return index.getInt();
  return op->emitError("'index' must be a constant integer");
}

// The extract operation encodes its position as an attribute, so the index must be known at
// compile time. An index computed at run time needs an address, as in ConvertPOPArrayGEP.
class ConvertPOPArrayGet : public POPConversionPattern<POP::ArrayGetOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::ArrayGetOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::FailureOr<int64_t> index = readIndex(op, op.getIndexAttr());
    if (mlir::failed(index))
      return mlir::failure();
    rewriter.replaceOpWithNewOp<mlir::LLVM::ExtractValueOp>(
        op, adaptor.getArray(), llvm::ArrayRef<int64_t>{*index});
    return mlir::success();
  }
};

// The insert yields a new aggregate and leaves the input value untouched, so other users of the
// old array still see the old element.
class ConvertPOPArrayReplace
    : public POPConversionPattern<POP::ArrayReplaceOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::ArrayReplaceOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::FailureOr<int64_t> index = readIndex(op, op.getIndexAttr());
    if (mlir::failed(index))
      return mlir::failure();
    rewriter.replaceOpWithNewOp<mlir::LLVM::InsertValueOp>(
        op, adaptor.getArray(), adaptor.getValue(),
        llvm::ArrayRef<int64_t>{*index});
    return mlir::success();
  }
};

class ConvertPOPArrayGEP : public POPConversionPattern<POP::ArrayGEPOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::ArrayGEPOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = converter().convertType(op.getType());
    if (!type)
      return op.emitError("failed to convert result type");
    // The element type is taken from the original pop operand, because the converted LLVM pointer
    // is opaque and no longer says what it points to.
    auto pointer = mlir::cast<PointerType>(op.getArray().getType());
    mlir::Type arrayType = converter().convertType(pointer.getElementType());
    if (!arrayType)
      return op.emitError("could not lower pointer element type");
    // The index is an SSA value and may vary at run time. The inbounds flag makes the address
    // poison if it leaves the underlying allocation.
    rewriter.replaceOpWithNewOp<mlir::LLVM::GEPOp>(
        op, type, arrayType, adaptor.getArray(),
        llvm::ArrayRef<mlir::LLVM::GEPArg>{0, adaptor.getIndex()},
        mlir::LLVM::GEPNoWrapFlags::inbounds);
    return mlir::success();
  }
};

/// A slot sized and aligned for `unionType`, or null after an error.
mlir::Value materializeLLVMUnionAlloca(TargetInfoAttr target,
                                       mlir::OpBuilder &builder,
                                       mlir::Operation *op,
                                       mlir::Type unionType,
                                       mlir::Type llvmType) {
  // The size is only checked to be known; the slot takes its extent from `llvmType`. The alignment
  // is passed on explicitly, as the layout of the pop union gives it.
  std::optional<uint64_t> size =
      DataLayoutInterface::getTypeAllocSize(target, unionType);
  std::optional<uint64_t> align =
      DataLayoutInterface::getTypeABIAlign(target, unionType);
  if (!size || !align) {
    op->emitError("failed to get union type size and alignment");
    return {};
  }
  return materializeLLVMAlloca(builder, target, llvmType, 1, op,
                               static_cast<unsigned>(*align));
}

// Stores the member at the start of the slot and loads the same bytes as the union struct. Bytes
// that the member does not cover are never written, so their content is undefined.
class ConvertPOPUnionWrap : public POPConversionPattern<POP::UnionWrapOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::UnionWrapOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = converter().convertType(op.getType());
    // Rejects both a failed conversion, which gives a null type, and a union that converts to
    // something other than a struct.
    if (!mlir::isa_and_nonnull<mlir::LLVM::LLVMStructType>(type))
      return mlir::failure();
    mlir::Value slot = materializeLLVMUnionAlloca(
        converter().layout.getTarget(), rewriter, op, op.getType(), type);
    if (!slot)
      return mlir::failure();
    mlir::LLVM::StoreOp::create(rewriter, op.getLoc(), adaptor.getInput(),
                                slot);
    rewriter.replaceOpWithNewOp<mlir::LLVM::LoadOp>(op, type, slot);
    return mlir::success();
  }
};

// The mirror image of the wrap: the whole union is stored and its leading bytes are loaded as the
// requested member type.
class ConvertPOPUnionUnwrap : public POPConversionPattern<POP::UnionUnwrapOp> {
public:
  using POPConversionPattern::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::UnionUnwrapOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type type = converter().convertType(op.getType());
    if (!type)
      return mlir::failure();
    mlir::Value value = adaptor.getValue();
    auto unionType =
        mlir::dyn_cast<mlir::LLVM::LLVMStructType>(value.getType());
    if (!unionType)
      return mlir::failure();
    if (unionType.getBody().empty()) {
      rewriter.replaceOpWithNewOp<mlir::LLVM::UndefOp>(op, unionType);
      return mlir::success();
    }
    // The layout is asked for the pop union type of the original operand, whereas the slot and the
    // store use the converted struct.
    mlir::Value slot =
        materializeLLVMUnionAlloca(converter().layout.getTarget(), rewriter, op,
                                   op.getValue().getType(), unionType);
    if (!slot)
      return mlir::failure();
    mlir::LLVM::StoreOp::create(rewriter, op.getLoc(), value, slot);
    rewriter.replaceOpWithNewOp<mlir::LLVM::LoadOp>(op, type, slot);
    return mlir::success();
  }
};

// The field number is a template argument, so one class serves every string accessor. It relies on
// the converted string being an aggregate with the address in field 0 and the size in field 1, as
// registered below.
template <typename Op, int64_t Field>
class ConvertPOPStringField : public POPConversionPattern<Op> {
public:
  using POPConversionPattern<Op>::POPConversionPattern;

  mlir::LogicalResult
  matchAndRewrite(Op op, typename Op::Adaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    rewriter.replaceOpWithNewOp<mlir::LLVM::ExtractValueOp>(
        op, adaptor.getStr(), llvm::ArrayRef<int64_t>{Field});
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populatePOPAggregateToLLVMPatterns(
    const POPToLLVMTypeConverter &converter,
    mlir::RewritePatternSet &patterns) {
  patterns.add<ConvertPOPArrayCreate, ConvertPOPArrayGEP, ConvertPOPArrayGet,
               ConvertPOPArrayRepeat, ConvertPOPArrayReplace,
               ConvertPOPStringField<POP::StringAddressOp, 0>,
               ConvertPOPStringField<POP::StringSizeOp, 1>,
               ConvertPOPUnionUnwrap, ConvertPOPUnionWrap>(converter);
}
