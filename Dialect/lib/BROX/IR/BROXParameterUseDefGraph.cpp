//===- BROXParameterUseDefGraph.cpp - Which ops declare, define, use ------===//
//
// One walk over a region records declarations, definitions and uses; the
// uses are then classified as local or free, nested declaration regions get
// graphs of their own (bottom-up, kept flat in the outermost graph), and the
// strongly connected components of the definitions give the evaluation
// order or the cycle to report.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"

#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/SCCIterator.h"
#include "llvm/Support/ErrorHandling.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

/// The collector the graph gathers uses with. When the graph is verified
/// against a symbol table, the struct declarations that struct types and
/// struct values name are checked as they are met, at the operation that
/// holds them; a plain calculation checks nothing. Function symbols are
/// left to the checks of the passes that resolve them.
class VerifyingParameterCollector : public ParameterCollector {
public:
  VerifyingParameterCollector(Analysis &analysis,
                              SymTabEvaluationContext *context)
      : ParameterCollector(analysis), context(context) {}

  void setCurrentOp(Operation *op) { currentOp = op; }
  bool hasFailed() const { return failedCheck; }

  void verifyRefAttr(DeclRefAttrInterface attr) override {
    auto typed = llvm::dyn_cast<TypedAttr>(Attribute(attr));
    if (shouldCheck() && typed && isa<StructTypeInterface>(typed.getType()))
      failedCheck =
          failed(attr.verifySymbolUses(*context, currentOp->getLoc()));
  }
  void verifyRefType(StructTypeInterface type) override {
    if (shouldCheck())
      failedCheck =
          failed(type.verifySymbolUses(*context, currentOp->getLoc()));
  }

private:
  // The first failure ends the verification; later uses are not reported.
  bool shouldCheck() const { return context && currentOp && !failedCheck; }

  SymTabEvaluationContext *context;
  Operation *currentOp = nullptr;
  bool failedCheck = false;
};

/// Ops that take part in parameter evaluation without showing it in their
/// attributes and types. An offload request is gathered by elaboration even
/// when it names its kernel concretely.
bool isParametricByKind(Operation *op) {
  return llvm::isa<DeferredOp, CodeGenReachableOp, RebindOp, CompileOffloadOp>(
      op);
}

} // namespace

//===----------------------------------------------------------------------===//
// Building
//===----------------------------------------------------------------------===//

class ParameterUseDefGraph::Builder {
public:
  /// `flat` is where the graphs of nested scopes at any depth are kept:
  /// the outermost graph's map, which a nested builder fills directly.
  Builder(ParameterUseDefGraph &graph, SymTabEvaluationContext *context,
          ParameterCollector::Analysis &analysis, NestedScopeMap &flat)
      : graph(graph), context(context), analysis(analysis),
        collector(analysis, context), owner(graph.getOwner()), flat(flat) {}

  LogicalResult run();

private:
  WalkResult visit(Operation *op);
  LogicalResult recordDecl(ParamDeclAttr decl, Operation *op, Region *in);
  LogicalResult recordDef(ParamDeclAttr decl, Operation *op);
  LogicalResult classifyUses();
  LogicalResult checkDefinitions();
  LogicalResult buildNestedScopes();
  LogicalResult addRegionDefinitionUses();
  LogicalResult orderParams();
  void emitCycleError(llvm::ArrayRef<ParameterUseDefGraphNode> component);

  /// What the scan of all attributes and types found in an op.
  struct Scan {
    llvm::SmallVector<ParamDeclRefAttr, 6> uses;
    bool contextual = false;
    uint64_t reach = 0;
    /// For a constant or a materialised value, a function of its value.
    bool implicitlyParametric = false;
  };
  /// Scans `op` as `impl::scanAllAttrsAndTypes` presents it.
  void scanAll(Operation *op, Scan &scan);

  /// What the walk asks of an op's kind. A body holds few kinds of ops,
  /// many times each: the interfaces are looked up once a kind.
  struct OpKind {
    bool decl, param, scansAll, generatorUser, parametricByKind;
    /// The last op of the kind without regions that was scanned, and what
    /// was found. Statements repeat: an op that holds what it holds uses
    /// the same, as the collector reads each value alone.
    Operation *lastScanned = nullptr;
    Scan scan = {};
  };
  OpKind &kindOf(Operation *op);

