//===- Mem2Reg.cpp - Stack slots to SSA values ----------------------------===//
//
// A stack slot that is only loaded, stored, named by lifetime markers and
// described by debug values becomes SSA values. Each region is walked once
// in order with the current value of every promoted slot; structured
// control flow stands in for a dominance computation: a node that stores to
// a slot somewhere inside it gets the slot's value as a new loop-carried
// input where a region is re-entered, forwarded by the terminators the CFG
// analysis names, and as a new trailing result. A node after which the slot
// is never read passes nothing on: a variable assigned at every level of a
// nest and read only in its innermost level, as a `with` statement's
// targets are, would otherwise cross every level around its assignment.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "StackSlots.h"

#include "BROX/TransformUtils/Inlining.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoExprs.h"
#include "Dialect/DebugInfo/IR/DebugInfoOps.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/HLCF/Analysis/CFGAnalysis.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <memory>

namespace Q::BROX {
#define GEN_PASS_DEF_MEM2REG
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::POP;
using namespace Q::HLCF;

namespace {

struct PassStats {
  uint32_t allocs = 0;
  uint32_t loads = 0;
  uint32_t stores = 0;
};

/// The subprogram a scope belongs to, through its lexical blocks.
DebugInfo::DISubprogramAttr subprogramOf(Attribute scope) {
  while (auto block =
             llvm::dyn_cast_if_present<DebugInfo::DILexicalBlockAttr>(scope))
    scope = block.getScope();
  return llvm::dyn_cast_if_present<DebugInfo::DISubprogramAttr>(scope);
}

ErrorOr<DebugInfo::DIExprAttr> mem2RegLeafConversion(Type type) {
  auto pointer = llvm::dyn_cast<PointerType>(type);
  if (!pointer)
    return Error("expected ir type to be a pointer type");
  // Where the expression had the slot's address, it now has the value.
  return DebugInfo::DIRefOfExprAttr::get(
      DebugInfo::DIIRValueExprAttr::get(pointer.getElementType()), type);
}

struct PromotedStackAlloc {
  struct DebugValue {
    DebugInfo::DILocalVariableAttr variable;
    DebugInfo::DIExprAttr expression;
  };

  /// Sets the current value and restates the slot's variables after `op`,
  /// once for each debug scope of `op`'s location whose subprogram has one,
  /// at that scope's position in the inlining history.
  void updateValue(Operation *op, Value value) {
    current = value;
    if (debugValues.empty())
      return;
    OpBuilder builder = OpBuilder::atBlockBegin(op->getBlock());
    builder.setInsertionPointAfter(op);
    std::optional<Location> accumulated;
    auto extend = [&](Location location) {
      accumulated =
          accumulated ? CallSiteLoc::get(location, *accumulated) : location;
    };
    (void)DebugInfo::walkLocation(
        op->getLoc(), DebugInfo::LocWalkPolicy::CallerFirst,
        [&](Location location) {
          if (llvm::isa<FileLineColRange>(location)) {
            extend(location);
            return WalkResult::advance();
          }
          auto fused = llvm::dyn_cast<FusedLoc>(location);
          auto scope = fused
                           ? llvm::dyn_cast_if_present<DebugInfo::DIScopeAttr>(
                                 fused.getMetadata())
                           : DebugInfo::DIScopeAttr();
          if (!scope)
            return WalkResult::advance();
          extend(location);
          auto it = debugValues.find(subprogramOf(scope));
          if (it != debugValues.end())
            DebugInfo::ValueOp::create(builder, *accumulated, value,
                                       it->second.variable,
                                       it->second.expression);
          return WalkResult::skip();
        });
  }

  /// The current value; a never-written slot reads as uninitialised memory,
  /// made right before `at` and kept until the next store.
  Value getCurrValueOrUndef(StackAllocationOp slot, Operation *at) {
    if (current)
      return current;
    OpBuilder builder(at);
    auto constant = ParamConstantOp::create(
        builder, at->getLoc(), UninitMemAttr::get(getAllocType(slot)));
    updateValue(constant, constant.getResult());
    return current;
  }

