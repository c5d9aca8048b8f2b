//===- GeneratorCallInlining.cpp - Copy a generator into a caller ---------===//
//
// The copy is made in one pass over the callee's body; what the caller's
// parameter use-def graph learns from it (the graphs of the copied nested
// scopes, the new declarations) is taken from the callee's graph through
// the clone mapping instead of being computed again.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/GeneratorCallInlining.h"

#include "BROX/TransformUtils/Inlining.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/IR/HLCFOps.h"

#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <cassert>
#include <memory>

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Values and types pair up by position, and zip stops at the shorter list, so both must have the
// same length. A value whose type already matches passes through as it is. The others are rebound
// at the builder's insertion point, which must be set before the call.
SmallVector<Value> BROX::rebindValues(OpBuilder &builder, Location location,
                                      ValueRange values, TypeRange types) {
  SmallVector<Value> result;
  for (auto [value, type] : llvm::zip(values, types)) {
    if (value.getType() == type)
      result.push_back(value);
    else
      result.push_back(builder.createOrFold<RebindOp>(location, type, value));
  }
  return result;
}

namespace {

/// The graph of `region` kept in the whole-body graph `functionGraph`.
ParameterUseDefGraph &getRegionGraph(ParameterUseDefGraph &functionGraph,
                                     Region *region) {
  // The whole-body graph keeps nested scopes in a map and stands for its own region itself, so
  // that region is told apart before the map is asked.
  ParameterUseDefGraph *graph = region == functionGraph.getRegion()
                                    ? &functionGraph
                                    : functionGraph.getNestedGraph(region);
  if (!graph)
    llvm::report_fatal_error("region without a parameter use-def graph");
  return *graph;
}

/// Records `decls`, declared by `op` in `region`, in `graph` and in the
/// graphs of all scopes nested in it, wherever the name is not known yet.
void propagateNewDecls(ArrayRef<ParamDeclAttr> decls,
                       ParameterUseDefGraph &callerGraph,
                       ParameterUseDefGraph &graph, Operation *op,
                       Region *region) {
  if (decls.empty())
    return;
  // Nested graphs are reached through getNestedRegions, so copied scopes must already be hooked
  // into the caller's graph, with their graphs stored, or getRegionGraph ends the program.
  SmallVector<ParameterUseDefGraph *> worklist{&graph};
  while (!worklist.empty()) {
    ParameterUseDefGraph *current = worklist.pop_back_val();
    for (ParamDeclAttr decl : decls)
      current->addDeclaration(decl.getName(), {decl.getType(), op, region});
    for (Region *nested : current->getNestedRegions())
      worklist.push_back(&getRegionGraph(callerGraph, nested));
  }
}

/// Ops whose returns end a function of their own: a staged closure, a
/// nested declaration with a body.
bool isFunction(Operation *op) { return isa<FuncInterface, FunctionLike>(op); }

/// Whether `op`, placed below `holder` by a copy, returns from the function
/// that the ops in `holder`'s regions return from: no function lies between
/// `op` and `holder`. The walk stays within the copy, so it costs the
/// callee's depth, not the caller's.
bool returnsFromCaller(Operation *op, Operation *holder) {
  // The loop stops at `holder` before testing it, so a holder that is itself the function gives
  // true. A return inside a closure inside the copy meets the closure first and gives false.
  // Running out of parents means `op` is not below `holder`.
  for (Operation *parent = op->getParentOp(); parent != holder;
       parent = parent->getParentOp())
    if (!parent || isFunction(parent))
      return false;
  return true;
}

// Only the `tail` mark is cleared here. A `musttail` mark stays until the end of run, when the
// final neighbours of the call are known.
template <typename CallT> void dropMayTail(RewriterBase &rewriter, CallT call) {
  if (call.getTailKind() != TailKind::tail)
    return;
  rewriter.modifyOpInPlace(call, [&] { call.setTailKind(TailKind::none); });
}

/// The state of one inlining.
class GeneratorCallInliner {
public:
  // The graphs and caches are held by reference and must outlive the object. The rewriter has no
  // insertion point until run sets one.
  GeneratorCallInliner(CallOp call, GeneratorOp callee,
                       ParameterUseDefGraph &callerGraph,
                       DeclRegionCache &declRegions,
                       const ParameterUseDefGraph &calleeGraph,
                       AttrTypeMangler::Cache &cache)
      : call(call), callee(callee), callerGraph(callerGraph),
        declRegions(declRegions), calleeGraph(calleeGraph), mangler(cache),
        rewriter(call.getContext()) {}

