//===- TargetBackend.cpp - Per-target code generation ---------------------===//
//
// The host back end lives in this file with the registry so that whatever
// uses the registry also links the initialiser that registers it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/TargetBackend.h"

#include "BROX/Compiler/SaveAsmOutput.h"

#include "mlir/IR/Location.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/PassManager.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/ManagedStatic.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/Target/TargetOptions.h"
#include "llvm/TargetParser/Triple.h"
#include "llvm/Transforms/Instrumentation/AddressSanitizer.h"
#include "llvm/Transforms/Instrumentation/ThreadSanitizer.h"

#include <mutex>
#include <utility>

using namespace Q;
using namespace Q::BROX;

TargetBackend::~TargetBackend() = default;

llvm::StringRef TargetBackend::name() const {
  const TargetTraits *t = traits();
  return t ? t->name() : llvm::StringRef();
}

bool TargetBackend::matches(const llvm::Triple &triple) const {
  const TargetTraits *t = traits();
  return t && t->matches(triple);
}

const TargetBackend *TargetBackend::resolve(const llvm::Triple &triple) const {
  return matches(triple) ? this : nullptr;
}

bool TargetBackend::isSharedMemoryGlobal(
    const llvm::GlobalVariable &global) const {
  std::optional<unsigned> space = sharedMemoryAddressSpace();
  if (!space || global.getAddressSpace() != *space)
    return false;
  return global.getName().contains("._gpu_shared_mem") ||
         global.hasExternalLinkage();
}

void TargetBackend::addSanitizers(llvm::ModulePassManager &mpm,
                                  const CompilationOptions &options) const {
  addAddressSanitizerPass(mpm, options);
  addThreadSanitizerPass(mpm, options);
}

void TargetBackend::emitBitcode(llvm::Module &module,
                                llvm::raw_pwrite_stream &os) const {
  llvm::WriteBitcodeToFile(module, os, /*ShouldPreserveUseListOrder=*/true,
                           /*Index=*/nullptr, /*GenerateHash=*/false);
}

static bool has(Sanitizers set, Sanitizers bit) {
  return (set & bit) != Sanitizers::None;
}

void Q::BROX::addAddressSanitizerPass(llvm::ModulePassManager &mpm,
                                      const CompilationOptions &options) {
  if (!has(options.sanitizers, Sanitizers::Address))
    return;
  llvm::AddressSanitizerOptions asan;
  asan.CompileKernel = false;
  asan.Recover = false;
  asan.UseAfterScope = false;
  asan.UseAfterReturn = llvm::AsanDetectStackUseAfterReturnMode::Runtime;
  asan.InstrumentationWithCallsThreshold = 7000;
  asan.MaxInlinePoisoningSize = 64;
  asan.InsertVersionCheck = true;
  mpm.addPass(llvm::AddressSanitizerPass(
      asan, /*UseGlobalGC=*/false, /*UseOdrIndicator=*/false,
      llvm::AsanDtorKind::Global, llvm::AsanCtorKind::Global));
}

namespace {

/// The thread sanitizer's instrumentation copies and fills memory through
/// `__tsan_memcpy`, `__tsan_memmove` and `__tsan_memset`, which the runtime
/// that the system's C compiler links for "-fsanitize=thread" may predate
/// (the link then fails on them). The C library's functions take their
/// place: every runtime of the thread sanitizer intercepts and checks those.
struct UseInterceptedMemoryFunctions
    : llvm::PassInfoMixin<UseInterceptedMemoryFunctions> {
  llvm::PreservedAnalyses run(llvm::Module &module,
                              llvm::ModuleAnalysisManager &) {
    bool changed = false;
    for (auto [sanitizedName, plainName] :
         {std::pair<llvm::StringRef, llvm::StringRef>{"__tsan_memcpy",
                                                      "memcpy"},
          {"__tsan_memmove", "memmove"},
          {"__tsan_memset", "memset"}}) {
      llvm::Function *sanitized = module.getFunction(sanitizedName);
      if (!sanitized || !sanitized->isDeclaration())
        continue;
      llvm::FunctionCallee plain =
          module.getOrInsertFunction(plainName, sanitized->getFunctionType());
      sanitized->replaceAllUsesWith(plain.getCallee());
      sanitized->eraseFromParent();
      changed = true;
    }
    return changed ? llvm::PreservedAnalyses::none()
                   : llvm::PreservedAnalyses::all();
  }
};

} // namespace

