//===- ArchiveEmission.cpp - One cached object per module -----------------===//
//
// The main road from an elaborated module to machine code: the key is
// looked up first, and only a miss lowers the module, links its libraries,
// splits it, generates code for the parts on the workers and joins them
// into one object or assembly text, which is stored before anyone sees it.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "BROX/Compiler/MCInfo.h"
#include "BROX/Compiler/MCLinker.h"
#include "BROX/Compiler/ModuleDumps.h"
#include "BROX/Compiler/SaveAsmOutput.h"
#include "BROX/KorvoBridge/MLIRLocationDecoder.h"
#include "IR/Support/EraseNest.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/WorkQueue.h"
#include "Support/XXHash128.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "llvm/IR/Module.h"
#include "llvm/Object/ObjectFile.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include <memory>
#include <mutex>

using namespace Q;
using namespace Q::BROX;
using Korvo::AnyAsyncValueRef;
using Korvo::AsyncValueRef;
using Korvo::EncodedDiagnostic;

namespace {

using ArchiveValue = AsyncValueRef<RCRef<Buffer>>;

/// ", name=<byte count>:<bytes>": the count keeps any two sequences of
/// entries apart, whatever bytes they hold.
void writeSizedEntry(llvm::raw_ostream &os, llvm::StringRef name,
                     llvm::StringRef bytes) {
  os << ", " << name << '=' << bytes.size() << ':' << bytes;
}

template <typename T>
void writeOptionalEntry(llvm::raw_ostream &os, llvm::StringRef name,
                        const std::optional<T> &value) {
  std::string text;
  if (value)
    text = std::to_string(static_cast<uint64_t>(*value));
  writeSizedEntry(os, name, text);
}

/// A library enters the key by its contents, so that rebuilding it under the
/// same path misses; a file that cannot be read enters by its path, and its
/// linking will fail anyway.
void writeLibraryEntries(llvm::raw_ostream &os, const BitcodeLibrary &entry) {
  if (auto path = llvm::dyn_cast<mlir::StringAttr>(entry.library)) {
    writeSizedEntry(os, "bitcodeLib", "path");
    ErrorOr<RCRef<Buffer>> bytes = Buffer::getFile(path.getValue());
    if (bytes)
      writeSizedEntry(os, "bitcodeLibHash",
                      computeXXH128HexDigest((*bytes)->getBuffer()));
    else
      writeSizedEntry(os, "bitcodeLibPath", path.getValue());
    return;
  }
  if (auto resource =
          llvm::dyn_cast<mlir::DenseResourceElementsAttr>(entry.library)) {
    writeSizedEntry(os, "bitcodeLib", "package");
    if (mlir::AsmResourceBlob *blob = resource.getRawHandle().getBlob()) {
      llvm::ArrayRef<char> data = blob->getData();
      writeSizedEntry(
          os, "bitcodeLibHash",
          computeXXH128HexDigest(llvm::StringRef(data.data(), data.size())));
    }
    return;
  }
  // Linking skips other attributes; they change nothing but are not hidden.
  writeSizedEntry(os, "bitcodeLib", "other");
}

EncodedDiagnostic diagnosticAt(const llvm::Twine &text,
                               mlir::Location location) {
  return Korvo::getMLIRDiagnostic(Error(text), location);
}

/// The text of the first part in error, in part order.
const EncodedDiagnostic *
firstFailedPart(llvm::ArrayRef<AnyAsyncValueRef> parts) {
  for (const AnyAsyncValueRef &part : parts)
    if (const EncodedDiagnostic *diagnostic = part.getDiagnosticIfPresent())
      return diagnostic;
  return nullptr;
}

/// Whether `bytes` read as an object file of `triple`'s format. Only the
/// formats the object reader knows are judged: a target whose code is text
/// passes.
bool isReadableObject(llvm::StringRef bytes, const llvm::Triple &triple) {
  if (triple.isNVPTX())
    return true;
  switch (triple.getObjectFormat()) {
  case llvm::Triple::ELF:
  case llvm::Triple::MachO:
  case llvm::Triple::COFF:
  case llvm::Triple::Wasm:
    break;
  default:
    return true;
  }
  llvm::Expected<std::unique_ptr<llvm::object::ObjectFile>> object =
      llvm::object::ObjectFile::createObjectFile(
          llvm::MemoryBufferRef(bytes, "stored object"));
  if (!object) {
    llvm::consumeError(object.takeError());
    return false;
  }
  return true;
}

/// Drops the parts' machine code now, on this thread, rather than wherever
/// the last reference happens to go.
void releaseParts(llvm::MutableArrayRef<AnyAsyncValueRef> parts) {
  for (AnyAsyncValueRef &part : parts)
    part.reset();
}

} // namespace

