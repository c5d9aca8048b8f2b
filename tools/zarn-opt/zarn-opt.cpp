//===- zarn-opt.cpp - The MLIR driver of the compiler's dialects ---------===//
//
// Parses, verifies, transforms and prints IR of every dialect of the system
// and of the upstream dialects it uses. Bytecode input, whole or split, gets
// the checked pre-read before MLIR's reader sees it: MLIR's reader trusts
// counts that a damaged file can make abort or corrupt the heap.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/Elaborator/Passes.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "BROX/Transforms/Passes.h"
#include "Dialect/BROX/IR/BROXDialect.h"
#include "Dialect/BROX/IR/BROXEnv.h"
#include "Dialect/BROX/ToLLVM/Passes.h"
#include "Dialect/DebugInfo/ToLLVM/DebugInfoToLLVM.h"
#include "Dialect/DebugInfo/Transforms/Passes.h"
#include "Dialect/LIT/Transforms/Passes.h"
#include "IR/Support/BytecodeReading.h"
#include "InitTestLib.h"
#include "Runtime/Init/Init.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Conversion/ReconcileUnrealizedCasts/ReconcileUnrealizedCasts.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/Support/FileUtilities.h"
#include "mlir/Support/ToolUtilities.h"
#include "mlir/Tools/mlir-opt/MlirOptMain.h"
#include "mlir/Transforms/Passes.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Process.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

/// MLIR's own worker threads stay off in every context of the system: its
/// parallel work runs on the runtime's pool instead.
static void disableMLIRThreading() {
  auto &options = llvm::cl::getRegisteredOptions();
  auto it = options.find("mlir-disable-threading");
  if (it == options.end())
    llvm::report_fatal_error("MLIR's threading option is not registered");
  static_cast<llvm::cl::opt<bool> *>(it->second)->setValue(true);
}

/// Refuses bytecode that the checked pre-read finds damaged, reporting at
/// `line` of the input `name` (0 for the whole input).
static mlir::LogicalResult checkBytecode(llvm::MemoryBufferRef buffer,
                                         llvm::StringRef name, unsigned line) {
  if (!mlir::isBytecode(buffer))
    return mlir::success();
  Q::ErrorOrSuccess checked = Q::checkBytecodeCounts(buffer);
  if (checked)
    return mlir::success();
  llvm::errs() << name << ":" << line << ":0: error: " << checked.getError()
               << "\n";
  return mlir::failure();
}

/// Hands `buffer`, read from the input `name`, to MLIR's driver. A few of
/// MLIR's bytecode readers refuse a damaged entry without a word; such a
/// refusal gets a message here.
static mlir::LogicalResult
runOptMain(llvm::raw_ostream &os, std::unique_ptr<llvm::MemoryBuffer> buffer,
           mlir::DialectRegistry &registry,
           const mlir::MlirOptMainConfig &config, llvm::StringRef name) {
  bool bytecode = mlir::isBytecode(*buffer);
  uint64_t reported = llvm::errs().tell();
  if (mlir::succeeded(
          mlir::MlirOptMain(os, std::move(buffer), registry, config)))
    return mlir::success();
  if (bytecode && llvm::errs().tell() == reported)
    llvm::errs() << name
                 << ":0:0: error: bytecode file is damaged: an entry could "
                    "not be read\n";
  return mlir::failure();
}

