//===- TargetLowering.h - A target's hooks into the lowering ----*- C++ -*-===//
//
// A target whose code generation differs from the host's answers the shared
// lowering's questions through a `TargetLowering`. The defaults are the
// host's answers, so a target without a lowering of its own behaves as the
// host does.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_TARGETLOWERING_H
#define DIALECT_BROX_TOLLVM_TARGETLOWERING_H

#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/Q/IR/QAttrs.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/TargetParser/Triple.h"

namespace Q::BROX {

class POPToLLVMTypeConverter;

class TargetLowering {
public:
  virtual ~TargetLowering();

  /// Calls `add(from, to)` for every element-type conversion the target
  /// performs directly beyond the built-in floating-point pairs.
  virtual void populateLegalConversions(
      TargetInfoAttr target,
      llvm::function_ref<void(BROXDType, BROXDType)> add) const;

  /// Whether arithmetic and conversions on `type` must be carried out
  /// through another type on this target.
  virtual bool typeNeedsExtraLegalization(BROXDType type,
                                          TargetInfoAttr target) const;

  /// Whether a later pass of the target lowers a conversion from `from` to
  /// `to` itself.
  virtual bool castHandledByLaterPass(BROXDType from, BROXDType to,
                                      TargetInfoAttr target) const;

  /// Whether `op` must not be made control-dependent on more or fewer
  /// threads on this target.
  virtual bool isConvergentOp(mlir::Operation *op) const;

  /// Whether the module-level pop lowering, rather than the function-level
  /// one, lowers `op` (one of the six operations a target may claim).
  virtual bool isLoweredInGlobalPOPPass(mlir::Operation *op) const;

  /// Adds the target's own patterns to the function-level pop lowering.
  virtual void
  populateLowerPOPToLLVMPatterns(mlir::RewritePatternSet &patterns,
                                 const POPToLLVMTypeConverter &converter,
                                 TargetInfoAttr target) const;

  /// Adds the target's own patterns to the module-level pop lowering,
  /// which insert their symbols into `symbolTable`.
  virtual void
  populateLowerGlobalPOPToLLVMPatterns(mlir::RewritePatternSet &patterns,
                                       const POPToLLVMTypeConverter &converter,
                                       mlir::SymbolTable &symbolTable,
                                       TargetInfoAttr target) const;

  /// Called on every `llvm.func` of the module once the core dialect is
  /// lowered.
  virtual void finalizeConvertedFunction(mlir::Operation *function) const;

  /// Called with the `llvm.func` of every exported core function.
  virtual void markExportedKernel(mlir::Operation *function) const;

  /// Whether `function` is a kernel the target's runtime launches.
  virtual bool isExportedKernel(mlir::Operation *function) const;

  /// The argument attribute that marks a kernel argument passed by value;
  /// empty when the target has none.
  virtual llvm::StringRef getKernelByValArgAttrName() const;

  /// May map one function metadata entry onto `attributes` or
  /// `passthrough` and set `handled`; a failure has been reported.
  virtual mlir::LogicalResult
  mapFuncMetadata(mlir::Operation *function, mlir::NamedAttribute entry,
                  mlir::NamedAttrList &attributes,
                  llvm::SmallVectorImpl<mlir::Attribute> &passthrough,
                  bool &handled) const;

  /// May add attributes for one argument metadata entry.
  virtual void mapKernelArgMetadata(mlir::Operation *function,
                                    mlir::NamedAttribute entry,
                                    mlir::NamedAttrList &argAttributes) const;
};

/// The lowering of the target `triple`, null when the build has none for
/// it, which leaves the host's behaviour.
const TargetLowering *lookupTargetLowering(const llvm::Triple &triple);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_TARGETLOWERING_H
