//===- ElaboratorAssembly.cpp - Machine code asked for at compile time ----===//
//
// Compile-time code may ask for the assembly, LLVM IR, bitcode or shared
// object of a generator instance for some target. The instance and what it
// needs are cut out into a module of their own, elaborated and optimised
// for the target, and emitted by an object compiler of their own; the
// caller also gets the function that hands the code its captured values.
// The stub, kernel-id lookup and capture writer serve the offload
// compilation as well.
//
//===----------------------------------------------------------------------===//

#include "BROX/Compiler/NestedCompilation.h"

#include "BROX/Compiler/ModuleSplitting.h"
#include "BROX/Compiler/ObjectCompiler.h"
#include "BROX/Elaborator/ElaborateGeneratorsPass.h"
#include "BROX/Elaborator/PassPipelines.h"
#include "BROX/ToolCommon/EmissionOptions.h"
#include "BROX/ToolCommon/PassManagerConfig.h"
#include "BROX/TransformUtils/SlicingUtils.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Location.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Triple.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// `metadata` followed by the marker of the kernel id `id`.
SmallVector<Attribute> withKernelIdMarker(ArrayAttr metadata,
                                          MLIRContext *context, uint64_t id) {
  SmallVector<Attribute> entries;
  if (metadata)
    llvm::append_range(entries, metadata);
  entries.push_back(StringAttr::get(context, kOffloadKernelIdAttr));
  entries.push_back(IntegerAttr::get(IndexType::get(context), id));
  return entries;
}

StringRef itemName(StringRef item) { return item.split('=').first; }

/// `loc` with every subprogram in it replaced by `subprogram`.
Location replaceSubprograms(Location loc,
                            DebugInfo::DISubprogramAttr subprogram) {
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](DebugInfo::DISubprogramAttr)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        return std::make_pair(Attribute(subprogram), WalkResult::skip());
      });
  return cast<LocationAttr>(replacer.replace(Attribute(loc)));
}

/// The location of the stub of `instance`: the generator's, with its
/// subprogram, when it has one, renamed for the stub.
Location stubLocation(GeneratorOp generator, SymbolConstantAttr instance,
                      StringAttr name) {
  Location loc = generator.getLoc();
  auto fused = dyn_cast<FusedLoc>(loc);
  auto subprogram = fused ? dyn_cast_if_present<DebugInfo::DISubprogramAttr>(
                                fused.getMetadata())
                          : DebugInfo::DISubprogramAttr();
  if (!subprogram)
    return loc;
  MLIRContext *context = generator.getContext();
  FuncType body = instance.getType().getBody();
  auto unresolved = [](ArrayRef<Type> types) {
    SmallVector<DebugInfo::DIType> out;
    for (Type type : types)
      out.push_back(DebugInfo::DIUnresolvedMLIRType::get(type));
    return out;
  };
  auto type = DebugInfo::DISubroutineType::get(
      context, unresolved(body.getArguments()), unresolved(body.getResults()));
  DebugInfo::DISubprogramAttr stub = subprogram.cloneWith(
      DebugInfo::SourceNameAttr::get("asm_stub", subprogram.getSourceName()),
      StringAttr::get(context, name.getValue() + "_asm_stub"), type);
  return replaceSubprograms(loc, stub);
}

/// `loc` without the debug-info metadata of its fused locations: the
/// capture writer is inlined wherever it is used and claims no scope.
Location withoutDebugScopes(Location loc) {
  AttrTypeReplacer replacer;
  replacer.addReplacement([](FusedLoc fused) -> std::optional<Attribute> {
    Attribute metadata = fused.getMetadata();
    if (!metadata || !isa<DebugInfo::DebugInfoDialect>(metadata.getDialect()))
      return std::nullopt;
    return FusedLoc::get(fused.getContext(), fused.getLocations());
  });
  return cast<LocationAttr>(replacer.replace(Attribute(loc)));
}

