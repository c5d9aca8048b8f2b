//===- RemoveUnusedParams.cpp - Generators without what they ignore -------===//
//
// A generator that leaves arguments or input parameters unused still makes
// every caller compute them, and every distinct value of an unused
// parameter a new instance. Each such generator that other generators call
// gets a private reduced copy without them, and those calls are redirected
// to it; the full generator stays for its other users. Generators are
// visited callees first, so that a caller sees the calls its callees'
// reduction rewrote; cycles are broken at a member that closes one.
//
//===----------------------------------------------------------------------===//

#include "BROX/TransformUtils/Walkers.h"
#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoTypes.h"
#include "Dialect/HLCF/Analysis/CFGAnalysis.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

namespace Q::BROX {
#define GEN_PASS_DEF_REMOVEUNUSEDPARAMS
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

// A nested reference is looked up by its root alone. The attribute is uniqued, so comparing two
// names, as the tests for self-calls do, is a pointer comparison.
StringAttr getCalleeName(CallOp call) {
  return call.getCallee().getSymbol().getRootReference();
}

/// Who calls one generator from other generators.
struct CallSites {
  // Each caller appears once however often it calls, which matches how calleeCounts counts
  // distinct callees; a self-recursive generator is not listed as its own caller.
  llvm::SetVector<unsigned> callers;
  // Every call still to be redirected. The list is emptied once its generator has been handled, so
  // for a generator that had callers an empty list also means that it is done.
  llvm::SmallVector<CallOp, 6> calls;
};

// A run first records the call graph, then takes generators through process() one at a time: two
// masks say what to drop, a clone is cut down to match, and the recorded calls are rebuilt against
// it. The masks and the kept lists belong to the generator in hand and are cleared for the next,
// so replaceCall() is valid only within the process() call that filled them.
struct RemoveUnusedParamsPass
    : BROX::impl::RemoveUnusedParamsBase<RemoveUnusedParamsPass> {
  void runOnOperation() override;

private:
  /// Fills the parameter mask and the kept declarations of `generator`.
  void identifyUnusedParameters(GeneratorOp generator, StringAttr name,
                                bool isRecursive);
  /// Replaces `call` by a call of the reduced generator under the current
  /// masks; a call whose values do not specialise the reduced signature
  /// stays as it is.
  void replaceCall(OpBuilder &builder, CallOp call, GeneratorOp reduced,
                   FlatSymbolRefAttr reducedSymbol);

  /// One generator of the run: false when the run must end.
  bool process(unsigned index, bool cycle);
  void finish(unsigned index);
  /// Fills the argument mask and the kept argument types and conventions.
  void identifyUnusedArguments(GeneratorOp generator, bool isRecursive);
  void rewriteDebugInfo(GeneratorOp original, GeneratorOp reduced);
  /// A pending generator on a cycle of pending generators.
  std::optional<unsigned> breakCycle();

  std::optional<SymTabEvaluationContext> evaluationContext;
  // A set bit means that the argument or input parameter at that position is removed.
  llvm::BitVector argMask, paramMask;
  // Names of input parameters for which no use has been found yet; what is left after the walk is
  // removed.
  llvm::SmallPtrSet<StringAttr, 8> candidates;
  // What stays of the signature, in the original order. Argument types and conventions are
  // appended together, so entries at the same index describe the same argument.
  llvm::SmallVector<ParamDeclAttr, 6> keptDecls;
  llvm::SmallVector<Type, 6> keptArgTypes;
  llvm::SmallVector<ArgConvention, 12> keptConventions;
  // Buffers that replaceCall() refills for each call.
  llvm::SmallVector<TypedAttr, 3> keptValues;
  llvm::SmallVector<Value, 6> keptOperands;

  // State of one run.
  SymbolTable *symbols = nullptr;
  DebugInfo::DIUnspecifiedType optimizedOut;
  llvm::SmallVector<GeneratorOp> generators;
  // Generators neither processed nor set aside. numDone grows by one whenever a bit is cleared
  // here.
  llvm::BitVector pending;
  unsigned numDone = 0;
  llvm::SmallVector<llvm::SmallVector<unsigned, 6>> calleeLists;
  // How many distinct callees of each generator are still pending. A self-recursive generator
  // counts itself and finish() lowers only other callers, so its count never reaches zero while it
  // is pending and it is taken through breakCycle().
  llvm::SmallVector<uint64_t> calleeCounts;
  llvm::SmallVector<CallSites> callSites;
  llvm::SmallPtrSet<Operation *, 4> selfRecursive;
  llvm::DenseMap<Operation *, unsigned> indexOf;
  // Candidates to process next, taken from the end. Entries are checked against pending when they
  // are popped.
  llvm::SmallVector<unsigned> ready;
};

// Callers whose count drops to zero are not queued here; the scan in runOnOperation() finds them
// once the ready list is empty.
void RemoveUnusedParamsPass::finish(unsigned index) {
  pending.reset(index);
  ++numDone;
  for (unsigned caller : callSites[index].callers)
    --calleeCounts[caller];
}

// Starts with every argument marked as removed and clears the bit of each one that has a real use.
// It must run before identifyUnusedParameters(), which ignores the types of removed arguments.
void RemoveUnusedParamsPass::identifyUnusedArguments(GeneratorOp generator,
                                                     bool isRecursive) {
  Block &entry = generator.getBodyRegion().front();
  ArrayRef<ArgConvention> conventions =
      generator.getFuncTypeGenerator().getBody().getArgConventions();
  if (conventions.size() != entry.getNumArguments() ||
      generator.getFunctionType().getNumInputs() != entry.getNumArguments())
    llvm::report_fatal_error("a generator whose arguments, signature and "
                             "conventions differ in number");
  argMask.resize(generator.getFunctionType().getNumInputs());
  argMask.set();
  StringAttr name = generator.getSymNameAttr();
  for (BlockArgument arg : entry.getArguments()) {
    unsigned k = arg.getArgNumber();
    // An argument that is only handed to the same position of a self-call is never really read.
    // For f(a, b) calling f(a, b + 1), a goes and b stays because the addition uses it; for f(b,
    // a) both stay, as each lands in the other's position.
    if (isRecursive && !arg.use_empty() &&
        llvm::all_of(arg.getUses(), [&](OpOperand &use) {
          auto call = dyn_cast<CallOp>(use.getOwner());
          return call && getCalleeName(call) == name &&
                 use.getOperandNumber() == k;
        }))
      continue;
    // Debug values alone do not keep an argument.
    if (llvm::any_of(arg.getUsers(), [](Operation *user) {
          return !isa<DebugInfo::ValueOp>(user);
        })) {
      argMask.reset(k);
      keptArgTypes.push_back(arg.getType());
      keptConventions.push_back(conventions[k]);
    }
  }
}

/// An argument that only debug values describe leaves with them: its
/// variable has no value from the start of the reduced body.
void killDebugOnlyArguments(GeneratorOp reduced,
                            const llvm::BitVector &removed) {
  Block &entry = reduced.getBodyRegion().front();
  for (unsigned k : removed.set_bits()) {
    BlockArgument arg = entry.getArgument(k);
    if (arg.use_empty() || !llvm::all_of(arg.getUsers(), [](Operation *user) {
          return isa<DebugInfo::ValueOp>(user);
        }))
      continue;
    // The kill takes its location and variable from one of the debug values, so it has to be built
    // before they are erased. Erasing them leaves the argument without uses, ready for
    // eraseArguments().
    auto first = cast<DebugInfo::ValueOp>(*arg.getUsers().begin());
    OpBuilder builder(reduced.getContext());
    builder.setInsertionPointToStart(&entry);
    DebugInfo::KillOp::create(builder, first.getLoc(), first.getValueInfo());
    // Erasing a user unlinks it from the list being walked, so the iterator steps ahead first.
    for (Operation *user : llvm::make_early_inc_range(arg.getUsers()))
      user->erase();
  }
}

// Treats every input parameter as unused until a reference to its name turns up in something the
// reduced copy will keep. It reads argMask, so the arguments must have been classified already.
void RemoveUnusedParamsPass::identifyUnusedParameters(GeneratorOp generator,
                                                      StringAttr name,
                                                      bool isRecursive) {
  ArrayRef<ParamDeclAttr> params = generator.getInputParams();
  for (ParamDeclAttr param : params)
    candidates.insert(param.getName());
  paramMask.resize(params.size());
  paramMask.set();

  AttrTypeWalker walker;
  // Once every parameter is known to be used nothing more can be learnt, so this walk and the walk
  // over the operations both stop early.
  walker.addWalk([&](ParamDeclRefAttr ref) {
    candidates.erase(ref.getName());
    return candidates.empty() ? WalkResult::interrupt() : WalkResult::advance();
  });
  auto walk = [&](auto value) {
    if (value && !candidates.empty())
      walker.walk(value);
  };

  // Results are never removed, so whatever their types mention stays. Argument types are left to
  // the generator's own case below, where the removed ones are skipped.
  for (Type type : generator.getFunctionType().getResults())
    walk(type);
  Block &entry = generator.getBodyRegion().front();
  generator->walk([&](Operation *op) {
    if (candidates.empty())
      return WalkResult::interrupt();
    auto call = dyn_cast<CallOp>(op);
    // Only the parameter values of a self-call are examined, not its operand or result types,
    // which would otherwise keep alive a parameter that is merely passed round. With parameters
    // [T, n] and a self-call f[T, n - 1], T is not kept by the call but n is.
    if (isRecursive && call && getCalleeName(call) == name) {
      ArrayRef<TypedAttr> values = call.getCallee().getParamValues();
      for (auto [value, param] : llvm::zip(values, params)) {
        // Passing a parameter on unchanged to its own position keeps
        // nothing alive.
        auto ref = dyn_cast<ParamDeclRefAttr>(value);
        // The position matters as well as the name: for parameters [a, b], a self-call f[b, a]
        // keeps both.
        if (ref && ref.getName() == param.getName() &&
            ref.getType() == param.getType())
          continue;
        walk(Attribute(value));
      }
      return WalkResult::advance();
    }
    // The generator's own attributes are picked one by one. Its signature and its parameter
    // declarations are left out, since declaring a parameter or typing a removed argument with it
    // is not a use.
    if (op == generator.getOperation()) {
      walk(Attribute(generator.getLLVMMetadataArrayAttr()));
      walk(Attribute(generator.getLinkageNameAttr()));
      walk(Attribute(generator.getDecoratorsAttr()));
      walk(Attribute(generator.getInlinedFormAttr()));
      ArrayAttr argMetadata = generator.getLLVMArgMetadataArrayAttr();
      for (NamedAttribute attr : op->getDiscardableAttrs())
        walk(attr.getValue());
      for (BlockArgument arg : entry.getArguments()) {
        // A parameter mentioned only by the type or metadata of a removed argument can go together
        // with that argument.
        if (argMask.test(arg.getArgNumber()))
          continue;
        walk(arg.getType());
        if (argMetadata && arg.getArgNumber() < argMetadata.size())
          walk(argMetadata[arg.getArgNumber()]);
      }
      return WalkResult::advance();
    }
    // A debug value of a removed argument becomes a kill of its variable.
    if (auto value = dyn_cast<DebugInfo::ValueOp>(op)) {
      // Only the variable's description survives in the kill, so the type of the debug value's
      // operand is not walked.
      auto arg = dyn_cast<BlockArgument>(value.getValue());
      if (arg && arg.getOwner() == &entry && argMask.test(arg.getArgNumber())) {
        walk(Attribute(value.getValueInfo()));
        return WalkResult::advance();
      }
    }
    for (Type type : op->getOperandTypes())
      walk(type);
    forEachOwnAttrAndType(
        op, [&](Attribute attr) { walk(attr); },
        [&](Type type) { walk(type); });
    return WalkResult::advance();
  });

  // Kept declarations are collected in order, so their indices close up: with [T, n, U] and only n
  // unused, the mask is 010 and keptDecls is [T, U].
  for (auto [index, param] : llvm::enumerate(params)) {
    if (candidates.contains(param.getName()))
      continue;
    paramMask.reset(index);
    keptDecls.push_back(param);
  }
}

/// The entries of a list with one entry per position, at the positions
/// `removed` leaves; a list of another length is kept as it is.
PogListAttr filterPogList(PogListAttr list, const llvm::BitVector &removed) {
  // The length check also keeps the masks' indices in range for the list.
  if (!list || list.getPogs().size() != removed.size())
    return list;
  SmallVector<PogMetadataAttr> pogs;
  for (auto [index, pog] : llvm::enumerate(list.getPogs()))
    if (!removed.test(index))
      pogs.push_back(pog);
  return PogListAttr::get(list.getContext(), pogs, list.getBodyConstraints(),
                          list.getOrigVariadicConvention());
}

// Gives the copy a subprogram of its own, with its own name and type. It must run after the symbol
// table has inserted the copy, because insertion may change the name that is read here.
void RemoveUnusedParamsPass::rewriteDebugInfo(GeneratorOp original,
                                              GeneratorOp reduced) {
  DebugInfo::DISubprogramAttr subprogram =
      cast<DebugInfo::SubprogramScoped>(original.getOperation())
          .getSubprogramScope();
  if (!subprogram)
    return;
  if (DebugInfo::DICompileUnitAttr unit = subprogram.getCompileUnit();
      unit && unit.getEmissionKind() == DebugInfo::EmissionKind::LineTablesOnly)
    return;

  // Removed parameters are no longer declared in the copy, so debug types that mention them get an
  // uninitialised value of the parameter's type instead of a dangling reference.
  ParameterEvaluator evaluator(ArrayRef<TypedAttr>{});
  evaluator.setContext(&*evaluationContext);
  for (auto [index, param] : llvm::enumerate(original.getInputParams()))
    if (paramMask.test(index))
      evaluator.setDeclBinding(param, UninitMemAttr::get(param.getType()));

  DebugInfo::DISubroutineType oldType = subprogram.getType();
  SmallVector<DebugInfo::DIType> arguments(oldType.getArgumentTypes());
  // Removed arguments keep their place in the debug signature, so the later ones do not shift: (A,
  // B, C) without its second argument becomes (A, optimized out, C). The bound check covers a
  // debug list shorter than the real signature.
  for (unsigned k : argMask.set_bits())
    if (k < arguments.size())
      arguments[k] = optimizedOut;
  auto substitute = [&](DebugInfo::DISubroutineType type) {
    auto replaced = dyn_cast_if_present<DebugInfo::DISubroutineType>(
        evaluator.replace(Type(type)));
    return replaced ? replaced : type;
  };
  DebugInfo::DISubroutineType newType =
      substitute(DebugInfo::DISubroutineType::get(
          oldType.getContext(), oldType.getCallingConvention(), arguments,
          oldType.getResultTypes()));
  // Nothing removed shows in the debug type, so the copy goes on using the original subprogram.
  if (newType == oldType)
    return;
  DebugInfo::DISubprogramAttr newSubprogram = subprogram.cloneWith(
      subprogram.getSourceName(), reduced.getSymNameAttr(), newType);

  // Locations refer to the subprogram as well, so the new one has to be put in throughout the
  // copy. Skipping below the replaced subprogram keeps its already substituted type from being
  // processed again.
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](DebugInfo::DISubprogramAttr attr)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        if (attr != subprogram)
          return std::nullopt;
        return std::make_pair(Attribute(newSubprogram), WalkResult::skip());
      });
  replacer.addReplacement(
      [&](DebugInfo::DISubroutineType type) -> std::optional<Type> {
        return substitute(type);
      });
  reduced->walk([&](Operation *op) {
    op->setLoc(cast<LocationAttr>(replacer.replace(Attribute(op->getLoc()))));
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments())
          arg.setLoc(
              cast<LocationAttr>(replacer.replace(Attribute(arg.getLoc()))));
    if (isa_and_present<DebugInfo::DebugInfoDialect>(op->getDialect()))
      op->setAttrs(
          cast<DictionaryAttr>(replacer.replace(op->getAttrDictionary())));
  });
}

