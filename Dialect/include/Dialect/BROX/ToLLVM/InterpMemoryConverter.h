//===- InterpMemoryConverter.h - Interpreter memory as LLVM IR --*- C++ -*-===//
//
// Compile-time values may point into the interpreter's memory. To use them at
// run time the memory is recreated: constant blobs become LLVM globals, heap
// blobs fresh aligned allocations and stack blobs stack slots, filled with
// the blob's bytes and with every stored pointer redirected to the recreated
// blob it referred to.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_INTERPMEMORYCONVERTER_H
#define DIALECT_BROX_TOLLVM_INTERPMEMORYCONVERTER_H

#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Support/ErrorOr.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/PointerUnion.h"

#include <cstdint>
#include <utility>

namespace Q::BROX {

/// Lives for one lowering pass over a module; the globals it creates are
/// shared by every region lowered in that run.
class InterpreterMemoryConverter {
public:
  InterpreterMemoryConverter(mlir::SymbolTable &symbolTable,
                             POPToLLVMTypeConverter &typeConverter)
      : symbolTable(symbolTable), typeConverter(typeConverter) {}

  /// The internal global holding `blob`'s bytes, created on first use.
  mlir::LLVM::GlobalOp getOrCreateGlobal(mlir::Location loc,
                                         MemoryBlobAttr blob);

  /// An internal constant of `value` (of LLVM type `type`), from which large
  /// recreated blobs are copied; equal values share one.
  mlir::LLVM::GlobalOp getOrCreateConstant(mlir::Location loc,
                                           llvm::StringRef prefix,
                                           mlir::Attribute value,
                                           mlir::Type type, uint64_t alignment);

  /// `void (ptr dst, ptr table, i64 count, ptr target)`: for each of `count`
  /// pairs (slot, addend) of `i64` in `table`, stores `target + addend` at
  /// `dst + slot` with `alignment`. Many pointer words into one blob are one
  /// call with a table instead of one store each.
  mlir::LLVM::LLVMFuncOp getOrCreatePointerStore(mlir::Location loc,
                                                 TargetInfoAttr target,
                                                 unsigned alignment);

  POPToLLVMTypeConverter &getTypeConverter() const { return typeConverter; }

  /// The recreated blobs of one region (a function body or one global's
  /// initialiser). Discard it when the region is done: its bases are only
  /// valid there.
  class MaterializationScope {
  public:
    /// The global of a global blob, or the pointer to a local blob's memory.
    using Base = llvm::PointerUnion<mlir::Operation *, mlir::Value>;

    explicit MaterializationScope(InterpreterMemoryConverter *converter)
        : converter(converter) {}

    /// The base of blob `index` of `space`, recreating it (and every blob it
    /// reaches through stored pointers) at the builder's insertion point.
    ErrorOr<Base> getOrMaterialize(mlir::ImplicitLocOpBuilder &builder,
                                   MemorySpaceAttr space, uint64_t index);

    /// A pointer of `ptrType` to byte `offset` of `base`.
    static mlir::Value getBlobPointer(mlir::ImplicitLocOpBuilder &builder,
                                      mlir::Type ptrType, Base base,
                                      uint64_t index, int64_t offset);

    /// The run-time pointer `memRef` stands for.
    ErrorOr<mlir::Value> convertMemRef(mlir::ImplicitLocOpBuilder &builder,
                                       MemRefAttr memRef);

  private:
    InterpreterMemoryConverter *converter;
    llvm::DenseMap<MemorySpaceAttr, llvm::DenseMap<uint64_t, Base>>
        materialized;
  };

private:
  mlir::SymbolTable &symbolTable;
  POPToLLVMTypeConverter &typeConverter;
  llvm::DenseMap<MemoryBlobAttr, mlir::LLVM::GlobalOp> globals;
  llvm::DenseMap<std::pair<mlir::Attribute, uint64_t>, mlir::LLVM::GlobalOp>
      constants;
  llvm::DenseMap<unsigned, mlir::LLVM::LLVMFuncOp> pointerStores;
};

/// A byte-offset `llvm.getelementptr` of `i8` from `base`. Offsets beyond a
/// constant index's range become a dynamic `i64` index.
mlir::Value createByteOffset(mlir::ImplicitLocOpBuilder &builder,
                             mlir::Type ptrType, mlir::Value base,
                             int64_t offset);

/// The block that receives a region's stack slots: the entry block of the
/// `llvm.func` around the builder's insertion point, with the builder
/// pointed at its start. Fails inside a global's initialiser.
ErrorOr<mlir::Block *> getStackSlotBlock(mlir::OpBuilder &builder);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_INTERPMEMORYCONVERTER_H