/// The bytes of `module` in the form `emitAs` names.
ErrorOrSuccess emit(ObjectCompiler &compiler, OwningOpRef<ModuleOp> module,
                    EmitAs emitAs, llvm::raw_pwrite_stream &os) {
  switch (emitAs) {
  case EmitAs::Asm:
    return compiler.emitAssembly(std::move(module), os);
  case EmitAs::Object:
    return compiler.emitSharedObject(std::move(module), os);
  case EmitAs::LLVM:
  case EmitAs::LLVMOpt:
  case EmitAs::LLVMBitcode:
  case EmitAs::LLVMOptBitcode:
    break;
  }
  bool optimized =
      emitAs == EmitAs::LLVMOpt || emitAs == EmitAs::LLVMOptBitcode;
  LLVMModuleAndContext llvmModule;
  ErrorOrSuccess lowered =
      optimized ? compiler.lowerAllFuncsToLLVMAndOptimize(*module, llvmModule)
                : llvmModule.create([&](llvm::LLVMContext &llvmContext) {
                    return compiler.lowerAllFuncsToLLVM(llvmContext, *module);
                  });
  if (!lowered)
    return lowered;
  if (emitAs == EmitAs::LLVM || emitAs == EmitAs::LLVMOpt) {
    llvmModule->print(os, nullptr);
    return SuccessType();
  }
  return compiler.emitBitcode(*llvmModule, os);
}

} // namespace

ErrorOr<CrossDeviceFunction> Q::BROX::compileElaboratorAsm(
    GeneratorOp generator, SymbolConstantAttr instance, StringAttr name,
    const SymbolTable &symbols, TargetInfoAttr target, EmitAs emitAs,
    ArrayRef<StringRef> emissionOptions, CompilationOptions options,
    ElaborateGeneratorsOptions elaborationOptions) {
  options.adaptToTarget(target);
  std::string rest;
  if (std::optional<std::string> bad = splitFpModeEmissionOptions(
          llvm::join(emissionOptions, ","), options.fpMode, rest))
    return Error("invalid fp-mode emission option '" + *bad +
                 "', expected 'contract=fast' or 'contract=off'");
  SmallVector<StringRef, 4> items = splitEmissionOptions(rest);
  options.emissionTargetABI.clear();
  applyTargetABIEmissionOptions(items, options.emissionTargetABI);
  SmallVector<StringRef, 4> llvmOptions;
  for (StringRef item : items)
    if (itemName(item) != "target-abi")
      llvmOptions.push_back(item);
  // The LLVM options change the code: cached emissions must tell them apart.
  options.emissionOptions = llvm::join(llvmOptions, ",");

  PassManagerConfigOptions config;
  config.applyCLOptions = true;
  MLIRContext *context = target.getContext();
  ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
      ".zarn_cache", options, /*isJIT=*/false, *context, config);
  if (!compiler)
    return compiler.takeError();
  if (ErrorOr<std::unique_ptr<llvm::TargetMachine>> machine =
          createTargetMachine(options, /*isJIT=*/false);
      !machine)
    return machine.takeError();

  ExportMap exports;
  exports.insert({generator.getSymNameAttr(), ExportKind::exported});
  for (TypedAttr value : instance.getParamValues())
    value.walk([&](Attribute attr) {
      SymbolRefAttr symbol;
      if (auto constant = dyn_cast<SymbolConstantAttr>(attr))
        symbol = constant.getSymbol();
      else if (auto function = dyn_cast<FuncSymbolAttr>(attr))
        symbol = function.getSymbol();
      if (symbol)
        exports.insert({symbol.getRootReference(), ExportKind::not_exported});
    });
  IRMapping mapping;
  OwningOpRef<ModuleOp> module = produceStandaloneModule(
      symbols, exports, mapping, overrideExported(options));
  eraseTargetInfo(*module);
  setTargetInfo(*module, target);

  if (!instance.getParamValues().empty()) {
    generateInstantiateStub(generator, instance, name, mapping,
                            /*symbols=*/nullptr, /*kernelId=*/0);
  } else {
    auto copy = dyn_cast_if_present<GeneratorOp>(
        mapping.lookupOrNull(generator.getOperation()));
    if (!copy)
      llvm::report_fatal_error(
          "the generator to compile has no copy in the standalone module");
    copy.setLLVMMetadataArrayAttr(ArrayAttr::get(
        context,
        withKernelIdMarker(copy.getLLVMMetadataArrayAttr(), context, 0)));
  }

  PassManager pm(context, PassManager::getAnyOpAnchorName(),
                 OpPassManager::Nesting::Explicit);
  (void)config.configurePassManager(pm);
  pm.addPass(createElaborateGenerators(target, elaborationOptions, options,
                                       compileElaboratorAsm, compileOffloads));
  buildPostElaborationPipeline(pm, options);
  if (failed(pm.run(*module)))
    return Error("compilation failed");

  FuncOp kernel = findFuncByKernelId(*module, 0);
  if (!kernel)
    return Error("internal error: cannot find kernel by its ID");
  auto [populateCaptures, numCaptures, captureSizes] =
      writeCaptureArgs(*module, kernel, name);

  // Held until the bytes are out, so that no other compilation sees these
  // settings; they are back at their defaults on every path.
  SmallVector<char, 0> bytes;
  bytes.reserve(32768);
  llvm::raw_svector_ostream os(bytes);
  if (ErrorOrSuccess emitted = runEmissionWithOptions(
          (*compiler)->getCPUDevice(), llvmOptions,
          [&] { return emit(**compiler, std::move(module), emitAs, os); });
      !emitted)
    return emitted.takeError();

  CrossDeviceFunction result;
  result.artefact =
      StringAttr::get(StringRef(bytes.data(), bytes.size()),
                      BROX::StringType::get(generator.getContext()));
  result.numCaptures = numCaptures;
  result.populateCaptures = std::move(populateCaptures);
  return result;
}