// Filters the call's parameter values and operands with the same masks that shaped the reduced
// signature, so both sides agree by position. Results are never removed, hence the old results map
// one to one onto the new ones.
void RemoveUnusedParamsPass::replaceCall(OpBuilder &builder, CallOp call,
                                         GeneratorOp reduced,
                                         FlatSymbolRefAttr reducedSymbol) {
  builder.setInsertionPoint(call);
  keptValues.clear();
  keptOperands.clear();
  for (auto [index, value] : llvm::enumerate(call.getCallee().getParamValues()))
    if (index >= paramMask.size() || !paramMask.test(index))
      keptValues.push_back(value);
  for (auto [index, operand] : llvm::enumerate(call.getArguments()))
    if (index >= argMask.size() || !argMask.test(index))
      keptOperands.push_back(operand);
  FuncTypeGeneratorType specialized =
      reduced.getFuncTypeGenerator().getSpecializedGenerator(
          keptValues, &*evaluationContext,
          llvm::function_ref<InFlightDiagnostic()>());
  // The original call is still untouched at this point and its full generator stays in the module,
  // so leaving it alone keeps the module valid.
  if (!specialized)
    return;
  auto callee = SymbolConstantAttr::get(reducedSymbol, specialized, keptValues);
  auto newCall = CallOp::create(builder, call.getLoc(), callee, keptOperands);
  call->replaceAllUsesWith(newCall->getResults());
  call->erase();
}

