//===- VariantHelper.cpp - Union values of the LLVM lowering --------------===//

#include "Dialect/BROX/ToLLVM/VariantHelper.h"

#include "Dialect/BROX/ToLLVM/InterpMemoryConverter.h"
#include "Dialect/Q/IR/DataLayout.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/MathExtras.h"

using namespace Q;
using namespace Q::BROX;

namespace {

bool isScalar(mlir::Type type) {
  return mlir::isa<mlir::IntegerType, mlir::FloatType,
                   mlir::LLVM::LLVMPointerType>(type);
}

unsigned getWordWidth(mlir::Value word) {
  auto type = mlir::dyn_cast<mlir::IntegerType>(word.getType());
  if (!type)
    llvm::report_fatal_error("union storage words must be integers");
  return type.getWidth();
}

} // namespace

unsigned VariantHelper::advanceStoragePtr(unsigned &word, unsigned &bitPos,
                                          uint64_t wanted) const {
  unsigned width = getWordWidth(words[word]);
  unsigned taken =
      static_cast<unsigned>(std::min<uint64_t>(wanted, width - bitPos));
  bitPos += taken;
  if (bitPos == width) {
    ++word;
    bitPos = 0;
  }
  return taken;
}

void VariantHelper::skipBits(unsigned &word, unsigned &bitPos,
                             uint64_t bits) const {
  while (bits != 0)
    bits -= advanceStoragePtr(word, bitPos, bits);
}

void VariantHelper::walkAndCreateVariant(unsigned &word, unsigned &bitPos,
                                         uint64_t &bitCount, mlir::Value value,
                                         bool alignValue) {
  mlir::Type type = value.getType();
  if (alignValue) {
    uint64_t align = static_cast<uint64_t>(layout.getTypeABIAlign(type)) * 8;
    uint64_t pad = llvm::alignTo(bitCount, align) - bitCount;
    skipBits(word, bitPos, pad);
    bitCount += pad;
  }

  if (isScalar(type)) {
    mlir::Value bits = value;
    if (auto floatType = mlir::dyn_cast<mlir::FloatType>(type)) {
      bits = mlir::LLVM::BitcastOp::create(
          builder, builder.getIntegerType(floatType.getWidth()), value);
    } else if (mlir::isa<mlir::LLVM::LLVMPointerType>(type)) {
      bits = mlir::LLVM::PtrToIntOp::create(
          builder,
          builder.getIntegerType(
              static_cast<unsigned>(layout.getTypeSizeInBits(type))),
          value);
    }
    auto bitsType = mlir::cast<mlir::IntegerType>(bits.getType());
    unsigned width = bitsType.getWidth();
    bitCount += width;
    for (unsigned consumed = 0; consumed < width;) {
      mlir::Value &target = words[word];
      auto wordType = mlir::cast<mlir::IntegerType>(target.getType());
      unsigned wordWidth = getWordWidth(target);
      mlir::Value piece = bits;
      if (consumed != 0)
        piece = mlir::LLVM::LShrOp::create(
            builder, bits,
            mlir::LLVM::ConstantOp::create(builder, bitsType, consumed));
      mlir::Value fit = piece;
      if (width < wordWidth)
        fit = mlir::LLVM::ZExtOp::create(builder, wordType, piece);
      else if (width > wordWidth)
        fit = mlir::LLVM::TruncOp::create(builder, wordType, piece);
      mlir::Value shifted = fit;
      if (bitPos != 0)
        shifted = mlir::LLVM::ShlOp::create(
            builder, fit,
            mlir::LLVM::ConstantOp::create(builder, wordType, bitPos));
      target = mlir::LLVM::OrOp::create(builder, target, shifted);
      consumed += advanceStoragePtr(word, bitPos, width - consumed);
    }
    return;
  }
  if (auto arrayType = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(type)) {
    for (int64_t i = 0, e = arrayType.getNumElements(); i != e; ++i)
      walkAndCreateVariant(word, bitPos, bitCount,
                           mlir::LLVM::ExtractValueOp::create(
                               builder, value, llvm::ArrayRef<int64_t>{i}));
    return;
  }
  if (auto structType = mlir::dyn_cast<mlir::LLVM::LLVMStructType>(type)) {
    // The fields of a packed struct sit where its explicit padding puts
    // them; only LLVM's own placement implies padding of its own.
    bool alignFields = !structType.isPacked();
    for (int64_t i = 0, e = structType.getBody().size(); i != e; ++i)
      walkAndCreateVariant(word, bitPos, bitCount,
                           mlir::LLVM::ExtractValueOp::create(
                               builder, value, llvm::ArrayRef<int64_t>{i}),
                           alignFields);
    return;
  }
  auto vectorType = mlir::dyn_cast<mlir::VectorType>(type);
  if (!vectorType || vectorType.isScalable() || vectorType.getRank() != 1)
    llvm::report_fatal_error("Expecting a fixed vector type");
  for (int64_t i = 0, e = vectorType.getNumElements(); i != e; ++i)
    walkAndCreateVariant(
        word, bitPos, bitCount,
        mlir::LLVM::ExtractElementOp::create(
            builder, value,
            mlir::LLVM::ConstantOp::create(builder, builder.getI32Type(), i)));
}

