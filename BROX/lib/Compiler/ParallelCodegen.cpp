//===- ParallelCodegen.cpp - Machine code for the splits, in parallel -----===//
//
// Every split is optimised by one job on a Korvo worker and, optionally cut
// once more into one piece per function; every piece then gets machine code
// from a task of its own. Nothing waits on a blocked thread: the pieces'
// values are joined by continuations, and the split's result becomes
// available once the last piece's has.
//
// A machine function binds its subtarget by reference when it is created,
// so it cannot be moved onto the shared target machine afterwards. The
// split's pool of target machines therefore lives on, whole, until the
// machine-code linker has printed and the last of the split's records is
// destroyed.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/LLVMOptPipeline.h"
#include "BROX/Compiler/LlcPasses.h"
#include "BROX/Compiler/ModuleDumps.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/Compiler/StackLimitChecks.h"
#include "BROX/Compiler/TargetMachinePool.h"
#include "BROX/KorvoBridge/MLIRLocationDecoder.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "Support/Threading/FixedStack.h"

#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Target/TargetMachine.h"

#include <string>

using namespace Q;
using namespace Q::BROX;

TargetMachinePool::TargetMachinePool(CompilationOptions options, bool isJIT)
    : options(std::move(options)), isJIT(isJIT) {}

TargetMachinePool::~TargetMachinePool() = default;

ErrorOr<llvm::TargetMachine *> TargetMachinePool::acquire() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!idle.empty())
      return idle.pop_back_val();
  }
  // Made outside the lock: the other borrowers need not wait for it.
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> made =
      createTargetMachine(options, isJIT);
  if (!made)
    return made.takeError();
  std::lock_guard<std::mutex> lock(mutex);
  machines.push_back(made.takeValue());
  return machines.back().get();
}

void TargetMachinePool::release(llvm::TargetMachine *machine) {
  std::lock_guard<std::mutex> lock(mutex);
  idle.push_back(machine);
}

llvm::SmallVector<llvm::TargetMachine *, 4> TargetMachinePool::getMachines() {
  std::lock_guard<std::mutex> lock(mutex);
  llvm::SmallVector<llvm::TargetMachine *, 4> all;
  for (const std::unique_ptr<llvm::TargetMachine> &machine : machines)
    all.push_back(machine.get());
  return all;
}

