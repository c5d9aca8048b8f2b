//===- POPHeapToLLVM.cpp - Aligned heap and no-alias casts to LLVM --------===//
//
// Aligned heap allocation and release become calls of the runtime
// library's allocator, declared with LLVM's allocator attributes so that
// LLVM treats the pair as one allocator family; a no-alias cast becomes a
// call of an internal identity function whose result aliases nothing.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/ToLLVM/LLVMFuncBuilder.h"
#include "Dialect/BROX/ToLLVM/LLVMLoweringUtils.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMPatterns.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"

using namespace Q;
using namespace Q::BROX;

namespace {

constexpr llvm::StringLiteral kAlignedAlloc = "BROX_CompilerRT_AlignedAlloc";
constexpr llvm::StringLiteral kAlignedFree = "BROX_CompilerRT_AlignedFree";
constexpr llvm::StringLiteral kNoAliasCast = "__brox_noalias_cast";
constexpr llvm::StringLiteral kAllocFamily = "brox_aligned_allocator";

mlir::Attribute passthroughPair(mlir::Builder &builder, llvm::StringRef key,
                                llvm::StringRef value) {
  return builder.getArrayAttr(
      {builder.getStringAttr(key), builder.getStringAttr(value)});
}

/// `address` as a value of `type`, cast across address spaces when they
/// differ.
mlir::Value castPointer(mlir::OpBuilder &builder, mlir::Location loc,
                        mlir::Value address, mlir::Type type) {
  if (address.getType() == type)
    return address;
  return mlir::LLVM::AddrSpaceCastOp::create(builder, loc, type, address);
}

/// The function `name` of the module, made by `build` when the module has
/// none. A symbol of that name that is not a function is reported.
mlir::FailureOr<mlir::LLVM::LLVMFuncOp> getOrCreateFunction(
    mlir::Operation *op, mlir::SymbolTable &symbolTable, llvm::StringRef name,
    llvm::function_ref<mlir::LLVM::LLVMFuncOp(mlir::OpBuilder &)> build) {
  if (mlir::Operation *existing = symbolTable.lookup(name)) {
    if (auto function = mlir::dyn_cast<mlir::LLVM::LLVMFuncOp>(existing))
      return function;
    // A renamed copy would not be the runtime library's function.
    op->emitError() << "symbol '" << name
                    << "' already exists and is not a function";
    return mlir::failure();
  }
  mlir::OpBuilder detached(op->getContext());
  return build(detached);
}

template <typename Op> class HeapPattern : public POPConversionPattern<Op> {
public:
  HeapPattern(const POPToLLVMTypeConverter &converter,
              mlir::SymbolTable &symbolTable, TargetInfoAttr target)
      : POPConversionPattern<Op>(converter), symbolTable(symbolTable),
        target(target) {}

protected:
  mlir::SymbolTable &symbolTable;
  TargetInfoAttr target;
};

class ConvertPOPAlignedAlloc : public HeapPattern<POP::AlignedAllocOp> {
public:
  using HeapPattern::HeapPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::AlignedAllocOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::Type resultType = converter().convertType(op.getPtr().getType());
    if (!resultType)
      return rewriter.notifyMatchFailure(
          op, "could not lower pointer element type");
    mlir::MLIRContext *context = op->getContext();
    auto pointer = mlir::LLVM::LLVMPointerType::get(context);
    mlir::Type index = converter().getIndexType();
    mlir::FailureOr<mlir::LLVM::LLVMFuncOp> callee = getOrCreateFunction(
        op, symbolTable, kAlignedAlloc, [&](mlir::OpBuilder &builder) {
          auto function = createLLVMFunc(
              builder, target, mlir::UnknownLoc::get(context), kAlignedAlloc,
              mlir::LLVM::LLVMFunctionType::get(pointer, {index, index}),
              mlir::LLVM::Linkage::External);
          function.setResultAttr(0, "llvm.noalias", builder.getUnitAttr());
          function.setArgAttr(0, "llvm.allocalign", builder.getUnitAttr());
          function.setPassthroughAttr(attachTargetPassthroughAttrs(
              builder, target,
              builder.getArrayAttr(
                  {passthroughPair(builder, "allockind", "41"),
                   passthroughPair(builder, "allocsize", "8589934591"),
                   passthroughPair(builder, "alloc-family", kAllocFamily)})));
          symbolTable.insert(function);
          return function;
        });
    if (mlir::failed(callee))
      return mlir::failure();
    rewriter.setInsertionPoint(op);
    auto call = mlir::LLVM::CallOp::create(
        rewriter, op.getLoc(), *callee,
        mlir::ValueRange{adaptor.getAlign(), adaptor.getSize()});
    rewriter.replaceOp(
        op, castPointer(rewriter, op.getLoc(), call.getResult(), resultType));
    return mlir::success();
  }
};