  void run(const llvm::SetVector<StringAttr> &calleeParams,
           NameUniquer &uniquer, bool updateDebugInfo, bool optLevelIsZero);

private:
  // A clone has the same regions in the same order, so the region number finds the counterpart.
  // `region` must belong to an op inside the copied body: the callee itself has no clone, so its
  // own body region cannot be mapped.
  Region *mapRegion(Region *region) const {
    Operation *clone = mapping.lookup(region->getParentOp());
    return &clone->getRegion(region->getRegionNumber());
  }

  void copyNestedGraphs();
  void rewriteDefinitions(const ParameterUseDefGraph &graph, Region *region,
                          ParameterUseDefGraph &target);
  void rewriteDefinition(Operation *definingOp, Region *region,
                         ParameterUseDefGraph &graph);
  void mangleDefsBelow(Region *nested);
  void bindParameters(Region *declRegion, ParameterUseDefGraph &target);
  void mangleLocations(Operation *loop);
  void convertBody(StringAttr label,
                   SmallVectorImpl<Operation *> &mustTailCalls,
                   unsigned &returns);

  CallOp call;
  GeneratorOp callee;
  ParameterUseDefGraph &callerGraph;
  DeclRegionCache &declRegions;
  const ParameterUseDefGraph &calleeGraph;
  AttrTypeMangler mangler;
  IRRewriter rewriter;
  // Leads from the callee's entry arguments and ops to their counterparts in the caller. It still
  // names the copied returns after convertBody has erased them, so nothing may look up clones
  // after that step.
  IRMapping mapping;
  // Set from what populate returns. While it is false the copied attributes, types and locations
  // keep the callee's names, but declarations are still recorded in the caller's graph.
  bool renaming = false;
};

// Walks the callee's body and not the copy, because the callee's graphs are keyed by the callee's
// regions. The body must be cloned first, since both the regions and the graphs are translated
// through `mapping`.
void GeneratorCallInliner::copyNestedGraphs() {
  // Every nested scope of the callee, at any depth, has its graph in the
  // callee's flat map.
  callee.getBodyRegion().walk([&](Operation *op) {
    // Only ops with the declaration interface open a parameter scope; the regions of other ops
    // belong to the scope around them and have no graph to copy.
    if (!isa<DeclInterface>(op))
      return;
    for (Region &region : op->getRegions()) {
      const ParameterUseDefGraph *graph = calleeGraph.getNestedGraph(&region);
      if (!graph)
        llvm::report_fatal_error("region without a parameter use-def graph");
      Region *cloned = mapRegion(&region);
      [[maybe_unused]] bool inserted = !callerGraph.getNestedGraph(cloned);
      assert(inserted && "inserted");
      callerGraph.setNestedScope(
          cloned, std::make_unique<ParameterUseDefGraph>(graph->copy(mapping)));
    }
  });
}

// `definingOp` is the callee's op, while `region` and `graph` belong to the caller. General
// declarations are read from the callee's op, which still has its old names after the clone is
// mangled, and are handed to the clone in the order they were walked.
void GeneratorCallInliner::rewriteDefinition(Operation *definingOp,
                                             Region *region,
                                             ParameterUseDefGraph &graph) {
  Operation *clone = mapping.lookup(definingOp);
  if (renaming)
    mangler.mangleElementsIn(clone);
  SmallVector<ParamDeclAttr> decls;
  if (auto paramOp = dyn_cast<ParamOpInterface>(definingOp)) {
    paramOp.walkDeclarations([&](ParamDeclAttr decl) {
      decls.push_back(mangler.mangleDecl(decl, renaming));
    });
    if (renaming)
      cast<ParamOpInterface>(clone).renameDeclarations(decls);
  }
  if (renaming) {
    // Region inputs and the loop's parameter are renamed through setters of their own, and join
    // `decls` so that their new names reach the graphs of the scopes below.
    if (auto declRegion = dyn_cast<ParamDeclareRegionOp>(clone)) {
      SmallVector<ParamDeclAttr> inputs;
      for (ParamDeclAttr decl : declRegion.getInputParams())
        inputs.push_back(mangler.mangleDecl(decl, true));
      declRegion.setInputParams(inputs);
      decls.append(inputs);
    } else if (auto loop = dyn_cast<ParamForOp>(clone)) {
      ParamDeclAttr decl = mangler.mangleDecl(loop.getParamDecl(), true);
      loop.setParamDeclAttr(decl);
      decls.push_back(decl);
    }
  }
  propagateNewDecls(decls, callerGraph, graph, clone, region);
}

void GeneratorCallInliner::rewriteDefinitions(const ParameterUseDefGraph &graph,
                                              Region *region,
                                              ParameterUseDefGraph &target) {
  // An op that defines several parameters is rewritten once.
  llvm::SmallPtrSet<Operation *, 8> done;
  // The definitions come from the callee's graph while additions go to `target` in the caller, so
  // the map is not changed while it is iterated. Entries without a defining op have nothing to
  // rewrite.
  for (const auto &entry : graph.getDefinitions()) {
    Operation *op = entry.second.op;
    // The callee defines its own inputs, which become declarations of the
    // call's parameter values.
    if (!op || op == callee || !done.insert(op).second)
      continue;
    rewriteDefinition(op, region, target);
  }
}

// Visits a scope before the scopes inside it. Children are pushed in reverse so the first is
// popped first: for A and B, the stack takes B then A, and A with all its descendants is done
// before B. The copied graphs must already be stored.
void GeneratorCallInliner::mangleDefsBelow(Region *nested) {
  SmallVector<Region *> worklist{nested};
  while (!worklist.empty()) {
    Region *current = worklist.pop_back_val();
    const ParameterUseDefGraph *graph = calleeGraph.getNestedGraph(current);
    if (!graph)
      llvm::report_fatal_error("region without a parameter use-def graph");
    Region *cloned = mapRegion(current);
    rewriteDefinitions(*graph, cloned, getRegionGraph(callerGraph, cloned));
    ArrayRef<Region *> children = graph->getNestedRegions();
    worklist.append(children.rbegin(), children.rend());
  }
}

void GeneratorCallInliner::bindParameters(Region *declRegion,
                                          ParameterUseDefGraph &target) {
  // Declarations go before the call, while the rebinds and the loop were put after it, so each
  // parameter is declared ahead of the types and ops that may name it.
  rewriter.setInsertionPoint(call);
  for (auto [decl, value] :
       llvm::zip(callee.getInputParams(), call.getCallee().getParamValues())) {
    ParamDeclAttr bound = mangler.mangleDecl(decl, renaming);
    TypedAttr boundValue = value;
    // The comparison uses the type after mangling. A mismatch is settled inside the parameter
    // expression, so the declaration needs no extra op.
    if (value.getType() != bound.getType())
      boundValue = getParamOperator(call.getContext(), POC::rebind, {value},
                                    bound.getType());
    auto declare =
        ParamDeclareOp::create(rewriter, call.getLoc(), bound, boundValue);
    propagateNewDecls(bound, callerGraph, target, declare, declRegion);
  }
}

void GeneratorCallInliner::mangleLocations(Operation *loop) {
  auto mangle = [&](Location location) {
    bool sawReference = false;
    return Location(
        cast<LocationAttr>(mangler.mangleRefsIn(location, sawReference)));
  };
  // Starts from the blocks inside the loop, so the loop keeps the call's location. Block arguments
  // have locations of their own that walking ops does not reach, hence the inner loops over nested
  // regions.
  for (Block &block : loop->getRegion(0)) {
    block.walk([&](Operation *op) {
      op->setLoc(mangle(op->getLoc()));
      for (Region &region : op->getRegions())
        for (Block &nested : region)
          for (BlockArgument argument : nested.getArguments())
            argument.setLoc(mangle(argument.getLoc()));
    });
  }
}

// Walks the callee's unchanged body and edits the clones, so erasing a copied return cannot
// disturb the walk. Pre-order lets a nested function be skipped before its calls and returns are
// seen.
void GeneratorCallInliner::convertBody(
    StringAttr label, SmallVectorImpl<Operation *> &mustTailCalls,
    unsigned &returns) {
  Location callLocation = call.getLoc();
  for (Operation &top : callee.getBodyRegion().front()) {
    top.walk<WalkOrder::PreOrder>([&](Operation *op) -> WalkResult {
      Operation *clone = mapping.lookup(op);
      if (processInlinedPlace(clone, callLocation, rewriter))
        return WalkResult::advance();
      if (auto nested = dyn_cast<CallOp>(clone)) {
        dropMayTail(rewriter, nested);
        if (nested.getTailKind() == TailKind::musttail)
          mustTailCalls.push_back(clone);
      } else if (auto nested = dyn_cast<CallParamOp>(clone)) {
        dropMayTail(rewriter, nested);
        if (nested.getTailKind() == TailKind::musttail)
          mustTailCalls.push_back(clone);
      } else if (auto nested = dyn_cast<CallIndirectOp>(clone)) {
        dropMayTail(rewriter, nested);
        if (nested.getTailKind() == TailKind::musttail)
          mustTailCalls.push_back(clone);
      }
      // Nested functions keep their own returns.
      if (isFunction(op))
        return WalkResult::skip();
      if (isa<ReturnOp>(clone)) {
        // The values are rebound ahead of the break because the loop's results have the call's
        // result types. The break names the label of the copy's loop, since the return may stand
        // inside a loop of the callee's own.
        rewriter.setInsertionPoint(clone);
        SmallVector<Value> values =
            rebindValues(rewriter, clone->getLoc(), clone->getOperands(),
                         call.getResultTypes());
        HLCF::BreakOp::create(rewriter, clone->getLoc(), values, label);
        rewriter.eraseOp(clone);
        // The count leaves out returns of nested functions; run uses it to tell whether the copy
        // needs its loop.
        ++returns;
        return WalkResult::skip();
      }
      return WalkResult::advance();
    });
  }
}

// The order matters: clone, copy the graphs, rename, bind the parameters, and convert the returns
// last, because the earlier steps find clones through `mapping`. The object serves one call, as
// its mapping is never reset.
void GeneratorCallInliner::run(const llvm::SetVector<StringAttr> &calleeParams,
                               NameUniquer &uniquer, bool updateDebugInfo,
                               bool optLevelIsZero) {
  Location callLocation = call.getLoc();
  StringAttr label = rewriter.getStringAttr("inlined_cf_scope");
  // A trivial copy leaves its loop for the call's block, so the returns of
  // the caller are told by the op that holds the call.
  Operation *holder = call->getParentOp();
  Region *declRegion = declRegions.lookup(call);
  if (!declRegion)
    llvm::report_fatal_error("generator call outside a declaration region");
  ParameterUseDefGraph &target = getRegionGraph(callerGraph, declRegion);

  renaming = mangler.populate(uniquer, calleeParams);

  // The signature uses the callee's parameter names. Its types are mangled like the body, so the
  // rebound arguments have the types that the copied ops expect.
  SmallVector<Type> inputTypes;
  for (Type type : callee.getFunctionType().getInputs()) {
    bool sawReference = false;
    inputTypes.push_back(renaming ? mangler.mangleRefsInImpl(type, sawReference)
                                  : type);
  }

  rewriter.setInsertionPointAfter(call);
  if (optLevelIsZero && DebugInfo::extractScope(callee))
    DebugInfo::LineTableLocOp::create(rewriter, callLocation);
  SmallVector<Value> arguments =
      rebindValues(rewriter, callLocation, call.getArguments(), inputTypes);
  // The loop is a scope that can be left from any depth: every return of the callee becomes a
  // break that carries the call's results.
  auto loop = HLCF::LoopOp::create(rewriter, callLocation,
                                   call.getResultTypes(), ValueRange(), label);
  rewriter.createBlock(&loop->getRegion(0));

  Block &entry = callee.getBodyRegion().front();
  // The loop's block has no arguments. Uses of the callee's arguments go straight to the rebound
  // values, which must be mapped before the first op is cloned.
  for (auto [argument, value] : llvm::zip(entry.getArguments(), arguments))
    mapping.map(argument, value);
  for (Operation &op : entry)
    rewriter.clone(op, mapping);

  copyNestedGraphs();
  // Hooks the outermost copied scopes into the caller's scope. This has to follow copyNestedGraphs
  // and precede the rewriting, which spreads new declarations along these links.
  for (Region *nested : calleeGraph.getNestedRegions())
    target.addNestedRegion(mapRegion(nested));
  if (renaming)
    for (Operation *op : calleeGraph.getParamOps())
      if (op != callee)
        mangler.mangleElementsIn(mapping.lookup(op));
  // Definitions are handled from the outside in, and all are recorded before the remaining
  // contents of the nested scopes are mangled.
  rewriteDefinitions(calleeGraph, declRegion, target);
  for (Region *nested : calleeGraph.getNestedRegions())
    mangleDefsBelow(nested);
  if (renaming)
    for (Region *nested : calleeGraph.getNestedRegions())
      mangler.recursivelyMangle(mapRegion(nested), callerGraph);

  bindParameters(declRegion, target);
  if (updateDebugInfo && renaming)
    mangleLocations(loop);

  SmallVector<Operation *> mustTailCalls;
  unsigned returns = 0;
  convertBody(label, mustTailCalls, returns);

  // The call is gone from here on, which is why its location and the op around it were taken
  // earlier.
  rewriter.replaceOp(call, loop->getResults());
  // True only for a single return that ends the body. With `if c { return a } return b` the count
  // is 2; with one return inside a final `if` the count is 1, but the last op is no return. Either
  // way the loop stays.
  bool trivial = returns == 1 && entry.mightHaveTerminator() &&
                 isa<ReturnOp>(entry.back());
  maybeUpdateDebugInfo(loop, StringAttr(), trivial);

  // A `musttail` call promises to end its function: it keeps the promise
  // only where the copy still stands right before a return of the caller.
  for (Operation *op : mustTailCalls) {
    // If the loop stayed, a call that stood before the callee's return is now followed by a break
    // and loses the mark. If the loop was dissolved, the next op may be the caller's own return,
    // and the mark is kept.
    Operation *next = op->getNextNode();
    if (next && isa<ReturnOp>(next) && returnsFromCaller(next, holder))
      continue;
    rewriter.modifyOpInPlace(op, [&] {
      if (auto nested = dyn_cast<CallOp>(op))
        nested.setTailKind(TailKind::none);
      else if (auto nested = dyn_cast<CallParamOp>(op))
        nested.setTailKind(TailKind::none);
      else
        cast<CallIndirectOp>(op).setTailKind(TailKind::none);
    });
  }
}

} // namespace

