//===- CABICallHelper.h - Calls that follow the C ABI ----------*- C++ -*-===//
//
// Turns one call of a C function into the `llvm.call` a C compiler for the
// same target would emit: the signature is classified by the target's
// classifier, aggregates are rewritten into the registers or memory the
// classification names, and `byval` and `sret` are attached. The helper is
// made by a conversion pattern for one op and dropped after it.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_CABICALLHELPER_H
#define DIALECT_BROX_TOLLVM_CABICALLHELPER_H

#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/ToLLVM/CABILowering.h"
#include "Dialect/BROX/ToLLVM/POPToLLVMTypeConverter.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/ValueRange.h"
#include "llvm/ADT/SmallVector.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace Q::BROX {

/// The operands of the call, in order, and the slot that receives a result
/// returned through a hidden pointer (null otherwise).
struct CABICallArgs {
  llvm::SmallVector<mlir::Value, 6> values;
  mlir::Value sretSlot;
};

struct PreparedCABICall {
  mlir::LLVM::LLVMFunctionType funcType;
  SignatureClassification classification;
  CABICallArgs args;
  /// The call returns through a hidden first argument.
  bool isSRet = false;
};

/// Builds the pieces of one C-ABI call. Ops are created at the builder's
/// insertion point, stack slots in the entry block of the `llvm.func` that
/// holds `op`. A conversion pattern passes its rewriter as the builder.
class CABICallHelper {
public:
  CABICallHelper(const POPToLLVMTypeConverter &typeConverter,
                 mlir::MLIRContext *context, mlir::Operation *op)
      : typeConverter(typeConverter), context(context), op(op) {}

  /// `argTypes` are what the classification starts from, one per argument;
  /// `args` the converted argument values; `resultType` the LLVM result type
  /// or null. A callee that is not variadic takes the defaults.
  PreparedCABICall
  prepareCall(mlir::TypeRange argTypes, mlir::ValueRange args,
              mlir::Type resultType, mlir::Location loc,
              mlir::OpBuilder &builder,
              size_t numFixedArgs = std::numeric_limits<size_t>::max(),
              bool isVarArg = false) const;

  /// The type of the call and whether it returns through a hidden pointer.
  std::pair<mlir::LLVM::LLVMFunctionType, bool>
  buildFunctionType(const SignatureClassification &classification,
                    mlir::ValueRange args, mlir::Type resultType,
                    size_t numFixedArgs, bool isVarArg) const;

  CABICallArgs buildCallArgs(llvm::ArrayRef<CoercionInfo> argClass,
                             const CoercionInfo &retClass,
                             mlir::ValueRange args, mlir::Type resultType,
                             mlir::Location loc,
                             mlir::OpBuilder &builder) const;

  /// The one or two operands that carry `value` as `coercion` asks.
  llvm::SmallVector<mlir::Value, 2> prepareArg(const CoercionInfo &coercion,
                                               mlir::Value value,
                                               mlir::Location loc,
                                               mlir::OpBuilder &builder) const;

  llvm::SmallVector<mlir::Value, 2>
  prepareTwoRegisterArgument(mlir::Value value, mlir::Type firstType,
                             mlir::Type secondType, mlir::Location loc,
                             mlir::OpBuilder &builder) const;

  /// The value of `resultType` the call delivered; `callResult` is null when
  /// the result came back through `sretSlot`.
  mlir::Value extractReturn(const CoercionInfo &retClass,
                            mlir::Value callResult, mlir::Value sretSlot,
                            mlir::Type resultType, mlir::Location loc,
                            mlir::OpBuilder &builder) const;

  mlir::Value handleTwoRegisterReturn(mlir::Value callResult,
                                      mlir::Type firstType,
                                      mlir::Type secondType,
                                      mlir::Type resultType, mlir::Location loc,
                                      mlir::OpBuilder &builder) const;

  /// A pointer to a new slot of `type` at the start of the entry block, so
  /// that a call inside a loop takes one slot and not one per iteration.
  mlir::Value createEntryBlockAlloca(mlir::OpBuilder &builder,
                                     mlir::Location loc, mlir::Type type) const;

  /// `base` advanced by `offsetInBytes` bytes.
  mlir::Value createOffsetGEP(mlir::Value base, int64_t offsetInBytes,
                              mlir::Location loc,
                              mlir::OpBuilder &builder) const;

  /// Replaces the call's argument attributes with ones that mark argument 0
  /// as the `sret` slot of `resultType`; so it runs before the `byval` step.
  static void applySRetAttrIfNeeded(mlir::LLVM::CallOp call,
                                    mlir::Type resultType, bool isSRet,
                                    mlir::OpBuilder &builder);

  /// Marks the pointer of every indirect `byval` entry of `argClass` from
  /// `firstArg` on with "llvm.byval" of its type in `origArgTypes`.
  void applyByvalAttrsToCall(mlir::LLVM::CallOp call,
                             llvm::ArrayRef<CoercionInfo> argClass,
                             mlir::TypeRange origArgTypes, bool isSRet,
                             mlir::OpBuilder &builder,
                             size_t firstArg = 0) const;

private:
  /// `type` as an LLVM-dialect type; an LLVM type stays as it is.
  mlir::Type toLLVM(mlir::Type type) const;
  /// Whole bytes of `type` on the target.
  int64_t byteSize(mlir::Type type) const;

  const POPToLLVMTypeConverter &typeConverter;
  mlir::MLIRContext *context;
  mlir::Operation *op;
};

/// The LLVM tail-call marker of a core call's tail kind.
mlir::LLVM::TailCallKind toLLVMTailCallKind(TailKind kind);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_CABICALLHELPER_H
