//===- OffloadCompilation.cpp - Offload kernels in nested compilations ----===//
//
// Each group of kernels that shares a target and its emission options is
// carved out of the module being elaborated, elaborated and optimised for
// that target, and emitted by an object compiler of its own, so that the
// kernels of an unchanged group come from that compiler's cache.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/OffloadCompilation.h"

#include "BROX/Compiler/NestedCompilation.h"
#include "BROX/Compiler/SaveAsmOutput.h"
#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/Elaborator/PassPipelines.h"
#include "BROX/Support/SymbolSanitizer.h"
#include "BROX/ToolCommon/EmissionOptions.h"
#include "BROX/ToolCommon/PassManagerConfig.h"
#include "BROX/TransformUtils/SlicingUtils.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"
#include "Support/MArchTarget/TargetTraits.h"
#include "Support/XXHash128.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Triple.h"

#include <memory>
#include <optional>
#include <utility>

using namespace Q;
using namespace Q::BROX;

std::string Q::BROX::offloadBinaryHashText(llvm::StringRef bytes) {
  return computeXXH128HexDigest(bytes);
}

namespace {

/// Every kind in a fixed order, so that the products of one kernel are
/// visited the same way in every run.
constexpr EmitAs kAllKinds[] = {EmitAs::Asm,         EmitAs::LLVM,
                                EmitAs::LLVMOpt,     EmitAs::Object,
                                EmitAs::LLVMBitcode, EmitAs::LLVMOptBitcode};

/// Whether the traits of `triple` say its offload kernels are no object
/// files. A triple without traits counts as one with object files.
bool lacksOffloadObjectFiles(const llvm::Triple &triple) {
  ErrorOr<const TargetTraits &> traits =
      TargetTraitsRegistry::get().lookup(triple);
  return traits && !traits->emitsOffloadObjectFile();
}

} // namespace

ErrorOrSuccess Q::BROX::adjustOffloadGroupOptions(
    CompilationOptions &options, TargetInfoAttr target, FpMode entryFpMode,
    const OffloadInfo::Group &group, std::string &emissionOptions) {
  // The layout is set or emptied for every group: one of an earlier target
  // must not reach this one.
  options.adaptToTarget(target);
  options.fpMode = entryFpMode;

  std::string rest;
  if (std::optional<std::string> bad = splitFpModeEmissionOptions(
          group.emissionOption, options.fpMode, rest))
    return Error("invalid fp-mode emission option '" + *bad +
                 "', expected 'contract=fast' or 'contract=off'");
  emissionOptions = std::move(rest);
  options.emissionTargetABI.clear();
  applyTargetABIEmissionOptions(splitEmissionOptions(emissionOptions),
                                options.emissionTargetABI);
  options.emissionOptions = emissionOptions;
  options.emissionLinkOptions = group.emissionLinkOption;
  return SuccessType();
}