// Goes outward from the region holding `op` until a region's parent declares parameters; nullopt
// means the search goes on. run treats a null result as fatal.
Region *DeclRegionCache::lookup(Operation *op) {
  return regions.lookup(
      op->getParentRegion(), [](Region *region) -> std::optional<Region *> {
        if (isa_and_present<DeclInterface>(region->getParentOp()))
          return region;
        return std::nullopt;
      });
}

bool BROX::inlineGeneratorCall(CallOp call, GeneratorOp callee,
                               ParameterUseDefGraph &callerGraph,
                               DeclRegionCache &declRegions,
                               const ParameterUseDefGraph &calleeGraph,
                               const llvm::SetVector<StringAttr> &calleeParams,
                               AttrTypeMangler::Cache &cache,
                               NameUniquer &uniquer, bool updateDebugInfo,
                               bool optLevelIsZero) {
  // All checks come before the first change, so false leaves the caller and its graph as they
  // were. After true the call has been replaced and must not be used again.
  Region &body = callee.getBodyRegion();
  if (body.empty())
    return false;
  // A call that does not fit its callee would leave values unbound or
  // results without a value.
  if (call.getArguments().size() != body.front().getNumArguments() ||
      call.getCallee().getParamValues().size() !=
          callee.getInputParams().size() ||
      call.getNumResults() != callee.getFunctionType().getNumResults())
    return false;
  GeneratorCallInliner(call, callee, callerGraph, declRegions, calleeGraph,
                       cache)
      .run(calleeParams, uniquer, updateDebugInfo, optLevelIsZero);
  return true;
}