  ParameterUseDefGraph &graph;
  SymTabEvaluationContext *context;
  ParameterCollector::Analysis &analysis;
  VerifyingParameterCollector collector;
  Operation *owner;
  NestedScopeMap &flat;
  llvm::DenseMap<OperationName, OpKind> kinds;
  /// Definitions whose value is given by regions, in the order met.
  llvm::SmallVector<std::pair<ParamDeclAttr, llvm::SmallVector<Region *, 1>>>
      regionDefinitions;
};

LogicalResult ParameterUseDefGraph::Builder::run() {
  if (owner && visit(owner).wasInterrupted())
    return failure();
  if (graph.region
          ->walk<WalkOrder::PreOrder>([&](Operation *op) { return visit(op); })
          .wasInterrupted())
    return failure();
  if (failed(classifyUses()) || failed(checkDefinitions()) ||
      failed(buildNestedScopes()) || failed(addRegionDefinitionUses()))
    return failure();
  return orderParams();
}

ParameterUseDefGraph::Builder::OpKind &
ParameterUseDefGraph::Builder::kindOf(Operation *op) {
  auto [it, inserted] = kinds.try_emplace(op->getName());
  if (inserted) {
    bool param = isa<ParamOpInterface>(op);
    // Constants and materialised values present what every op does, and
    // are the commonest parametric ops: they are read as the others are.
    it->second = {isa<DeclInterface>(op), param,
                  !param || isa<ParamConstantOp, ParamMaterializeOp>(op),
                  isa<GeneratorUserOpInterface>(op), isParametricByKind(op)};
  }
  return it->second;
}

WalkResult ParameterUseDefGraph::Builder::visit(Operation *op) {
  collector.setCurrentOp(op);
  bool declares = false;
  bool isOwner = op == owner;
  // Nothing below adds a kind: the reference stays valid.
  OpKind &kind = kindOf(op);
  auto declOp = kind.decl ? cast<DeclInterface>(op) : DeclInterface();
  // Constants and materialised values declare and define nothing, and are
  // scanned as the other ops are: their interface is asked only what the
  // scan keeps.
  bool constant = kind.param && kind.scansAll;
  auto paramOp =
      kind.param && !constant ? cast<ParamOpInterface>(op) : ParamOpInterface();

  // A nested declaration is a scope of its own: its regions get their own
  // graphs once this walk is done.
  bool skipRegions = declOp && !isOwner;
  if (skipRegions)
    for (Region &nested : op->getRegions())
      graph.nestedRegions.push_back(&nested);

  if (declOp && isOwner) {
    for (ParamDeclAttr decl : declOp.getAllParams()) {
      declares = true;
      if (failed(recordDecl(decl, op, graph.region)))
        return WalkResult::interrupt();
    }
    for (auto [index, decl] : llvm::enumerate(declOp.getInputParams())) {
      if (failed(recordDef(decl, op)))
        return WalkResult::interrupt();
      graph.definitions[decl.getName()].index = index;
    }
  }

  if (paramOp && !isOwner) {
    bool failedRecord = false;
    paramOp.walkDeclarations([&](ParamDeclAttr decl) {
      if (failedRecord)
        return;
      declares = true;
      failedRecord = failed(recordDecl(decl, op, graph.region));
    });
    int64_t made = 0;
    paramOp.walkDefinitions([&](ParamDeclAttr decl,
                                const ParamDefValue &value) {
      if (failedRecord)
        return;
      if (failed(recordDef(decl, op))) {
        failedRecord = true;
        return;
      }
      declares = true;
      ParamDefinition &definition = graph.definitions[decl.getName()];
      definition.index = made++;
      // Only the references matter for the order; the contextual flag and
      // the reach of the value are not asked here.
      bool contextual = false;
      uint64_t reach = 0;
      for (Attribute attr : value.values)
        collector.collectUsesFromAttr(attr, definition.uses, contextual, reach);
      if (!value.regions.empty())
        regionDefinitions.emplace_back(
            decl, llvm::SmallVector<Region *, 1>(value.regions.begin(),
                                                 value.regions.end()));
    });
    if (failedRecord)
      return WalkResult::interrupt();
  }

  llvm::SmallVector<ParamDeclRefAttr, 6> uses;
  bool contextual = false;
  uint64_t reach = 0;
  bool implicitlyParametric = false;
  auto onAttr = [&](Attribute attr) {
    collector.collectUsesFromAttr(attr, uses, contextual, reach);
  };
  auto onType = [&](Type type) {
    collector.collectUsesFromType(type, uses, contextual, reach);
  };
  if (paramOp && !kind.scansAll) {
    // What the owner's own regions see is asked of a declaration only.
    if (isOwner && declOp)
      paramOp.collectParameterUsesBelow(onAttr, onType);
    else
      paramOp.collectParameterUses(onAttr, onType);
  } else if (!skipRegions) {
    Scan fresh;
    Scan *found = &fresh;
    auto scan = [&](Scan &into) {
      scanAll(op, into);
      if (constant)
        into.implicitlyParametric =
            cast<ParamOpInterface>(op).isImplicitlyParametric();
    };
    if (op->getNumRegions() || isOwner) {
      scan(fresh);
    } else {
      if (!kind.lastScanned || !holdsTheSameAs(op, kind.lastScanned)) {
        kind.scan = Scan();
        scan(kind.scan);
        kind.lastScanned = op;
      }
      found = &kind.scan;
    }
    uses = found->uses;
    contextual = found->contextual;
    reach = found->reach;
    implicitlyParametric = found->implicitlyParametric;
  }

  if (collector.hasFailed())
    return WalkResult::interrupt();

  if (!uses.empty() || contextual) {
    if (!declares)
      graph.paramOps.push_back(op);
    graph.opUses[op] = std::move(uses);
  } else if (!declares && ((paramOp && paramOp.isImplicitlyParametric()) ||
                           implicitlyParametric || kind.generatorUser ||
                           kind.parametricByKind)) {
    graph.paramOps.push_back(op);
  }
  return skipRegions ? WalkResult::skip() : WalkResult::advance();
}

