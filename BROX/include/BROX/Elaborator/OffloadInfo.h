//===- OffloadInfo.h - Offload requests and their results -------*- C++ -*-===//
//
// What elaboration gathers of the `brox.compile_offload` ops of a module (per
// target, groups of kernels that share their emission options), what the
// driver's offload compilation hands back for each kernel, and the driver
// callback that turns the one into the other.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ELABORATOR_OFFLOADINFO_H
#define BROX_ELABORATOR_OFFLOADINFO_H

#include "BROX/Elaborator/ElaborateGeneratorsOptions.h"
#include "BROX/ToolCommon/CompilationOptions.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEnums.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "IR/Diagnostics/ErrorTree.h"
#include "Support/ADT/Shared.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallSet.h"
#include "llvm/ADT/StringMap.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Q::BROX {

class ParamNodeBase;

/// The offload kernels requested for one target.
struct OffloadInfo {
  struct KernelInfo {
    /// The generator's name mangled with the kernel's parameter values.
    mlir::StringAttr name;
    /// Dense per group, from 0, in grouping order.
    uint64_t kernelId = 0;
    /// The launch signature every kernel shares.
    FuncTypeGeneratorType type;
    llvm::SmallSet<EmitAs, 4> emitKinds;
    std::optional<mlir::StringAttr> sourceName;
  };

  /// The kernels of one target that share their emission options.
  struct Group {
    uint64_t nextKernelId = 0;
    /// Every top-level symbol the kernels need in the offload module.
    llvm::MapVector<mlir::StringAttr, ExportKind> symbols;
    /// Per generator, its kernels by the symbol constant naming the
    /// instance.
    llvm::MapVector<GeneratorOp,
                    llvm::MapVector<SymbolConstantAttr, KernelInfo>>
        kernels;
    std::string emissionOption;
    std::string emissionLinkOption;
  };

  /// Keyed by `offloadGroupKey`, in first-insertion order.
  llvm::MapVector<std::string, Group, std::map<std::string, unsigned>> groups;
};

/// The groups of every offload target, in first-request order.
using OffloadInfoMap = llvm::MapVector<TargetInfoAttr, OffloadInfo>;

/// The key of the group of requests with these option texts. The lengths
/// keep it injective: requests with different options never share a group.
std::string offloadGroupKey(llvm::StringRef emissionOption,
                            llvm::StringRef emissionLinkOption);

/// One compiled offload kernel.
struct OffloadCompilationResult {
  /// Writes the kernel's cross-device captures; in no module until the
  /// elaborator takes its body.
  mlir::OwningOpRef<FuncOp> captureWriter;
  /// Index-typed.
  mlir::IntegerAttr captureCount;
  /// The store size of each capture, in capture order.
  mlir::DenseI64ArrayAttr captureSizes;
  SymbolConstantAttr captureWriterSymbol;
  /// The emitted bytes per form, as `!brox.string` strings.
  llvm::DenseMap<EmitAs, mlir::StringAttr> binaries;
  /// The XXH3-128 digest of each form's bytes, 32 hexadecimal digits.
  llvm::DenseMap<EmitAs, mlir::StringAttr> binaryHashes;
};

/// Per target, per group key, per kernel id.
using OffloadCompilationResults = llvm::DenseMap<
    TargetInfoAttr,
    llvm::StringMap<llvm::DenseMap<uint64_t, OffloadCompilationResult>>>;
using ElaboratorCompileOffloadRetType = ErrorOr<OffloadCompilationResults>;

/// The driver's compilation of every gathered offload kernel.
using OffloadCompileCallback = ElaboratorCompileOffloadRetType (*)(
    mlir::ModuleOp module, OffloadInfoMap &requests,
    const mlir::SymbolTable &symbols, CompilationOptions options,
    ElaborateGeneratorsOptions elaborationOptions);

/// The instance a `brox.compile_offload` op compiles.
struct OffloadFunc {
  SymbolConstantAttr symbol;
  GeneratorOp generator;
};

/// Resolves the function of `op` to the generator instance it compiles; the
/// errors are leaf trees at the op.
SmartVariant<ErrorTree, OffloadFunc>
extractOffloadFunc(CompileOffloadOp op, mlir::SymbolTable &table);

/// Names each op's instance and hands (op, name) to `bundle` ordered by name,
/// then by the op's printed target and options, so bundles never depend on
/// the order elaboration met the ops. The first error ends the run; an
/// unresolvable op fails it before any op is handed on.
ErrorTreeOrSuccess sortAndBundleOffloadOps(
    const llvm::SetVector<CompileOffloadOp> &ops, mlir::SymbolTable &table,
    llvm::function_ref<ErrorTreeOrSuccess(CompileOffloadOp, mlir::StringAttr)>
        bundle);

/// Files the request `op`, named `name` by the bundling order, into its
/// target's group of `infos` and stamps it with its kernel id: dense per
/// group, one per distinct kernel (its struct instances named by their
/// generators and values, which `structInstanceNode` gives for an instance
/// symbol), in filing order. An unresolvable function records nothing.
ErrorTreeOrSuccess fileOffloadRequest(
    Shared<OffloadInfoMap> &infos, CompileOffloadOp op, mlir::StringAttr name,
    mlir::SymbolTable &table,
    llvm::function_ref<ParamNodeBase *(mlir::StringAttr)> structInstanceNode);

/// The type shared by every offload kernel's launch and by the function
/// that writes an offload closure's captures: no inputs, one read pointer
/// to none, none returned, capturing.
FuncTypeGeneratorType getOffloadLaunchType(mlir::MLIRContext *context);

/// Gives each module function that a compiled capture writer names the
/// body of that writer, which is left empty.
void adoptCompiledCaptureWriters(mlir::ModuleOp module,
                                 OffloadCompilationResults &results);

/// Replaces every `brox.compile_offload` op of `module` by the struct value
/// of its kernel's result: the two texts of its emission kind, the capture
/// count and the filled capture sizes. An op without a result is reported
/// through `limit` and stays. False when one was reported.
bool rewriteCompileOffloadOps(mlir::ModuleOp module,
                              const OffloadCompilationResults &results,
                              ErrorLimit &limit, bool includePrelude);

} // namespace Q::BROX

#endif // BROX_ELABORATOR_OFFLOADINFO_H
