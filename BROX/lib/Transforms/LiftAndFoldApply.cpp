//===- LiftAndFoldApply.cpp - Apply expressions as named definitions ------===//
//
// Every `apply` parameter expression in the attributes and types of a
// generator's IR gets a `brox.param.apply` of its own at the start of the
// declaration region being processed, and is replaced by a reference to the
// parameter that op defines. A scope stack of the declaration regions being
// processed maps each expression met to its replacement, so that an equal
// expression reuses the definition of the innermost region that sees all of
// its parameters. Generators are processed in parallel.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "GeneratorGraphs.h"

#include "Dialect/BROX/IR/BROXAttrInterfaces.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/BROX/IR/BROXTypeInterfaces.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "IR/Support/OpAttributes.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/SaveAndRestore.h"

#include <atomic>
#include <string>
#include <utility>

namespace Q::BROX {
#define GEN_PASS_DEF_LIFTANDFOLDAPPLY
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

struct Scope {
  Region *region;
  llvm::DenseMap<Attribute, Attribute> lifted;
};

/// The op of a block that holds an op nested below it, as
/// `Block::findAncestorOpInBlock` finds it, with the answer kept for every
/// block walked through: a constant the folder moved up is used at any depth
/// of a body nested once per line, and a walk up from each use would cost
/// the square of the body. The pass adds ops but no blocks, so what is known
/// stays true.
class AncestorsInBlock {
public:
  Operation *lookup(Block *block, Operation *op) {
    if (op->getBlock() == block)
      return op;
    llvm::SmallVector<Block *, 8> walked;
    Operation *found = nullptr;
    for (Block *at = op->getBlock(); at;) {
      if (auto known = ancestors.find({block, at}); known != ancestors.end()) {
        found = known->second;
        break;
      }
      walked.push_back(at);
      Operation *owner = at->getParentOp();
      if (!owner)
        break;
      if (owner->getBlock() == block) {
        found = owner;
        break;
      }
      at = owner->getBlock();
    }
    for (Block *at : walked)
      ancestors[{block, at}] = found;
    return found;
  }

private:
  llvm::DenseMap<std::pair<Block *, Block *>, Operation *> ancestors;
};

/// What one generator's walk shares across its regions.
struct GeneratorState {
  ParameterCollector &collector;
  llvm::SmallVector<Scope> scopes;
  unsigned liftedNames = 0;
  uint64_t reuses = 0;
  ParameterUseDefGraph &rootGraph;
  AncestorsInBlock ancestors;
};

/// Where `op`'s code stands: its own location, or, for a constant the
/// folder moved up and left without one, the first op of its block that
/// uses it.
static Location whereUsed(Operation *op, AncestorsInBlock &ancestors) {
  if (!isa<UnknownLoc>(op->getLoc()) || !op->getBlock())
    return op->getLoc();
  Operation *first = nullptr;
  for (Operation *user : op->getUsers())
    if (Operation *inBlock = ancestors.lookup(op->getBlock(), user))
      if (!first || inBlock->isBeforeInBlock(first))
        first = inBlock;
  return first ? first->getLoc() : op->getLoc();
}

/// The rewriter of one declaration region. Results are memoised with the
/// number of apply expressions met inside them, so that a repeated value
/// counts the reuses its first rewrite would have counted.
class RegionLifter {
public:
  RegionLifter(GeneratorState &state, ParameterUseDefGraph &graph,
               ImplicitLocOpBuilder &builder)
      : state(state), graph(graph), builder(builder) {}

  Attribute replace(Attribute attr) {
    uint64_t applies = 0;
    return replace(attr, applies);
  }
  /// Most ops have a file range of their own, which holds no apply: it is
  /// not worth a place in the memo.
  Location replace(Location loc) {
    if (isa<FileLineColRange>(loc))
      return loc;
    return cast<LocationAttr>(replace(Attribute(loc)));
  }
  Type replace(Type type) {
    uint64_t applies = 0;
    return replace(type, applies);
  }

