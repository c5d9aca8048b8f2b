//===- OffloadKernelEmission.cpp - Kernels in every requested kind --------===//
//
// An offload module is lowered once and cut into one module per exported
// kernel. Each split finds its kernel by the identifier its function is
// marked with and produces every kind asked of that kernel as a task of its
// own, each through the transform cache under a key of the options, the
// kind and the kernel's bitcode: an unchanged kernel is never compiled
// twice.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/ObjectCompiler.h"

#include "BROX/Compiler/LLVMOptPipeline.h"
#include "BROX/Compiler/LlcPasses.h"
#include "BROX/Compiler/ModuleDumps.h"
#include "BROX/Compiler/SaveAsmOutput.h"
#include "BROX/Compiler/SharedObject.h"
#include "BROX/KorvoBridge/MLIRLocationDecoder.h"
#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/Chain.h"
#include "Korvo/Runtime/WorkQueue.h"

#include "mlir/IR/OperationSupport.h"
#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/CodeGen/MachineModuleInfo.h"
#include "llvm/IR/Module.h"
#include "llvm/MC/MCContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/Target/TargetMachine.h"

#include <memory>
#include <optional>

using namespace Q;
using namespace Q::BROX;
using Korvo::AnyAsyncValueRef;
using Korvo::AsyncValueRef;

void ObjectCompiler::writeOffloadCacheKeyHeader(llvm::raw_ostream &os,
                                                EmitAs kind) const {
  os << "compileLLVMModuleToObject(";
  options.print(os);
  // The kind prints as its enumeration's text: keywords that are not
  // identifiers in double quotes.
  os << ')' << " emitAs = " << kind << " isJIT = " << int(isJIT);
  if (!options.emissionOptions.empty())
    os << " emissionOptions = " << options.emissionOptions;
  if (!options.emissionLinkOptions.empty())
    os << " emissionLinkOptions = " << options.emissionLinkOptions;
  writeCodegenKeyEntries(os);
}

