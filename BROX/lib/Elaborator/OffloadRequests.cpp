//===- OffloadRequests.cpp - Offload kernels requested by elaboration -----===//
//
// Every `brox.compile_offload` op met during elaboration asks for one
// function instance to be compiled for an offload target. After
// elaboration the ops are grouped per target and option texts into
// kernels with dense ids; once the driver has compiled the groups, each op
// is replaced by the struct value that describes its compiled kernel.
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/Elaborator.h"
#include "BROX/Elaborator/OffloadInfo.h"

#include "Dialect/BROX/IR/BROXQueries.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <string>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Puts the byte length of the first option in front of the two joined texts, so that different
// splits can't collide: "a" with "bc" gives "1:abc", while "ab" with "c" gives "2:abc". Without
// the length both would be "abc" and share a group. Filing and rewriting both use this key, so a
// change here affects both sides alike.
std::string Q::BROX::offloadGroupKey(llvm::StringRef emissionOption,
                                     llvm::StringRef emissionLinkOption) {
  return std::to_string(emissionOption.size()) + ":" + emissionOption.str() +
         emissionLinkOption.str();
}

// The type does not depend on the op or its function: one pointer to none is read, none is
// returned, and there are no parameters. `fileOffloadRequest` stores it in every new kernel entry.
FuncTypeGeneratorType Q::BROX::getOffloadLaunchType(MLIRContext *context) {
  Type none = Q::BROX::NoneType::get(context);
  Type pointer = PointerType::get(none, /*addressSpace=*/0u,
                                  /*isNonNull=*/false);
  FuncType body = FuncType::get(FunctionType::get(context, {pointer}, {none}),
                                {ArgConvention::read}, FnEffects::capturing,
                                Attribute(), Attribute());
  return FuncTypeGeneratorType::get({}, body, nullptr);
}

namespace {
/// What a `brox.compile_offload` op asks for, read from its concrete
/// attributes.
struct OffloadRequest {
  TargetInfoAttr target;
  // Takes no part in the group key: ops that differ only in this kind share a kernel, which
  // collects the kinds.
  EmitAs emitAs;
  std::string groupKey;
};
} // namespace

// Runs twice for a filed op, once when it is grouped and again when it is replaced. The target,
// kind and key must come out the same both times, so the op's target and option attributes must
// not change in between.
static ErrorTreeOr<OffloadRequest> readOffloadRequest(CompileOffloadOp op) {
  auto fail = [&](const llvm::Twine &message) {
    return ErrorTree(op.getLoc(), Error("'compile_offload' " + message));
  };
  auto target = dyn_cast<TargetParamAttr>(op.getTargetType());
  if (!target)
    return fail("target did not narrow to a constant target");
  auto kind = dyn_cast<EmitAsAttr>(op.getEmissionKind());
  if (!kind)
    return fail("emission kind did not narrow to an emission kind");
  auto option = dyn_cast<StringAttr>(op.getEmissionOption());
  auto linkOption = dyn_cast<StringAttr>(op.getEmissionLinkOption());
  // `fileOffloadRequest` later casts both options to strings without a check and relies on this
  // test having passed.
  if (!option || !linkOption)
    return fail("emission options did not narrow to constant strings");
  return OffloadRequest{
      target.getTarget(), kind.getValue(),
      offloadGroupKey(option.getValue(), linkOption.getValue())};
}