  /// The op's attributes, location and types, and those of the arguments
  /// of its regions' blocks unless the op is a declaration: its regions are
  /// scopes of their own.
  void replaceElementsIn(Operation *op, bool attrs, bool locs, bool types) {
    // Every value an op like one left unchanged holds is memoised as
    // unchanged, with no apply inside; a file range holds none either.
    bool all = attrs && types;
    if (all && (!locs || isa<FileLineColRange>(op->getLoc())) &&
        unchanged.isLikeLastNoted(op))
      return;
    // An apply lifted out of the op is evaluated where the op's code stands:
    // its failure is reported at that line, not at the declaration.
    llvm::SaveAndRestore<std::optional<Location>> restore(
        useLoc, whereUsed(op, state.ancestors));
    bool changed = false;
    uint64_t applies = 0;
    if (attrs)
      (void)replaceAttrs(op, [&](Attribute attr) {
        Attribute replaced = replace(attr, applies);
        changed |= replaced != attr;
        return replaced;
      });
    if (locs)
      op->setLoc(replace(op->getLoc()));
    if (types)
      for (OpResult result : op->getResults()) {
        Type replaced = replace(result.getType(), applies);
        changed |= replaced != result.getType();
        result.setType(replaced);
      }
    if (all && !changed && !applies)
      unchanged.note(op);
    if (isa<DeclInterface>(op))
      return;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments()) {
          if (locs)
            arg.setLoc(replace(arg.getLoc()));
          if (types)
            arg.setType(replace(arg.getType()));
        }
  }

  /// Before each op when the region has no declaration above it.
  void moveInsertionBefore(Operation *op) {
    builder.setInsertionPoint(op);
    builder.setLoc(op->getLoc());
  }

private:
  template <typename T> T replace(T value, uint64_t &applies) {
    if (!value || Q::BROX::detail::isParameterLeaf(value))
      return value;
    const void *key = value.getAsOpaquePointer();
    if (auto it = memo.find(key); it != memo.end()) {
      // Every apply inside is met again and answered from a scope map.
      state.reuses += it->second.second;
      applies += it->second.second;
      return T::getFromOpaquePointer(it->second.first);
    }
    uint64_t inside = 0;
    T result = replaceNode(value, inside);
    memo.try_emplace(key, result.getAsOpaquePointer(), inside);
    applies += inside;
    return result;
  }

  template <typename T> T rebuild(T value, uint64_t &applies) {
    llvm::SmallVector<Attribute, 16> attrs;
    llvm::SmallVector<Type, 16> types;
    bool changed = false;
    value.walkImmediateSubElements(
        [&](Attribute sub) {
          Attribute replaced = replace(sub, applies);
          changed |= replaced != sub;
          attrs.push_back(replaced);
        },
        [&](Type sub) {
          Type replaced = replace(sub, applies);
          changed |= replaced != sub;
          types.push_back(replaced);
        });
    return changed ? value.replaceImmediateSubElements(attrs, types) : value;
  }

  Type replaceNode(Type type, uint64_t &applies) {
    // A binder of input parameters means something else inside.
    if (auto scope = dyn_cast<ParameterScopeTypeInterface>(type);
        scope && !scope.getInputParamTypes().empty())
      return type;
    return rebuild(type, applies);
  }

  Attribute replaceNode(Attribute attr, uint64_t &applies) {
    if (auto scope = dyn_cast<ParameterScopeAttrInterface>(attr);
        scope && !scope.getInputParamTypes().empty())
      return attr;
    if (auto bind = dyn_cast<BindParamsAttr>(attr))
      return replaceBindParams(bind, applies);
    if (auto expr = dyn_cast<ParamOperatorAttr>(attr)) {
      // Evaluated only under its condition: lifting would evaluate it
      // always.
      if (expr.getOpcode() == POC::cond)
        return attr;
      if (expr.getOpcode() == POC::apply) {
        Attribute lifted = lift(expr);
        if (lifted != expr)
          ++applies;
        return lifted;
      }
    }
    return rebuild(attr, applies);
  }

  TypedAttr replaceTyped(TypedAttr value, uint64_t &applies) {
    auto replaced =
        dyn_cast_if_present<TypedAttr>(replace(Attribute(value), applies));
    if (!replaced)
      llvm::report_fatal_error("parameter value replaced by an untyped value");
    return replaced;
  }