void Q::BROX::addThreadSanitizerPass(llvm::ModulePassManager &mpm,
                                     const CompilationOptions &options) {
  if (!has(options.sanitizers, Sanitizers::Thread))
    return;
  mpm.addPass(llvm::ModuleThreadSanitizerPass());
  mpm.addPass(llvm::createModuleToFunctionPassAdaptor(
      llvm::ThreadSanitizerPass(), /*EagerlyInvalidate=*/false));
  mpm.addPass(UseInterceptedMemoryFunctions());
}

void Q::BROX::initializeGeneratedTargets() {
  static std::once_flag once;
  std::call_once(once, [] {
    LLVMInitializeAArch64TargetInfo();
    LLVMInitializeRISCVTargetInfo();
    LLVMInitializeSPIRVTargetInfo();
    LLVMInitializeX86TargetInfo();
    LLVMInitializeAArch64Target();
    LLVMInitializeRISCVTarget();
    LLVMInitializeSPIRVTarget();
    LLVMInitializeX86Target();
    LLVMInitializeAArch64TargetMC();
    LLVMInitializeRISCVTargetMC();
    LLVMInitializeSPIRVTargetMC();
    LLVMInitializeX86TargetMC();
  });
}

void Q::BROX::initializeLLVMTargets() {
  static std::once_flag once;
  std::call_once(once, [] {
    llvm::InitializeAllTargetInfos();
    llvm::InitializeAllTargets();
    llvm::InitializeAllTargetMCs();
    llvm::InitializeAllAsmPrinters();
    llvm::InitializeAllAsmParsers();
  });
}

ErrorOr<std::unique_ptr<llvm::TargetMachine>>
Q::BROX::defaultCreateTargetMachine(const CompilationOptions &options,
                                    bool jit) {
  if (!options.targetAccelerator.empty())
    if (ErrorOrSuccess qel = requireQelForAccelerator(true); !qel)
      return qel.takeError();
  initializeLLVMTargets();
  llvm::Triple triple(options.targetTriple);
  std::string registryError;
  const llvm::Target *target =
      llvm::TargetRegistry::lookupTarget(triple, registryError);
  if (!target)
    return Error("no target exists for '" + options.targetTriple +
                 "': " + registryError);
  llvm::TargetOptions targetOptions;
  targetOptions.MCOptions.ABIName = options.emissionTargetABI.empty()
                                        ? options.targetABI
                                        : options.emissionTargetABI;
  // A loop of up to 32 bytes starts on a 32-byte boundary on x86-64, so it
  // never straddles a 64-byte fetch line: with the target's 16-byte default,
  // the same loop runs a cycle per iteration slower or not depending on where
  // the code before it happens to end.
  if (triple.getArch() == llvm::Triple::x86_64 &&
      options.getCodeGenOptLevel() != llvm::CodeGenOptLevel::None)
    targetOptions.LoopAlignment = 32;
  // Code the optimiser proved unreachable (a null pointer read, say) ends in
  // a trap instruction: otherwise the processor runs on into whatever code
  // follows, and the program goes on with garbage.
  if (!triple.isNVPTX() && !triple.isAMDGPU() && !triple.isSPIRV()) {
    targetOptions.TrapUnreachable = true;
    targetOptions.NoTrapAfterNoreturn = true;
  }
  // Each function and each constant in a section of its own: the JIT links
  // each as a block of its own, and leaves out one whose code it already
  // holds. Within one section the assembler may resolve a reference from
  // one function to another without a relocation.
  if (jit) {
    targetOptions.FunctionSections = true;
    targetOptions.DataSections = true;
  }
  std::unique_ptr<llvm::TargetMachine> machine(target->createTargetMachine(
      triple, options.targetCPU, options.targetFeatures, targetOptions,
      options.relocModel, options.codeModel, options.getCodeGenOptLevel(),
      jit));
  if (!machine)
    return Error("unable to create target machine");
  if (options.largeDataThreshold)
    machine->setLargeDataThreshold(*options.largeDataThreshold);
  return machine;
}