namespace {

using PieceValue = Korvo::AsyncValueRef<MCInfo>;
using PieceValues = llvm::SmallVector<PieceValue, 6>;

/// What every piece of one split shares.
struct PieceSetting {
  mlir::Location location;
  llvm::TargetMachine *shared;
  Korvo::CPUDevice *device;
  const TargetBackend *backend;
  std::optional<uint64_t> splitIndex;
  std::shared_ptr<TargetMachinePool> machines;
};

void addTask(Korvo::CPUDevice *device, Korvo::TaskFunction task) {
  device->getWorkQueue().addTask(Korvo::WorkItem(std::move(task)),
                                 Korvo::kDefaultTaskId);
}

Korvo::EncodedDiagnostic diagnostic(Error &&message, mlir::Location location) {
  return Korvo::getMLIRDiagnostic(std::move(message), location);
}

template <typename T>
void fail(Korvo::AsyncValueRef<T> &&value, Error &&message,
          mlir::Location location) {
  std::move(value).setToError(diagnostic(std::move(message), location));
}

/// Runs LLVM's work on a module on the compiler's own stack rather than the
/// worker's: analyses such as scalar evolution recurse once per loop along a
/// chain of loops, so a long but linear function (a `print` of thousands of
/// values) goes deeper than a worker's stack allows.
void runOnCompilerStack(llvm::function_ref<void()> work) {
  if (getRemainingStack() >= kCompilerStackBytes / 2)
    return work();
  runOnStackOf(kCompilerStackBytes, work);
}

/// The base of a piece's temporary files: the prefix, "_" and the split
/// index, "__" and the piece index.
std::string pieceTempBase(const std::string &prefix,
                          std::optional<uint64_t> splitIndex,
                          std::optional<uint32_t> pieceIndex) {
  if (prefix.empty())
    return prefix;
  std::string base = prefix;
  if (splitIndex)
    base += "_" + std::to_string(*splitIndex);
  if (pieceIndex)
    base += "__" + std::to_string(*pieceIndex);
  return base;
}

/// The code generation of one piece, in the task that made its module:
/// fills `value`.
void generatePieceCode(PieceValue value, const PieceSetting &setting,
                       const CompilationOptions &options, bool perFunction,
                       LLVMModuleAndContext module,
                       std::optional<uint32_t> pieceIndex, unsigned base) {
  mlir::Location location = setting.location;
  if (perFunction && setting.backend->isCodegenInterprocedural())
    return fail(std::move(value),
                Error("cannot do per function codegen for an inter-procedural "
                      "backend."),
                location);
  std::string tempBase =
      pieceTempBase(options.saveTempsPrefix, setting.splitIndex, pieceIndex);
  if (failed(writeTempModule(tempBase, ".pre-llc", *module, ".ll")))
    return fail(std::move(value), Error("failed save pre-llc llvm IR"),
                location);
  ErrorOr<llvm::TargetMachine *> lent = setting.machines->acquire();
  if (!lent)
    return fail(std::move(value), Error("failed to create TargetMachine"),
                location);
  llvm::TargetMachine &machine = **lent;
  machine.Options.MCOptions.AsmVerbose = options.verboseOutput;
  machine.Options.MCOptions.PreserveAsmComments = options.verboseOutput;
  MCInfo info;
  bool generated;
  {
    // Machine-code-only generation writes nothing to the stream.
    auto unused = RCRef<WriteableBuffer>::create();
    runOnCompilerStack([&] {
      generated = runLlcPasses(*module, options, machine, *unused,
                               info.machineModuleInfo, info.mcContext,
                               llvm::CodeGenFileType::ObjectFile,
                               /*machineCodeOnly=*/true, base, setting.shared);
    });
  }
  // Code generation is the only use: the machine functions made keep
  // pointing at its subtargets, which the pool keeps.
  setting.machines->release(&machine);
  info.targetMachines = setting.machines;
  if (!generated)
    return fail(std::move(value),
                Error("llc failed to codegen LLVM IR to object code"),
                location);
  if (!options.saveTempsPrefix.empty() &&
      failed(writeTempModule(tempBase, ".post-llc", *module, ".ll")))
    return fail(std::move(value), Error("failed save post-llc llvm IR"),
                location);

  for (llvm::Function &function : *module)
    info.functionsByName.try_emplace(function.getName(), &function);
  // The machine-code linker reads a piece back as bitcode to join it to the
  // others. The one piece of an unsplit module is printed from its own
  // module: its bitcode is left for a join that asks for it.
  if (perFunction || setting.splitIndex) {
    info.bitcode = RCRef<WriteableBuffer>::create();
    llvm::WriteBitcodeToFile(*module, *info.bitcode);
  }
  info.module = std::move(module);
  info.pieceIndex = pieceIndex;
  value.releasePointer()->emplaceAndDecRef<MCInfo>(std::move(info));
}

/// Queues the request of one piece; the returned value is the piece's.
PieceValue requestPieceCode(LLVMSplitFactory factory,
                            const PieceSetting &setting,
                            const CompilationOptions &options, bool perFunction,
                            std::optional<uint32_t> pieceIndex, unsigned base) {
  PieceValue value = PieceValue::allocate(setting.device);
  addTask(setting.device, [factory = std::move(factory), setting, options,
                           perFunction, pieceIndex, base,
                           value = value.copy()]() mutable {
    LLVMModuleAndContext module = factory();
    factory = nullptr;
    if (!module)
      return fail(std::move(value), Error("failed to build the split module"),
                  setting.location);
    // The module goes straight on to code generation: another round through
    // bitcode and the queue would only parse it once more.
    generatePieceCode(std::move(value), setting, options, perFunction,
                      std::move(module), pieceIndex, base);
  });
  return value;
}

/// Generates code for an optimised split: as one piece, or with
/// `perFunction` as one piece per function.
PieceValues compileOptimizedLLVMToObjects(LLVMModuleAndContext module,
                                          const PieceSetting &setting,
                                          const CompilationOptions &options,
                                          bool perFunction,
                                          SymbolAndMCInfo &symbols,
                                          unsigned base) {
  PieceValues pieces;
  if (!perFunction) {
    pieces.push_back(requestPieceCode(forwardModule(std::move(module)), setting,
                                      options, false, std::nullopt, base));
    return pieces;
  }
  if (failed(writeTempModule(options.saveTempsPrefix, ".pre-llc-split", *module,
                             ".ll"))) {
    pieces.push_back(PieceValue::createError(
        setting.device,
        diagnostic(Error("writing module to file before llc split failed"),
                   setting.location)));
    return pieces;
  }
  splitPerFunction(
      std::move(module),
      [&](LLVMSplitFactory factory, std::optional<int64_t> index,
          unsigned pieceBase) {
        std::optional<uint32_t> pieceIndex;
        if (index)
          pieceIndex = static_cast<uint32_t>(*index);
        pieces.push_back(requestPieceCode(std::move(factory), setting, options,
                                          true, pieceIndex, pieceBase));
      },
      symbols.linkageRecord,
      static_cast<int64_t>(setting.splitIndex.value_or(0)), base,
      kMaxCodegenSplits);
  return pieces;
}

/// Once every piece is ready: the first error in piece order, or every
/// piece's record in that order.
void collectPieces(Korvo::AsyncValueRef<SymbolAndMCInfo> result,
                   SymbolAndMCInfo symbols,
                   llvm::MutableArrayRef<PieceValue> pieces) {
  for (PieceValue &piece : pieces)
    if (piece.isError())
      return std::move(result).setToError(piece.takeDiagnostic());
  for (PieceValue &piece : pieces)
    symbols.mcInfos.push_back(std::make_unique<MCInfo>(std::move(piece.get())));
  result.releasePointer()->emplaceAndDecRef<SymbolAndMCInfo>(
      std::move(symbols));
}

} // namespace