  Attribute replaceBindParams(BindParamsAttr bind, uint64_t &applies) {
    TypedAttr generator = replaceTyped(bind.getGenerator(), applies);
    llvm::SmallVector<TypedAttr> values;
    auto generatorType = dyn_cast<GeneratorType>(generator.getType());
    for (auto [index, value] : llvm::enumerate(bind.getParamValues())) {
      TypedAttr replaced = replaceTyped(value, applies);
      if (generatorType && index < generatorType.getInputParamTypes().size()) {
        // The input's type may refer to the inputs before it.
        ParameterEvaluator bound{ArrayRef<TypedAttr>(values)};
        Type expected =
            bound.replace(generatorType.getInputParamTypes()[index]);
        if (expected && replaced.getType() != expected)
          replaced = cast<TypedAttr>(ParamOperatorAttr::get(
              bind.getContext(), POC::rebind, {replaced}, expected));
      }
      values.push_back(replaced);
    }
    TypedAttr rebuilt = BindParamsAttr::get(bind.getContext(), generator,
                                            values, bind.getDischarged());
    return rebuilt ? Attribute(rebuilt) : Attribute(bind);
  }

  Attribute lift(ParamOperatorAttr expr) {
    Scope &innermost = state.scopes.back();
    if (Attribute found = innermost.lifted.lookup(expr)) {
      ++state.reuses;
      return found;
    }
    Region *target = findTargetRegion(expr);
    // It uses a parameter this region does not see (one of a nested
    // declaration's own inputs, met in that declaration's signature): it
    // can only be defined inside, so it stays.
    if (!target)
      return expr;
    Attribute answer = findOuterDefinition(expr, target);
    if (answer) {
      ++state.reuses;
    } else {
      uint64_t nested = 0;
      Type type = replace(expr.getType(), nested);
      ArrayRef<TypedAttr> operands = expr.getOperands();
      TypedAttr callee = replaceTyped(operands.front(), nested);
      llvm::SmallVector<TypedAttr> arguments;
      for (TypedAttr operand : operands.drop_front())
        arguments.push_back(replaceTyped(operand, nested));
      auto decl = ParamDeclAttr::get(
          builder.getStringAttr("(lifted)apply_" +
                                std::to_string(state.liftedNames++)),
          type);
      ParamApplyOp::create(static_cast<OpBuilder &>(builder),
                           useLoc.value_or(builder.getLoc()), decl, callee,
                           arguments);
      answer = ParamDeclRefAttr::get(decl);
    }
    // The scope map may have grown while the operands were lifted.
    state.scopes.back().lifted[expr] = answer;
    return answer;
  }

  /// The innermost region that declares a parameter `expr` uses, or the
  /// generator body; null when a parameter it uses is not visible here.
  Region *findTargetRegion(ParamOperatorAttr expr) {
    Region *target = state.rootGraph.getRegion();
    llvm::SmallVector<ParamDeclRefAttr, 6> uses;
    bool contextual = false;
    uint64_t reach = 0;
    state.collector.collectUsesFromAttr(expr, uses, contextual, reach);
    for (ParamDeclRefAttr use : uses) {
      auto found = graph.getDeclarations().find(use.getName());
      if (found == graph.getDeclarations().end())
        return nullptr;
      Region *declaring = found->second.region;
      if (declaring && target->isProperAncestor(declaring))
        target = declaring;
    }
    return target;
  }

  /// The definition of `expr` in an enclosing region up to `target`, or
  /// null.
  Attribute findOuterDefinition(ParamOperatorAttr expr, Region *target) {
    for (Scope &scope : llvm::drop_begin(llvm::reverse(state.scopes))) {
      if (Attribute found = scope.lifted.lookup(expr))
        return found;
      if (scope.region == target)
        break;
    }
    // The innermost region itself may be the target: then no outer one
    // can be searched.
    return nullptr;
  }

  GeneratorState &state;
  ParameterUseDefGraph &graph;
  ImplicitLocOpBuilder &builder;
  /// The location of the op whose elements are being rewritten.
  std::optional<Location> useLoc;
  llvm::DenseMap<const void *, std::pair<const void *, uint64_t>> memo;
  /// The ops without regions that all their attributes and result types
  /// left as they were.
  Q::UnchangedOps unchanged;
};

