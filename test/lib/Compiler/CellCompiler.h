//===- CellCompiler.h - LLVM-dialect cells to objects for the JIT -*- C++
//-*-===//
//
// What the test drivers and benchmarks need to turn LLVM-dialect modules
// into objects the JIT can add: the process context with its Korvo workers,
// an MLIR context with every dialect, the lowering stand-ins and a JIT
// object compiler whose transform cache lives in a folder of its own,
// removed with the compiler.
//
//===----------------------------------------------------------------------===//

#ifndef TEST_LIB_COMPILER_CELLCOMPILER_H
#define TEST_LIB_COMPILER_CELLCOMPILER_H

#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/Buffer.h"
#include "Support/ErrorOr.h"
#include "Support/RCRef.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"

#include <memory>

namespace Q {
class Context;
} // namespace Q

namespace Q::BROX::LoweringTesting {

class CellCompiler {
public:
  /// A compiler for the host at `optimizationLevel`; `toolName` names the
  /// process context.
  static ErrorOr<std::unique_ptr<CellCompiler>>
  create(llvm::StringRef toolName, unsigned optimizationLevel);
  ~CellCompiler();

  /// The object of the module in `source`, which `bufferName` names in
  /// diagnostics.
  ErrorOr<RCRef<Buffer>> compile(llvm::StringRef source,
                                 llvm::StringRef bufferName);

  /// The host options the compiler was made with.
  static CompilationOptions hostOptions(unsigned optimizationLevel);

private:
  CellCompiler() = default;

  RCRef<Context> process;
  mlir::DialectRegistry registry;
  std::unique_ptr<mlir::MLIRContext> context;
  llvm::SmallString<128> cacheDir;
  std::unique_ptr<ObjectCompiler> compiler;
};

} // namespace Q::BROX::LoweringTesting

#endif // TEST_LIB_COMPILER_CELLCOMPILER_H