/// `attr` with every struct instance it names replaced by the reference to
/// its generator with its values, so that kernels which differ only in the
/// instances they name share one key. Every symbol met is recorded in
/// `symbols` as needed by the offload module; `walked` is the kernel's own
/// function, recorded by the caller. The instances come from the module's
/// text, so one that elaboration never made is reported in `failure` (the
/// first such reason wins) rather than trusted.
static Attribute replaceInstanceReferences(
    Attribute attr, Attribute walked,
    llvm::MapVector<StringAttr, ExportKind> &symbols,
    llvm::function_ref<ParamNodeBase *(StringAttr)> lookup,
    std::string &failure) {
  // Inserting keeps an entry that is already there, so a symbol met several times is listed once,
  // at its first place.
  auto record = [&](SymbolRefAttr symbol) {
    symbols.insert({symbol.getRootReference(), ExportKind::not_exported});
  };
  // Returns nullopt like the harmless cases do, so the replacer carries on and still yields an
  // attribute. Only a non-empty `failure` tells the caller that this result must not be used.
  auto fail = [&](const llvm::Twine &message) {
    if (failure.empty())
      failure = message.str();
    return std::nullopt;
  };
  AttrTypeReplacer replacer;
  // Returning nullopt keeps the attribute and lets the replacer go on into its parts, so instances
  // among the parameter values of a symbol or generator reference are still found.
  replacer.addReplacement(
      [&](Attribute nested) -> std::optional<std::pair<Attribute, WalkResult>> {
        if (auto constant = dyn_cast<SymbolConstantAttr>(nested)) {
          // Compares the whole attribute, values included, so another instance of the kernel's own
          // generator is still recorded.
          if (nested != walked)
            record(constant.getSymbol());
          return std::nullopt;
        }
        if (auto literal = dyn_cast<FuncSymbolAttr>(nested)) {
          record(literal.getSymbol());
          return std::nullopt;
        }
        if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(nested)) {
          record(generatorRef.getSymbol());
          return std::nullopt;
        }
        auto instance = dyn_cast<TypeInstanceRefAttr>(nested);
        if (!instance)
          return std::nullopt;
        StringAttr name = instance.getSymbol().getRootReference();
        // The lookup takes a single name. For a nested symbol the root names only the outermost
        // part, so looking it up could find something other than the struct meant.
        if (!isa<FlatSymbolRefAttr>(instance.getSymbol()))
          return fail("names the nested struct instance symbol '" +
                      name.getValue() + "'; name a top-level struct instance");
        ParamNodeBase *node = lookup(name);
        if (!node)
          return fail("names struct instance '" + name.getValue() +
                      "' that elaboration did not make; name the struct by "
                      "its generator and values");
        auto generator =
            dyn_cast<StructGeneratorOp>(node->generator.getOperation());
        if (!generator)
          return fail("names instance '" + name.getValue() +
                      "' of no struct generator; name a struct instance");
        // An instance made from generator S with the value 3 becomes a reference to S with the
        // value 3. The instance's own name thus drops out of the key.
        auto reference = TypeGeneratorRefAttr::get(
            FlatSymbolRefAttr::get(generator.getSymNameAttr()),
            node->paramValues.getValue(), generator.getMetaType());
        // The generator's values may name further instances, so the new reference goes through the
        // same replacement, which also records the generator's symbol. The skip keeps the outer
        // replacer from walking the finished result again.
        return std::make_pair(replaceInstanceReferences(
                                  reference, walked, symbols, lookup, failure),
                              WalkResult::skip());
      });
  return replacer.replace(attr);
}

