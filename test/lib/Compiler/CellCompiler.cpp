//===- CellCompiler.cpp - LLVM-dialect cells to objects for the JIT -------===//

#include "Compiler/CellCompiler.h"

#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Runtime/Init/Init.h"
#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/TargetParser/Host.h"

#include <climits>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LoweringTesting;

// Turns LLVM-dialect text into object archives for the JIT. Setup runs in order of dependency:
// process context, dialect registry, MLIR context, cache folder, and last the object compiler,
// which uses the folder and the MLIR context. Each compilation parses its source in that same MLIR
// context and hands the module to the object compiler. Failures in setup and parsing come back as
// ErrorOr values.
CompilationOptions CellCompiler::hostOptions(unsigned optimizationLevel) {
  return CompilationOptions(
      optimizationLevel, CompilationOptions::DebugInfoLevel::None, std::nullopt,
      Sanitizers::None, llvm::sys::getProcessTriple(),
      llvm::sys::getHostCPUName().str(), getHostCPUFeatures(), "", 20, false,
      CompilationOptions::ErrorVerboseLevel::SimpleParams, UINT_MAX,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
}

ErrorOr<std::unique_ptr<CellCompiler>>
CellCompiler::create(llvm::StringRef toolName, unsigned optimizationLevel) {
  // Uses new because the constructor is private and out of reach of make_unique. An early return
  // below runs the destructor, which copes with a folder or compiler not made yet.
  std::unique_ptr<CellCompiler> cells(new CellCompiler());
  Init::Options initOptions;
  initOptions.disableCrashReporting = true;
  Korvo::CPUDeviceOptions device;
  device.mainWillDonate = false;
  initOptions.withCPUDeviceOptions(device);
  ErrorOr<RCRef<Context>> process =
      Init::createContext(toolName, initOptions, "cells");
  if (!process)
    return process.takeError();
  // Held in the first member, so it is released after the MLIR context and the compiler.
  cells->process = process.takeValue();

  // The registry must be filled before the MLIR context is built from it.
  registerAllBROXDialects(cells->registry);
  cells->context = std::make_unique<mlir::MLIRContext>(
      cells->registry, mlir::MLIRContext::Threading::DISABLED);
  registerContext(*cells->context, cells->process, /*installThreadPool=*/false);

  // The tool name is only a prefix; the unique suffix keeps concurrent runs out of each other's
  // cache.
  if (std::error_code failed =
          llvm::sys::fs::createUniqueDirectory(toolName, cells->cacheDir))
    return Error("cannot make a cache folder: " + failed.message());
  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler =
      ObjectCompiler::create(cells->cacheDir, hostOptions(optimizationLevel),
                             /*isJIT=*/true, *cells->context, {});
  if (!compiler)
    return compiler.takeError();
  cells->compiler = compiler.takeValue();
  return cells;
}

CellCompiler::~CellCompiler() {
  // Members would otherwise be destroyed after this body, leaving the compiler alive while its
  // cache folder is deleted.
  compiler.reset();
  // The path is still empty when setup failed before the folder was made.
  if (!cacheDir.empty())
    llvm::sys::fs::remove_directories(cacheDir);
}

ErrorOr<RCRef<Buffer>> CellCompiler::compile(llvm::StringRef source,
                                             llvm::StringRef bufferName) {
  std::string diagnostics;
  mlir::ScopedDiagnosticHandler capture(context.get(),
                                        [&](mlir::Diagnostic &diagnostic) {
                                          // Keeps the first message only, for the parse error
                                          // below.
                                          if (diagnostics.empty())
                                            diagnostics = diagnostic.str();
                                          // Success marks the diagnostic as handled, so it is not
                                          // passed on to other handlers.
                                          return mlir::success();
                                        });
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(
          source, mlir::ParserConfig(context.get()), bufferName);
  if (!module)
    return Error("cannot parse the module: " + diagnostics);
  return compiler->emitArchive(std::move(module), /*emitAssembly=*/false,
                               nullptr);
}