  Value current;
  llvm::DenseMap<DebugInfo::DISubprogramAttr, DebugValue> debugValues;
  /// The region scope in which the slot was last saved or added.
  unsigned scope = 0;
};

using PromotionState = llvm::MapVector<StackAllocationOp, PromotedStackAlloc>;
using TerminatorPlan =
    llvm::DenseMap<Operation *, llvm::SmallVector<StackAllocationOp, 2>>;

/// Whether every op from `user`'s parent up to, and without, `limit` is
/// one `accept` takes. The ops of a walk that succeeded go to `accepted`,
/// and a later walk stops at the first of them: the users of one slot cost
/// the ops between them and the slot once, not once a user, which in a
/// chain of arms nested one in the other would be the square of the arms.
template <typename Accept>
bool ancestorsAccepted(Operation *user, Operation *limit,
                       llvm::SmallPtrSetImpl<Operation *> &accepted,
                       Accept accept) {
  llvm::SmallVector<Operation *, 8> walked;
  for (Operation *op = user->getParentOp(); op != limit;
       op = op->getParentOp()) {
    if (!op)
      return false;
    if (accepted.contains(op))
      break;
    if (!accept(op))
      return false;
    walked.push_back(op);
  }
  accepted.insert(walked.begin(), walked.end());
  return true;
}

/// Whether the debug value `value` of a slot only names the variable that
/// a store right after it, in its block, fills: a `var x = ...` or a `with`
/// target says where its variable lives just before storing it. What it
/// would show up to that store is the value before it, which is not read:
/// counted as a read, it would carry the slot around every loop and out of
/// every node holding the store. The look ahead is bounded, and anything
/// else touching the slot first makes it a real restatement.
bool namesStoredVariable(DebugInfo::ValueOp value) {
  Value address = value.getValue();
  unsigned budget = 8;
  for (Operation *op = value->getNextNode(); op && budget;
       op = op->getNextNode(), --budget) {
    if (op->getNumRegions())
      return false;
    if (!llvm::is_contained(op->getOperands(), address))
      continue;
    if (llvm::isa<StackAllocLifetimeStartOp, StackAllocLifetimeEndOp>(op))
      continue;
    auto store = llvm::dyn_cast<StoreOp>(op);
    return store && store.getPtr() == address && store.getValue() != address &&
           !isVolatileFlag(store.getProperties().isVolatile);
  }
  return false;
}

/// Whether every use of `slot` is an access the walk can replace.
bool isPromotable(StackAllocationOp slot) {
  Value address = slot.getResult();
  Operation *limit = slot->getParentOp();
  // A user joins the slot's block through structured control flow alone;
  // a node that stores the slot passes its value on as a new result, which
  // only a node with variadic results can take: keep the slot in memory
  // rather than fail halfway through.
  llvm::SmallPtrSet<Operation *, 16> joined, takeResults;
  auto isNode = [](Operation *op) { return llvm::isa<ControlFlowNode>(op); };
  auto takesResults = [](Operation *op) {
    return !llvm::isa<ControlFlowNode>(op) ||
           op->hasTrait<OpTrait::VariadicResults>();
  };
  for (OpOperand &use : address.getUses()) {
    Operation *user = use.getOwner();
    if (llvm::isa<StackAllocLifetimeStartOp, StackAllocLifetimeEndOp>(user))
      continue;
    if (!ancestorsAccepted(user, limit, joined, isNode))
      return false;
    if (auto load = llvm::dyn_cast<LoadOp>(user)) {
      if (isVolatileFlag(load.getProperties().isVolatile))
        return false;
      continue;
    }
    if (llvm::isa<DebugInfo::ValueOp>(user))
      continue;
    auto store = llvm::dyn_cast<StoreOp>(user);
    if (!store || store.getValue() == address ||
        isVolatileFlag(store.getProperties().isVolatile))
      return false;
    if (!ancestorsAccepted(store, limit, takeResults, takesResults))
      return false;
  }
  return true;
}

class RegionPromoter {
public:
  RegionPromoter(Region &root, llvm::function_ref<const CFGAnalysis &()> getCFG,
                 DebugInfo::DIExprLeafReplacer &replacer, PassStats &stats)
      : root(root), getCFG(getCFG), replacer(replacer), stats(stats) {}

  LogicalResult processRegion(Region &region);

  /// Erases the slots still held.
  void eraseSlots() { eraseSlotsFrom(0); }

  bool replacedNode = false;

private:
  /// What leaving a node's region undoes: the slots added in it and the
  /// changes to the slots from outside it. One state serves the whole
  /// walk; a copy of it for each region would cost the slots in scope at
  /// every node, the square of a body nested once per line.
  struct Scope {
    unsigned outer;
    size_t numSlots;
    size_t numSaved;
  };