// Reads the request, resolves its function, builds the key and only then changes the shared map,
// ending with the kernel id stored on the op. Ids are handed out in call order, so callers need a
// stable order to get stable ids. With the next id at n, three ops of one group with keys A, B, A
// get n, n+1 and n, and the next id becomes n+2.
ErrorTreeOrSuccess Q::BROX::fileOffloadRequest(
    Shared<OffloadInfoMap> &offloadInfos, CompileOffloadOp op, StringAttr name,
    SymbolTable &symbolTable,
    llvm::function_ref<ParamNodeBase *(StringAttr)> structInstanceNode) {
  ErrorTreeOr<OffloadRequest> request = readOffloadRequest(op);
  if (!request)
    return takeError(request);
  SmartVariant<ErrorTree, OffloadFunc> resolved =
      extractOffloadFunc(op, symbolTable);
  if (resolved.is<ErrorTree>())
    return resolved.take<ErrorTree>();
  OffloadFunc function = resolved.get<OffloadFunc>();
  FuncTypeGeneratorType launchType = getOffloadLaunchType(op.getContext());
  std::optional<StringAttr> sourceName;
  if (StringAttr source = function.generator.getSourceNameAttr())
    sourceName = source;

  // The key is made before anything is filed, so that a request refused
  // here leaves no group or symbol behind.
  llvm::MapVector<StringAttr, ExportKind> needed;
  std::string failure;
  // The function's symbol is passed both as the attribute to rewrite and as the one not to record,
  // because its generator is entered as exported below.
  Attribute replaced = replaceInstanceReferences(
      function.symbol, function.symbol, needed, structInstanceNode, failure);
  if (!failure.empty())
    return ErrorTree(op.getLoc(), Error("'compile_offload' kernel " + failure));
  // The replacement never swaps a symbol constant itself, only parts inside it, so the outermost
  // kind is expected to survive. Anything else breaks that invariant and aborts instead of being
  // reported as a user error.
  auto key = dyn_cast_or_null<SymbolConstantAttr>(replaced);
  if (!key)
    llvm::report_fatal_error("the kernel key of an offload function is no "
                             "symbol constant");

  uint64_t kernelId = offloadInfos.modify([&](OffloadInfoMap &infos) {
    // Both lookups create a missing entry, so the first request for a target and key makes its
    // group.
    OffloadInfo::Group &group =
        infos[request->target].groups[request->groupKey];
    // Requests that share a group key have the same two option texts, so writing them again for a
    // later op changes nothing.
    group.emissionOption =
        cast<StringAttr>(op.getEmissionOption()).getValue().str();
    group.emissionLinkOption =
        cast<StringAttr>(op.getEmissionLinkOption()).getValue().str();
    // The kernel's own function is exported even when the key names it too.
    group.symbols[function.generator.getSymNameAttr()] = ExportKind::exported;
    // Inserting never lowers an entry: a function that is already exported as a kernel stays
    // exported when another kernel merely needs it. In the other order, the assignment above
    // raises it to exported.
    for (const auto &[symbol, kind] : needed)
      group.symbols.insert({symbol, kind});
    // An equal key finds the existing entry and leaves it alone, so the kernel keeps the name and
    // id from the first op filed. The counter moves only for a new entry, which leaves no gaps in
    // the ids.
    auto [entry, inserted] = group.kernels[function.generator].try_emplace(
        key, OffloadInfo::KernelInfo{
                 name, group.nextKernelId, launchType, {}, sourceName});
    if (inserted)
      ++group.nextKernelId;
    // Done for found entries as well as new ones: two ops that want the same kernel in different
    // kinds share one id, and the entry lists both kinds.
    entry->second.emitKinds.insert(request->emitAs);
    return entry->second.kernelId;
  });
  // This attribute is the link to the compiled result: `rewriteCompileOffloadOp` looks the kernel
  // up by it and reports an op that lacks it.
  op.setKernelIDAttr(IntegerAttr::get(IndexType::get(op.getContext()),
                                      static_cast<int64_t>(kernelId)));
  return ErrorTreeOrSuccess();
}

// Supplies the struct instance lookup from the elaborator's own nodes. An unknown symbol gives
// null, which the key building turns into an error on the op.
ErrorTreeOrSuccess Elaborator::bundleCompileOffloadOp(CompileOffloadOp op,
                                                      StringAttr name) {
  return fileOffloadRequest(offloadInfos, op, name, symbolTable,
                            [&](StringAttr symbol) -> ParamNodeBase * {
                              ImplNode *node = findImplNodeOrNull(symbol);
                              return node ? node->paramNode : nullptr;
                            });
}