const TargetTraits *HostBackend::traits() const { return &HostTraits::get(); }

SplitStrategy
HostBackend::splitStrategy(const CompilationOptions &options) const {
  return options.enableLLVMPerFunctionSplitting ? kSplitPerFunction
                                                : kSplitPerExportedSymbol;
}

/// Code generation into a new buffer, its failure in the back ends' words.
static ErrorOr<RCRef<WriteableBuffer>>
generate(llvm::Module &module, EmitContext &context, bool object) {
  RCRef<WriteableBuffer> buffer = RCRef<WriteableBuffer>::create();
  if (ErrorOrSuccess done = context.codegen(module, *buffer, object); !done)
    return Error(llvm::Twine(done.getError()) +
                 ", llc failed to codegen LLVM IR to object code");
  return buffer;
}

ErrorOr<RCRef<Buffer>> HostBackend::emitAssembly(llvm::Module &module,
                                                 EmitContext &context) const {
  ErrorOr<RCRef<WriteableBuffer>> buffer = generate(module, context, false);
  if (!buffer)
    return buffer.takeError();
  const std::string &prefix = context.options->saveTempsPrefix;
  if (!prefix.empty()) {
    ErrorOr<const TargetTraits &> traits = TargetTraitsRegistry::get().lookup(
        llvm::Triple(context.options->targetTriple));
    if (!traits)
      return traits.takeError();
    if (!writeBytesToTempWithHash(prefix, traits->getAsmExtension().str(),
                                  (*buffer)->getBuffer()))
      return Error("failed to save asm to saveTempsPrefix");
  }
  return RCRef<Buffer>(std::move(*buffer));
}

std::optional<std::string> Q::BROX::getSourceFileName(mlir::Location location) {
  std::optional<std::string> name;
  location->walk([&](mlir::Location inner) {
    if (auto file = llvm::dyn_cast<mlir::FileLineColLoc>(inner)) {
      name = llvm::sys::path::filename(file.getFilename().getValue()).str();
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  return name;
}

ErrorOr<RCRef<Buffer>> HostBackend::emitObject(llvm::Module &module,
                                               EmitContext &context) const {
  ErrorOr<RCRef<WriteableBuffer>> buffer = generate(module, context, true);
  if (!buffer)
    return buffer.takeError();
  std::string name =
      getSourceFileName(context.location).value_or("zarn-object") +
      std::to_string(context.objectIndex);
  return context.sink(RCRef<Buffer>(std::move(*buffer)), name);
}

ErrorOr<RCRef<Buffer>>
HostBackend::createArchive(llvm::MutableArrayRef<RCRef<Buffer>>,
                           llvm::StringRef, EmitContext &) const {
  return Error("HostBackend::createArchive is not wired");
}

static llvm::ManagedStatic<TargetBackendRegistry> registry;

TargetBackendRegistry &TargetBackendRegistry::get() { return *registry; }

void TargetBackendRegistry::add(std::unique_ptr<TargetBackend> backend) {
  backends.push_back(std::move(backend));
}

ErrorOr<const TargetBackend *>
TargetBackendRegistry::lookup(const llvm::Triple &triple) const {
  return lookupInRegistrationOrder(backends, triple);
}

namespace {
struct RegisterHostBackend {
  RegisterHostBackend() {
    TargetBackendRegistry::get().add(std::make_unique<HostBackend>());
  }
} registerHostBackend;
} // namespace