void ParameterUseDefGraph::Builder::scanAll(Operation *op, Scan &scan) {
  // The attributes are read one by one: building and uniquing the op's
  // dictionary would cost more than the scan. They are collected as the
  // dictionary's elements would be.
  for (Type type : op->getResultTypes())
    collector.collectUsesFromType(type, scan.uses, scan.contextual, scan.reach);
  for (Region &region : op->getRegions())
    if (!region.empty())
      for (BlockArgument arg : region.front().getArguments())
        collector.collectUsesFromType(arg.getType(), scan.uses, scan.contextual,
                                      scan.reach);
  llvm::SmallVector<NamedAttribute> attrs;
  getSortedAttrs(op, attrs);
  size_t usesBefore = scan.uses.size();
  bool innerContextual = false;
  uint64_t innerReach = 0;
  for (NamedAttribute attr : attrs)
    collector.collectUsesFromAttr(attr.getValue(), scan.uses, innerContextual,
                                  innerReach);
  if (scan.uses.size() == usesBefore && innerReach == 0)
    scan.contextual |= innerContextual;
  scan.reach = std::max(scan.reach, innerReach);
}

LogicalResult ParameterUseDefGraph::Builder::recordDecl(ParamDeclAttr decl,
                                                        Operation *op,
                                                        Region *in) {
  ParamDeclaration &record = graph.declarations[decl.getName()];
  // The op that owns several regions declares its parameters in each.
  if (!record.region || (record.op == op && record.region != in)) {
    record = {decl.getType(), op, in};
    return success();
  }
  InFlightDiagnostic diag = emitError(op->getLoc())
                            << "redeclaration of parameter "
                            << decl.getName().getValue();
  diag.attachNote(record.op->getLoc()) << "previous declaration here";
  return diag;
}