void liftAndFoldApply(Region &region, GeneratorState &state,
                      ParameterUseDefGraph &graph);

/// Walks the ops of `region` in pre-order, from `first` on in its entry
/// block (from its start when null), handing each nested declaration region to
/// its own lifter.
void walkOps(Region &region, Operation *first, RegionLifter &lifter,
             GeneratorState &state, bool insertBeforeEach) {
  for (Block &block : region) {
    auto begin = &block == &region.front() && first ? Block::iterator(first)
                                                    : block.begin();
    for (Operation &op :
         llvm::make_early_inc_range(llvm::make_range(begin, block.end()))) {
      if (insertBeforeEach)
        lifter.moveInsertionBefore(&op);
      lifter.replaceElementsIn(&op, true, true, true);
      if (isa<DeclInterface>(op)) {
        for (Region &nested : op.getRegions()) {
          ParameterUseDefGraph *nestedGraph =
              state.rootGraph.getNestedGraph(&nested);
          if (!nestedGraph)
            llvm::report_fatal_error("nested region without a parameter graph");
          liftAndFoldApply(nested, state, *nestedGraph);
        }
        continue;
      }
      for (Region &nested : op.getRegions())
        walkOps(nested, nullptr, lifter, state, insertBeforeEach);
    }
  }
}

void liftAndFoldApply(Region &region, GeneratorState &state,
                      ParameterUseDefGraph &graph) {
  if (region.empty())
    return;
  // Lifted ops go before this one; the walk starts here, past them.
  Operation *first = region.front().empty() ? nullptr : &region.front().front();
  state.scopes.emplace_back();
  state.scopes.back().region = &region;

  Operation *parent = region.getParentOp();
  ImplicitLocOpBuilder builder(parent->getLoc(), parent->getContext());
  bool insertBeforeEach = false;
  Operation *ancestor = parent;
  while (ancestor && !isa<DeclInterface>(ancestor))
    ancestor = ancestor->getParentOp();
  if (ancestor) {
    Region *holding = &region;
    while (holding->getParentOp() != ancestor)
      holding = holding->getParentOp()->getParentRegion();
    builder.setLoc(ancestor->getLoc());
    builder.setInsertionPointToStart(&holding->front());
  } else {
    insertBeforeEach = true;
  }

  RegionLifter lifter(state, graph, builder);
  if (auto generator = dyn_cast<GeneratorOp>(parent)) {
    // The signature (function type, input parameters, the body's argument
    // types) must stay the one `funcTypeGenerator` states over the inputs,
    // which a body-local definition cannot take part in: only locations and
    // decorators lift.
    lifter.replaceElementsIn(generator, /*attrs=*/false, /*locs=*/true,
                             /*types=*/false);
    if (Attribute value = generator->getAttr("decorators")) {
      Attribute replaced = lifter.replace(value);
      if (replaced != value)
        generator->setAttr("decorators", replaced);
    }
  }
  if (first)
    walkOps(region, first, lifter, state, insertBeforeEach);
  state.scopes.pop_back();
}

struct LiftAndFoldApplyPass
    : Q::BROX::impl::LiftAndFoldApplyBase<LiftAndFoldApplyPass> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    auto &cache = getAnalysis<ParameterCollector::Analysis>();
    std::atomic<uint64_t> total(0);
    bool built = forEachGeneratorGraph(
        module, cache,
        [&](GeneratorOp generator, ParameterUseDefGraph &graph,
            ParameterCollector::Analysis &workerCache) {
          ParameterCollector collector(workerCache);
          GeneratorState state{collector, {}, 0, 0, graph, {}};
          liftAndFoldApply(generator.getBodyRegion(), state, graph);
          total.fetch_add(state.reuses);
        });
    // The ops it adds define new parameters: only what does not look at
    // them survives.
    markAnalysesPreserved<ParameterCollector::Analysis, SymbolTableAnalysis>();
    numDedupedApplies = total.load();
    if (!built)
      signalPassFailure();
  }
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createLiftAndFoldApply() {
  return std::make_unique<LiftAndFoldApplyPass>();
}
