//===- ZarnLlc.cpp - One LLVM-dialect module through the object compiler --===//
//
//   zarn-llc IN.mlir -o OUT [--emit=obj|asm|so|llvm|llvm-opt|bc]
//            [--triple=T] [--cpu=C] [--features=F] [--target-accelerator=A]
//            [-O=N] [--reloc-model=NAME]
//            [--debug-level=none|synthetic|line-tables|full]
//            [--sanitize=address,thread] [--threads=N]
//            [--per-function-split] [--no-per-function-codegen]
//            [--save-temps=P] [--cache-dir=D] [--bitcode-lib=F]...
//            [--jit] [--print-key] [--print-options]
//            [--offload=ID:KIND[,KIND...]]...
//            [--brox [--print-after=generate|elaborate|post-elaboration]
//                    [--parametric-interpret]]
//
// The module goes through the object compiler as `build` will send it:
// obj through `emitArchive`, asm through `emitAssembly`, so through
// `emitSharedObject`, llvm and bc through the lowering (and llvm-opt through
// the optimising lowering).
//
// `--threads` gives the workers of the process's CPU device and the options'
// `numThreads`; `--print-options` prints the options' printed form and
// `--print-key` the archive cache key's text (obj and asm only), each on a
// line of its own on the standard output. The cache lives in `--cache-dir`
// (default ".zarn_cache"). Errors are "zarn-llc: error: <text>", exit 1.
//
// `--offload` sends the module through `emitOffloadKernels` instead: it
// asks the kernel whose function is marked with the identifier ID for the
// kinds given by their keywords ("asm", "llvm", "llvm-opt", "object",
// "llvm-bitcode", "llvm-opt-bitcode"), and each product is written to
// OUT.<ID>.<keyword>.
//
// `--brox` takes a module of the front end (LIT or core IR) instead and runs
// the compiler object's pipeline on it first: library generation,
// elaboration (whose `compile_assembly` and `compile_offload` requests are
// compiled by nested compilations) and post-elaboration, through the
// compiler object's transform cache, ".zarn_cache" below the user's cache
// folder (whatever `--cache-dir` says).
// `--print-after` runs the three stages one after the other, uncached, and
// prints the module on the standard output after the one it names.
// `--parametric-interpret` elaborates with the parametric interpreter.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/BROXCompiler.h"
#include "BROX/Compiler/NestedCompilation.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/Compiler/TargetBackend.h"
#include "BROX/Elaborator/PassPipelines.h"
#include "BROX/KorvoBridge/MLIRBridge.h"
#include "BROX/SPIRVTarget/SPIRVTarget.h"
#include "BROX/ToolCommon/InitAllDialects.h"
#include "Dialect/Q/IR/DataLayout.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Dialect/Q/IR/TargetResolution.h"
#include "IR/Support/BytecodeReading.h"
#include "Runtime/Init/Init.h"
#include "Support/MArchTarget/TargetInfo.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/ToolOutputFile.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Host.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace Q;
using namespace Q::BROX;