namespace Q::BROX {

/// What the asynchronous steps of one `emitArchive` share. The MLIR module
/// is destroyed before the archive's value becomes ready on every path, so
/// that the caller, once woken, is the only user of its MLIR context.
class ArchiveEmissionRun {
public:
  ArchiveEmissionRun(ObjectCompiler &compiler,
                     mlir::OwningOpRef<mlir::ModuleOp> module,
                     bool emitAssembly)
      : compiler(compiler), module(std::move(module)),
        location((*this->module)->getLoc()), emitAssembly(emitAssembly) {}

  /// Starts the transform of a miss; its value becomes the archive, which
  /// is `output`, or an error.
  static AnyAsyncValueRef transform(std::shared_ptr<ArchiveEmissionRun> self,
                                    RCRef<WriteableBuffer> output);

  /// A hit: the stored buffer is the archive, and nothing is compiled. An
  /// object its own format cannot read passed its entry's checksum but was
  /// stored broken: every link would fail on it, so it is made again.
  AnyAsyncValueRef hit(RCRef<Buffer> stored) {
    if (!emitAssembly &&
        !isReadableObject(stored->getBuffer(),
                          llvm::Triple(compiler.options.targetTriple)))
      return ArchiveValue::createError(
          compiler.cpuDevice->getCompactPtr(),
          diagnosticAt("the stored object cannot be read", location));
    dropModule();
    return ArchiveValue::createReady(compiler.cpuDevice->getCompactPtr(),
                                     std::move(stored));
  }

  /// Erases the module innermost first: destroyed from the top, each level
  /// of a deep nest would drop the references of everything below it.
  void dropModule() {
    if (module)
      Q::eraseNest(module.release());
  }
  mlir::ModuleOp getModule() const { return *module; }
  mlir::Location getLocation() const { return location; }

private:
  void finish(llvm::MutableArrayRef<AnyAsyncValueRef> parts,
              ArchiveValue archive, RCRef<WriteableBuffer> output);
  void fail(ArchiveValue &archive, const llvm::Twine &text) {
    dropModule();
    std::move(archive).setToError(diagnosticAt(text, location));
  }

  ObjectCompiler &compiler;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  mlir::Location location;
  /// Shared by every part of this emission, and the printer of their join;
  /// a hit needs none.
  std::unique_ptr<llvm::TargetMachine> targetMachine;
  bool emitAssembly;
  /// Written by the splitter before code generation starts, read once all
  /// parts have finished.
  ObjectCompiler::LinkageRecord linkageRecord;
  llvm::StringMap<unsigned> originalFunctionOrder;
  std::string moduleName;
};

} // namespace Q::BROX