/// With -split-input-file, a chunk may be bytecode too. When every bytecode
/// chunk passes, the whole buffer goes to MLIR's driver unchanged; otherwise
/// the chunks are run one by one here, damaged ones refused.
static mlir::LogicalResult runSplit(llvm::raw_ostream &os,
                                    std::unique_ptr<llvm::MemoryBuffer> buffer,
                                    mlir::DialectRegistry &registry,
                                    const mlir::MlirOptMainConfig &config) {
  bool damaged = false;
  auto scan = [&](std::unique_ptr<llvm::MemoryBuffer> chunk,
                  llvm::raw_ostream &) {
    if (mlir::isBytecode(*chunk) &&
        !Q::checkBytecodeCounts(chunk->getMemBufferRef()))
      damaged = true;
    return mlir::success();
  };
  (void)mlir::splitAndProcessBuffer(
      llvm::MemoryBuffer::getMemBuffer(buffer->getMemBufferRef(),
                                       /*RequiresNullTerminator=*/false),
      scan, llvm::nulls(), config.inputSplitMarker(),
      config.outputSplitMarker());
  if (!damaged) {
    std::string name = buffer->getBufferIdentifier().str();
    return runOptMain(os, std::move(buffer), registry, config, name);
  }

  mlir::MlirOptMainConfig chunkConfig = config;
  chunkConfig.splitInputFile("");
  auto process = [&](std::unique_ptr<llvm::MemoryBuffer> chunk,
                     const llvm::MemoryBufferRef &source,
                     llvm::raw_ostream &chunkOs) -> mlir::LogicalResult {
    // Diagnostics of a chunk name lines of the whole input, as MLIR's driver
    // gives them: text chunks are moved down by the lines before them.
    llvm::StringRef whole = source.getBuffer();
    const char *start = chunk->getBufferStart();
    unsigned linesBefore = 0;
    if (start >= whole.begin() && start <= whole.end())
      linesBefore = whole.take_front(start - whole.begin()).count('\n');
    if (mlir::failed(checkBytecode(chunk->getMemBufferRef(),
                                   source.getBufferIdentifier(),
                                   linesBefore ? linesBefore + 1 : 0)))
      return mlir::failure();
    if (!mlir::isBytecode(*chunk))
      chunk = llvm::MemoryBuffer::getMemBufferCopy(
          std::string(linesBefore, '\n') + chunk->getBuffer().str(),
          source.getBufferIdentifier());
    return runOptMain(chunkOs, std::move(chunk), registry, chunkConfig,
                      source.getBufferIdentifier());
  };
  return mlir::splitAndProcessBuffer(std::move(buffer), process, os,
                                     config.inputSplitMarker(),
                                     config.outputSplitMarker());
}

/// What MLIR's driver does with the file names, with the input opened here
/// so that bytecode is checked before MLIR's reader sees it.
static mlir::LogicalResult runDriver(llvm::StringRef inputFilename,
                                     llvm::StringRef outputFilename,
                                     mlir::DialectRegistry &registry) {
  mlir::MlirOptMainConfig config =
      mlir::MlirOptMainConfig::createFromCLOptions();
  // These print and leave without reading any input.
  if (config.shouldShowDialects() || config.shouldListPasses())
    return mlir::MlirOptMain(llvm::outs(), llvm::MemoryBuffer::getMemBuffer(""),
                             registry, config);

  if (inputFilename == "-" &&
      llvm::sys::Process::FileDescriptorIsDisplayed(fileno(stdin)))
    llvm::errs() << "(processing input from stdin now, hit ctrl-c/ctrl-d to "
                    "interrupt)\n";
  std::string errorMessage;
  std::unique_ptr<llvm::MemoryBuffer> input =
      mlir::openInputFile(inputFilename, &errorMessage);
  if (!input) {
    llvm::errs() << errorMessage << "\n";
    return mlir::failure();
  }
  std::unique_ptr<llvm::ToolOutputFile> output =
      mlir::openOutputFile(outputFilename, &errorMessage);
  if (!output) {
    llvm::errs() << errorMessage << "\n";
    return mlir::failure();
  }

  std::string inputName = input->getBufferIdentifier().str();
  mlir::LogicalResult result = mlir::failure();
  if (!config.inputSplitMarker().empty())
    result = runSplit(output->os(), std::move(input), registry, config);
  else if (mlir::succeeded(checkBytecode(input->getMemBufferRef(),
                                         input->getBufferIdentifier(), 0)))
    result =
        runOptMain(output->os(), std::move(input), registry, config, inputName);
  // The output is kept only when the run succeeds, as MLIR's driver does.
  if (mlir::succeeded(result))
    output->keep();
  return result;
}

/// Workers of the CPU device on which the elaborator runs its node tasks.
static llvm::cl::opt<unsigned> korvoWorkers(
    "korvo-workers",
    llvm::cl::desc("Worker threads of the process's CPU device (0: as many "
                   "as the host has)"),
    llvm::cl::init(4));

/// Debian's LLVM is a release build, which registers neither `-debug` nor
/// `-debug-only`; zarn-opt then gives them itself. Where LLVM has them, its
/// own parser takes them and they are read from the arguments as well.
static std::unique_ptr<llvm::cl::opt<bool>> debugOption;
static std::unique_ptr<llvm::cl::opt<std::string>> debugOnlyOption;

