//===- OffloadCompilation.h - Offload products into results ----*- C++ -*-===//
//
// `compileOffloads` compiles each group of offload kernels in a module of its
// own; once the object compiler has emitted them, what it produced is
// matched with what the group asked for and with the capture writers made
// after elaboration. That matching is declared here on its own, so that it
// can be checked without a pipeline run.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_OFFLOADCOMPILATION_H
#define BROX_COMPILER_OFFLOADCOMPILATION_H

#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

#include <cstdint>
#include <string>

namespace Q::BROX {

/// What one elaborated kernel passes its captured values with.
struct OffloadKernelCaptures {
  mlir::OwningOpRef<FuncOp> writer;
  unsigned count = 0;
  mlir::DenseI64ArrayAttr sizes;
  /// The kernel function's name after elaboration.
  mlir::StringAttr functionName;
};

/// By kernel id, in the order the group asked for the kernels.
using OffloadCaptureTable = llvm::MapVector<uint64_t, OffloadKernelCaptures>;

/// The copies of offload products that go to the offload output files,
/// shared by every group of one compilation so that their names stay apart.
struct OffloadDebugOutputs {
  llvm::StringMap<int> baseNames;
  llvm::SmallVector<mlir::NamedAttribute> files;
};

/// Makes `options` those of one group of `target`: the target's triple
/// (normalised), CPU, features, ABI, relocation model and data layout (empty
/// when the target states none, whatever an earlier group set), `fpMode`
/// as on entry, then the group's `contract` and `target-abi` items and its
/// emission texts. `emissionOptions` receives the group's remaining items.
ErrorOrSuccess adjustOffloadGroupOptions(CompilationOptions &options,
                                         TargetInfoAttr target,
                                         FpMode entryFpMode,
                                         const OffloadInfo::Group &group,
                                         std::string &emissionOptions);

/// The text stored beside each offload binary: the XXH3-128 digest of
/// `bytes` in its stored form, 32 lower-case hexadecimal digits.
std::string offloadBinaryHashText(llvm::StringRef bytes);

/// One result per kernel of `captures`, from the `products` of their
/// emission for the target of `options`. Each kernel must have come back
/// with every kind `requested` of it; the capture writers move into the
/// results. With an offload output path, the `offloadEmitAs` products are
/// also copied to `debug`, and for a target without offload object files
/// they stand in for the object.
ErrorOr<llvm::DenseMap<uint64_t, OffloadCompilationResult>>
collectOffloadResults(mlir::MLIRContext *context,
                      const CompilationOptions &options,
                      const ObjectCompiler::OffloadRequests &requested,
                      ObjectCompiler::OffloadProducts &products,
                      OffloadCaptureTable &captures,
                      OffloadDebugOutputs &debug);

} // namespace Q::BROX

#endif // BROX_COMPILER_OFFLOADCOMPILATION_H