ErrorOr<llvm::DenseMap<uint64_t, OffloadCompilationResult>>
Q::BROX::collectOffloadResults(mlir::MLIRContext *context,
                               const CompilationOptions &options,
                               const ObjectCompiler::OffloadRequests &requested,
                               ObjectCompiler::OffloadProducts &products,
                               OffloadCaptureTable &captures,
                               OffloadDebugOutputs &debug) {
  for (const auto &entry : products)
    if (!captures.contains(entry.first))
      return Error("Can't find offload capture.");
  // A kernel missing from the products would otherwise vanish from the
  // results, and its request would look answered.
  for (const auto &[id, kernel] : captures) {
    auto found = products.find(id);
    bool complete = found != products.end();
    if (complete)
      if (auto kinds = requested.find(id); kinds != requested.end())
        complete = llvm::all_of(kinds->second, [&](EmitAs kind) {
          return found->second.contains(kind);
        });
    if (!complete)
      return Error("internal error: no output for offload kernel " +
                   llvm::Twine(id));
  }

  bool debugOutput = !options.offloadOutputPath.empty();
  llvm::Triple triple(llvm::Triple::normalize(options.targetTriple));
  bool debugFormStandsForObject =
      debugOutput && lacksOffloadObjectFiles(triple);
  auto stringType = StringType::get(context);

  llvm::DenseMap<uint64_t, OffloadCompilationResult> results;
  for (auto &[id, kernel] : captures) {
    ObjectCompiler::KernelProducts &byKind = products.find(id)->second;
    OffloadCompilationResult result;
    result.captureWriterSymbol = SymbolConstantAttr::get(
        mlir::FlatSymbolRefAttr::get(kernel.writer->getSymNameAttr()),
        kernel.writer->getFuncTypeGenerator(), {});
    result.captureWriter = std::move(kernel.writer);
    result.captureCount = mlir::IntegerAttr::get(
        mlir::IndexType::get(context), static_cast<int64_t>(kernel.count));
    result.captureSizes = kernel.sizes;
    for (EmitAs kind : kAllKinds) {
      auto product = byKind.find(kind);
      if (product == byKind.end())
        continue;
      llvm::StringRef bytes = product->second->getBuffer();
      if (debugOutput && kind == options.offloadEmitAs) {
        ErrorOr<const TargetTraits &> traits =
            TargetTraitsRegistry::get().lookup(triple);
        if (!traits)
          return traits.takeError();
        llvm::StringRef extension = kind == EmitAs::LLVM
                                        ? traits->getLLVMExtension()
                                        : traits->getAsmExtension();
        std::string base = reserveOffloadOutputBaseName(
            sanitizeSymbolToUnderscores(kernel.functionName, 64), extension,
            debug.baseNames);
        debug.files.emplace_back(
            mlir::StringAttr::get(context, base + extension),
            mlir::StringAttr::get(context, bytes));
      }
      result.binaries.try_emplace(kind,
                                  mlir::StringAttr::get(bytes, stringType));
      result.binaryHashes.try_emplace(
          kind,
          mlir::StringAttr::get(offloadBinaryHashText(bytes), stringType));
    }
    // The object compiler produces no object for such a target; the debug
    // form is what the program gets instead.
    if (debugFormStandsForObject &&
        result.binaries.contains(options.offloadEmitAs) &&
        !result.binaries.contains(EmitAs::Object)) {
      result.binaries[EmitAs::Object] = result.binaries[options.offloadEmitAs];
      result.binaryHashes[EmitAs::Object] =
          result.binaryHashes[options.offloadEmitAs];
    }
    results.try_emplace(id, std::move(result));
  }
  products.clear();
  return results;
}

namespace {

/// Marks each requested kernel of `group` in `standalone`: a plain kernel's
/// generator copy gets the kernel id, a parametric one gets a stub that
/// instantiates it. A generator that is also called inside the module moves
/// aside under "<name>_callee" so the stub can take its place.
void markKernels(mlir::ModuleOp standalone, mlir::SymbolTable &symbols,
                 const OffloadInfo::Group &group, mlir::IRMapping &mapping) {
  mlir::MLIRContext *context = standalone.getContext();
  llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> renames;
  for (const auto &[requestedGenerator, kernels] : group.kernels) {
    GeneratorOp generator = requestedGenerator;
    if (!generator)
      llvm::report_fatal_error("offload kernel request is not a generator");
    mlir::StringAttr name = generator.getSymNameAttr();
    auto calleeName =
        mlir::StringAttr::get(context, name.getValue() + "_callee");
    bool redirect = false;
    for (const auto &[instance, info] : kernels) {
      if (!instance.getParamValues().empty()) {
        standalone.walk([&](CallOp call) {
          auto callee = llvm::dyn_cast<mlir::FlatSymbolRefAttr>(
              call.getCallee().getSymbol());
          if (!callee)
            llvm::report_fatal_error(
                "offload kernel call does not name a flat symbol");
          if (callee.getAttr() != name)
            return;
          redirect = true;
          renames.try_emplace(name, calleeName);
        });
        generateInstantiateStub(generator, instance, info.name, mapping,
                                &symbols, info.kernelId);
        continue;
      }
      auto copy = mapping.lookupOrNull(generator.getOperation());
      if (!copy)
        llvm::report_fatal_error("offload kernel generator was not cloned");
      auto clone = llvm::cast<GeneratorOp>(copy);
      llvm::SmallVector<mlir::Attribute> metadata(
          clone.getLLVMMetadataArray().getValue());
      metadata.push_back(mlir::StringAttr::get(context, kOffloadKernelIdAttr));
      metadata.push_back(mlir::IntegerAttr::get(
          mlir::IndexType::get(context), static_cast<int64_t>(info.kernelId)));
      clone.setLLVMMetadataArrayAttr(mlir::ArrayAttr::get(context, metadata));
    }
    if (redirect) {
      auto copy = mapping.lookupOrNull(generator.getOperation());
      if (!copy)
        llvm::report_fatal_error("offload kernel generator was not cloned");
      llvm::cast<GeneratorOp>(copy).setSymNameAttr(calleeName);
    }
  }
  if (renames.empty())
    return;

  auto renamed =
      [&](mlir::SymbolRefAttr symbol) -> std::optional<mlir::StringAttr> {
    auto found = renames.find(symbol.getRootReference());
    if (found == renames.end())
      return std::nullopt;
    return found->second;
  };
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](SymbolConstantAttr attr) -> std::optional<mlir::Attribute> {
        std::optional<mlir::StringAttr> to = renamed(attr.getSymbol());
        if (!to)
          return std::nullopt;
        return SymbolConstantAttr::get(
            mlir::SymbolRefAttr::get(*to,
                                     attr.getSymbol().getNestedReferences()),
            attr.getType(), attr.getParamValues());
      });
  replacer.addReplacement(
      [&](FuncSymbolAttr attr) -> std::optional<mlir::Attribute> {
        std::optional<mlir::StringAttr> to = renamed(attr.getSymbol());
        if (!to)
          return std::nullopt;
        return FuncSymbolAttr::get(
            mlir::SymbolRefAttr::get(*to,
                                     attr.getSymbol().getNestedReferences()),
            attr.getType(), attr.getParamValues());
      });
  replacer.recursivelyReplaceElementsIn(standalone, /*replaceAttrs=*/true,
                                        /*replaceLocs=*/true,
                                        /*replaceTypes=*/true);
}