namespace {

enum class EmitKind { Object, Assembly, SharedObject, LLVM, LLVMOpt, Bitcode };

/// The stages of the compiler object's pipeline, in their order.
enum class Stage { Generate, Elaborate, PostElaboration };

struct Arguments {
  std::string input;
  std::string output;
  EmitKind emit = EmitKind::Object;
  std::optional<std::string> triple, cpu, features;
  std::string accelerator;
  unsigned level = 3;
  std::optional<llvm::Reloc::Model> relocModel;
  CompilationOptions::DebugInfoLevel debugLevel =
      CompilationOptions::DebugInfoLevel::None;
  Sanitizers sanitizers = Sanitizers::None;
  std::optional<size_t> threads;
  bool perFunctionSplit = false;
  bool noPerFunctionCodegen = false;
  std::string saveTemps;
  std::string cacheDir = ".zarn_cache";
  std::vector<std::string> bitcodeLibs;
  bool jit = false;
  bool printKey = false;
  bool printOptions = false;
  ObjectCompiler::OffloadRequests offload;
  bool brox = false;
  std::optional<Stage> printAfter;
  bool parametricInterpret = false;
};

[[noreturn]] void fail(const llvm::Twine &text) {
  llvm::outs().flush();
  llvm::errs() << "zarn-llc: error: " << text << "\n";
  llvm::errs().flush();
  std::exit(1);
}

[[noreturn]] void badValue(llvm::StringRef option, llvm::StringRef value) {
  fail("invalid value '" + value + "' for '" + option + "'");
}

/// The value of a keyword option from `table`.
template <typename T>
T lookupKeyword(llvm::StringRef option, llvm::StringRef value,
                llvm::ArrayRef<std::pair<llvm::StringRef, T>> table) {
  for (const auto &[keyword, meaning] : table)
    if (keyword == value)
      return meaning;
  badValue(option, value);
}

unsigned long long parseCount(llvm::StringRef option, llvm::StringRef value,
                              unsigned long long minimum,
                              unsigned long long maximum) {
  unsigned long long count;
  if (value.getAsInteger(10, count) || count < minimum || count > maximum)
    badValue(option, value);
  return count;
}

Sanitizers parseSanitizers(llvm::StringRef value) {
  Sanitizers set = Sanitizers::None;
  llvm::SmallVector<llvm::StringRef> names;
  value.split(names, ',');
  for (llvm::StringRef name : names)
    set |= lookupKeyword<Sanitizers>(
        "--sanitize", name,
        {{"address", Sanitizers::Address}, {"thread", Sanitizers::Thread}});
  return set;
}

Arguments parseArguments(int argc, char **argv) {
  Arguments args;
  bool haveInput = false, haveOutput = false;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    auto valueOf =
        [&](llvm::StringRef prefix) -> std::optional<llvm::StringRef> {
      if (!arg.consume_front(prefix))
        return std::nullopt;
      return arg;
    };
    if (arg == "-o") {
      if (i + 1 == argc)
        fail("'-o' needs a file name");
      args.output = argv[++i];
      haveOutput = true;
    } else if (auto v = valueOf("--emit=")) {
      args.emit = lookupKeyword<EmitKind>("--emit", *v,
                                          {{"obj", EmitKind::Object},
                                           {"asm", EmitKind::Assembly},
                                           {"so", EmitKind::SharedObject},
                                           {"llvm", EmitKind::LLVM},
                                           {"llvm-opt", EmitKind::LLVMOpt},
                                           {"bc", EmitKind::Bitcode}});
    } else if (auto v = valueOf("--triple=")) {
      args.triple = v->str();
    } else if (auto v = valueOf("--cpu=")) {
      args.cpu = v->str();
    } else if (auto v = valueOf("--features=")) {
      args.features = v->str();
    } else if (auto v = valueOf("--target-accelerator=")) {
      args.accelerator = v->str();
    } else if (auto v = valueOf("-O=")) {
      args.level = parseCount("-O", *v, 0, UINT_MAX);
    } else if (auto v = valueOf("--reloc-model=")) {
      args.relocModel = lookupKeyword<llvm::Reloc::Model>(
          "--reloc-model", *v,
          {{"static", llvm::Reloc::Static},
           {"pic", llvm::Reloc::PIC_},
           {"dynamic-no-pic", llvm::Reloc::DynamicNoPIC},
           {"ropi", llvm::Reloc::ROPI},
           {"rwpi", llvm::Reloc::RWPI},
           {"ropi-rwpi", llvm::Reloc::ROPI_RWPI}});
    } else if (auto v = valueOf("--debug-level=")) {
      using Level = CompilationOptions::DebugInfoLevel;
      args.debugLevel =
          lookupKeyword<Level>("--debug-level", *v,
                               {{"none", Level::None},
                                {"synthetic", Level::Synthetic},
                                {"line-tables", Level::LineTables},
                                {"full", Level::Full}});
    } else if (auto v = valueOf("--sanitize=")) {
      args.sanitizers = parseSanitizers(*v);
    } else if (auto v = valueOf("--threads=")) {
      // The device's worker count is a byte in the runtime's tables.
      args.threads = parseCount("--threads", *v, 1, 255);
    } else if (arg == "--per-function-split") {
      args.perFunctionSplit = true;
    } else if (arg == "--no-per-function-codegen") {
      args.noPerFunctionCodegen = true;
    } else if (auto v = valueOf("--save-temps=")) {
      args.saveTemps = v->str();
    } else if (auto v = valueOf("--cache-dir=")) {
      if (v->empty())
        badValue("--cache-dir", *v);
      args.cacheDir = v->str();
    } else if (auto v = valueOf("--bitcode-lib=")) {
      args.bitcodeLibs.push_back(v->str());
    } else if (arg == "--jit") {
      args.jit = true;
    } else if (arg == "--print-key") {
      args.printKey = true;
    } else if (arg == "--print-options") {
      args.printOptions = true;
    } else if (auto v = valueOf("--offload=")) {
      auto [idText, kindsText] = v->split(':');
      uint64_t id;
      if (idText.getAsInteger(10, id) || kindsText.empty())
        badValue("--offload", *v);
      llvm::SmallVector<llvm::StringRef> keywords;
      kindsText.split(keywords, ',');
      for (llvm::StringRef keyword : keywords) {
        std::optional<EmitAs> kind = symbolizeEmitAs(keyword);
        if (!kind)
          badValue("--offload", keyword);
        args.offload[id].insert(*kind);
      }
    } else if (arg == "--brox") {
      args.brox = true;
    } else if (arg == "--parametric-interpret") {
      args.parametricInterpret = true;
    } else if (auto v = valueOf("--print-after=")) {
      args.printAfter =
          lookupKeyword<Stage>("--print-after", *v,
                               {{"generate", Stage::Generate},
                                {"elaborate", Stage::Elaborate},
                                {"post-elaboration", Stage::PostElaboration}});
    } else if (arg.starts_with("-") && arg != "-") {
      fail("unknown option '" + arg + "'");
    } else if (haveInput) {
      fail("more than one input file: '" + args.input + "' and '" + arg + "'");
    } else {
      args.input = arg.str();
      haveInput = true;
    }
  }
  if (!haveInput)
    fail("no input file");
  if (!haveOutput)
    fail("no output file; use '-o'");
  if (args.printKey && !args.offload.empty())
    fail("'--print-key' does not apply to '--offload'");
  if (args.printKey && args.emit != EmitKind::Object &&
      args.emit != EmitKind::Assembly)
    fail("'--print-key' needs '--emit=obj' or '--emit=asm'");
  if (args.printAfter && !args.brox)
    fail("'--print-after' needs '--brox'");
  if (args.parametricInterpret && !args.brox)
    fail("'--parametric-interpret' needs '--brox'");
  return args;
}