namespace {

using Product = AsyncValueRef<RCRef<Buffer>>;
using SplitProducts = AsyncValueRef<ObjectCompiler::OffloadProducts>;
using KernelIds = AsyncValueRef<llvm::SmallVector<uint64_t, 1>>;

Korvo::EncodedDiagnostic diagnosticAt(const llvm::Twine &text,
                                      mlir::Location location) {
  return Korvo::getMLIRDiagnostic(Error(text), location);
}

void addTask(Korvo::CPUDevice *device, Korvo::WorkItem work) {
  device->getWorkQueue().addTask(std::move(work), -1);
}

/// The defined functions with a readable kernel marker, in module order,
/// with their identifiers. Kernels that share mutable state stay in one
/// split, so a split may hold several.
llvm::SmallVector<std::pair<llvm::Function *, uint64_t>, 1>
findKernels(llvm::Module &module) {
  llvm::SmallVector<std::pair<llvm::Function *, uint64_t>, 1> kernels;
  for (llvm::Function &function : module) {
    if (function.isDeclaration())
      continue;
    llvm::Attribute marker = function.getFnAttribute(kOffloadKernelIdAttr);
    if (!marker.isStringAttribute())
      continue;
    unsigned long long id;
    if (!llvm::getAsUnsignedInteger(marker.getValueAsString(), 0, id))
      kernels.emplace_back(&function, uint64_t(id));
  }
  return kernels;
}

/// The product of one kind, made of one kernel's module; runs as a task.
/// The output is what the transform cache stores.
ErrorOrSuccess produce(ObjectCompiler &compiler, llvm::Module &module,
                       mlir::Location location, uint64_t kernelId, EmitAs kind,
                       WriteableBuffer &output) {
  const CompilationOptions &options = compiler.getOptions();
  const TargetBackend &backend = compiler.getBackend();
  if (kind == EmitAs::LLVMBitcode)
    return compiler.emitBitcode(module, output);
  if (kind == EmitAs::LLVM) {
    module.print(output, nullptr);
    return SuccessType();
  }
  std::string previousTriple = module.getTargetTriple().str();
  CompilationOptions adjusted =
      backend.adjustOptionsForTargetMachine(options, previousTriple);
  module.setTargetTriple(llvm::Triple(adjusted.targetTriple));
  ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
      defaultCreateTargetMachine(adjusted, compiler.getIsJIT());
  if (!machine)
    return machine.takeError();
  backend.finalizeModuleForTarget(module, **machine, previousTriple);
  if (failed(optimizeLLVMModule(module, **machine, options, kernelId)))
    return Error("failed to optimize LLVM IR.");
  if (kind == EmitAs::LLVMOptBitcode)
    return compiler.emitBitcode(module, output);
  if (kind == EmitAs::LLVMOpt) {
    module.print(output, nullptr);
    return SuccessType();
  }
  auto codegen = [&](llvm::Module &part, WriteableBuffer &buffer,
                     bool object) -> ErrorOrSuccess {
    std::unique_ptr<llvm::MachineModuleInfo> machineModuleInfo;
    std::unique_ptr<llvm::MCContext> mcContext;
    if (!runLlcPasses(part, options, **machine, buffer, machineModuleInfo,
                      mcContext,
                      object ? llvm::CodeGenFileType::ObjectFile
                             : llvm::CodeGenFileType::AssemblyFile,
                      /*machineCodeOnly=*/false, /*base=*/0, nullptr))
      return Error(object ? "llc failed to codegen LLVM IR to object code"
                          : "llc failed to codegen LLVM IR to assembly");
    return SuccessType();
  };
  auto sink = [&](RCRef<Buffer> object,
                  llvm::StringRef name) -> ErrorOr<RCRef<Buffer>> {
    return createSharedObject(std::move(object), options, name,
                              compiler.getLLDPath(), backend);
  };
  EmitContext context{&options, location, kernelId, codegen, sink};
  ErrorOr<RCRef<Buffer>> emitted = kind == EmitAs::Asm
                                       ? backend.emitAssembly(module, context)
                                       : backend.emitObject(module, context);
  if (!emitted)
    return emitted.takeError();
  output << (*emitted)->getBuffer();
  return SuccessType();
}

/// One kind of one kernel through the transform cache. `module` is
/// borrowed until the result is ready; with `privateCopy` the product is
/// made of a copy parsed from the key's bitcode, so that kinds of one
/// kernel compile at the same time.
AnyAsyncValueRef lowerLLVMModuleToObject(ObjectCompiler &compiler,
                                         llvm::Module &module,
                                         mlir::Location location,
                                         uint64_t kernelId, bool privateCopy,
                                         EmitAs kind) {
  auto key = RCRef<WriteableBuffer>::create();
  compiler.writeOffloadCacheKeyHeader(*key, kind);
  size_t textLength = key->getBuffer().size();
  llvm::WriteBitcodeToFile(module, *key);
  RCRef<WriteableBuffer> keyBytes = key.copy();

  Korvo::CPUDevice *device = compiler.getCPUDevice();
  auto ready =
      AsyncValueRef<Korvo::Chain>::createReady(device->getCompactPtr());
  auto compute = [&compiler, &module, location, kernelId, privateCopy, kind,
                  keyBytes = std::move(keyBytes), textLength,
                  device](RCRef<WriteableBuffer> output,
                          AnyAsyncValueRef) mutable -> AnyAsyncValueRef {
    auto product = Product::allocate(device->getCompactPtr());
    AnyAsyncValueRef result = product.copy();
    addTask(device, [&compiler, &module, location, kernelId, privateCopy, kind,
                     keyBytes = std::move(keyBytes), textLength,
                     output = std::move(output),
                     product = std::move(product)]() mutable {
      LLVMModuleAndContext copy;
      llvm::Module *source = &module;
      if (privateCopy) {
        llvm::StringRef bitcode = keyBytes->getBuffer().drop_front(textLength);
        ErrorOrSuccess parsed =
            copy.create([&](llvm::LLVMContext &context)
                            -> ErrorOr<std::unique_ptr<llvm::Module>> {
              llvm::Expected<std::unique_ptr<llvm::Module>> read =
                  llvm::parseBitcodeFile(
                      llvm::MemoryBufferRef(bitcode,
                                            module.getModuleIdentifier()),
                      context);
              if (!read) {
                llvm::consumeError(read.takeError());
                return Error("failed to load LLVM IR bitcode");
              }
              return std::move(*read);
            });
        if (!parsed) {
          std::move(product).setToError(
              diagnosticAt(parsed.getError(), location));
          return;
        }
        source = copy.getModule();
      }
      ErrorOrSuccess made =
          produce(compiler, *source, location, kernelId, kind, *output);
      if (!made) {
        std::move(product).setToError(diagnosticAt(made.getError(), location));
        return;
      }
      Cache::Detail::setAvailable(std::move(product),
                                  RCRef<Buffer>(std::move(output)));
    });
    return result;
  };
  auto decode = [device](RCRef<Buffer> stored) -> AnyAsyncValueRef {
    return Product::createReady(device->getCompactPtr(), std::move(stored));
  };
  return Cache::cachedTransform(
      Korvo::MLIRLocationDecoder::getEncodedLocation(location),
      compiler.getTransformCache(), std::move(ready), std::move(key),
      std::move(compute), std::move(decode), /*failOnInsertError=*/false,
      /*keyText=*/nullptr);
}

/// The products of one split's kernels and their identifiers; the work
/// runs as a task and both values are resolved on every path.
std::pair<SplitProducts, KernelIds>
lowerSplitToObjects(ObjectCompiler &compiler, LLVMSplitFactory factory,
                    mlir::Location location,
                    const ObjectCompiler::OffloadRequests &requests) {
  Korvo::CPUDevice *device = compiler.getCPUDevice();
  auto products = SplitProducts::allocate(device->getCompactPtr());
  auto kernelIds = KernelIds::allocate(device->getCompactPtr());
  addTask(device, [&compiler, factory = std::move(factory), location, &requests,
                   products = products.copy(), kernelIds = kernelIds.copy(),
                   device]() mutable {
    LLVMModuleAndContext split = factory();
    llvm::SmallVector<std::pair<llvm::Function *, uint64_t>, 1> kernels =
        findKernels(*split);
    if (kernels.empty()) {
      std::move(products).setToError(
          diagnosticAt("Can't find kernelId", location));
      std::move(kernelIds).setToError(diagnosticAt(
          "Can't find brox.offload.kernelid from the llvm split.", location));
      return;
    }
    llvm::SmallVector<uint64_t, 1> ids;
    for (auto [function, id] : kernels) {
      function->removeFnAttr(kOffloadKernelIdAttr);
      ids.push_back(id);
    }
    if (!linkBitcodeLibraries(location, *split, compiler.getOptions(),
                              compiler.getBitcodeLibs(),
                              compiler.getBackend())) {
      std::move(products).setToError(
          diagnosticAt("failed to link bitcode libraries", location));
      Cache::Detail::setAvailable(std::move(kernelIds), std::move(ids));
      return;
    }
    for (auto [function, id] : kernels)
      compiler.getBackend().attachCodegenAttributes(function);

    // Every kind any kernel of the split asks for, made once of the split.
    llvm::SmallVector<EmitAs, 6> kinds;
    for (uint64_t id : ids)
      if (auto it = requests.find(id); it != requests.end())
        for (EmitAs kind : it->second)
          if (!llvm::is_contained(kinds, kind))
            kinds.push_back(kind);
    // Under a save-temps prefix an object brings its assembly, written
    // beside it; that product is left out of the map.
    bool extraAssembly = !compiler.getOptions().saveTempsPrefix.empty() &&
                         llvm::is_contained(kinds, EmitAs::Object) &&
                         !llvm::is_contained(kinds, EmitAs::Asm);
    bool privateCopy = kinds.size() > 1 || extraAssembly;
    llvm::SmallVector<AnyAsyncValueRef, 6> made;
    for (EmitAs kind : kinds)
      made.push_back(lowerLLVMModuleToObject(compiler, *split, location,
                                             ids.front(), privateCopy, kind));
    if (extraAssembly)
      made.push_back(lowerLLVMModuleToObject(
          compiler, *split, location, ids.front(), privateCopy, EmitAs::Asm));
    // The module is borrowed until every product is done.
    device->getWorkQueue().await(made);

    ObjectCompiler::KernelProducts byKind;
    for (auto [kind, product] : llvm::zip_first(kinds, made)) {
      if (const Korvo::EncodedDiagnostic *diagnostic =
              product.getDiagnosticIfPresent()) {
        std::move(products).setToError(
            Cache::Detail::copyDiagnostic(*diagnostic));
        Cache::Detail::setAvailable(std::move(kernelIds), std::move(ids));
        return;
      }
      byKind.try_emplace(kind,
                         product.getPointer()->get<RCRef<Buffer>>().copy());
    }
    ObjectCompiler::OffloadProducts byKernel;
    for (uint64_t id : ids) {
      ObjectCompiler::KernelProducts &own = byKernel[id];
      if (auto it = requests.find(id); it != requests.end())
        for (EmitAs kind : it->second)
          own.try_emplace(kind, byKind.find(kind)->second.copy());
    }
    Cache::Detail::setAvailable(std::move(products), std::move(byKernel));
    Cache::Detail::setAvailable(std::move(kernelIds), std::move(ids));
  });
  return {std::move(products), std::move(kernelIds)};
}

} // namespace