class ConvertPOPAlignedFree : public HeapPattern<POP::AlignedFreeOp> {
public:
  using HeapPattern::HeapPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::AlignedFreeOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::MLIRContext *context = op->getContext();
    auto pointer = mlir::LLVM::LLVMPointerType::get(context);
    mlir::FailureOr<mlir::LLVM::LLVMFuncOp> callee = getOrCreateFunction(
        op, symbolTable, kAlignedFree, [&](mlir::OpBuilder &builder) {
          auto function = createLLVMFunc(
              builder, target, mlir::UnknownLoc::get(context), kAlignedFree,
              mlir::LLVM::LLVMFunctionType::get(
                  mlir::LLVM::LLVMVoidType::get(context), {pointer}),
              mlir::LLVM::Linkage::External);
          function.setArgAttr(0, "llvm.allocptr", builder.getUnitAttr());
          function.setPassthroughAttr(attachTargetPassthroughAttrs(
              builder, target,
              builder.getArrayAttr(
                  {passthroughPair(builder, "allockind", "4"),
                   passthroughPair(builder, "alloc-family", kAllocFamily)})));
          symbolTable.insert(function);
          return function;
        });
    if (mlir::failed(callee))
      return mlir::failure();
    rewriter.setInsertionPoint(op);
    mlir::Value freed =
        castPointer(rewriter, op.getLoc(), adaptor.getPtr(), pointer);
    rewriter.replaceOpWithNewOp<mlir::LLVM::CallOp>(op, *callee,
                                                    mlir::ValueRange{freed});
    return mlir::success();
  }
};

class ConvertPOPNoAliasPointerCast
    : public HeapPattern<POP::NoAliasPointerCastOp> {
public:
  using HeapPattern::HeapPattern;

  mlir::LogicalResult
  matchAndRewrite(POP::NoAliasPointerCastOp op, OpAdaptor adaptor,
                  mlir::ConversionPatternRewriter &rewriter) const override {
    mlir::MLIRContext *context = op->getContext();
    auto pointer = mlir::LLVM::LLVMPointerType::get(context);
    mlir::FailureOr<mlir::LLVM::LLVMFuncOp> callee = getOrCreateFunction(
        op, symbolTable, kNoAliasCast, [&](mlir::OpBuilder &builder) {
          mlir::Location unknown = mlir::UnknownLoc::get(context);
          auto function = createLLVMFunc(
              builder, target, unknown, kNoAliasCast,
              mlir::LLVM::LLVMFunctionType::get(pointer, {pointer}),
              mlir::LLVM::Linkage::Internal);
          symbolTable.insert(function);
          function.setResultAttr(0, "llvm.noalias", builder.getUnitAttr());
          function.setArgAttr(0, "llvm.noalias", builder.getUnitAttr());
          llvm::SmallVector<mlir::Attribute> passthrough;
          for (llvm::StringRef flag :
               {"alwaysinline", "mustprogress", "nofree", "norecurse", "nosync",
                "nounwind", "willreturn"})
            passthrough.push_back(builder.getStringAttr(flag));
          passthrough.push_back(passthroughPair(builder, "memory", "0"));
          function.setPassthroughAttr(builder.getArrayAttr(passthrough));
          mlir::Block *body = builder.createBlock(&function.getBody(), {},
                                                  {pointer}, {unknown});
          mlir::LLVM::ReturnOp::create(builder, unknown, body->getArgument(0));
          return function;
        });
    if (mlir::failed(callee))
      return mlir::failure();
    mlir::Type resultType = converter().convertType(op.getOut().getType());
    if (!resultType)
      return rewriter.notifyMatchFailure(
          op, "could not lower pointer element type");
    rewriter.setInsertionPoint(op);
    mlir::Location loc = op.getLoc();
    mlir::Value operand = castPointer(rewriter, loc, adaptor.getIn(), pointer);
    auto call = mlir::LLVM::CallOp::create(rewriter, loc, *callee,
                                           mlir::ValueRange{operand});
    rewriter.replaceOp(
        op, castPointer(rewriter, loc, call.getResult(), resultType));
    return mlir::success();
  }
};

} // namespace

void Q::BROX::populatePOPHeapToLLVMPatterns(
    const POPToLLVMTypeConverter &converter, mlir::SymbolTable &symbolTable,
    TargetInfoAttr target, mlir::RewritePatternSet &patterns) {
  patterns.add<ConvertPOPAlignedAlloc, ConvertPOPAlignedFree,
               ConvertPOPNoAliasPointerCast>(converter, symbolTable, target);
}