LogicalResult ParameterUseDefGraph::Builder::recordDef(ParamDeclAttr decl,
                                                       Operation *op) {
  ParamDefinition &record = graph.definitions[decl.getName()];
  if (record.op) {
    InFlightDiagnostic diag = emitError(op->getLoc())
                              << "redefinition of parameter "
                              << decl.getName().getValue();
    diag.attachNote(record.op->getLoc()) << "see previous definition here";
    return diag;
  }
  graph.orderedParams.push_back(decl.getName());
  record.op = op;
  return success();
}

LogicalResult ParameterUseDefGraph::Builder::classifyUses() {
  for (auto &[op, uses] : graph.opUses) {
    for (ParamDeclRefAttr use : uses) {
      auto found = graph.declarations.find(use.getName());
      if (found == graph.declarations.end()) {
        if (context)
          return op->emitOpError(
                     "invalid use of parameter with no declaration ")
                 << use.getName().getValue();
        graph.freeUses.insert(use);
        continue;
      }
      const ParamDeclaration &declaration = found->second;
      if (context && !isEqualCanon(declaration.type, use.getType())) {
        InFlightDiagnostic diag = op->emitOpError("reference to parameter ")
                                  << use.getName().getValue()
                                  << " with incorrect type " << use.getType();
        diag.attachNote(declaration.op->getLoc())
            << "parameter defined with type " << declaration.type;
        return diag;
      }
      if (!graph.isLocal(declaration))
        graph.freeUses.insert(use);
    }
  }
  return success();
}

LogicalResult ParameterUseDefGraph::Builder::checkDefinitions() {
  // The declarations are kept in the order the walk met them, so the first
  // missing definition reported is the same on every run.
  for (auto &[name, declaration] : graph.declarations)
    if (graph.isLocal(declaration) && !graph.definitions.count(name))
      return emitError(declaration.op->getLoc())
             << "parameter " << name.getValue() << " has no definition";
  return success();
}

LogicalResult ParameterUseDefGraph::Builder::buildNestedScopes() {
  for (Region *nested : graph.nestedRegions) {
    auto nestedGraph = std::make_unique<ParameterUseDefGraph>(nested);
    nestedGraph->declarations = graph.declarations;
    // Moving each level's scopes up to the level above would cost the
    // square of the depth of a chain of nested scopes.
    if (failed(Builder(*nestedGraph, context, analysis, flat).run()))
      return failure();
    if (nestedGraph->freeUses.empty())
      if (auto declOp = dyn_cast<DeclInterface>(nested->getParentOp()))
        declOp.notifyKnownIsolatedFromAbove(nested->getRegionNumber());
    for (ParamDeclRefAttr use : nestedGraph->freeUses)
      if (!graph.lookupLocalDeclaration(use.getName()))
        graph.freeUses.insert(use);
    flat[nested] = std::move(nestedGraph);
  }
  return success();
}

LogicalResult ParameterUseDefGraph::Builder::addRegionDefinitionUses() {
  for (auto &[decl, regions] : regionDefinitions) {
    ParamDefinition &definition = graph.definitions[decl.getName()];
    for (Region *defining : regions) {
      auto found = flat.find(defining);
      if (found == flat.end())
        llvm::report_fatal_error("didn't visit nested body?");
      definition.uses.append(found->second->freeUses.begin(),
                             found->second->freeUses.end());
    }
  }
  return success();
}

LogicalResult ParameterUseDefGraph::Builder::orderParams() {
  const ParameterUseDefGraph *view = &graph;
  llvm::SmallVector<StringAttr, 6> ordered;
  for (auto it = llvm::scc_begin(view); !it.isAtEnd(); ++it) {
    const std::vector<ParameterUseDefGraphNode> &component = *it;
    if (it.hasCycle()) {
      emitCycleError(component);
      return failure();
    }
    if (component.size() != 1)
      llvm::report_fatal_error("acyclic component with several parameters");
    StringAttr name = component.front().name;
    if (name && graph.lookupLocalDeclaration(name))
      ordered.push_back(name);
  }
  graph.orderedParams = std::move(ordered);
  return success();
}