void Q::BROX::generateInstantiateStub(GeneratorOp generator,
                                      SymbolConstantAttr instance,
                                      StringAttr name, IRMapping &mapping,
                                      SymbolTable *symbols,
                                      std::optional<uint64_t> kernelId) {
  auto copy = dyn_cast_if_present<GeneratorOp>(
      mapping.lookupOrNull(generator.getOperation()));
  if (!copy)
    llvm::report_fatal_error(
        "the generator to instantiate has no copy in the standalone module");
  MLIRContext *context = generator.getContext();
  OpBuilder builder(copy);
  Location loc = stubLocation(generator, instance, name);

  LinkageNameAttr linkageName = copy.getLinkageNameAttr();
  copy.setExportKind(ExportKind::not_exported);
  copy.setInlineLevel(InlineLevel::AlwaysInline);
  auto bodyName = StringAttr::get(context, name.getValue() + "_asm_stub");
  if (symbols) {
    auto clone = cast<GeneratorOp>(copy->clone());
    clone.setSymNameAttr(bodyName);
    // Named first, so that the table knows the clone by the name it keeps.
    bodyName = symbols->insert(clone);
    copy = clone;
  } else {
    copy.setSymNameAttr(bodyName);
  }

  FuncTypeGeneratorType type = instance.getType();
  auto stub = GeneratorOp::create(builder, loc, name, type);
  stub.setExportKind(ExportKind::exported);
  if (linkageName) {
    copy.removeLinkageNameAttr();
    stub.setLinkageNameAttr(linkageName);
  }
  ArrayAttr metadata = copy.getLLVMMetadataArrayAttr();
  if (kernelId)
    metadata = ArrayAttr::get(context,
                              withKernelIdMarker(metadata, context, *kernelId));
  stub.setLLVMMetadataArrayAttr(metadata);
  stub.setLLVMArgMetadataArrayAttr(copy.getLLVMArgMetadataArrayAttr());

  ArrayRef<Type> argumentTypes = type.getBody().getArguments();
  SmallVector<Location> argumentLocs;
  Block *copyEntry =
      copy.getBodyRegion().empty() ? nullptr : &copy.getBodyRegion().front();
  for (unsigned i = 0, e = argumentTypes.size(); i != e; ++i)
    argumentLocs.push_back(copyEntry && i < copyEntry->getNumArguments()
                               ? copyEntry->getArgument(i).getLoc()
                               : loc);
  Block *entry = builder.createBlock(&stub.getBodyRegion(), {}, argumentTypes,
                                     argumentLocs);
  for (auto [decl, value] :
       llvm::zip(copy.getInputParams(), instance.getParamValues()))
    ParamDeclareOp::create(builder, loc, decl, value);
  auto callee = SymbolConstantAttr::get(FlatSymbolRefAttr::get(bodyName), type,
                                        instance.getParamValues());
  auto call = CallOp::create(builder, loc, callee, entry->getArguments());
  ReturnOp::create(builder, loc, call.getResults());
}