  Scope enterScope() {
    Scope entered{scope, state.size(), saved.size()};
    scope = ++numScopes;
    return entered;
  }
  void leaveScope(const Scope &entered);
  void eraseSlotsFrom(size_t first);

  /// The promotion of `slot`, to be changed: as it stood when the current
  /// scope was entered, it is saved first.
  PromotedStackAlloc &change(PromotionState::iterator it) {
    if (it->second.scope != scope) {
      saved.push_back({it->first, it->second});
      it->second.scope = scope;
    }
    return it->second;
  }
  PromotedStackAlloc &change(StackAllocationOp slot) {
    return change(state.find(slot));
  }
  /// The promoted slot `address` names, or the end of the state.
  PromotionState::iterator findSlot(Value address) {
    auto slot = address.getDefiningOp<StackAllocationOp>();
    return slot ? state.find(slot) : state.end();
  }

  /// A node whose regions are walked in turn, each in a scope of its own.
  struct NodeWalk {
    ControlFlowNode node;
    llvm::SmallVector<StackAllocationOp, 2> variants;
    llvm::SmallVector<bool, 2> reentered;
    llvm::SmallVector<bool, 2> enteredFromNode;
    unsigned nextRegion = 0;
    bool inRegion = false;
    bool variantsInserted = false;
    Scope entered;
  };
  /// What the walk is in: the rest of a block, or a node between its
  /// regions. The walk keeps them on a stack of its own rather than the
  /// thread's: an `elif` chain is an `hlcf.if` nested in the else region of
  /// the one before, once per arm.
  struct Frame {
    Block *block = nullptr;
    Block::iterator next;
    std::unique_ptr<NodeWalk> walk;
  };

  LogicalResult pushRegion(llvm::SmallVectorImpl<Frame> &stack, Region &region);
  LogicalResult processOp(llvm::SmallVectorImpl<Frame> &stack, Operation &op);
  std::unique_ptr<NodeWalk> beginNode(ControlFlowNode node);
  /// Enters the next region of `walk`, or returns null after the last.
  Region *enterNextRegion(NodeWalk &walk);
  LogicalResult finishNode(NodeWalk &walk);
  void processDebugValue(DebugInfo::ValueOp value);

  /// The slots of the state that `node` must pass on: stored somewhere
  /// inside it and possibly read after it. The stores are read once, as
  /// the first node is entered: a node's inside stays as it was until the
  /// node itself is processed, which follows this question, and the nodes
  /// that replace processed ones are never asked about. A slot is asked
  /// about only below its own block, so a store marks its ancestors up to
  /// there: marking them up to the root, or asking every slot of the state
  /// at every node, costs the depth of the nest for each slot, the square
  /// of a body nested once per line.
  llvm::SmallVector<StackAllocationOp, 2> storedInside(Operation *node);
  void takeStores();

  /// A subtree in one pre-order numbering of the root's regions, its ops
  /// with regions and its users of stack slots: the numbers from `first`
  /// to `last`.
  struct Span {
    unsigned first = 0;
    unsigned last = 0;
    bool holds(const Span &inner) const {
      return first <= inner.first && inner.last <= last;
    }
  };
  void numberRoot(llvm::SmallVectorImpl<StoreOp> &stores);
  /// The numbers of the users of `slot` other than its stores and lifetime
  /// markers, or none when there is no such user.
  std::optional<Span> readersOf(StackAllocationOp slot);
  /// The number of the last store of `slot` before every other user in a
  /// block holding them all, or none: every way to a read passes it.
  std::optional<unsigned> storeBeforeReads(StackAllocationOp slot);
  /// Whether `node`'s region `region` is entered from a terminator.
  bool isReentered(Operation *node, Region *region);
  /// The nearest node above `op` whose region holding `op` is entered from
  /// a terminator, or null: where control may come back to `op`.
  Operation *cycleAbove(Operation *op);
  /// Whether the stores of `slot` below `node` need cross no node above
  /// it: every read of the slot is inside `node`, and no way leads from its
  /// end back to one before a store. Null when they may need to; else
  /// whether `node` itself still passes the slot on, between its regions.
  std::optional<bool> passesOnAtLastRead(Operation *node,
                                         StackAllocationOp slot);