void ParameterUseDefGraph::Builder::emitCycleError(
    llvm::ArrayRef<ParameterUseDefGraphNode> component) {
  using Traits = llvm::GraphTraits<const ParameterUseDefGraph *>;
  llvm::SmallDenseSet<StringAttr, 8> members;
  for (const ParameterUseDefGraphNode &node : component)
    members.insert(node.name);

  // Follow the first child inside the component until a name repeats; the
  // steps from its first visit on form the cycle.
  llvm::SmallVector<StringAttr> steps;
  llvm::SmallDenseMap<StringAttr, size_t, 8> stepOf;
  ParameterUseDefGraphNode current = component.front();
  while (true) {
    auto [seen, inserted] = stepOf.try_emplace(current.name, steps.size());
    if (!inserted) {
      steps.erase(steps.begin(), steps.begin() + seen->second);
      break;
    }
    steps.push_back(current.name);
    auto next = llvm::find_if(llvm::make_range(Traits::child_begin(current),
                                               Traits::child_end(current)),
                              [&](ParameterUseDefGraphNode child) {
                                return members.contains(child.name);
                              });
    if (next == Traits::child_end(current))
      llvm::report_fatal_error("cycle without a next parameter");
    current = *next;
  }

  Location loc =
      owner ? owner->getLoc() : UnknownLoc::get(graph.region->getContext());
  InFlightDiagnostic diag =
      emitError(loc)
      << "cyclic reference between expressions defining and using parameters";
  for (auto [position, name] : llvm::enumerate(steps)) {
    StringRef tail = steps.size() == 1 ? ", which references itself"
                     : position + 1 < steps.size()
                         ? ", which references the expression:"
                         : ", which references the first expression";
    diag.attachNote(graph.definitions.find(name)->second.op->getLoc())
        << "parameter " << name.getValue() << " is defined here" << tail;
  }
}

//===----------------------------------------------------------------------===//
// The graph
//===----------------------------------------------------------------------===//

ParameterUseDefGraph::ParameterUseDefGraph(ParameterUseDefGraph &&other)
    : declarations(std::move(other.declarations)),
      definitions(std::move(other.definitions)), region(other.region),
      paramOps(std::move(other.paramOps)),
      orderedParams(std::move(other.orderedParams)),
      freeUses(std::move(other.freeUses)), opUses(std::move(other.opUses)),
      nestedRegions(std::move(other.nestedRegions)),
      nestedScopes(std::move(other.nestedScopes)) {
  other.clear();
}

ParameterUseDefGraph &
ParameterUseDefGraph::operator=(ParameterUseDefGraph &&other) {
  if (this == &other)
    return *this;
  declarations = std::move(other.declarations);
  definitions = std::move(other.definitions);
  region = other.region;
  paramOps = std::move(other.paramOps);
  orderedParams = std::move(other.orderedParams);
  freeUses = std::move(other.freeUses);
  opUses = std::move(other.opUses);
  nestedRegions = std::move(other.nestedRegions);
  nestedScopes = std::move(other.nestedScopes);
  other.clear();
  return *this;
}

ParameterUseDefGraph::~ParameterUseDefGraph() = default;

void ParameterUseDefGraph::clear() {
  declarations.clear();
  definitions.clear();
  region = nullptr;
  paramOps.clear();
  orderedParams.clear();
  freeUses.clear();
  opUses.clear();
  nestedRegions.clear();
  nestedScopes.clear();
}

LogicalResult
ParameterUseDefGraph::calculate(ParameterCollector::Analysis &analysis) {
  return calculateOrVerify(nullptr, analysis);
}

LogicalResult
ParameterUseDefGraph::verify(SymTabEvaluationContext *context,
                             ParameterCollector::Analysis &analysis) {
  return calculateOrVerify(context, analysis);
}

LogicalResult ParameterUseDefGraph::calculateOrVerify(
    SymTabEvaluationContext *context, ParameterCollector::Analysis &analysis) {
  if (!region)
    llvm::report_fatal_error("parameter use-def graph without a region");
  return Builder(*this, context, analysis, nestedScopes).run();
}

bool ParameterUseDefGraph::isLocal(const ParamDeclaration &declaration) const {
  return declaration.region && (declaration.region == region ||
                                region->isProperAncestor(declaration.region));
}