/// The drivers' record, then what the command line gives.
CompilationOptions makeOptions(const Arguments &args) {
  std::string triple =
      args.triple.value_or(llvm::sys::getDefaultTargetTriple());
  // The host's CPU and features belong to the host's triple only; another
  // triple gets the default CPU of its traits.
  std::string cpu = args.cpu.value_or(
      args.triple ? std::string() : llvm::sys::getHostCPUName().str());
  std::string features = args.features.value_or(
      args.triple ? std::string() : getHostCPUFeatures());
  CompilationOptions options(
      args.level, args.debugLevel, std::nullopt, args.sanitizers,
      std::move(triple), std::move(cpu), std::move(features), args.accelerator,
      20, false, CompilationOptions::ErrorVerboseLevel::SimpleParams, UINT_MAX,
      CompilationOptions::DebugInfoLanguage::Zarn, "", {});
  if (args.relocModel)
    options.relocModel = *args.relocModel;
  if (args.threads)
    options.numThreads = *args.threads;
  options.enableLLVMPerFunctionSplitting = args.perFunctionSplit;
  options.enablePerFunctionCodegen = !args.noPerFunctionCodegen;
  options.saveTempsPrefix = args.saveTemps;
  options.useParametricInterpreter = args.parametricInterpret;
  return options;
}

/// Prints the error line; the caller returns the exit code.
int report(const llvm::Twine &text) {
  llvm::outs().flush();
  llvm::errs() << "zarn-llc: error: " << text << "\n";
  return 1;
}