FuncOp Q::BROX::findFuncByKernelId(ModuleOp module, uint64_t id) {
  for (FuncOp func : module.getBody()->getOps<FuncOp>()) {
    DictionaryAttr metadata = func.getLLVMMetadata();
    if (!metadata)
      continue;
    auto marker = metadata.getAs<IntegerAttr>(kOffloadKernelIdAttr);
    if (marker && marker.getValue().getActiveBits() <= 64 &&
        marker.getValue().getZExtValue() == id)
      return func;
  }
  return {};
}

std::tuple<OwningOpRef<FuncOp>, unsigned, DenseI64ArrayAttr>
Q::BROX::writeCaptureArgs(ModuleOp module, FuncOp sliced, StringAttr name) {
  if (!sliced || sliced.getExportKind() != ExportKind::exported)
    llvm::report_fatal_error(
        "the captures of a function that is not exported cannot be written");
  MLIRContext *context = sliced.getContext();
  if (!name)
    name = sliced.getSymNameAttr();
  TargetInfoAttr target = getTargetInfo(module);
  Location loc = withoutDebugScopes(sliced.getLoc());

  Type none = BROX::NoneType::get(context);
  Type untyped =
      PointerType::get(none, /*addressSpace=*/0, /*isNonNull=*/false);
  Type table = PointerType::get(untyped, /*addressSpace=*/0, false);
  FuncType type = FuncType::get(FunctionType::get(context, {untyped}, {none}),
                                {ArgConvention::read}, FnEffects::capturing,
                                Attribute(), Attribute());
  OpBuilder builder(context);
  OwningOpRef<FuncOp> writer = FuncOp::create(
      builder, loc,
      StringAttr::get(context, name.getValue() + "_populate_captures"), type,
      InlineLevel::AlwaysInline, ExportKind::not_exported, /*external=*/false,
      /*convergent=*/false, LinkageNameAttr(), /*decorators=*/{});
  Block *entry =
      builder.createBlock(&writer->getBodyRegion(), {}, {untyped}, {loc});
  Value argument = entry->getArgument(0);

  ArrayRef<StringAttr> captures = sliced.getCrossDeviceCaptures();
  SmallVector<int64_t> sizes;
  for (auto [index, capture] : llvm::enumerate(captures)) {
    Type captured = capture.getType();
    Value value = POP::CompilerGlobalLoadOp::create(builder, loc, captured,
                                                    capture.getValue());
    Value slot = POP::StackAllocationOp::create(
        builder, loc, PointerType::get(captured, 0, false), /*count=*/1,
        TypedAttr(), /*markedLifetimes=*/false);
    POP::StoreOp::create(builder, loc, value, slot, std::nullopt,
                         /*isVolatile=*/false, /*isNonTemporal=*/false,
                         POP::AtomicOrdering::not_atomic, StringAttr());
    Value slots = POP::PointerBitcastOp::create(builder, loc, table, argument);
    Value position =
        ParamConstantOp::create(builder, loc, builder.getIndexAttr(index));
    Value element = POP::OffsetOp::create(builder, loc, slots, position);
    Value address = POP::PointerBitcastOp::create(builder, loc, untyped, slot);
    POP::StoreOp::create(builder, loc, address, element, std::nullopt, false,
                         false, POP::AtomicOrdering::not_atomic, StringAttr());
    std::optional<uint64_t> size =
        DataLayoutInterface::getTypeStoreSize(target, captured);
    if (!size)
      llvm::report_fatal_error("unable to get the size of the type");
    sizes.push_back(static_cast<int64_t>(*size));
  }
  Value result = ParamConstantOp::create(builder, loc, NoneAttr::get(context));
  ReturnOp::create(builder, loc, result);
  return {std::move(writer), static_cast<unsigned>(captures.size()),
          DenseI64ArrayAttr::get(context, sizes)};
}