// Copies the set out first, so the sorting and filing run after the read has returned. The first
// error ends the bundling, and ops filed before it stay in `offloadInfos`.
ErrorTreeOrSuccess Elaborator::bundleOffloadModules() {
  llvm::SetVector<CompileOffloadOp> ops = compileOffloadOps.read(
      [](const llvm::SetVector<CompileOffloadOp> &set) { return set; });
  return sortAndBundleOffloadOps(ops, symbolTable,
                                 [&](CompileOffloadOp op, StringAttr name) {
                                   return bundleCompileOffloadOp(op, name);
                                 });
}

// Matches each compiled capture writer by symbol name to a function in `module` and moves its body
// there. The move empties the writer held in `results`, so this must run only once per set of
// results: a second run would replace the adopted bodies with empty ones.
void Q::BROX::adoptCompiledCaptureWriters(ModuleOp module,
                                          OffloadCompilationResults &results) {
  for (auto &target : results)
    for (auto &group : target.second)
      for (auto &kernel : group.second) {
        FuncOp writer = kernel.second.captureWriter.get();
        if (!writer)
          continue;
        Operation *symbol =
            SymbolTable::lookupSymbolIn(module, writer.getSymNameAttr());
        // A writer whose name the module doesn't have is skipped, while a name that belongs to
        // another kind of op aborts below.
        if (!symbol)
          continue;
        auto function = dyn_cast<FuncOp>(symbol);
        if (!function)
          llvm::report_fatal_error("symbol '" + writer.getSymName() +
                                   "' of a compiled capture writer is no "
                                   "brox.func");
        // Drops whatever body the function had before taking over the writer's blocks.
        function.getBodyRegion().takeBody(writer.getBodyRegion());
      }
}