// Classifies, clones, shrinks the clone, then redirects calls. Without cycle, every recorded
// callee is done and the clone inherits calls already rewritten; with it, some callees are still
// pending and the clone's calls must be registered with them.
bool RemoveUnusedParamsPass::process(unsigned index, bool cycle) {
  GeneratorOp generator = generators[index];
  argMask.clear();
  paramMask.clear();
  candidates.clear();
  keptDecls.clear();
  keptArgTypes.clear();
  keptConventions.clear();
  bool isRecursive = selfRecursive.contains(generator.getOperation());
  StringAttr name = generator.getSymNameAttr();
  // A declaration has no body to reduce.
  if (generator.getBodyRegion().empty()) {
    // Clearing the list tells copies made later that their calls to this generator need no
    // rewriting.
    callSites[index].calls.clear();
    finish(index);
    return true;
  }

  identifyUnusedArguments(generator, isRecursive);
  identifyUnusedParameters(generator, name, isRecursive);

  CallSites &sites = callSites[index];
  if (sites.calls.empty() || (argMask.none() && paramMask.none())) {
    sites.calls.clear();
    finish(index);
    return true;
  }

  // The clone is detached until the symbol table inserts it, so the failure path below has to
  // erase it itself.
  auto reduced = cast<GeneratorOp>(generator->clone());
  Block &entry = reduced.getBodyRegion().front();
  killDebugOnlyArguments(reduced, argMask);
  // What the self-calls pass on for a removed argument is never read; a
  // stand-in keeps a self-call whose values do not specialise the copy
  // valid until the calls are rewritten.
  llvm::SmallVector<Operation *> standIns;
  if (isRecursive) {
    OpBuilder builder(generator.getContext());
    builder.setInsertionPointToStart(&entry);
    for (unsigned k : argMask.set_bits()) {
      // Only uses as operands of self-calls can be left on a removed argument here, the debug-only
      // ones having just been erased. They must be replaced before the argument is erased.
      BlockArgument arg = entry.getArgument(k);
      if (arg.use_empty())
        continue;
      auto standIn = ParamConstantOp::create(builder, arg.getLoc(),
                                             UninitMemAttr::get(arg.getType()));
      arg.replaceAllUsesWith(standIn);
      standIns.push_back(standIn);
    }
  }
  if (failed(reduced.eraseArguments(argMask))) {
    generator.emitError("Failed to erase unused arguments");
    reduced->erase();
    return false;
  }

  FuncTypeGeneratorType full = generator.getFuncTypeGenerator();
  FuncType fullType = full.getBody();
  FunctionType values =
      FunctionType::get(generator.getContext(), keptArgTypes,
                        generator.getFunctionType().getResults());
  // Types, conventions, declarations and both lists are all cut by the same two masks. The three
  // setters that follow must be applied together so that the copy's signature, function type and
  // parameters agree.
  FuncTypeGeneratorType signature =
      FuncTypeGeneratorType::remapToFuncTypeGenerator(
          keptDecls, values, keptConventions, fullType.getFnEffects(),
          fullType.getMetadata(),
          filterPogList(full.getParamListAttrs(), paramMask),
          [&] { return generator.emitError(); },
          filterPogList(fullType.getArgListAttrs(), argMask));
  if (!signature)
    llvm::report_fatal_error("Failed to remap generator signature.");
  reduced.setFuncTypeGenerator(signature);
  reduced.setFunctionType(values);
  reduced.setInputParams(keptDecls);
  // The clone also inherited the export kind and linkage name, which belong to the full generator
  // alone.
  reduced.setExportKind(ExportKind::not_exported);
  reduced.removeLinkageNameAttr();
  reduced.setSymName((name.getValue() + "_REMOVED_ARG").str());
  // Inserting puts the copy in the module and renames it if foo_REMOVED_ARG, say, is already
  // taken. The symbol reference and the debug info are therefore made from its name only
  // afterwards.
  symbols->insert(reduced);

  if (ArrayAttr metadata = reduced.getLLVMArgMetadataArrayAttr();
      metadata && !metadata.empty()) {
    SmallVector<Attribute> kept;
    for (auto [k, entry] : llvm::enumerate(metadata.getValue()))
      if (k >= argMask.size() || !argMask.test(k))
        kept.push_back(entry);
    reduced.setLLVMArgMetadataArrayAttr(
        ArrayAttr::get(generator.getContext(), kept));
  }
  rewriteDebugInfo(generator, reduced);

  auto reducedSymbol = FlatSymbolRefAttr::get(reduced.getSymNameAttr());
  OpBuilder builder(generator.getContext());
  for (CallOp call : sites.calls)
    replaceCall(builder, call, reduced, reducedSymbol);
  // Cleared before the cycle step below, so a self-call in the copy that could not be specialised
  // is not recorded again for this generator.
  sites.calls.clear();
  if (isRecursive) {
    // Self-calls in the copy still name the full generator. They are collected first because
    // replaceCall() erases the operations being walked. The full generator's own self-calls stay
    // as they are.
    SmallVector<CallOp> selfCalls;
    reduced->walk([&](CallOp call) {
      if (getCalleeName(call) == name)
        selfCalls.push_back(call);
    });
    for (CallOp call : selfCalls)
      replaceCall(builder, call, reduced, reducedSymbol);
    for (Operation *standIn : standIns)
      if (standIn->use_empty())
        standIn->erase();
  }
  // The copy calls what the generator calls; those of its callees still to
  // come must rewrite its calls too.
  if (cycle)
    reduced->walk([&](CallOp call) {
      auto callee =
          dyn_cast_or_null<GeneratorOp>(symbols->lookup(getCalleeName(call)));
      if (!callee || callee == reduced)
        return;
      auto found = indexOf.find(callee.getOperation());
      // An empty list belongs to a callee already handled, whose redirected calls the clone copied
      // as they were.
      if (found == indexOf.end() || callSites[found->second].calls.empty())
        return;
      callSites[found->second].calls.push_back(call);
    });
  finish(index);
  return true;
}