AnyAsyncValueRef
ArchiveEmissionRun::transform(std::shared_ptr<ArchiveEmissionRun> self,
                              RCRef<WriteableBuffer> output) {
  ObjectCompiler &compiler = self->compiler;
  auto archive = ArchiveValue::allocate(compiler.cpuDevice->getCompactPtr());
  AnyAsyncValueRef result = archive.copy();

  LLVMModuleAndContext lowered;
  if (ErrorOrSuccess made = lowered.create([&](llvm::LLVMContext &context) {
        return compiler.lowerAllFuncsToLLVM(context, *self->module);
      });
      !made) {
    self->fail(archive,
               llvm::Twine("failed to lower module to LLVM IR for archive "
                           "compilation, ") +
                   made.getError());
    return result;
  }
  if (!linkBitcodeLibraries(self->location, *lowered, compiler.options,
                            compiler.bitcodeLibs, compiler.backend)) {
    self->fail(archive, "failed to link bitcode libraries");
    return result;
  }
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(compiler.options, compiler.isJIT);
  if (!machine) {
    self->fail(archive, machine.getError());
    return result;
  }
  self->targetMachine = machine.takeValue();
  bool keepOrder = compiler.backend.requiresOriginalFunctionOrder();
  if (keepOrder && !self->emitAssembly)
    llvm::report_fatal_error("a back end that keeps the original function "
                             "order emits assembly only");
  if (self->emitAssembly || compiler.options.saveTempsPrefix.empty())
    self->dropModule();

  self->moduleName = lowered->getModuleIdentifier();
  if (keepOrder) {
    unsigned position = 0;
    for (const llvm::Function &function : *lowered)
      if (!function.isDeclaration())
        self->originalFunctionOrder[function.getName()] = position++;
  }

  ObjectCompiler::ArchiveParts parts = compiler.emitArchiveParallelCompilation(
      std::move(lowered), self->location, *self->targetMachine,
      self->linkageRecord);
  Korvo::andThenSyncMoving(
      parts, [self, archive = std::move(archive), output = std::move(output)](
                 llvm::MutableArrayRef<AnyAsyncValueRef> parts) mutable {
        self->finish(parts, std::move(archive), std::move(output));
      });
  return result;
}

void ArchiveEmissionRun::finish(llvm::MutableArrayRef<AnyAsyncValueRef> parts,
                                ArchiveValue archive,
                                RCRef<WriteableBuffer> output) {
  const CompilationOptions &options = compiler.options;
  ErrorOr<RCRef<WriteableBuffer>> linked = compiler.emitArchiveMCLinking(
      parts, *targetMachine, moduleName, emitAssembly, linkageRecord,
      originalFunctionOrder);
  releaseParts(parts);
  if (!linked) {
    fail(archive, linked.getError());
    return;
  }
  llvm::StringRef bytes = (*linked)->getBuffer();

  if (!emitAssembly && !options.saveTempsPrefix.empty()) {
    // The recompilation must not find this emission's names taken. No part
    // runs any more; the lock only keeps the set's rule simple.
    {
      std::lock_guard<std::mutex> lock(compiler.definedSymbolsMutex);
      compiler.definedSymbols.clear();
    }
    ErrorOrSuccess saved = compiler.emitArchiveSaveTemps(*module, moduleName);
    dropModule();
    if (!saved) {
      fail(archive, saved.getError());
      return;
    }
  }
  if (emitAssembly) {
    ErrorOr<const TargetTraits &> traits =
        TargetTraitsRegistry::get().lookup(llvm::Triple(options.targetTriple));
    if (!traits) {
      fail(archive, traits.getError());
      return;
    }
    if (!writeBytesToTempWithHash(options.saveTempsPrefix,
                                  traits->getAsmExtension().str(), bytes)) {
      fail(archive, "failed to save asm to saveTempsPrefix");
      return;
    }
  }
  *output << bytes;
  Cache::Detail::setAvailable(std::move(archive),
                              RCRef<Buffer>(std::move(output)));
}

void ObjectCompiler::writeArchiveCacheKeyHeader(llvm::raw_ostream &os,
                                                bool emitAssembly) const {
  os << "emitArchive(";
  options.print(os);
  os << ", isJIT=" << int(isJIT) << ", enableLLVMPerFunctionSplitting="
     << int(options.enableLLVMPerFunctionSplitting)
     << ", emitAssembly=" << int(emitAssembly)
     << ", relocModel=" << int(options.relocModel)
     << ", verboseOutput=" << int(options.verboseOutput);
  // Named only when on, so that the keys of all other code stay as they
  // were.
  if (stackLimitChecks)
    os << ", stackLimitChecks=1";
  writeCodegenKeyEntries(os);
  os << ')';
}

void ObjectCompiler::writeCodegenKeyEntries(llvm::raw_ostream &os) const {
  writeSizedEntry(os, "targetTriple", options.targetTriple);
  writeSizedEntry(os, "targetCPU", options.targetCPU);
  writeSizedEntry(os, "targetFeatures", options.targetFeatures);
  writeSizedEntry(os, "targetABI", options.targetABI);
  writeSizedEntry(os, "emissionTargetABI", options.emissionTargetABI);
  writeSizedEntry(os, "dataLayout", options.dataLayout);
  writeOptionalEntry(os, "codeModel", options.codeModel);
  writeOptionalEntry(os, "largeDataThreshold", options.largeDataThreshold);
  writeSizedEntry(os, "backend", backend.name());
  writeSizedEntry(os, "emissionOptions", options.emissionOptions);
  writeSizedEntry(os, "emissionLinkOptions", options.emissionLinkOptions);
  for (const BitcodeLibrary &entry : bitcodeLibs)
    writeLibraryEntries(os, entry);
}