static void registerDebugOptions() {
  auto &options = llvm::cl::getRegisteredOptions();
  if (!options.count("debug"))
    debugOption = std::make_unique<llvm::cl::opt<bool>>(
        "debug", llvm::cl::desc("Enable debug output"), llvm::cl::Hidden);
  if (!options.count("debug-only"))
    debugOnlyOption = std::make_unique<llvm::cl::opt<std::string>>(
        "debug-only",
        llvm::cl::desc("Enable debug output of the comma-separated debug "
                       "types, each optionally followed by ':level'"),
        llvm::cl::value_desc("debug types"), llvm::cl::Hidden);
}

/// Sets the debug switch and the debug-type filter from the command line.
static Q::ErrorOrSuccess applyDebugOptions(int argc, char **argv) {
  bool debug = debugOption && *debugOption;
  std::optional<std::string> only;
  if (debugOnlyOption && debugOnlyOption->getNumOccurrences())
    only = *debugOnlyOption;
  if (!debugOption || !debugOnlyOption) {
    for (int i = 1; i < argc; ++i) {
      llvm::StringRef arg = argv[i];
      if (arg == "--")
        break;
      if (!arg.consume_front("-"))
        continue;
      arg.consume_front("-");
      if (!debugOption && arg == "debug") {
        debug = true;
      } else if (!debugOnlyOption && arg.consume_front("debug-only")) {
        if (arg.consume_front("="))
          only = arg.str();
        else if (arg.empty() && i + 1 < argc)
          only = argv[++i];
      }
    }
  }
  if (only) {
    debug = true;
    if (Q::ErrorOrSuccess set = Q::BROX::setCurrentDebugTypes(*only); !set)
      return set;
  }
  Q::BROX::debugFlag = debug;
  return Q::SuccessType();
}

/// The process context whose CPU device runs the elaborator's tasks.
static Q::ErrorOr<Q::RCRef<Q::Context>> createProcessContext() {
  Q::Init::Options options;
  options.disableCrashReporting = true;
  Q::Korvo::CPUDeviceOptions device;
  device.numThreads = korvoWorkers;
  device.mainWillDonate = false;
  options.withCPUDeviceOptions(device);
  return Q::Init::createContext("zarn-opt", options, "opt");
}

int main(int argc, char **argv) {
  llvm::InitLLVM initLLVM(argc, argv);
  mlir::DialectRegistry registry;
  Q::registerAllBROXDialects(registry);
  // Stand-in functions of the tests; `func` is not one of the system's.
  registry.insert<mlir::func::FuncDialect>();
  Q::Testing::registerTestDialects(registry);
  Q::DebugInfo::registerDebugInfoTransformsPasses();
  Q::DebugInfo::registerDebugInfoToLLVMPasses();
  Q::BROX::registerBROXToLLVMPasses();
  Q::BROX::registerBROXTransformsPasses();
  Q::BROX::registerLITTransformsPasses();
  Q::BROX::registerElaborateGeneratorsPass();
  Q::BROX::registerBROXElaboratorPasses();
  // Lowering tests check that no conversion cast is left unmatched.
  mlir::registerPass([] { return mlir::createReconcileUnrealizedCastsPass(); });
  // Pattern tests of the dialects run the generic simplifications.
  mlir::registerCanonicalizerPass();
  Q::Testing::registerTestPasses();
  mlir::registerCSEPass();
  // Dialect options are registered before the command line is parsed, so
  // that they are accepted on it.
  Q::BROX::registerBROXDialectOptions();

  registerDebugOptions();

  auto [inputFilename, outputFilename] = mlir::registerAndParseCLIOptions(
      argc, argv, "zarn-opt: the compiler's MLIR driver\n", registry);
  if (Q::ErrorOrSuccess debug = applyDebugOptions(argc, argv); !debug) {
    llvm::errs() << "zarn-opt: " << debug.getError() << "\n";
    return 1;
  }
  disableMLIRThreading();
  // The elaborator describes the host when a module names no target.
  llvm::InitializeNativeTarget();
  Q::ErrorOr<Q::RCRef<Q::Context>> process = createProcessContext();
  if (!process) {
    llvm::errs() << "zarn-opt: " << process.getError() << "\n";
    return 1;
  }
  Q::registerContext(registry, *process, /*installThreadPool=*/false);
  return mlir::asMainReturnCode(
      runDriver(inputFilename, outputFilename, registry));
}