/// Null after reporting why. `sources` keeps the text for the diagnostics
/// that later point into it.
mlir::OwningOpRef<mlir::ModuleOp> parseInput(const std::string &path,
                                             llvm::SourceMgr &sources,
                                             mlir::MLIRContext &context) {
  std::string message;
  std::unique_ptr<llvm::MemoryBuffer> buffer =
      mlir::openInputFile(path, &message);
  if (!buffer) {
    report("cannot read '" + path + "': " + message);
    return nullptr;
  }
  // MLIR's bytecode reader trusts counts that damage can make it crash on.
  if (mlir::isBytecode(*buffer))
    if (ErrorOrSuccess checked = checkBytecodeCounts(*buffer); !checked) {
      report("'" + path + "' is damaged bytecode: " + checked.getError());
      return nullptr;
    }
  sources.AddNewSourceBuffer(std::move(buffer), llvm::SMLoc());
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceFile<mlir::ModuleOp>(sources, &context);
  if (!module)
    report("cannot parse '" + path + "'");
  return module;
}

/// The three stages one by one, printing the module after `printAfter`.
ErrorOrSuccess runStages(mlir::ModuleOp module, TargetInfoAttr target,
                         const CompilationOptions &options, Stage printAfter) {
  if (!getTargetInfo(module))
    setTargetInfo(module, target);
  auto stages = {Stage::Generate, Stage::Elaborate, Stage::PostElaboration};
  for (Stage stage : stages) {
    mlir::PassManager pm(module.getContext(), "any",
                         mlir::OpPassManager::Nesting::Explicit);
    if (ErrorOrSuccess configured =
            PassManagerConfigOptions().configurePassManager(pm);
        !configured)
      return configured.takeError();
    switch (stage) {
    case Stage::Generate:
      buildGenerateLibraryPipeline(pm, options);
      break;
    case Stage::Elaborate:
      buildElaborateModulePipeline(pm, target, options, compileElaboratorAsm,
                                   compileOffloads);
      break;
    case Stage::PostElaboration:
      buildPostElaborationPipeline(pm, options);
      break;
    }
    if (mlir::failed(pm.run(module)))
      return Error("the pipeline failed");
    if (stage == printAfter) {
      module.print(llvm::outs());
      llvm::outs() << "\n";
      llvm::outs().flush();
    }
  }
  return SuccessType();
}

/// The compiler object's pipeline on `module` for the options' target.
int runBROX(const Arguments &args, const CompilationOptions &options,
            mlir::ModuleOp module) {
  // The target description asks LLVM's registry, which is empty until the
  // targets are initialised.
  initializeLLVMTargets();
  ErrorOr<TargetInfoAttr> target =
      getTargetInfoFor(module.getContext(), options.targetTriple,
                       options.targetCPU, options.targetFeatures, "",
                       options.targetAccelerator, options.relocModel, "");
  if (!target)
    return report(target.getError());
  ErrorOrSuccess done =
      args.printAfter ? runStages(module, *target, options, *args.printAfter)
                      : BROXCompiler(*module.getContext(), options, {})
                            .runBROXPipeline(module, *target);
  if (!done)
    return report(done.getError());
  return 0;
}

/// The file is kept only when `write` succeeds.
int writeOutput(
    const std::string &path,
    llvm::function_ref<ErrorOrSuccess(llvm::raw_pwrite_stream &)> write) {
  std::string message;
  std::unique_ptr<llvm::ToolOutputFile> file =
      mlir::openOutputFile(path, &message);
  if (!file)
    return report("cannot write '" + path + "': " + message);
  if (ErrorOrSuccess written = write(file->os()); !written)
    return report(written.getError());
  file->os().flush();
  if (file->os().has_error()) {
    file->os().clear_error();
    return report("cannot write '" + path + "'");
  }
  file->keep();
  return 0;
}

/// Every product of every kernel asked for, each written to its own file.
int emitOffload(const Arguments &args, ObjectCompiler &compiler,
                mlir::OwningOpRef<mlir::ModuleOp> module) {
  ErrorOr<ObjectCompiler::OffloadProducts> kernels =
      compiler.emitOffloadKernels(std::move(module), args.offload);
  if (!kernels)
    return report(kernels.getError());
  for (const auto &[id, kinds] : args.offload) {
    auto products = kernels->find(id);
    for (EmitAs kind : kinds) {
      auto product = products->second.find(kind);
      if (product == products->second.end())
        return report("kernel " + llvm::Twine(id) + " has no '" +
                      stringifyEmitAs(kind) + "' product");
      std::string path =
          (args.output + "." + llvm::Twine(id) + "." + stringifyEmitAs(kind))
              .str();
      if (int status = writeOutput(path,
                                   [&](llvm::raw_pwrite_stream &os) {
                                     os << product->second->getBuffer();
                                     return ErrorOrSuccess(SuccessType());
                                   });
          status != 0)
        return status;
    }
  }
  return 0;
}