ErrorOr<RCRef<Buffer>>
ObjectCompiler::emitArchive(mlir::OwningOpRef<mlir::ModuleOp> module,
                            bool emitAssembly, std::string *keyText) {
  auto key = RCRef<WriteableBuffer>::create();
  writeArchiveCacheKeyHeader(*key, emitAssembly);
  auto run = std::make_shared<ArchiveEmissionRun>(*this, std::move(module),
                                                  emitAssembly);

  Korvo::CompactCPUDevicePtr device = cpuDevice->getCompactPtr();
  auto ready = AsyncValueRef<Korvo::Chain>::createReady(device);
  AnyAsyncValueRef result;
  // The module's positions reach the object only as its debug information:
  // without any they take no part in the key, with some they do, or a hit
  // after lines moved would give the old lines.
  bool positioned = options.getDIEmissionKind() != llvm::DICompileUnit::NoDebug;
  if (failed(
          positioned
              ? mlir::writeBytecodeToFile(run->getModule(), *key,
                                          mlir::BytecodeWriterConfig(
                                              Cache::Detail::kBytecodeProducer))
              : Cache::writeOperationToCacheKey(run->getModule(), key))) {
    run->dropModule();
    result = ArchiveValue::createError(
        device,
        diagnosticAt("failed to write bytecode file", run->getLocation()));
  } else {
    result = Cache::cachedTransform(
        Korvo::MLIRLocationDecoder::getEncodedLocation(run->getLocation()),
        transformCache, std::move(ready), std::move(key),
        [run](RCRef<WriteableBuffer> output, AnyAsyncValueRef) {
          return ArchiveEmissionRun::transform(run, std::move(output));
        },
        [run](RCRef<Buffer> stored) { return run->hit(std::move(stored)); },
        /*failOnInsertError=*/false, keyText);
  }
  cpuDevice->getWorkQueue().await(llvm::ArrayRef<AnyAsyncValueRef>(result));
  if (const EncodedDiagnostic *diagnostic = result.getDiagnosticIfPresent())
    return Error(diagnostic->getMessage().get());
  return result.getPointer()->get<RCRef<Buffer>>().copy();
}

ObjectCompiler::ArchiveParts ObjectCompiler::emitArchiveParallelCompilation(
    LLVMModuleAndContext module, mlir::Location location,
    llvm::TargetMachine &targetMachine, LinkageRecord &linkageRecord) {
  size_t level = cpuDevice->getWorkQueue().getParallelismLevel();
  // The thread sanitizer gives every function that may unwind an exception
  // personality. Each piece would hold its own copy of the personality's
  // declaration, and the joined printer would define the personality's
  // reference once per copy: such a module is generated whole.
  bool personalities =
      (options.sanitizers & Sanitizers::Thread) != Sanitizers::None;
  // Unoptimised code of a small module, or of one that one function
  // dominates, is generated whole: splits would end no sooner.
  bool whole = level < 2 || personalities ||
               (options.getCodeGenOptLevel() == llvm::CodeGenOptLevel::None &&
                gainsNothingFromUnoptimisedSplits(*module));
  bool perFunctionCodegen = !whole && options.enablePerFunctionCodegen &&
                            !backend.isCodegenInterprocedural();
  SplitStrategy strategy = backend.splitStrategy(options);
  ArchiveParts parts;
  if (whole || strategy == kNoSplit) {
    parts.push_back(lowerLLVMModuleToObjects(forwardModule(std::move(module)),
                                             location, targetMachine,
                                             perFunctionCodegen, std::nullopt,
                                             /*functionNumberBase=*/0));
    return parts;
  }

  // Only a copy for inspection: the emission goes on without it.
  (void)writeTempModule(options.saveTempsPrefix, ".pre-split", *module, ".ll");
  // Per-function parts are single functions already: no second split.
  bool perFunctionParts = strategy == kSplitPerFunction;
  auto startPart = [&](LLVMSplitFactory factory, std::optional<int64_t> index,
                       unsigned base) {
    std::optional<uint64_t> partIndex;
    if (index)
      partIndex = static_cast<uint64_t>(*index);
    parts.push_back(lowerLLVMModuleToObjects(
        std::move(factory), location, targetMachine,
        !perFunctionParts && perFunctionCodegen, partIndex, base));
  };
  if (perFunctionParts)
    splitPerFunction(std::move(module), startPart, linkageRecord,
                     /*splitId=*/0, /*base=*/0, kMaxCodegenSplits);
  else
    splitPerExported(std::move(module), startPart);
  return parts;
}

