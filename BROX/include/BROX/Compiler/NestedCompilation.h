//===- NestedCompilation.h - Compilations the elaborator asks for -*- C++
//-*-===//
//
// While a module is elaborated, compile-time code can ask for the machine
// code of a function instance for some target ("compile_assembly"), and the
// module's `brox.compile_offload` requests are compiled for their
// accelerators. Both carve a standalone module out of the one being
// elaborated, elaborate and optimise it for the target and emit it with an
// object compiler of its own. The compiler object hands both to the
// elaborate-module pipeline; the nested pipelines get them again, so
// requests may nest.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_NESTEDCOMPILATION_H
#define BROX_COMPILER_NESTEDCOMPILATION_H

#include "BROX/Elaborator/ElaborateGeneratorsOptions.h"
#include "BROX/Elaborator/IREvaluatorContext.h"
#include "BROX/Elaborator/OffloadInfo.h"
#include "BROX/ToolCommon/CompilationOptions.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <tuple>

namespace Q::Korvo {
class CPUDevice;
} // namespace Q::Korvo

namespace Q::BROX {

/// Runs `emission` with the LLVM options `items` set, on a thread of its
/// own that runs no other work while it waits, so that the options hold for
/// this emission alone; returns the first error of applying the options or
/// of `emission`. The calling thread waits on `device`, running its tasks
/// meanwhile (without a device it only blocks).
ErrorOrSuccess
runEmissionWithOptions(Korvo::CPUDevice *device,
                       llvm::ArrayRef<llvm::StringRef> items,
                       llvm::function_ref<ErrorOrSuccess()> emission);

/// Compiles the instance `instance` of `generator`, named `name`, for
/// `target` as `emitAs`, with the emission options `emissionOptions`.
ErrorOr<CrossDeviceFunction> compileElaboratorAsm(
    GeneratorOp generator, SymbolConstantAttr instance, mlir::StringAttr name,
    const mlir::SymbolTable &symbols, TargetInfoAttr target, EmitAs emitAs,
    llvm::ArrayRef<llvm::StringRef> emissionOptions, CompilationOptions options,
    ElaborateGeneratorsOptions elaborationOptions);

/// Compiles every kernel of `requests`, per target and group, and returns
/// their products and capture writers.
ElaboratorCompileOffloadRetType
compileOffloads(mlir::ModuleOp module, OffloadInfoMap &requests,
                const mlir::SymbolTable &symbols, CompilationOptions options,
                ElaborateGeneratorsOptions elaborationOptions);

/// Adds, before the copy of `generator` that `mapping` records, an exported
/// generator `name` that instantiates the copy with `instance`'s values;
/// the copy is renamed `name` + "_asm_stub". With `symbols`, the work is
/// done on a further clone entered there. `kernelId` marks the stub.
void generateInstantiateStub(GeneratorOp generator, SymbolConstantAttr instance,
                             mlir::StringAttr name, mlir::IRMapping &mapping,
                             mlir::SymbolTable *symbols,
                             std::optional<uint64_t> kernelId);

/// The first function directly in `module` whose metadata carries the kernel
/// id `id`, or null.
FuncOp findFuncByKernelId(mlir::ModuleOp module, uint64_t id);

/// The always-inlined function that hands `sliced`'s cross-device captures
/// to compiled code, named `name` (or `sliced`'s name) + "_populate_captures",
/// in no block; with the number of captures and the store size of each.
std::tuple<mlir::OwningOpRef<FuncOp>, unsigned, mlir::DenseI64ArrayAttr>
writeCaptureArgs(mlir::ModuleOp module, FuncOp sliced, mlir::StringAttr name);

} // namespace Q::BROX

#endif // BROX_COMPILER_NESTEDCOMPILATION_H