  const llvm::SmallVector<Operation *, 6> &
  predecessors(ControlFlowNode node, std::optional<unsigned> region) {
    // Taken when a node first passes a slot on: most functions promote
    // nothing across control flow, and the walk to build it costs as much
    // as the promotion. Up to then only accesses have changed, which the
    // analysis does not record.
    if (!cfg)
      cfg = &getCFG();
    auto it = cfg->predecessors.find(CFGNode{node, region});
    if (it == cfg->predecessors.end())
      llvm::report_fatal_error("mem-2-reg: a control-flow point is missing "
                               "from the CFG analysis");
    return it->second;
  }

  Region &root;
  PromotionState state;
  TerminatorPlan plan;
  /// The scope entered last, and how many were entered.
  unsigned scope = 0;
  unsigned numScopes = 0;
  /// The slots changed in the scopes being walked, as they were before.
  llvm::SmallVector<std::pair<StackAllocationOp, PromotedStackAlloc>> saved;
  bool storesTaken = false;
  /// The (node, slot) pairs of a node and a slot stored inside it, and for
  /// each node its slots.
  llvm::DenseSet<std::pair<Operation *, Operation *>> nodeStores;
  llvm::DenseMap<Operation *, llvm::SmallVector<StackAllocationOp, 2>>
      slotsStoredInside;
  /// What taking the stores asks about, kept only while they are taken.
  llvm::DenseMap<Operation *, Span> opSpans;
  llvm::DenseMap<Region *, Span> regionSpans;
  llvm::DenseMap<Operation *, std::optional<Span>> readerSpans;
  llvm::DenseMap<Operation *, std::optional<unsigned>> firstStores;
  llvm::DenseMap<Region *, bool> reentered;
  llvm::DenseMap<Operation *, Operation *> cycles;
  llvm::function_ref<const CFGAnalysis &()> getCFG;
  const CFGAnalysis *cfg = nullptr;
  DebugInfo::DIExprLeafReplacer &replacer;
  PassStats &stats;
};

void RegionPromoter::eraseSlotsFrom(size_t first) {
  while (state.size() > first) {
    StackAllocationOp slot = state.back().first;
    if (!slot->use_empty())
      llvm::report_fatal_error("mem-2-reg: a promoted slot is still used");
    slot->erase();
    ++stats.allocs;
    state.pop_back();
  }
}

void RegionPromoter::leaveScope(const Scope &entered) {
  eraseSlotsFrom(entered.numSlots);
  while (saved.size() > entered.numSaved) {
    auto &[slot, before] = saved.back();
    state.find(slot)->second = std::move(before);
    saved.pop_back();
  }
  scope = entered.outer;
}

void RegionPromoter::numberRoot(llvm::SmallVectorImpl<StoreOp> &stores) {
  // A stack of its own: the nest may be thousands of nodes deep.
  struct Open {
    Region *region;
    Region::iterator block;
    Block::iterator next;
    bool started = false;
  };
  Operation *top = root.getParentOp();
  unsigned number = 0;
  llvm::SmallVector<Open, 16> stack;
  stack.push_back({&root, {}, {}});
  while (!stack.empty()) {
    Open &open = stack.back();
    Region &region = *open.region;
    if (!open.started) {
      open.started = true;
      regionSpans[&region].first = ++number;
      open.block = region.begin();
      if (open.block != region.end())
        open.next = open.block->begin();
    }
    while (open.block != region.end() && open.next == open.block->end())
      if (++open.block != region.end())
        open.next = open.block->begin();
    if (open.block == region.end()) {
      regionSpans[&region].last = number;
      Operation *owner = region.getParentOp();
      if (owner != top &&
          region.getRegionNumber() + 1 == owner->getNumRegions())
        opSpans[owner].last = number;
      stack.pop_back();
      continue;
    }
    Operation &op = *open.next++;
    if (op.getNumRegions() == 0) {
      if (llvm::any_of(op.getOperands(), [](Value operand) {
            return operand.getDefiningOp<StackAllocationOp>();
          })) {
        ++number;
        opSpans[&op] = {number, number};
      }
      if (auto store = llvm::dyn_cast<StoreOp>(op))
        if (store.getPtr().getDefiningOp<StackAllocationOp>())
          stores.push_back(store);
      continue;
    }
    opSpans[&op].first = ++number;
    // `open` is not used past this point: the pushes may move it.
    for (Region &nested : llvm::reverse(op.getRegions()))
      stack.push_back({&nested, {}, {}});
  }
}

std::optional<RegionPromoter::Span>
RegionPromoter::readersOf(StackAllocationOp slot) {
  auto [it, inserted] = readerSpans.try_emplace(slot);
  if (!inserted)
    return it->second;
  Value address = slot.getResult();
  std::optional<Span> span;
  for (OpOperand &use : address.getUses()) {
    Operation *user = use.getOwner();
    if (llvm::isa<StackAllocLifetimeStartOp, StackAllocLifetimeEndOp>(user))
      continue;
    auto store = llvm::dyn_cast<StoreOp>(user);
    if (store && store.getPtr() == address && store.getValue() != address)
      continue;
    auto debugValue = llvm::dyn_cast<DebugInfo::ValueOp>(user);
    if (debugValue && namesStoredVariable(debugValue))
      continue;
    // Anything else reads the slot, or keeps it in memory: a debug value
    // restates the value current where it stands.
    unsigned at = opSpans.lookup(user).first;
    if (!span)
      span = Span{at, at};
    span->first = std::min(span->first, at);
    span->last = std::max(span->last, at);
  }
  readerSpans[slot] = span;
  return span;
}

std::optional<unsigned>
RegionPromoter::storeBeforeReads(StackAllocationOp slot) {
  auto [it, inserted] = firstStores.try_emplace(slot);
  if (!inserted)
    return it->second;
  std::optional<Span> readers = readersOf(slot);
  Value address = slot.getResult();
  std::optional<unsigned> found;
  for (Operation *user : address.getUsers()) {
    auto store = llvm::dyn_cast<StoreOp>(user);
    if (!store || store.getPtr() != address || store.getValue() == address ||
        !store->getParentRegion()->hasOneBlock())
      continue;
    // The reads follow it in its block, or nested in ops after it there.
    unsigned at = opSpans.lookup(store).first;
    if (readers && at < readers->first &&
        readers->last <= regionSpans.lookup(store->getParentRegion()).last &&
        (!found || at > *found))
      found = at;
  }
  firstStores[slot] = found;
  return found;
}

bool RegionPromoter::isReentered(Operation *node, Region *region) {
  auto [it, inserted] = reentered.try_emplace(region, false);
  if (inserted)
    it->second = llvm::any_of(
        predecessors(llvm::cast<ControlFlowNode>(node),
                     region->getRegionNumber()),
        [](Operation *from) { return llvm::isa<ControlFlowTerminator>(from); });
  return it->second;
}

Operation *RegionPromoter::cycleAbove(Operation *op) {
  // Up to the first op already answered, then down again: each op is
  // answered once, however many slots are stored below it.
  Operation *top = root.getParentOp();
  llvm::SmallVector<Operation *, 8> pending;
  Operation *found = nullptr;
  for (Operation *at = op; at && at != top; at = at->getParentOp()) {
    auto it = cycles.find(at);
    if (it != cycles.end()) {
      found = it->second;
      break;
    }
    pending.push_back(at);
  }
  for (Operation *at : llvm::reverse(pending)) {
    Operation *parent = at->getParentOp();
    if (parent && parent != top && llvm::isa<ControlFlowNode>(parent) &&
        isReentered(parent, at->getParentRegion()))
      found = parent;
    cycles[at] = found;
  }
  return found;
}

std::optional<bool> RegionPromoter::passesOnAtLastRead(Operation *node,
                                                       StackAllocationOp slot) {
  // Only a node passes values on; a slot stored below anything else stays
  // in memory.
  if (!llvm::isa<ControlFlowNode>(node))
    return std::nullopt;
  std::optional<Span> readers = readersOf(slot);
  // Never read: no value of it matters anywhere.
  if (!readers)
    return false;
  if (!opSpans.lookup(node).holds(*readers))
    return std::nullopt;
  // Read only inside `node`; but control may leave it and come back, in a
  // loop between it and the slot's block, to a read that sees the value
  // it left, unless a store inside `node` comes first on every way there.
  std::optional<unsigned> covered = storeBeforeReads(slot);
  Span span = opSpans.lookup(node);
  if (!(covered && span.first < *covered && *covered <= span.last))
    if (Operation *cycle = cycleAbove(node)) {
      Operation *limit = slot->getParentOp();
      Span cycleSpan = opSpans.lookup(cycle);
      if (limit == root.getParentOp() ||
          (opSpans.lookup(limit).first < cycleSpan.first &&
           cycleSpan.first <= opSpans.lookup(limit).last))
        return std::nullopt;
    }
  // Read in one region entered only from `node`, or past a store on every
  // way into it: no other region reaches those reads with a value of its
  // own, and none needs the values stored in it.
  for (Region &region : node->getRegions()) {
    Span regionSpan = regionSpans.lookup(&region);
    if (regionSpan.holds(*readers))
      return !(covered && regionSpan.first < *covered &&
               *covered <= regionSpan.last) &&
             isReentered(node, &region);
  }
  return true;
}

void RegionPromoter::takeStores() {
  llvm::SmallVector<StoreOp> stores;
  numberRoot(stores);
  Operation *top = root.getParentOp();
  for (StoreOp store : stores) {
    auto slot = store.getPtr().getDefiningOp<StackAllocationOp>();
    // An ancestor already marked for the slot has its own ancestors
    // marked too, or needs them not.
    Operation *limit = slot->getParentOp();
    for (Operation *at = store->getParentOp(); at && at != limit && at != top;
         at = at->getParentOp()) {
      if (nodeStores.contains({at, slot}))
        break;
      // A node holding every read of the slot, with no way back into it,
      // is the last one the stores need to cross: the value is dead after
      // it, and so after every node holding it.
      std::optional<bool> passesOn = passesOnAtLastRead(at, slot);
      if (passesOn && !*passesOn)
        break;
      nodeStores.insert({at, slot});
      slotsStoredInside[at].push_back(slot);
      if (passesOn)
        break;
    }
  }
  opSpans.clear();
  regionSpans.clear();
  readerSpans.clear();
  firstStores.clear();
  reentered.clear();
  cycles.clear();
}

llvm::SmallVector<StackAllocationOp, 2>
RegionPromoter::storedInside(Operation *node) {
  if (!storesTaken) {
    storesTaken = true;
    takeStores();
  }
  llvm::SmallVector<StackAllocationOp, 2> slots;
  auto it = slotsStoredInside.find(node);
  if (it == slotsStoredInside.end())
    return slots;
  llvm::SmallVector<std::pair<size_t, StackAllocationOp>, 2> positions;
  for (StackAllocationOp slot : it->second) {
    auto at = state.find(slot);
    if (at != state.end())
      positions.push_back({size_t(at - state.begin()), slot});
  }
  llvm::sort(positions, llvm::less_first());
  for (auto &[position, slot] : positions)
    slots.push_back(slot);
  return slots;
}

void RegionPromoter::processDebugValue(DebugInfo::ValueOp value) {
  auto found = findSlot(value.getValue());
  if (found == state.end())
    return;
  PromotedStackAlloc *slot = &change(found);
  ErrorOr<DebugInfo::DIExprAttr> converted =
      replacer.apply(value.getConversionExpr());
  DebugInfo::DISubprogramAttr subprogram;
  if (converted)
    (void)DebugInfo::walkScope(
        value->getLoc(), DebugInfo::LocWalkPolicy::CalleeFirst,
        [&](DebugInfo::DIScopeAttr scope) {
          subprogram = subprogramOf(scope);
          return subprogram ? WalkResult::interrupt() : WalkResult::advance();
        });
  // An expression that does not convert, or a variable with no subprogram
  // to be seen in, cannot be restated: it is dropped.
  if (!converted || !subprogram) {
    value->erase();
    return;
  }
  auto variable =
      llvm::cast<DebugInfo::DILocalVariableAttr>(value.getValueInfo());
  slot->debugValues[subprogram] = {variable, *converted};
  // Naming the variable a store fills next restates nothing: the store
  // does, and what the slot held before may not have been carried here.
  Value current = namesStoredVariable(value) ? Value() : slot->current;
  auto constant =
      current ? current.getDefiningOp<ParamConstantOp>() : ParamConstantOp();
  if (current && !(constant && llvm::isa<UninitMemAttr>(constant.getValue()))) {
    OpBuilder builder(value->getContext());
    builder.setInsertionPointAfter(value);
    DebugInfo::ValueOp::create(builder, value->getLoc(), current, variable,
                               *converted);
  }
  value->erase();
}

std::unique_ptr<RegionPromoter::NodeWalk>
RegionPromoter::beginNode(ControlFlowNode node) {
  auto walk = std::make_unique<NodeWalk>();
  walk->node = node;
  Operation *op = node;
  if (!state.empty())
    walk->variants = storedInside(op);

  unsigned numRegions = op->getNumRegions();
  walk->reentered.assign(numRegions, false);
  walk->enteredFromNode.assign(numRegions, false);
  if (walk->variants.empty())
    return walk;
  for (Operation *from : predecessors(node, std::nullopt))
    if (llvm::isa<ControlFlowTerminator>(from))
      plan.try_emplace(from, walk->variants);
  for (unsigned r = 0; r != numRegions; ++r) {
    for (Operation *from : predecessors(node, r)) {
      if (llvm::isa<ControlFlowTerminator>(from)) {
        plan.try_emplace(from, walk->variants);
        walk->reentered[r] = true;
      } else if (from == op) {
        walk->enteredFromNode[r] = true;
      } else {
        llvm::report_fatal_error("mem-2-reg: a region is entered from an "
                                 "operation that is neither its node nor "
                                 "a terminator");
      }
    }
  }
  return walk;
}

Region *RegionPromoter::enterNextRegion(NodeWalk &walk) {
  if (walk.inRegion) {
    leaveScope(walk.entered);
    walk.inRegion = false;
  }
  Operation *op = walk.node;
  unsigned r = walk.nextRegion;
  if (r == op->getNumRegions())
    return nullptr;
  ++walk.nextRegion;
  Region &region = op->getRegion(r);
  const auto &variants = walk.variants;
  bool carried = !variants.empty() && walk.reentered[r];
  // The values the node takes in are read before the region's own.
  llvm::SmallVector<Value, 2> initial;
  bool takesInitial =
      carried && !walk.variantsInserted && walk.enteredFromNode[r];
  if (takesInitial)
    for (StackAllocationOp slot : variants)
      initial.push_back(change(slot).getCurrValueOrUndef(slot, op));
  walk.entered = enterScope();
  walk.inRegion = true;
  if (carried) {
    for (auto [i, slot] : llvm::enumerate(variants))
      change(slot).current = walk.node.insertArgumentToRegion(
          op->getLoc(), getAllocType(slot), i, region);
    if (takesInitial) {
      walk.node.insertVariants(initial);
      walk.variantsInserted = true;
    }
  }
  return &region;
}

LogicalResult RegionPromoter::finishNode(NodeWalk &walk) {
  const auto &variants = walk.variants;
  if (variants.empty())
    return success();
  Operation *op = walk.node;
  unsigned numRegions = op->getNumRegions();
  if (!op->hasTrait<OpTrait::VariadicResults>())
    return op->emitOpError(
        "must have trailing variadic results to be used in 'mem-2-reg'");
  llvm::SmallVector<Type> resultTypes(op->getResultTypes());
  for (StackAllocationOp slot : variants)
    resultTypes.push_back(getAllocType(slot));
  OperationState replacementState(op->getLoc(), op->getName());
  replacementState.addOperands(op->getOperands());
  replacementState.addTypes(resultTypes);
  replacementState.addAttributes(llvm::to_vector(op->getDiscardableAttrs()));
  replacementState.propertiesAttr = op->getPropertiesAsAttribute();
  for (unsigned r = 0; r != numRegions; ++r)
    (void)replacementState.addRegion();
  OpBuilder builder(op);
  Operation *replacement = builder.create(replacementState);
  for (unsigned r = 0; r != numRegions; ++r)
    replacement->getRegion(r).takeBody(op->getRegion(r));
  unsigned numOld = op->getNumResults();
  for (auto [i, slot] : llvm::enumerate(variants))
    change(slot).current = replacement->getResult(numOld + i);
  op->replaceAllUsesWith(replacement->getResults().take_front(numOld));
  op->erase();
  replacedNode = true;
  return success();
}

LogicalResult RegionPromoter::pushRegion(llvm::SmallVectorImpl<Frame> &stack,
                                         Region &region) {
  if (region.empty())
    return success();
  if (!region.hasOneBlock())
    return region.getParentOp()->emitError(
        "'mem-2-reg' can only be run on operations with all single block "
        "regions");
  Frame frame;
  frame.block = &region.front();
  frame.next = frame.block->begin();
  stack.push_back(std::move(frame));
  return success();
}

LogicalResult RegionPromoter::processOp(llvm::SmallVectorImpl<Frame> &stack,
                                        Operation &op) {
  if (auto slot = llvm::dyn_cast<StackAllocationOp>(op)) {
    if (isPromotable(slot)) {
      PromotedStackAlloc added;
      added.scope = scope;
      state.insert({slot, std::move(added)});
    }
    return success();
  }
  if (auto load = llvm::dyn_cast<LoadOp>(op)) {
    auto found = findSlot(load.getPtr());
    if (found == state.end() || isVolatileFlag(load.getProperties().isVolatile))
      return success();
    load.replaceAllUsesWith(
        change(found).getCurrValueOrUndef(found->first, load));
    load->erase();
    ++stats.loads;
    return success();
  }
  if (auto value = llvm::dyn_cast<DebugInfo::ValueOp>(op)) {
    processDebugValue(value);
    return success();
  }
  if (llvm::isa<StackAllocLifetimeStartOp, StackAllocLifetimeEndOp>(op)) {
    llvm::BitVector promoted(op.getNumOperands());
    for (OpOperand &operand : op.getOpOperands())
      if (findSlot(operand.get()) != state.end())
        promoted.set(operand.getOperandNumber());
    // A marker left naming nothing does nothing: it goes, rather than be
    // copied into every caller that inlines this body.
    if (promoted.any() && promoted.all())
      op.erase();
    else
      op.eraseOperands(promoted);
    return success();
  }
  if (auto store = llvm::dyn_cast<StoreOp>(op)) {
    auto found = findSlot(store.getPtr());
    if (found == state.end())
      return success();
    change(found).updateValue(store, store.getValue());
    store->erase();
    ++stats.stores;
    return success();
  }
  // Every control-flow terminator is a terminator, which ends its block:
  // the interface is asked of the last op alone.
  if (auto terminator = &op == &op.getBlock()->back()
                            ? llvm::dyn_cast<ControlFlowTerminator>(op)
                            : ControlFlowTerminator()) {
    auto it = plan.find(&op);
    if (it == plan.end() || it->second.empty())
      return success();
    llvm::SmallVector<Value, 2> values;
    for (StackAllocationOp slot : it->second)
      values.push_back(change(slot).getCurrValueOrUndef(slot, &op));
    terminator.insertVariants(values);
    return success();
  }
  if (op.getNumRegions() == 0)
    return success();
  if (auto node = llvm::dyn_cast<ControlFlowNode>(op)) {
    Frame frame;
    frame.walk = beginNode(node);
    stack.push_back(std::move(frame));
    return success();
  }
  // The regions run one after the other: the last is pushed first.
  for (Region &nested : llvm::reverse(op.getRegions()))
    if (failed(pushRegion(stack, nested)))
      return failure();
  return success();
}

LogicalResult RegionPromoter::processRegion(Region &region) {
  llvm::SmallVector<Frame> stack;
  if (failed(pushRegion(stack, region)))
    return failure();
  while (!stack.empty()) {
    if (NodeWalk *walk = stack.back().walk.get()) {
      if (Region *next = enterNextRegion(*walk)) {
        if (failed(pushRegion(stack, *next)))
          return failure();
        continue;
      }
      std::unique_ptr<NodeWalk> done = std::move(stack.back().walk);
      stack.pop_back();
      if (failed(finishNode(*done)))
        return failure();
      continue;
    }
    Frame &frame = stack.back();
    if (frame.next == frame.block->end()) {
      stack.pop_back();
      continue;
    }
    // The next op is taken first: this one may be erased or replaced.
    Operation &op = *frame.next++;
    if (failed(processOp(stack, op)))
      return failure();
  }
  return success();
}

struct Mem2RegPass : Q::BROX::impl::Mem2RegBase<Mem2RegPass> {
  void runOnOperation() override {
    auto getCFG = [this]() -> const CFGAnalysis & {
      return getAnalysis<CFGAnalysis>();
    };
    PassStats stats;
    bool replacedNode = false;
    for (Region &region : getOperation()->getRegions()) {
      DebugInfo::DIExprLeafReplacer replacer(mem2RegLeafConversion);
      RegionPromoter promoter(region, getCFG, replacer, stats);
      LogicalResult result = promoter.processRegion(region);
      replacedNode |= promoter.replacedNode;
      if (failed(result))
        return signalPassFailure();
      promoter.eraseSlots();
    }
    numAllocsElided = stats.allocs;
    numLoadsElided = stats.loads;
    numStoresElided = stats.stores;
    // A replaced node leaves the analysis keyed by an erased operation.
    if (!replacedNode)
      markAnalysesPreserved<CFGAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> Q::BROX::createMem2Reg() {
  return std::make_unique<Mem2RegPass>();
}
