//===- ElaborateFuzzer.cpp - the elaborator over parsed modules -----------===//
//
// The input is a module as text or as a bytecode file, with every dialect
// loaded. What parses and verifies is elaborated by the elaborate-generators
// pass on a CPU device of two workers, once by each of its two roads (the
// elaborator and the parametric interpreter): elaboration may fail with
// diagnostics, but never crash or hang.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "Dialect/HLCF/HLCFTestContext.h"
#include "IR/Support/BytecodeReading.h"
#include "Runtime/Init/Init.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/TargetSelect.h"

#include <cstdlib>
#include <string>

using namespace Q;

/// The process context whose device runs the node tasks, made once.
static const RCRef<Context> &processContext() {
  static RCRef<Context> process = [] {
    // The context reads the configuration: never the user's or the shared
    // folder's.
    Fuzz::privateRoot();
    // Modules without a target are elaborated for the host.
    llvm::InitializeNativeTarget();
    Init::Options options;
    options.disableCrashReporting = true;
    Korvo::CPUDeviceOptions device;
    device.numThreads = 2;
    device.mainWillDonate = false;
    options.withCPUDeviceOptions(device);
    ErrorOr<RCRef<Context>> made =
        Init::createContext("elaborate-fuzzer", options, "fuzz");
    if (!made)
      abort();
    return made.takeValue();
  }();
  return process;
}

static void setUpContext(mlir::MLIRContext &context) {
  mlir::DialectRegistry registry = HLCF::Testing::makeRegistry();
  registerContext(registry, processContext(), /*installThreadPool=*/false);
  context.appendDialectRegistry(registry);
  context.loadAllAvailableDialects();
  context.allowUnregisteredDialects();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Fuzz::RecycledContext contexts(setUpContext);
  mlir::MLIRContext &context = contexts.get();
  llvm::StringRef input = Fuzz::asText(data, size);
  mlir::ParserConfig config(&context);
  // MLIR's lexer stops at a terminating null: the text gets one.
  std::string text = input.str();
  mlir::OwningOpRef<mlir::Operation *> op;
  if (mlir::isBytecode(llvm::MemoryBufferRef(input, "fuzz")))
    op = readOpFromBytecodeFile(llvm::MemoryBufferRef(input, "fuzz"), config);
  else
    op = mlir::parseSourceString(text, config);
  auto module = llvm::dyn_cast_if_present<mlir::ModuleOp>(op.get());
  if (!module || mlir::failed(mlir::verify(module)))
    return 0;
  // Both roads elaborate each input, each its own copy of the module.
  for (bool parametric : {false, true}) {
    mlir::OwningOpRef<mlir::ModuleOp> copy = module.clone();
    // A small depth limit keeps runaway recursion short.
    BROX::ElaborateGeneratorsOptions options;
    options.maxDepth = 64;
    options.useParametricInterpret = parametric;
    mlir::PassManager pm(&context);
    pm.addPass(BROX::createElaborateGenerators(TargetInfoAttr(), options,
                                               BROX::hostCompilationOptions(),
                                               nullptr, nullptr));
    (void)pm.run(*copy);
  }
  return 0;
}