ErrorOr<ObjectCompiler::OffloadProducts>
ObjectCompiler::emitOffloadKernels(mlir::OwningOpRef<mlir::ModuleOp> module,
                                   OffloadRequests requests) {
  mlir::Location location = module->getLoc();
  if (!options.saveTempsPrefix.empty()) {
    std::string text;
    llvm::raw_string_ostream os(text);
    module->print(os, mlir::OpPrintingFlags().useLocalScope());
    if (!writeBytesToTempWithHash(options.saveTempsPrefix, ".mlir", text))
      return Error("failed to save mlir to saveTempPrefix");
  }
  LLVMModuleAndContext lowered;
  if (ErrorOrSuccess made = lowered.create([&](llvm::LLVMContext &context) {
        return lowerAllFuncsToLLVM(context, *module);
      });
      !made)
    return Error(llvm::Twine("failed to lower module to LLVM IR for archive "
                             "compilation, ") +
                 made.getError());
  (void)writeTempModule(options.saveTempsPrefix, ".pre-split", *lowered, ".ll");

  // Two values per split, products first; the splits already run while the
  // splitter goes on.
  llvm::SmallVector<AnyAsyncValueRef, 12> values;
  splitPerExported(std::move(lowered), [&](LLVMSplitFactory factory,
                                           std::optional<int64_t>, unsigned) {
    auto [products, kernelId] =
        lowerSplitToObjects(*this, std::move(factory), location, requests);
    values.push_back(std::move(products));
    values.push_back(std::move(kernelId));
  });
  cpuDevice->getWorkQueue().await(values);

  OffloadProducts result;
  for (size_t i = 0; i + 1 < values.size(); i += 2) {
    const AnyAsyncValueRef &products = values[i];
    const AnyAsyncValueRef &kernelIds = values[i + 1];
    if (const Korvo::EncodedDiagnostic *missing =
            kernelIds.getDiagnosticIfPresent()) {
      // A host back end compiles what has no marker as ordinary code.
      if (!backend.isOffload())
        continue;
      return Error(missing->getMessage().get());
    }
    if (const Korvo::EncodedDiagnostic *failed =
            products.getDiagnosticIfPresent())
      return Error(failed->getMessage().get());
    // When two splits carry one kernel, the first stays.
    for (auto &[id, byKind] : products.getPointer()->get<OffloadProducts>())
      result.try_emplace(id, byKind);
  }
  // A kernel asked for must come back: an empty answer would look like
  // success to the caller.
  llvm::SmallVector<uint64_t, 4> lost;
  for (const auto &entry : requests)
    if (!result.contains(entry.first))
      lost.push_back(entry.first);
  if (!lost.empty()) {
    llvm::sort(lost);
    return Error("offload kernel " + llvm::Twine(lost.front()) +
                 " produced no output");
  }
  return result;
}
