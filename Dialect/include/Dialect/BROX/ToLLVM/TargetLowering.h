//===- TargetLowering.h - A target's hooks into the lowering ----*- C++ -*-===//
//
// A target whose code generation differs from the host's answers the shared
// lowering's questions through a `TargetLowering`. The defaults are the
// host's answers, so a target without a lowering of its own behaves as the
// host does. Lowerings are registered once per kind of target, by static
// initialisers, in the process-wide `TargetLoweringRegistry`.
//
//===----------------------------------------------------------------------===//

#ifndef DIALECT_BROX_TOLLVM_TARGETLOWERING_H
#define DIALECT_BROX_TOLLVM_TARGETLOWERING_H

#include "Dialect/BROX/IR/BROXDType.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/OperationSupport.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/TargetParser/Triple.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mlir {
class OpPassManager;
} // namespace mlir

namespace Q::BROX {

class POPToLLVMTypeConverter;
class TargetTraits;

class TargetLowering {
public:
  virtual ~TargetLowering();

  /// The traits of the target this lowering serves; null when it has none.
  virtual const TargetTraits *traits() const;

  /// The name of the traits, empty without traits.
  virtual llvm::StringRef name() const;

  /// Whether the traits match `triple`; false without traits.
  virtual bool matches(const llvm::Triple &triple) const;

  /// The lowering that handles `triple`: this one when it matches, else
  /// null. A lowering may answer with another that serves the triple better.
  virtual const TargetLowering *resolve(const llvm::Triple &triple) const;

  /// Adds the target's own patterns to the function-level pop lowering,
  /// which builds them once and lowers every function of the target with
  /// them: they keep nothing of one function for the next.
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

  /// Adds the target's late passes, which run on the module once it is in
  /// the LLVM dialect.
  virtual void addPostLowerToLLVMPasses(mlir::OpPassManager &pm) const;

  /// Whether the module-level pop lowering, rather than the function-level
  /// one, lowers `op` (one of the six operations a target may claim).
  virtual bool isLoweredInGlobalPOPPass(mlir::Operation *op) const;

  /// Whether `op` must not be made control-dependent on more or fewer
  /// threads on this target.
  virtual bool isConvergentOp(mlir::Operation *op) const;

  /// Called with the `llvm.func` of every exported core function.
  virtual void markExportedKernel(mlir::Operation *function) const;

  /// Whether `function` is a kernel the target's runtime launches.
  virtual bool isExportedKernel(mlir::Operation *function) const;

  /// The argument attribute that marks a kernel argument passed by value;
  /// empty when the target has none.
  virtual llvm::StringRef getKernelByValArgAttrName() const;

  /// The pointer type through whose memory a kernel argument of `type` is
  /// passed after every other convention lowering; null to keep it.
  virtual mlir::Type lowerKernelArgToMemory(mlir::Type type) const;

  /// The pointer type through whose memory a kernel argument of `type`
  /// passed as `convention` is passed before any other lowering; null to
  /// leave it to the rest.
  virtual mlir::Type
  getKernelArgIndirectionType(mlir::Type type, ArgConvention convention) const;

  /// Whether the verifier asks `verifyOp` about every operation.
  virtual bool needsVerification() const;

  /// The target's own check of `op`; a failure has been reported.
  virtual mlir::LogicalResult verifyOp(mlir::Operation *op) const;

  /// May add attributes for one argument metadata entry.
  virtual void mapKernelArgMetadata(mlir::Operation *function,
                                    mlir::NamedAttribute entry,
                                    mlir::NamedAttrList &argAttributes) const;

  /// Called on every `llvm.func` of the module once the core dialect is
  /// lowered.
  virtual void finalizeConvertedFunction(mlir::Operation *function) const;

  /// May map one function metadata entry onto `attributes` or
  /// `passthrough` and set `handled`; a failure has been reported.
  virtual mlir::LogicalResult
  mapFuncMetadata(mlir::Operation *function, mlir::NamedAttribute entry,
                  mlir::NamedAttrList &attributes,
                  llvm::SmallVectorImpl<mlir::Attribute> &passthrough,
                  bool &handled) const;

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

  /// The name of `dtype` in debug information, when the target names it
  /// itself.
  virtual std::optional<std::string> getDTypeDebugName(BROXDType dtype) const;

  /// The debug type of `dtype` on this target; null leaves the generic one.
  virtual DebugInfo::DIType buildDebugTypeForDType(mlir::MLIRContext *context,
                                                   BROXDType dtype) const;

  /// The host CPU families are base targets; the rest are accelerators,
  /// which need the QEL package.
  virtual bool isBaseTarget() const = 0;
};

/// The lowerings of this build, in registration order.
class TargetLoweringRegistry {
public:
  /// The process-wide registry, created on first use.
  static TargetLoweringRegistry &get();

  /// An empty registry of its own, for tests; the process uses `get()`.
  TargetLoweringRegistry() = default;
  TargetLoweringRegistry(const TargetLoweringRegistry &) = delete;
  TargetLoweringRegistry &operator=(const TargetLoweringRegistry &) = delete;

  /// Appends `lowering`. Only during load-time initialisation: the registry
  /// is not locked.
  void add(std::unique_ptr<TargetLowering> lowering);

  /// The lowering for `triple` (owned by the registry), or why there is
  /// none. Safe to call from several threads at once.
  ErrorOr<const TargetLowering *> lookup(const llvm::Triple &triple) const;

private:
  std::vector<std::unique_ptr<TargetLowering>> lowerings;
};

/// The process registry's lowering of the target `triple`, null when the
/// build has none for it, which leaves the host's behaviour.
const TargetLowering *lookupTargetLowering(const llvm::Triple &triple);

} // namespace Q::BROX

#endif // DIALECT_BROX_TOLLVM_TARGETLOWERING_H
