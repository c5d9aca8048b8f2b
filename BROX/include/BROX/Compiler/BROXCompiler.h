//===- BROXCompiler.h - The MLIR half of a compilation ----------*- C++ -*-===//
//
// The compiler object runs library generation, elaboration and
// post-elaboration on a module from the front end as one pass-manager run
// through the transform cache, so a module compiled before is replayed, and
// hands the elaborator the nested compilations it calls back into. The
// `precompile` road runs only the check of LIT IR.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_BROXCOMPILER_H
#define BROX_COMPILER_BROXCOMPILER_H

#include "BROX/ExecutionEngine/ExecutionEngine.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/PassManagerConfig.h"

#include "Cache/Blob/BlobCache.h"
#include "Dialect/Q/IR/QAttrs.h"
#include "Korvo/Runtime/AsyncValueRef.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Support/LogicalResult.h"

#include <memory>

namespace Q::Cache {
struct TransformCacheKey;
} // namespace Q::Cache

namespace Q::BROX {

class BROXCompiler {
public:
  BROXCompiler(mlir::MLIRContext &context, CompilationOptions options,
               PassManagerConfigOptions passManagerConfig);

  /// Generation, elaboration for `target` and post-elaboration of
  /// `module`, through the compiler's transform cache.
  ErrorOrSuccess runBROXPipeline(mlir::ModuleOp module, TargetInfoAttr target);
  /// The same with an explicit cache; the cached work starts after `chain`.
  ErrorOrSuccess
  runBROXPipeline(mlir::ModuleOp module, TargetInfoAttr target,
                  RCRef<Cache::BlobCache<Cache::TransformCacheKey>> cache,
                  Korvo::AnyAsyncValueRef chain);
  /// The transform cache the first overload opens for each module; one who
  /// runs many modules opens it once and passes it to the second.
  ErrorOr<RCRef<Cache::BlobCache<Cache::TransformCacheKey>>>
  openTransformCache() const;
  /// Only the lifetime check of LIT IR, not cached. A pass-manager
  /// configuration error is reported at the module.
  mlir::LogicalResult runCheckLITPipeline(mlir::ModuleOp module);

  const CompilationOptions &getOptions() const { return options; }

private:
  CompilationOptions options;
  PassManagerConfigOptions passManagerConfig;
  mlir::MLIRContext &context;
};

/// The JIT engine of an interactive session (`jit`) or of a tool that runs
/// compiled code in-process.
ErrorOr<std::unique_ptr<ExecutionEngine>>
initializeExecutionEngine(mlir::MLIRContext &context,
                          const CompilationOptions &options,
                          ExecutionEngineOptions engineOptions, bool jit,
                          PassManagerConfigOptions passManagerConfig);

} // namespace Q::BROX

#endif // BROX_COMPILER_BROXCOMPILER_H