ErrorOr<mlir::Value>
VariantHelper::materializeThroughMemory(mlir::LLVM::LLVMStructType unionType,
                                        mlir::Value member) {
  // The slot lives in the entry block, so that a union built inside a loop
  // takes one slot and not one per iteration.
  unsigned align =
      static_cast<unsigned>(std::max(layout.getTypeABIAlign(unionType),
                                     layout.getTypeABIAlign(member.getType())));
  mlir::Value slot;
  {
    mlir::OpBuilder::InsertionGuard guard(builder);
    ErrorOr<mlir::Block *> entry = getStackSlotBlock(builder);
    if (!entry)
      return entry.takeError();
    mlir::Value one =
        mlir::LLVM::ConstantOp::create(builder, builder.getI64Type(), 1);
    slot = mlir::LLVM::AllocaOp::create(
        builder,
        mlir::LLVM::LLVMPointerType::get(
            builder.getContext(),
            layout.getTarget().getDataLayout().getAllocaAddrSpace()),
        unionType, one, align);
  }
  // Bytes the member does not cover read as zero, as on the other path.
  mlir::LLVM::StoreOp::create(
      builder, mlir::LLVM::ZeroOp::create(builder, unionType), slot, align);
  mlir::LLVM::StoreOp::create(builder, member, slot, align);
  return mlir::Value(
      mlir::LLVM::LoadOp::create(builder, unionType, slot, align));
}

ErrorOr<mlir::Value>
VariantHelper::materializeLLVMUnion(mlir::LLVM::LLVMStructType unionType,
                                    mlir::Value member) {
  llvm::ArrayRef<mlir::Type> fields = unionType.getBody();
  if (fields.empty())
    return mlir::Value(mlir::LLVM::UndefOp::create(builder, unionType));
  // Shifts place bits by significance, which is byte order only on a
  // little-endian target.
  if (!layout.getTarget().getDataLayout().isLittleEndian())
    return materializeThroughMemory(unionType, member);

  mlir::Type first = fields[0];
  auto zero = [&](mlir::Type type) -> mlir::Value {
    return mlir::LLVM::ConstantOp::create(builder, type, 0);
  };
  words.clear();
  auto vectorType = mlir::dyn_cast<mlir::VectorType>(first);
  if (vectorType) {
    mlir::Type lane = builder.getIntegerType(static_cast<unsigned>(
        layout.getTypeSizeInBits(vectorType.getElementType())));
    for (int64_t i = 0, e = vectorType.getNumElements(); i != e; ++i)
      words.push_back(zero(lane));
  } else if (isScalar(first)) {
    words.push_back(zero(builder.getIntegerType(
        static_cast<unsigned>(layout.getTypeSizeInBits(first)))));
  } else {
    llvm::report_fatal_error(
        "The first type in lowered union type must be non-aggregated.");
  }
  mlir::LLVM::LLVMArrayType bytes;
  if (fields.size() == 2) {
    bytes = mlir::dyn_cast<mlir::LLVM::LLVMArrayType>(fields[1]);
    if (!bytes)
      llvm::report_fatal_error(
          "the second field of a lowered union must be an array");
    for (unsigned i = 0, e = bytes.getNumElements(); i != e; ++i)
      words.push_back(zero(bytes.getElementType()));
  }

  unsigned word = 0, bitPos = 0;
  uint64_t bitCount = 0;
  walkAndCreateVariant(word, bitPos, bitCount, member);

  mlir::Value result = mlir::LLVM::UndefOp::create(builder, unionType);
  mlir::Value head;
  unsigned next = 0;
  if (vectorType) {
    head = mlir::LLVM::UndefOp::create(builder, vectorType);
    for (int64_t i = 0, e = vectorType.getNumElements(); i != e; ++i)
      head = mlir::LLVM::InsertElementOp::create(
          builder, head,
          mlir::LLVM::BitcastOp::create(builder, vectorType.getElementType(),
                                        words[next++]),
          mlir::LLVM::ConstantOp::create(builder, builder.getI32Type(), i));
  } else if (mlir::isa<mlir::LLVM::LLVMPointerType>(first)) {
    head = mlir::LLVM::IntToPtrOp::create(builder, first, words[next++]);
  } else if (mlir::isa<mlir::FloatType>(first)) {
    head = mlir::LLVM::BitcastOp::create(builder, first, words[next++]);
  } else {
    head = words[next++];
  }
  result = mlir::LLVM::InsertValueOp::create(builder, result, head,
                                             llvm::ArrayRef<int64_t>{0});
  if (bytes) {
    mlir::Value array = mlir::LLVM::UndefOp::create(builder, bytes);
    for (int64_t i = 0, e = bytes.getNumElements(); i != e; ++i)
      array = mlir::LLVM::InsertValueOp::create(builder, array, words[next++],
                                                llvm::ArrayRef<int64_t>{i});
    result = mlir::LLVM::InsertValueOp::create(builder, result, array,
                                               llvm::ArrayRef<int64_t>{1});
  }
  return result;
}