/// The kernels of one group, compiled and emitted for `target`.
ErrorOr<llvm::DenseMap<uint64_t, OffloadCompilationResult>>
compileGroup(mlir::ModuleOp module, TargetInfoAttr target,
             const OffloadInfo::Group &group, const mlir::SymbolTable &symbols,
             CompilationOptions &options, FpMode entryFpMode,
             const ElaborateGeneratorsOptions &elaborationOptions,
             BitcodeLibraryList &bitcodeLibs, OffloadDebugOutputs &debug) {
  mlir::MLIRContext *context = module.getContext();
  std::string emissionOptions;
  if (ErrorOrSuccess adjusted = adjustOffloadGroupOptions(
          options, target, entryFpMode, group, emissionOptions);
      !adjusted)
    return adjusted.takeError();

  mlir::IRMapping mapping;
  mlir::OwningOpRef<mlir::ModuleOp> standalone = produceStandaloneModule(
      symbols, group.symbols, mapping,
      overrideExported(llvm::Triple(options.targetTriple)));
  if (getTargetInfo(*standalone))
    eraseTargetInfo(*standalone);
  setTargetInfo(*standalone, target);
  mlir::SymbolTable standaloneSymbols(*standalone);
  markKernels(*standalone, standaloneSymbols, group, mapping);

  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
      ".zarn_cache", options, /*isJIT=*/false, *context, {});
  if (!compiler)
    return compiler.takeError();
  if (!bitcodeLibs.empty())
    (*compiler)->getBitcodeLibs() = bitcodeLibs;
  // Only a check that the target can be compiled for.
  if (ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
          createTargetMachine(options, /*isJIT=*/false);
      !machine)
    return machine.takeError();

  mlir::PassManager pm(context, "any", mlir::OpPassManager::Nesting::Explicit);
  (void)PassManagerConfigOptions().configurePassManager(pm);
  pm.addPass(createElaborateGenerators(target, elaborationOptions, options,
                                       compileElaboratorAsm, compileOffloads));
  buildPostElaborationPipeline(pm, options);
  if (mlir::failed(pm.run(*standalone)))
    return Error("failed to run the pass manager for offload functions");

  OffloadCaptureTable captures;
  ObjectCompiler::OffloadRequests requests;
  for (const auto &[generator, kernels] : group.kernels) {
    for (const auto &[instance, info] : kernels) {
      FuncOp function = findFuncByKernelId(*standalone, info.kernelId);
      if (!function)
        return Error("internal error: cannot find kernel by its ID");
      auto [writer, count, sizes] =
          writeCaptureArgs(*standalone, function, info.name);
      mlir::StringAttr functionName = function.getSymNameAttr();
      if (!functionName || functionName.getValue().empty())
        llvm::report_fatal_error("offload kernel function has no name");
      captures.try_emplace(
          info.kernelId,
          OffloadKernelCaptures{std::move(writer), count, sizes, functionName});
      requests.try_emplace(info.kernelId, info.emitKinds);
    }
  }

  if (!options.offloadOutputPath.empty()) {
    bool noObjects =
        lacksOffloadObjectFiles(llvm::Triple(options.targetTriple));
    for (auto &entry : requests) {
      entry.second.insert(options.offloadEmitAs);
      if (noObjects)
        entry.second.erase(EmitAs::Object);
    }
  }

  llvm::SmallVector<llvm::StringRef, 4> items;
  for (llvm::StringRef item : splitEmissionOptions(emissionOptions))
    if (item.split('=').first != "target-abi")
      items.push_back(item);
  if (isDebugOutputEnabled("brox-compiler", 0))
    llvm::dbgs() << "Emit offloads with options: " << emissionOptions << "\n";
  // Held until the results are built: every path out of the emission
  // resets the options again.
  std::optional<ErrorOr<llvm::DenseMap<uint64_t, OffloadCompilationResult>>>
      results;
  if (ErrorOrSuccess emitted = runEmissionWithOptions(
          (*compiler)->getCPUDevice(), items,
          [&]() -> ErrorOrSuccess {
            ErrorOr<ObjectCompiler::OffloadProducts> products =
                (*compiler)->emitOffloadKernels(std::move(standalone),
                                                requests);
            if (!products)
              return products.takeError();
            if (!(*compiler)->getBitcodeLibs().empty())
              bitcodeLibs = (*compiler)->getBitcodeLibs();
            results.emplace(collectOffloadResults(context, options, requests,
                                                  *products, captures, debug));
            return SuccessType();
          });
      !emitted)
    return emitted.takeError();
  return std::move(*results);
}

} // namespace