/// What the emission kind asks of `compiler`, written to the output file.
int emit(const Arguments &args, ObjectCompiler &compiler,
         mlir::OwningOpRef<mlir::ModuleOp> module) {
  switch (args.emit) {
  case EmitKind::Object:
  case EmitKind::Assembly: {
    bool emitAssembly = args.emit == EmitKind::Assembly;
    std::string key;
    int status = writeOutput(args.output, [&](llvm::raw_pwrite_stream &os) {
      if (emitAssembly && !args.printKey)
        return compiler.emitAssembly(std::move(module), os);
      ErrorOr<RCRef<Buffer>> archive = compiler.emitArchive(
          std::move(module), emitAssembly, args.printKey ? &key : nullptr);
      if (!archive)
        return ErrorOrSuccess(archive.takeError());
      os << (*archive)->getBuffer();
      return ErrorOrSuccess(SuccessType());
    });
    if (status == 0 && args.printKey)
      llvm::outs() << key << "\n";
    return status;
  }
  case EmitKind::SharedObject:
    return writeOutput(args.output, [&](llvm::raw_pwrite_stream &os) {
      return compiler.emitSharedObject(std::move(module), os);
    });
  case EmitKind::LLVM:
  case EmitKind::LLVMOpt:
  case EmitKind::Bitcode:
    return writeOutput(args.output, [&](llvm::raw_pwrite_stream &os) {
      LLVMModuleAndContext lowered;
      ErrorOrSuccess done =
          args.emit == EmitKind::LLVMOpt
              ? compiler.lowerAllFuncsToLLVMAndOptimize(*module, lowered)
              : lowered.create([&](llvm::LLVMContext &llvmContext) {
                  return compiler.lowerAllFuncsToLLVM(llvmContext, *module);
                });
      if (!done)
        return done;
      if (args.emit == EmitKind::Bitcode)
        return compiler.emitBitcode(*lowered, os);
      lowered->print(os, nullptr);
      return ErrorOrSuccess(SuccessType());
    });
  }
  llvm_unreachable("every emission kind is handled");
}

int run(const Arguments &args) {
  CompilationOptions options = makeOptions(args);
  if (args.printOptions) {
    options.print(llvm::outs());
    llvm::outs() << "\n";
  }

  Init::Options initOptions;
  initOptions.disableCrashReporting = true;
  Korvo::CPUDeviceOptions device;
  device.numThreads = args.threads.value_or(0);
  device.mainWillDonate = false;
  initOptions.withCPUDeviceOptions(device);
  ErrorOr<RCRef<Context>> process =
      Init::createContext("zarn-llc", initOptions, "llc");
  if (!process)
    return report(process.getError());

  mlir::DialectRegistry registry;
  registerAllBROXDialects(registry);
  // Inputs that are not in the LLVM dialect yet, to test what is refused.
  registry.insert<mlir::func::FuncDialect>();
  mlir::MLIRContext context(registry, mlir::MLIRContext::Threading::DISABLED);
  registerContext(context, *process, /*installThreadPool=*/false);

  ErrorOr<std::unique_ptr<ObjectCompiler>> made =
      ObjectCompiler::create(args.cacheDir, options, args.jit, context, {});
  if (!made)
    return report(made.getError());
  for (const std::string &path : args.bitcodeLibs)
    (*made)->getBitcodeLibs().emplace_back(
        mlir::StringAttr::get(&context, path));

  llvm::SourceMgr sources;
  mlir::SourceMgrDiagnosticHandler diagnostics(sources, &context);
  mlir::OwningOpRef<mlir::ModuleOp> module =
      parseInput(args.input, sources, context);
  if (!module)
    return 1;
  if (args.brox)
    if (int status = runBROX(args, options, *module); status != 0)
      return status;
  if (!args.offload.empty())
    return emitOffload(args, **made, std::move(module));
  return emit(args, **made, std::move(module));
}

} // namespace

int main(int argc, char **argv) {
  llvm::InitLLVM init(argc, argv);
  forceLinkSPIRVTarget();
  Arguments args = parseArguments(argc, argv);
  return run(args);
}