const ParamDeclaration *
ParameterUseDefGraph::lookupLocalDeclaration(StringAttr name) const {
  auto found = declarations.find(name);
  if (found == declarations.end() || !isLocal(found->second))
    return nullptr;
  return &found->second;
}

const ParameterUseDefGraph *
ParameterUseDefGraph::getNestedGraph(Region *nested) const {
  auto found = nestedScopes.find(nested);
  return found == nestedScopes.end() ? nullptr : found->second.get();
}

/// The region of the copied IR: the parent of the copy of its first block.
/// An empty region has no block to follow; it is found as the same region
/// of the copy of its owner.
static Region *mapRegion(Region *region, const IRMapping &mapping) {
  if (!region)
    return nullptr;
  if (!region->empty())
    return mapping.lookupOrDefault(&region->front())->getParent();
  Operation *owner = region->getParentOp();
  if (!owner)
    return region;
  Operation *copied = mapping.lookupOrDefault(owner);
  if (copied == owner || copied->getNumRegions() <= region->getRegionNumber())
    return region;
  return &copied->getRegion(region->getRegionNumber());
}

ParameterUseDefGraph
ParameterUseDefGraph::copy(const IRMapping &mapping) const {
  ParameterUseDefGraph result(mapRegion(region, mapping));
  for (const auto &[name, declaration] : declarations)
    result.declarations.insert(
        {name,
         {declaration.type, mapping.lookupOrDefault(declaration.op),
          mapRegion(declaration.region, mapping)}});
  for (const auto &[name, definition] : definitions)
    result.definitions.try_emplace(
        name, ParamDefinition{definition.index,
                              mapping.lookupOrDefault(definition.op),
                              definition.uses});
  result.paramOps.reserve(paramOps.size());
  for (Operation *op : paramOps)
    result.paramOps.push_back(mapping.lookupOrDefault(op));
  result.orderedParams = orderedParams;
  result.freeUses = freeUses;
  for (const auto &[op, uses] : opUses)
    result.opUses.insert({mapping.lookupOrDefault(op), uses});
  for (Region *nested : nestedRegions)
    result.nestedRegions.push_back(mapRegion(nested, mapping));
  for (const auto &[nested, nestedGraph] : nestedScopes)
    result.nestedScopes.try_emplace(
        mapRegion(nested, mapping),
        std::make_unique<ParameterUseDefGraph>(nestedGraph->copy(mapping)));
  return result;
}

FunctionParameterUseDefGraph::~FunctionParameterUseDefGraph() = default;

LogicalResult FunctionParameterUseDefGraph::calculate(
    ParameterCollector::Analysis &analysis) {
  if (failed(ParameterUseDefGraph::calculate(analysis)))
    return failure();
  hasParams = false;
  allParamOps.clear();
  collectAllParamOps(*this);
  return success();
}

void FunctionParameterUseDefGraph::collectAllParamOps(
    const ParameterUseDefGraph &graph) {
  allParamOps.insert(graph.getParamOps().begin(), graph.getParamOps().end());
  hasParams |= !graph.getOrderedParams().empty();
  for (const auto &entry : graph.getNestedScopes())
    collectAllParamOps(*entry.second);
}

//===----------------------------------------------------------------------===//
// The dependency view
//===----------------------------------------------------------------------===//

ParameterUseDefGraphNodeIterator::ParameterUseDefGraphNodeIterator(
    ParameterUseDefGraphNode node, bool atEnd)
    : node(node), isEnd(atEnd) {
  if (atEnd)
    return;
  const ParameterUseDefGraph &graph = *node.graph;
  if (!node.name) {
    names = graph.getOrderedParams();
  } else if (graph.lookupLocalDeclaration(node.name)) {
    auto found = graph.getDefinitions().find(node.name);
    if (found != graph.getDefinitions().end())
      uses = found->second.uses;
  }
}

ParameterUseDefGraphNode ParameterUseDefGraphNodeIterator::operator*() const {
  StringAttr child = names.empty() ? uses[position].getName() : names[position];
  return {node.graph, child};
}