ErrorOr<RCRef<WriteableBuffer>> ObjectCompiler::emitArchiveMCLinking(
    llvm::MutableArrayRef<AnyAsyncValueRef> parts, llvm::TargetMachine &machine,
    llvm::StringRef moduleName, bool emitAssembly,
    const LinkageRecord &linkageRecord,
    const llvm::StringMap<unsigned> &originalFunctionOrder) {
  if (const EncodedDiagnostic *diagnostic = firstFailedPart(parts))
    return Error(diagnostic->getMessage().get());
  llvm::SmallVector<SymbolAndMCInfo *, 6> infos;
  for (AnyAsyncValueRef &part : parts)
    infos.push_back(&part.getPointer()->get<SymbolAndMCInfo>());
  MCLinker linker(infos, machine, options, linkageRecord,
                  originalFunctionOrder);
  return linker.linkAndPrint(moduleName, emitAssembly);
}

ErrorOrSuccess
ObjectCompiler::emitArchiveSaveTemps(mlir::ModuleOp module,
                                     llvm::StringRef moduleName) {
  Korvo::CompactCPUDevicePtr device = cpuDevice->getCompactPtr();
  auto outcome = AsyncValueRef<Korvo::Chain>::allocate(device);
  mlir::Location location = module->getLoc();

  LLVMModuleAndContext translated;
  if (ErrorOrSuccess made =
          translated.create([&](llvm::LLVMContext &context)
                                -> ErrorOr<std::unique_ptr<llvm::Module>> {
            std::unique_ptr<llvm::Module> llvmModule =
                translateModuleToLLVMIR(context, module, options);
            if (!llvmModule)
              return Error("translate module to LLVMIR failed");
            return llvmModule;
          });
      !made)
    return Error(llvm::Twine("failed to lower module to LLVM IR for archive "
                             "compilation, ") +
                 made.getError());
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      createTargetMachine(options, isJIT);
  if (!machine)
    return machine.takeError();

  // Both live until the wait below returns, which is after the parts are
  // released.
  LinkageRecord linkageRecord;
  llvm::StringMap<unsigned> noOrder;
  ArchiveParts parts = emitArchiveParallelCompilation(
      std::move(translated), location, **machine, linkageRecord);
  Korvo::andThenSyncMoving(
      parts, [&, outcome = outcome.copy()](
                 llvm::MutableArrayRef<AnyAsyncValueRef> parts) mutable {
        ErrorOr<RCRef<WriteableBuffer>> linked =
            emitArchiveMCLinking(parts, **machine, moduleName,
                                 /*emitAssembly=*/true, linkageRecord, noOrder);
        releaseParts(parts);
        if (!linked) {
          std::move(outcome).setToError(
              diagnosticAt(linked.getError(), location));
          return;
        }
        if (!writeBytesToTempWithHash(options.saveTempsPrefix, ".s",
                                      (*linked)->getBuffer())) {
          std::move(outcome).setToError(
              diagnosticAt("failed to save asm to saveTempsPrefix", location));
          return;
        }
        Cache::Detail::setAvailable(std::move(outcome));
      });
  cpuDevice->getWorkQueue().await(llvm::ArrayRef<AnyAsyncValueRef>(outcome));
  if (const EncodedDiagnostic *diagnostic = outcome.getDiagnosticIfPresent())
    return Error(diagnostic->getMessage().get());
  return SuccessType();
}