ElaboratorCompileOffloadRetType
Q::BROX::compileOffloads(mlir::ModuleOp module, OffloadInfoMap &requests,
                         const mlir::SymbolTable &symbols,
                         CompilationOptions options,
                         ElaborateGeneratorsOptions elaborationOptions) {
  mlir::MLIRContext *context = module.getContext();
  BitcodeLibraryList bitcodeLibs;
  if (auto declared = module->getAttrOfType<LLVMBitcodeLibArrayAttr>(
          "brox.llvm.bitcode.libs")) {
    llvm::SmallVector<std::pair<bool, mlir::Attribute>, 3> pairs;
    declared.externalize(pairs);
    for (auto &[used, library] : pairs)
      bitcodeLibs.emplace_back(library, used);
  }
  OffloadCompilationResults results;
  OffloadDebugOutputs debug;
  FpMode entryFpMode = options.fpMode;

  for (auto &[target, info] : requests) {
    auto &byGroup = results[target];
    for (auto &[key, group] : info.groups) {
      // The elaborator finds its results again under the key it grouped
      // the requests by.
      if (key !=
          offloadGroupKey(group.emissionOption, group.emissionLinkOption))
        llvm::report_fatal_error("offload group key does not match its "
                                 "emission options");
      ErrorOr<llvm::DenseMap<uint64_t, OffloadCompilationResult>> kernels =
          compileGroup(module, target, group, symbols, options, entryFpMode,
                       elaborationOptions, bitcodeLibs, debug);
      if (!kernels)
        return kernels.takeError();
      byGroup[key] = std::move(*kernels);
    }
  }

  if (!debug.files.empty())
    module->setAttr("brox.offload_debug_files",
                    mlir::DictionaryAttr::get(context, debug.files));
  if (!bitcodeLibs.empty()) {
    llvm::SmallVector<LLVMBitcodeLibAttr> libraries;
    for (const BitcodeLibrary &library : bitcodeLibs)
      libraries.push_back(
          LLVMBitcodeLibAttr::get(library.used.load(), library.library));
    module->setAttr("brox.llvm.bitcode.libs",
                    LLVMBitcodeLibArrayAttr::get(context, libraries));
  }
  return std::move(results);
}