// Reached when each pending generator still has a pending callee, itself included, so following
// pending callees must come back to one already visited. The caller that leads back is returned.
// With nothing pending there is no start and the result is empty.
std::optional<unsigned> RemoveUnusedParamsPass::breakCycle() {
  llvm::BitVector visited(generators.size());
  llvm::SmallVector<unsigned> stack;
  for (unsigned start : pending.set_bits()) {
    visited.reset();
    stack.assign(1, start);
    while (!stack.empty()) {
      unsigned current = stack.pop_back_val();
      if (!pending.test(current))
        continue;
      visited.set(current);
      for (unsigned callee : calleeLists[current]) {
        if (!pending.test(callee))
          continue;
        if (visited.test(callee))
          return current;
        stack.push_back(callee);
      }
    }
  }
  return std::nullopt;
}

// Records the call graph once, then repeats three steps: take a ready generator, scan for newly
// ready ones when none is left, and break a cycle when the scan finds none.
void RemoveUnusedParamsPass::runOnOperation() {
  ModuleOp module = getOperation();
  auto &analysis = getAnalysis<SymbolTableAnalysis>();
  symbols = &analysis.getTopLevelSymbolTable();
  LockedSymbolTableCollection lockedTables(analysis.getSymbolTables());
  evaluationContext.emplace(module, lockedTables);
  optimizedOut =
      DebugInfo::DIUnspecifiedType::get(&getContext(), "optimized out");

  // The list is a snapshot: reduced copies added during the run are not in it and are never
  // reduced themselves. The per-run state is reset because one pass object may run on several
  // modules.
  generators.clear();
  for (auto generator : module.getBody()->getOps<GeneratorOp>())
    generators.push_back(generator);
  size_t count = generators.size();
  pending.clear();
  pending.resize(count);
  numDone = 0;
  calleeLists.assign(count, {});
  calleeCounts.assign(count, 0);
  callSites.clear();
  callSites.resize(count);
  selfRecursive.clear();
  indexOf.clear();
  ready.clear();
  for (auto [index, generator] : llvm::enumerate(generators))
    indexOf[generator.getOperation()] = index;

  for (auto [index, generator] : llvm::enumerate(generators)) {
    llvm::SmallPtrSet<Operation *, 8> seen;
    generator.getBodyRegion().walk([&](CallOp call) {
      auto callee =
          dyn_cast_or_null<GeneratorOp>(symbols->lookup(getCalleeName(call)));
      // Calls that resolve to no generator, or to an external one, are not recorded, so nothing
      // waits for them and they are not redirected.
      if (!callee || callee.getExternal())
        return;
      unsigned calleeIndex = indexOf.lookup(callee.getOperation());
      // A callee counts once per caller, while each call is recorded. If A calls B twice, A's
      // count is 1 and B has one caller and two calls, so finishing B takes A to 0.
      if (seen.insert(callee.getOperation()).second) {
        calleeLists[index].push_back(calleeIndex);
        ++calleeCounts[index];
      }
      // Self-calls are kept out of the call sites: they alone do not justify a copy, and process()
      // rewrites them only inside the copy.
      if (callee == generator) {
        selfRecursive.insert(generator.getOperation());
        return;
      }
      callSites[calleeIndex].callers.insert(index);
      callSites[calleeIndex].calls.push_back(call);
    });
    pending.set(index);
    if (calleeLists[index].empty())
      ready.push_back(index);
  }

  auto popReady = [&]() -> std::optional<unsigned> {
    while (!ready.empty()) {
      unsigned index = ready.pop_back_val();
      if (pending.test(index))
        return index;
    }
    return std::nullopt;
  };
  while (numDone < count) {
    std::optional<unsigned> next = popReady();
    if (!next) {
      // The pending set shrinks inside the loop, so its members are copied out first.
      llvm::SmallVector<unsigned> scan(pending.set_bits());
      for (unsigned index : scan) {
        // Nobody else calls this generator, so a copy would have no use. It has no callers either,
        // since the two lists are filled together, and so no counts need lowering.
        if (callSites[index].calls.empty()) {
          pending.reset(index);
          ++numDone;
        } else if (calleeCounts[index] == 0) {
          ready.push_back(index);
        }
      }
      next = popReady();
    }
    if (next) {
      if (!process(*next, /*cycle=*/false))
        return signalPassFailure();
      continue;
    }
    std::optional<unsigned> selected = breakCycle();
    // The scan may have just set aside the last pending generators, for example an entry point
    // that nobody calls, and then there is no cycle to break and the run is complete.
    if (!selected)
      break;
    if (!process(*selected, /*cycle=*/true))
      return signalPassFailure();
  }
  // In the existing generators calls are only exchanged one for one, which leaves their control
  // flow as it was.
  markAnalysesPreserved<HLCF::CFGAnalysis>();
}

} // namespace

std::unique_ptr<Pass> BROX::createRemoveUnusedParams() {
  return std::make_unique<RemoveUnusedParamsPass>();
}