Korvo::AsyncValueRef<SymbolAndMCInfo> ObjectCompiler::lowerLLVMModuleToObjects(
    LLVMSplitFactory factory, mlir::Location location,
    llvm::TargetMachine &machine, bool perFunction,
    std::optional<uint64_t> splitIndex, uint32_t base) {
  auto result = Korvo::AsyncValueRef<SymbolAndMCInfo>::allocate(cpuDevice);
  addTask(cpuDevice, [this, result = result.copy(),
                      factory = std::move(factory), location, &machine,
                      perFunction, splitIndex, base]() mutable {
    LLVMModuleAndContext module = factory();
    factory = nullptr;
    if (!module)
      return fail(std::move(result), Error("failed to build the split module"),
                  location);
    auto machines = std::make_shared<TargetMachinePool>(options, isJIT);
    ErrorOr<llvm::TargetMachine *> jobMachine = machines->acquire();
    if (!jobMachine)
      return fail(std::move(result), jobMachine.takeError(), location);
    bool optimized = false;
    runOnCompilerStack([&] {
      optimized = succeeded(
          optimizeLLVMModule(*module, **jobMachine, options, splitIndex));
    });
    if (!optimized)
      return fail(std::move(result), Error("failed to optimize LLVM IR."),
                  location);
    machines->release(*jobMachine);
    // After optimisation, so that a function inlined into another is
    // checked once, in its caller.
    if (stackLimitChecks && canCheckStackLimit(module->getTargetTriple()))
      insertStackLimitChecks(*module);
    {
      std::lock_guard<std::mutex> lock(definedSymbolsMutex);
      for (llvm::Function &function : *module)
        if (!function.isDeclaration() &&
            !definedSymbols.insert(function.getName()).second)
          module.getDefinedElsewhere().insert(function.getName());
    }
    PieceSetting setting{location, &machine,   cpuDevice,
                         &backend, splitIndex, std::move(machines)};
    SymbolAndMCInfo symbols;
    PieceValues pieces = compileOptimizedLLVMToObjects(
        std::move(module), setting, options, perFunction, symbols, base);
    Korvo::andThenAsyncMoving(
        pieces, [result = std::move(result), symbols = std::move(symbols)](
                    llvm::MutableArrayRef<PieceValue> ready) mutable {
          collectPieces(std::move(result), std::move(symbols), ready);
        });
  });
  return result;
}