/// Replaces `op` by the struct value of its kernel's result, or reports
/// why it cannot and leaves it.
static WalkResult
rewriteCompileOffloadOp(CompileOffloadOp op, Location moduleLoc,
                        const OffloadCompilationResults &results,
                        bool &hadError, ErrorLimit &limit,
                        bool includePrelude) {
  // Records the error and lets the walk go on, so one run can report several failing ops.
  auto reportAt = [&](Location loc, const llvm::Twine &message) {
    emitLimitedError(ErrorTree(loc, Error(message)), "Compile offload failed.",
                     includePrelude, limit);
    hadError = true;
    return WalkResult::advance();
  };
  auto report = [&](const llvm::Twine &message) {
    return reportAt(moduleLoc, message);
  };

  // Only the ops of elaborated instances were grouped; one in a function
  // that was concrete from the start never was.
  auto kernelIdAttr = dyn_cast_or_null<IntegerAttr>(op.getKernelIDAttr());
  if (!kernelIdAttr)
    return reportAt(op.getLoc(), "compile offload request outside an "
                                 "elaborated instance has no kernelId");
  uint64_t kernelId = kernelIdAttr.getValue().getZExtValue();
  ErrorTreeOr<OffloadRequest> request = readOffloadRequest(op);
  if (!request)
    return reportAt(op.getLoc(), request.getError()->getMessage());

  // The result is found in three steps: target, group key, then kernel id. The id alone is not
  // enough, since each group counts its own and two groups can use the same number.
  auto target = results.find(request->target);
  if (target == results.end())
    return report("compile offload result missing target");
  auto group = target->second.find(request->groupKey);
  if (group == target->second.end())
    return report("compile offload result missing emissionOptions \"" +
                  request->groupKey + "\"");
  auto kernel = group->second.find(kernelId);
  if (kernel == group->second.end())
    return report("compile offload result missing kernelId " +
                  llvm::Twine(kernelId));
  const OffloadCompilationResult &result = kernel->second;

  // A kind that was not compiled gives a null attribute here, caught by the check below.
  StringAttr binary = result.binaries.lookup(request->emitAs);
  StringAttr hash = result.binaryHashes.lookup(request->emitAs);
  if (!binary || !hash || !result.captureCount || !result.captureSizes)
    llvm::report_fatal_error("offload result for kernel " +
                             llvm::Twine(kernelId) +
                             " lacks the output of a requested emission kind");
  // The count sizes the allocation the sizes are stored into: checked
  // before anything is built, so no store lands past it.
  ArrayRef<int64_t> sizes = result.captureSizes.asArrayRef();
  const APInt &count = result.captureCount.getValue();
  // The width test must come first, because reading the count as a 64-bit value requires that it
  // fits. A count of 3 with two sizes is reported, as is a negative count, which can't equal a
  // length.
  if (count.getSignificantBits() > 64 ||
      count.getSExtValue() != static_cast<int64_t>(sizes.size()))
    return report(
        "compile offload result for kernelId " + llvm::Twine(kernelId) +
        " has " + llvm::toString(count, 10, /*Signed=*/true) +
        " captures but " + llvm::Twine(sizes.size()) + " capture sizes");

  MLIRContext *context = op.getContext();
  // Everything is built just before the op, so the new values are defined ahead of all its uses.
  OpBuilder builder(op);
  Location loc = op.getLoc();
  Value binaryValue = ParamConstantOp::create(builder, loc, binary);
  Value hashValue = ParamConstantOp::create(builder, loc, hash);
  Value countValue = ParamConstantOp::create(builder, loc, result.captureCount);
  Type sizeType = result.captureSizes.getElementType();
  Value allocation = POP::StackAllocationOp::create(
      builder, loc, PointerType::get(sizeType, 0u, false),
      static_cast<int64_t>(sizes.size()), TypedAttr(),
      /*markedLifetimes=*/false);
  // Sizes of 8 and 4 give two stores, 8 at offset 0 and 4 at offset 1. With no captures the loop
  // emits nothing and the allocation has zero elements.
  for (auto [index, size] : llvm::enumerate(sizes)) {
    Value position = ParamConstantOp::create(
        builder, loc, builder.getIndexAttr(static_cast<int64_t>(index)));
    Value slot = POP::OffsetOp::create(builder, loc, allocation, position);
    Value sizeValue = ParamConstantOp::create(
        builder, loc, cast<TypedAttr>(builder.getIntegerAttr(sizeType, size)));
    POP::StoreOp::create(builder, loc, sizeValue, slot,
                         /*alignment=*/std::nullopt, /*isVolatile=*/false,
                         /*isNonTemporal=*/false,
                         POP::AtomicOrdering::not_atomic, StringAttr());
  }
  // The cast hides the element type of the sizes, so the last struct field is a plain pointer to
  // none whatever the captures are.
  Type opaquePointer =
      PointerType::get(Q::BROX::NoneType::get(context), 0u, false);
  Value captures =
      POP::PointerBitcastOp::create(builder, loc, opaquePointer, allocation);
  // The field types and the operands of the struct creation below must stay in the same order:
  // binary, hash, count, captures.
  auto structType = StructType::get(context,
                                    {binaryValue.getType(), hashValue.getType(),
                                     countValue.getType(), opaquePointer},
                                    /*isMemoryOnly=*/false, TypedAttr());
  Value value = StructCreateOp::create(
      builder, loc, structType,
      ValueRange{binaryValue, hashValue, countValue, captures});
  // The uses must move to the struct before the erase, since an op with remaining uses can't be
  // erased.
  op.getResult().replaceAllUsesWith(value);
  op.erase();
  return WalkResult::advance();
}

// Returns true if no op reported an error. On false the module may be partly rewritten: ops that
// succeeded are already replaced and failed ones are still there.
bool Q::BROX::rewriteCompileOffloadOps(ModuleOp module,
                                       const OffloadCompilationResults &results,
                                       ErrorLimit &limit, bool includePrelude) {
  bool hadError = false;
  // The callback erases the op it is given, which a post-order walk allows because it does not go
  // into the op afterwards.
  module.walk<WalkOrder::PostOrder>([&](CompileOffloadOp op) {
    return rewriteCompileOffloadOp(op, module.getLoc(), results, hadError,
                                   limit, includePrelude);
  });
  return !hadError;
}
