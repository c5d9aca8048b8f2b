//===- LITOriginTracking.cpp - Which values the lifetime check tracks -----===//
//
// The classification of values for the lifetime check, the walk from a field
// reference to what owns it, and the expansion of a variadic argument into
// the values passed for it.
//
//===----------------------------------------------------------------------===//

#include "Dialect/LIT/Analysis/LITOriginTracking.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/HLCF/IR/HLCFOps.h"
#include "Dialect/LIT/IR/LITMagicMethods.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/Twine.h"

#include <atomic>
#include <optional>

using namespace mlir;
using Q::BROX::ArgConvention;
using namespace Q::BROX::LIT;

bool Q::BROX::LIT::isUntrackedResultType(Type type) {
  return llvm::isa<Q::BROX::NoneType, IntegerType, RefType>(type);
}

bool Q::BROX::LIT::isLoopIteratorVar(VarDeclOp var) {
  return var && var.getKind() == VarDeclKind::synth &&
         var.getName() == kLoopIteratorVarName;
}

bool Q::BROX::LIT::makesEmpty(Operation *op, Value made,
                              llvm::function_ref<bool(Type)> namesOrigins) {
  auto call = llvm::dyn_cast_if_present<CallOp>(op);
  if (!call)
    return false;
  auto generator = llvm::dyn_cast<Q::BROX::FuncTypeGeneratorType>(
      call.getCallee().getType());
  if (!generator)
    return false;
  Q::BROX::FuncType signature = generator.getBody();
  if (signature.getDefinesInteriorOrigins() ||
      llvm::any_of(call->getResultTypes(), namesOrigins))
    return false;
  bool filled = false;
  for (OpOperand &operand : call->getOpOperands()) {
    unsigned index = operand.getOperandNumber();
    if (operand.get() != made) {
      if (namesOrigins(operand.get().getType()))
        return false;
      continue;
    }
    if (index >= signature.getArgConventions().size() ||
        signature.getArgConvention(index) != ArgConvention::byref_result)
      return false;
    filled = true;
  }
  return filled;
}

/// Whether `op` is a call of the standard library's function whose path
/// below `std` is `path` and whose name starts with `name`; its operands
/// then go to `operands`.
static bool isLibraryCall(Operation *op, llvm::ArrayRef<llvm::StringRef> path,
                          llvm::StringRef name,
                          OperandRange *operands = nullptr) {
  auto call = llvm::dyn_cast_if_present<CallOp>(op);
  SymbolRefAttr symbol = call ? call.getDirectCallee() : nullptr;
  if (!symbol || symbol.getRootReference() != "std")
    return false;
  llvm::ArrayRef<FlatSymbolRefAttr> nested = symbol.getNestedReferences();
  if (nested.size() != path.size() + 1 ||
      !nested.back().getValue().starts_with(name))
    return false;
  for (auto [part, expected] : llvm::zip(nested, path))
    if (part.getValue() != expected)
      return false;
  if (operands)
    *operands = call->getOperands();
  return true;
}

static bool isLibraryCall(Value value, llvm::ArrayRef<llvm::StringRef> path,
                          llvm::StringRef name,
                          OperandRange *operands = nullptr) {
  return isLibraryCall(value.getDefiningOp(), path, name, operands);
}

/// Whether `value` is the compile-time integer 0.
static bool isZeroInt(Value value) {
  auto constant = value.getDefiningOp<Q::BROX::ParamConstantOp>();
  auto fields = constant ? llvm::dyn_cast<LITStructAttr>(
                               Q::BROX::SugarAttr::strip(constant.getValue()))
                         : LITStructAttr();
  if (!fields || fields.getValues().size() != 1)
    return false;
  auto integer = llvm::dyn_cast<IntegerAttr>(
      Q::BROX::SugarAttr::strip(fields.getValues().front().second));
  return integer && integer.getValue().isZero();
}

/// The loop that `op`, a loop's exit, leaves: the front end's loop ends in
/// `lit.loop.break.else` when its test fails and marks a `break` with
/// `lit.break`; a lowered one leaves by `hlcf.break`, to its label when it
/// has one.
static Operation *getLoopLeft(Operation *op) {
  if (auto exit = llvm::dyn_cast<Q::HLCF::BreakOp>(op)) {
    for (auto loop = exit->getParentOfType<Q::HLCF::LoopOp>(); loop;
         loop = loop->getParentOfType<Q::HLCF::LoopOp>())
      if (!exit.getLabelAttr() || exit.getLabelAttr() == loop.getLabelAttr())
        return loop;
    return nullptr;
  }
  if (llvm::isa<LoopBreakElseOp, BreakOp>(op))
    return op->getParentOfType<LoopOp>();
  return nullptr;
}

/// The list variable `length` is the `len` of, through an immutable view;
/// null for anything else.
static Value getLengthOfList(Value length) {
  OperandRange operands(nullptr, 0);
  if (!isLibraryCall(length, {"builtin", "len"}, "len[", &operands) ||
      operands.size() != 1)
    return {};
  Value list = operands.front();
  // `len` of a list of the library only.
  auto ref = llvm::dyn_cast<RefType>(list.getType());
  auto structType = ref ? llvm::dyn_cast<StructType>(
                              Q::BROX::SugarAttr::strip(ref.getElementType()))
                        : StructType();
  llvm::ArrayRef<FlatSymbolRefAttr> path =
      structType ? structType.getSymbol().getNestedReferences()
                 : llvm::ArrayRef<FlatSymbolRefAttr>();
  if (!structType || structType.getSymbol().getRootReference() != "std" ||
      path.size() != 3 || path[0].getValue() != "collections" ||
      path[1].getValue() != "list" || path[2].getValue() != "List")
    return {};
  list = RefImmutOp::stripRebinds(list);
  return list.getDefiningOp<VarDeclOp>() ? list : Value();
}

/// Whether `op`, in the body of `loop` but not its last operation, may end
/// a round of it early: a `continue` of it.
static bool isRoundEnd(Operation *op, Operation *loop) {
  if (llvm::isa<ContinueOp>(op))
    return op->getParentOfType<LoopOp>() == loop;
  auto next = llvm::dyn_cast<Q::HLCF::ContinueOp>(op);
  if (!next || op->getBlock() == &loop->getRegion(0).front())
    return false;
  for (auto inner = next->getParentOfType<Q::HLCF::LoopOp>(); inner;
       inner = inner->getParentOfType<Q::HLCF::LoopOp>())
    if (!next.getLabelAttr() || next.getLabelAttr() == inner.getLabelAttr())
      return inner == loop;
  return false;
}

/// The list that `loop`, whose test asks whether the iterator `iterated`
/// reads has a next number, pops down to nothing: a `for` over
/// `range(len(x))`, counted when it starts, whose body pops the last of `x`
/// in each round (`pop` becomes that call) and gives it nothing but in its
/// `else` clause `clause`. Null for any other loop.
static Value getListCountedBy(Operation *loop, Block *clause, Value iterated,
                              Operation *&pop) {
  auto load = iterated.getDefiningOp<RefLoadOp>();
  auto iterator =
      load ? load->getOperand(0).getDefiningOp<VarDeclOp>() : VarDeclOp();
  if (!isLoopIteratorVar(iterator) || iterator->getBlock() != loop->getBlock())
    return {};
  // The iterator is stored once, before the loop: `range(len(x))`.
  Value started;
  for (Operation *user : iterator.getResult().getUsers()) {
    auto store = llvm::dyn_cast<RefStoreOp>(user);
    if (!store)
      continue;
    if (started || store.getDest() != iterator.getResult())
      return {};
    started = store.getValue();
  }
  OperandRange operands(nullptr, 0);
  if (!started ||
      !isLibraryCall(started, {"builtin", "range", "Range"}, "__iter__(",
                     &operands) ||
      operands.size() != 1 ||
      !isLibraryCall(operands.front(), {"builtin", "range"}, "range(::Int)",
                     &operands) ||
      operands.size() != 1)
    return {};
  Value length = operands.front();
  Value list = getLengthOfList(length);
  Operation *counted = length.getDefiningOp();
  if (!list || counted->getBlock() != loop->getBlock() ||
      !counted->isBeforeInBlock(loop))
    return {};
  // Nothing but reads reach the list from its count to the loop, and in the
  // loop but its one pop in the body's own block.
  Block &body = loop->getRegion(0).front();
  for (Operation *user : list.getUsers()) {
    if (llvm::isa<RefImmutOp>(user))
      continue;
    if (user->getBlock() == loop->getBlock()) {
      if (counted->isBeforeInBlock(user) && user->isBeforeInBlock(loop))
        return {};
      continue;
    }
    if (!loop->isAncestor(user) || clause->findAncestorOpInBlock(*user))
      continue;
    if (pop || user->getBlock() != &body ||
        !isLibraryCall(user, {"collections", "list", "List"},
                       "pop(::List[$0])") ||
        user->getOperand(0) != list)
      return {};
    pop = user;
  }
  return pop ? list : Value();
}

/// The test of `loop`, the front end's or a lowered one: the first
/// `hlcf.if` of its body, whose else region ends in the exit the failing
/// test takes; null for a loop of another shape.
static Q::HLCF::IfOp getLoopTest(Operation *loop) {
  bool lowered = llvm::isa<Q::HLCF::LoopOp>(loop);
  if (!lowered && !llvm::isa<LoopOp>(loop))
    return {};
  Region &bodyRegion = loop->getRegion(0);
  if (bodyRegion.empty() || loop->getNumResults() != 0)
    return {};
  // The front end keeps the `else` clause in a region of the loop, which
  // the lowering moves in before the exit.
  if (!lowered && llvm::cast<LoopOp>(loop).getElseRegion().empty())
    return {};
  Block &body = bodyRegion.front();
  auto test = llvm::find_if(
      body, [](Operation &op) { return llvm::isa<Q::HLCF::IfOp>(op); });
  if (test == body.end())
    return {};
  auto branch = llvm::cast<Q::HLCF::IfOp>(*test);
  Region &failed = branch.getElseRegion();
  if (failed.empty() || failed.front().empty() ||
      (!lowered && !llvm::hasSingleElement(failed.front())) ||
      getLoopLeft(&failed.front().back()) != loop)
    return {};
  return branch;
}

Block *Q::BROX::LIT::getEmptiedListClause(Operation *loop) {
  if (!getListEmptiedBy(loop))
    return nullptr;
  if (auto front = llvm::dyn_cast<LoopOp>(loop))
    return &front.getElseRegion().front();
  return &getLoopTest(loop).getElseRegion().front();
}

Value Q::BROX::LIT::getListEmptiedBy(Operation *loop) {
  Q::HLCF::IfOp branch = getLoopTest(loop);
  if (!branch)
    return {};
  Block &body = loop->getRegion(0).front();
  Block &failed = branch.getElseRegion().front();
  Operation *exit = &failed.back();
  // What the `else` clause does runs after the test found the list empty.
  Block *clause =
      llvm::isa<LoopOp>(loop) ? &loop->getRegion(1).front() : &failed;
  OperandRange operands(nullptr, 0);
  if (!isLibraryCall(branch.getCond(), {"builtin", "bool", "Bool"},
                     "__mlir_bool__", &operands) ||
      operands.size() != 1)
    return {};
  Value truth = operands.front();
  Value list;
  Operation *pop = nullptr;
  if (isLibraryCall(truth, {"collections", "list", "List"}, "__bool__(",
                    &operands) &&
      operands.size() == 1) {
    list = operands.front();
  } else if (isLibraryCall(truth, {"builtin", "int", "Int"}, "__gt__(",
                           &operands) &&
             operands.size() == 2 && isZeroInt(operands[1])) {
    list = getLengthOfList(operands[0]);
  } else if (isLibraryCall(truth, {"builtin", "range", "Range"},
                           "__has_next__(", &operands) &&
             operands.size() == 1) {
    list = getListCountedBy(loop, clause, operands.front(), pop);
  }
  list = list ? RefImmutOp::stripRebinds(list) : Value();
  if (!list || !list.getDefiningOp<VarDeclOp>())
    return {};
  // The test's is the one way out, and a counted loop pops in each round:
  // nothing ends one before its pop.
  bool other =
      body.walk([&](Operation *inner) {
            if (inner != exit && getLoopLeft(inner) == loop)
              return WalkResult::interrupt();
            if (pop && isRoundEnd(inner, loop) &&
                body.findAncestorOpInBlock(*inner)->isBeforeInBlock(pop))
              return WalkResult::interrupt();
            return WalkResult::advance();
          })
          .wasInterrupted();
  return other ? Value() : list;
}

/// Whether region `user` of the branch `op` may run before its region
/// `taken` in one pass through it: arms exclude each other, and an elif
/// chain's conditions, its odd regions after the else region, run in turn
/// until one holds.
static bool mayRunBefore(Operation *op, unsigned user, unsigned taken) {
  // A `try` body runs before its handler and its else part.
  if (llvm::isa<TryOp>(op))
    return taken != 0;
  if (llvm::isa<Q::HLCF::IfOp>(op) || user == 0 || user % 2 == 0)
    return false;
  return taken == 0 || user < taken;
}

/// Whether `op` is one arm of an elif chain the parser is still reading: its
/// else region has no block yet.
static bool isScratchArm(Operation *op) {
  return llvm::isa<Q::HLCF::ElifOp>(op) && op->getNumRegions() == 3 &&
         op->getRegion(0).empty();
}

bool EmptyUntilFilled::usesIn(Region &region) const {
  return !region.empty() && holders.contains(&region.front());
}

/// The last of `ops`, in the order of their block, that lies before `at`;
/// null when none does.
static Operation *getLastBefore(llvm::ArrayRef<Operation *> ops,
                                Operation *at) {
  auto after = llvm::lower_bound(ops, at, [](Operation *op, Operation *pos) {
    return op->isBeforeInBlock(pos);
  });
  return after == ops.begin() ? nullptr : *std::prev(after);
}

EmptyUntilFilled::EmptyUntilFilled(
    Value made, llvm::function_ref<bool(Operation *)> ignore,
    llvm::function_ref<bool(Type)> namesOrigins) {
  auto var = made.getDefiningOp<VarDeclOp>();
  if (!var)
    return;
  Block *own = var->getBlock();
  llvm::SmallVector<Operation *, 8> fills;
  for (Operation *user : made.getUsers()) {
    // A read through an immutable view gives it nothing to hold.
    if (ignore(user) || llvm::isa<RefImmutOp>(user))
      continue;
    if (user->getBlock() == own && makesEmpty(user, made, namesOrigins) &&
        (!make || user->isBeforeInBlock(make))) {
      if (make)
        fills.push_back(make);
      make = user;
      continue;
    }
    fills.push_back(user);
  }
  if (!make)
    return;
  home = own;
  // Each operation holding a use is recorded once, in its block, with the
  // loops among them that run the variable empty.
  llvm::SmallVector<Operation *, 2> loops;
  auto record = [&](Operation *op) {
    holders[op->getBlock()].push_back(op);
    if (llvm::isa<Q::HLCF::LoopOp>(op) && getListEmptiedBy(op) == made)
      loops.push_back(op);
  };
  for (Operation *fill : fills) {
    record(fill);
    for (Operation *at = fill; at->getBlock() != home;) {
      at = at->getParentOp();
      if (!at || !holding.insert(at).second)
        break;
      record(at);
    }
  }
  // A loop leaves the variable empty unless its `else` clause, which starts
  // with nothing in it, gives it something.
  for (Operation *loop : loops) {
    Block *clause = getEmptiedListClause(loop);
    clauses.insert(clause);
    if (!holders.contains(clause))
      emptying[loop->getBlock()].push_back(loop);
  }
  auto byOrder = [](Operation *a, Operation *b) {
    return a->isBeforeInBlock(b);
  };
  for (auto &[block, ops] : holders)
    llvm::sort(ops, byOrder);
  for (auto &[block, ops] : emptying)
    llvm::sort(ops, byOrder);
}

bool EmptyUntilFilled::holdsNothingAt(Block *block, Operation *at) const {
  if (!make || !block || !at)
    return false;
  // What lies above a block is asked once.
  llvm::SmallVector<Block *, 8> walked;
  auto answer = [&](bool result) {
    for (Block *inner : walked)
      nothingAbove[inner] = result;
    return result;
  };
  for (Block *inner = block;;) {
    // A use before, unless a loop ran it empty after the last one.
    if (auto found = holders.find(inner); found != holders.end())
      if (Operation *last = getLastBefore(found->second, at)) {
        auto loops = emptying.find(inner);
        Operation *emptied = loops == emptying.end()
                                 ? nullptr
                                 : getLastBefore(loops->second, at);
        return answer(emptied &&
                      (emptied == last || last->isBeforeInBlock(emptied)));
      }
    if (inner == home || clauses.contains(inner))
      return answer(true);
    if (auto known = nothingAbove.find(inner); known != nothingAbove.end())
      return answer(known->second);
    walked.push_back(inner);
    Operation *parent = inner->getParentOp();
    if (!parent || parent->hasTrait<OpTrait::IsIsolatedFromAbove>())
      return answer(false);
    if (llvm::isa<Q::HLCF::IfOp, Q::HLCF::ElifOp>(parent)) {
      unsigned taken = inner->getParent()->getRegionNumber();
      for (Region &region : parent->getRegions())
        if (usesIn(region) &&
            mayRunBefore(parent, region.getRegionNumber(), taken))
          return answer(false);
    } else if (auto attempt = llvm::dyn_cast<TryOp>(parent)) {
      // The body runs first, then the handler or the else part.
      if (inner->getParent() != &attempt.getTryRegion() &&
          usesIn(attempt.getTryRegion()))
        return answer(false);
    } else if (holding.contains(parent)) {
      // An earlier round of a loop may have filled it.
      return answer(false);
    }
    at = parent;
    inner = parent->getBlock();
  }
}

namespace {
/// One block on the way from a variable's block in to the block where an
/// operation is about to be emitted: at its depth, the branch whose region
/// `taken` it enters, and the last loop there that ran the variable empty
/// before it.
struct WayLevel {
  unsigned depth = 0;
  Operation *branch = nullptr;
  unsigned taken = 0;
  Operation *lastEmptied = nullptr;
  bool startsEmpty = false;
};
using Way = llvm::SmallDenseMap<Block *, WayLevel, 4>;

/// What the uses of a variable outside the arm of an elif chain the parser
/// is reading left of it, kept while the parser goes on to the chain's next
/// arms, whose earlier arms' bodies do not run: an arm asks again only
/// about its own uses and the condition of the arm before it. `stamp`
/// marks the arm it was found for, as the attribute of that name does;
/// `head` was the variable's newest use then, as later ones come first.
struct ChainScan {
  Value made;
  int64_t stamp;
  OpOperand *head;
  bool leftEmpty;
  bool emptied;
};
} // namespace

static constexpr llvm::StringLiteral kChainScanAttrName = "lit.empty_scan";

static thread_local llvm::DenseMap<Operation *, llvm::SmallVector<ChainScan, 1>>
    chainScans;
/// Stamps are unique in the process, whichever thread a chain is read on.
static std::atomic<int64_t> nextChainScan{0};

/// Whether the uses `users` of the variable `made` of `var` leave it
/// holding nothing at the end of the way `way`, whose levels deeper than
/// `deepest` do not start empty: each ran before, unless it lies in an arm
/// the way does not take, or a loop ran the variable empty after it.
/// `deepest` becomes the deepest level where the variable was run empty,
/// and `emptied` whether one of them is the call that made it empty.
template <typename Users>
static bool usesLeaveEmpty(Value made, VarDeclOp var, Way way,
                           const Users &users,
                           llvm::function_ref<bool(Operation *)> ignore,
                           llvm::function_ref<bool(Type)> namesOrigins,
                           int &deepest, bool &emptied) {
  // Each use with the operation of a block on the way it lies in and the
  // one below that, in which it lies.
  struct Use {
    Operation *at;
    Operation *arm;
    WayLevel *level;
  };
  llvm::SmallVector<Use, 8> uses;
  // The loops whose `else` clause gives the variable something again.
  llvm::SmallPtrSet<Operation *, 2> refilled;
  for (Operation *user : users) {
    if (ignore(user) || llvm::isa<RefImmutOp>(user))
      continue;
    if (!emptied && user->getBlock() == var->getBlock() &&
        makesEmpty(user, made, namesOrigins)) {
      emptied = true;
      continue;
    }
    Operation *at = user;
    Operation *arm = nullptr;
    while (at && !way.contains(at->getBlock())) {
      arm = at;
      at = at->getParentOp();
    }
    if (!at)
      return false;
    WayLevel &level = way.find(at->getBlock())->second;
    // The body of an earlier arm of the chain being read has not run: only
    // its condition did. The arms of a chain share the location of its
    // `if`.
    if (arm && at != level.branch && isScratchArm(at) &&
        isScratchArm(level.branch) && at->getLoc() == level.branch->getLoc() &&
        arm->getParentRegion()->getRegionNumber() == 2)
      continue;
    uses.push_back({at, arm, &level});
    if (arm && llvm::isa<LoopOp>(at) &&
        arm->getParentRegion() == &at->getRegion(1))
      refilled.insert(at);
  }
  llvm::SmallDenseMap<Operation *, bool, 4> emptying;
  for (const Use &use : uses) {
    WayLevel &level = *use.level;
    Operation *at = use.at;
    if (at == level.branch ||
        (level.lastEmptied && !level.lastEmptied->isBeforeInBlock(at)))
      continue;
    auto [known, isNew] = emptying.try_emplace(at, false);
    if (isNew)
      known->second = !refilled.contains(at) && getListEmptiedBy(at) == made;
    if (!known->second)
      continue;
    level.lastEmptied = at;
    deepest = std::max(deepest, int(level.depth));
  }
  for (const Use &use : uses) {
    const WayLevel &level = *use.level;
    if (deepest > int(level.depth))
      continue;
    if (!use.arm) {
      if (level.lastEmptied != nullptr &&
          (use.at == level.lastEmptied ||
           use.at->isBeforeInBlock(level.lastEmptied)))
        continue;
      return false;
    }
    unsigned region = use.arm->getParentRegion()->getRegionNumber();
    if (use.at == level.branch) {
      if (mayRunBefore(use.at, region, level.taken))
        return false;
      continue;
    }
    if (use.at == level.lastEmptied ||
        (level.lastEmptied && use.at->isBeforeInBlock(level.lastEmptied)))
      continue;
    return false;
  }
  return true;
}

/// The scan kept for the arm `keptFor` and `made`, if the uses of `made`
/// since then all lie in that arm or in the arm `current`.
static const ChainScan *findChainScan(Operation *keptFor, Value made,
                                      Operation *current) {
  auto found = chainScans.find(keptFor);
  auto stamp = keptFor->getAttrOfType<IntegerAttr>(kChainScanAttrName);
  if (found == chainScans.end() || !stamp)
    return nullptr;
  for (const ChainScan &scan : found->second) {
    if (scan.made != made || scan.stamp != stamp.getInt())
      continue;
    for (OpOperand &use : made.getUses()) {
      if (&use == scan.head)
        return &scan;
      Operation *user = use.getOwner();
      if (!keptFor->isAncestor(user) && !current->isAncestor(user))
        return nullptr;
    }
    return scan.head ? nullptr : &scan;
  }
  return nullptr;
}

bool Q::BROX::LIT::holdsNothingBeforeEmitting(
    Value made, Block *block, llvm::function_ref<bool(Operation *)> ignore,
    llvm::function_ref<bool(Type)> namesOrigins) {
  auto var = made.getDefiningOp<VarDeclOp>();
  if (!var || !block)
    return false;
  // A loop on the way would run the operation again, but for the `else`
  // clause of one that ran the variable empty: that starts with nothing in
  // it. A `try` body runs once, as an arm does. A branch that is an arm the
  // parser is still reading is the last arm of its block: the scratch arms
  // of a block before it are the earlier arms of its chain.
  llvm::SmallVector<WayLevel, 4> outward{WayLevel()};
  for (Block *inner = block; inner != var->getBlock();) {
    Operation *branch = inner->getParentOp();
    unsigned taken = inner->getParent()->getRegionNumber();
    if (llvm::isa_and_present<LoopOp>(branch) && taken == 1 &&
        getListEmptiedBy(branch) == made)
      outward.back().startsEmpty = true;
    else if (!branch || !(llvm::isa<Q::HLCF::IfOp, Q::HLCF::ElifOp>(branch) ||
                          (llvm::isa<TryOp>(branch) && taken == 0)))
      return false;
    outward.push_back(WayLevel{0, branch, taken, nullptr, false});
    inner = branch->getBlock();
  }
  Way way;
  // The innermost arm on the way that the parser is still reading, at its
  // level's depth.
  Operation *arm = nullptr;
  int armDepth = -1;
  int startsEmpty = -1;
  {
    Block *inner = block;
    for (auto [index, level] : llvm::enumerate(outward)) {
      level.depth = outward.size() - 1 - index;
      if (!arm && level.branch && isScratchArm(level.branch)) {
        arm = level.branch;
        armDepth = level.depth;
      }
      if (level.startsEmpty)
        startsEmpty = std::max(startsEmpty, int(level.depth));
      way[inner] = level;
      if (index + 1 < outward.size())
        inner = outward[index + 1].branch->getBlock();
    }
  }
  Operation *before = arm ? arm->getPrevNode() : nullptr;
  bool emptied = false;
  if (!before || !isScratchArm(before) || before->getLoc() != arm->getLoc()) {
    int deepest = startsEmpty;
    return usesLeaveEmpty(made, var, way, made.getUsers(), ignore, namesOrigins,
                          deepest, emptied) &&
           emptied;
  }
  int innerDeepest = -1, outsideDeepest = -1;
  for (auto &[inner, level] : way)
    if (level.startsEmpty) {
      int &side = int(level.depth) > armDepth ? innerDeepest : outsideDeepest;
      side = std::max(side, int(level.depth));
    }

  // In a later arm of a chain, the uses outside the arm are asked about
  // once per chain: the scan kept for the arm before carries on to this one
  // once its condition, which ran, is seen to give the variable nothing.
  const ChainScan *kept = findChainScan(arm, made, arm);
  std::optional<ChainScan> carried;
  if (!kept) {
    if (const ChainScan *earlier = findChainScan(before, made, arm)) {
      carried = *earlier;
      before->getRegion(1).walk([&](Operation *op) {
        if (carried->leftEmpty && !ignore(op) && !llvm::isa<RefImmutOp>(op) &&
            llvm::is_contained(op->getOperands(), made))
          carried->leftEmpty = false;
      });
    }
    if (!carried) {
      llvm::SmallVector<Operation *, 8> outside;
      for (Operation *user : made.getUsers())
        if (!arm->isAncestor(user))
          outside.push_back(user);
      bool outsideEmptied = false;
      bool left = usesLeaveEmpty(made, var, way, outside, ignore, namesOrigins,
                                 outsideDeepest, outsideEmptied);
      carried = ChainScan{made, 0, nullptr, left, outsideEmptied};
    }
    auto stamp = arm->getAttrOfType<IntegerAttr>(kChainScanAttrName);
    if (!stamp) {
      stamp = IntegerAttr::get(IntegerType::get(arm->getContext(), 64),
                               nextChainScan++);
      arm->setAttr(kChainScanAttrName, stamp);
    }
    carried->stamp = stamp.getInt();
    // The passing operations of the call asked about come and go.
    carried->head = nullptr;
    for (OpOperand &use : made.getUses())
      if (!ignore(use.getOwner())) {
        carried->head = &use;
        break;
      }
    // Scans of arms the parser is done with go now and then.
    if (chainScans.size() > 4096)
      chainScans.clear();
    auto &scans = chainScans[arm];
    llvm::erase_if(scans,
                   [&](const ChainScan &scan) { return scan.made == made; });
    scans.push_back(*carried);
    kept = &scans.back();
  }
  // The uses in the arm, found in it: what its condition and its body so
  // far hold.
  llvm::SmallVector<Operation *, 8> inside;
  arm->walk([&](Operation *op) {
    for (Value operand : op->getOperands())
      if (operand == made)
        inside.push_back(op);
  });
  emptied = kept->emptied;
  bool innerEmptied = true;
  if (!usesLeaveEmpty(made, var, way, inside, ignore, namesOrigins,
                      innerDeepest, innerEmptied))
    return false;
  return emptied && (kept->leftEmpty || innerDeepest > armDepth);
}

/// The record of memory or a value that starts uninitialised and must end
/// in `end`.
static OriginTrackable makeRecord(StringAttr name, bool isIndirect,
                                  bool startsUninit,
                                  OriginTrackable::EndInitState end) {
  OriginTrackable record;
  record.name = name;
  record.isIndirect = isIndirect;
  record.startsUninit = startsUninit;
  record.endInitState = end;
  return record;
}

static OriginTrackable classifyResult(OpResult result) {
  Operation *op = result.getOwner();
  MLIRContext *context = op->getContext();
  if (auto var = llvm::dyn_cast<VarDeclOp>(op)) {
    StringAttr name = var.getKind() == VarDeclKind::synth
                          ? StringAttr::get(context, "(expression temporary)")
                          : var.getNameAttr();
    OriginTrackable record =
        makeRecord(name, /*isIndirect=*/true,
                   /*startsUninit=*/true, OriginTrackable::EndsUninit);
    record.isInitOutArg = var.getKind() == VarDeclKind::initoutarg;
    return record;
  }
  if (llvm::isa<LoadConsumeOp, Q::BROX::ParamMaterializeOp>(op))
    return makeRecord(StringAttr::get(context, "(anonymous value)"),
                      /*isIndirect=*/false, /*startsUninit=*/true,
                      OriginTrackable::EndsUninit);
  // Memory that must end uninitialised is taken to start so: the check
  // moves it out where the reference is made.
  if (auto fromPointer = llvm::dyn_cast<RefFromPointerOp>(op)) {
    bool endsUninit = fromPointer.getEndUninit();
    return makeRecord(StringAttr::get(context, "(reference value)"),
                      /*isIndirect=*/true, /*startsUninit=*/endsUninit,
                      endsUninit ? OriginTrackable::EndsUninit
                                 : OriginTrackable::EndsInit);
  }
  if (auto repl = llvm::dyn_cast<RefFromPointerREPLOp>(op))
    return makeRecord(repl.getNameAttr(), /*isIndirect=*/true,
                      /*startsUninit=*/true, OriginTrackable::EndsInitOnReturn);
  if (isUntrackedResultType(result.getType()))
    return {};
  if (llvm::isa<Q::BROX::BROXCallOpInterface, CallIndirectOp>(op))
    return makeRecord(StringAttr::get(context, "(call result)"),
                      /*isIndirect=*/false, /*startsUninit=*/true,
                      OriginTrackable::EndsUninit);
  if (llvm::isa<Q::HLCF::IfOp, Q::HLCF::ElifOp, Q::BROX::ParamIfOp>(op))
    return makeRecord(StringAttr::get(context, "(if result)"),
                      /*isIndirect=*/false, /*startsUninit=*/true,
                      OriginTrackable::EndsUninit);
  return {};
}

/// Initialisers set up their output through a by-reference result: the
/// special methods that are static, construct `self` and initialise.
static constexpr uint32_t kInitOutArgFlags =
    SpecialFunctionInfo::isStaticMethod | SpecialFunctionInfo::constructsSelf |
    SpecialFunctionInfo::isInit;

static FailureOr<OriginTrackable> classifyArgument(BlockArgument argument) {
  auto fn = llvm::dyn_cast_or_null<FnOp>(argument.getOwner()->getParentOp());
  if (!fn || !fn.getFuncTypeGenerator())
    return OriginTrackable();
  Q::BROX::FuncType signature = fn.getFuncTypeGenerator().getBody();
  unsigned index = argument.getArgNumber();
  if (index >= signature.getArgConventions().size())
    return fn.emitOpError("has argument #")
           << index << " past the " << signature.getArgConventions().size()
           << " of its signature";

  OriginTrackable record;
  switch (signature.getArgConvention(index)) {
  case ArgConvention::read:
    return record;
  case ArgConvention::owned:
    record = makeRecord({}, /*isIndirect=*/false, /*startsUninit=*/false,
                        OriginTrackable::EndsUninit);
    break;
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/false,
                        OriginTrackable::EndsUninit);
    break;
  case ArgConvention::read_mem:
  case ArgConvention::mut:
  case ArgConvention::ref:
  case ArgConvention::mutref:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/false,
                        OriginTrackable::EndsInit);
    break;
  case ArgConvention::byref_result:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/true,
                        OriginTrackable::EndsInitOnReturn);
    record.isInitOutArg = (fn.getSpecialFunctionInfo().flags &
                           kInitOutArgFlags) == kInitOutArgFlags;
    break;
  case ArgConvention::byref_error:
    record = makeRecord({}, /*isIndirect=*/true, /*startsUninit=*/true,
                        OriginTrackable::EndsInitOnRaise);
    break;
  }
  StringRef name = signature.getArgName(index);
  record.name =
      name.empty()
          ? StringAttr::get(fn.getContext(),
                            "(positional-only argument # " + Twine(index) + ")")
          : StringAttr::get(fn.getContext(), name);
  return record;
}

FailureOr<OriginTrackable> OriginTrackable::classify(Value value) {
  if (!value)
    return OriginTrackable();
  if (auto result = llvm::dyn_cast<OpResult>(value))
    return classifyResult(result);
  return classifyArgument(llvm::cast<BlockArgument>(value));
}

Value OriginTrackable::stripFieldAccesses(
    Value value, llvm::SmallVectorImpl<Attribute> &fields) {
  size_t outer = fields.size();
  while (Operation *def = value.getDefiningOp()) {
    if (auto field = llvm::dyn_cast<RefStructGEROp>(def)) {
      fields.push_back(field.getFieldAttr() ? Attribute(field.getFieldAttr())
                                            : Attribute(field.getIndexAttr()));
      value = field.getContainer();
      continue;
    }
    if (!llvm::isa<Q::BROX::RebindOp, RefImmutOp, RefUpcastOp>(def))
      break;
    value = def->getOperand(0);
  }
  std::reverse(fields.begin() + outer, fields.end());
  return value;
}

FailureOr<Value> OriginTrackable::findUnderlyingValueFromField(Value value) {
  llvm::SmallVector<Attribute, 2> fields;
  value = stripFieldAccesses(value, fields);
  FailureOr<OriginTrackable> record = classify(value);
  if (failed(record))
    return failure();
  // A field of an owned value has no memory of its own to follow.
  if (!*record || (!fields.empty() && !record->isIndirect))
    return Value();
  return value;
}

/// The value the one `lit.ref.store` into `var` stores.
static FailureOr<Value> findSingleStoreToVarDecl(VarDeclOp var) {
  Value stored;
  for (Operation *user : var.getResult().getUsers()) {
    auto store = llvm::dyn_cast<RefStoreOp>(user);
    if (!store || store.getDest() != var.getResult())
      continue;
    if (stored)
      return var.emitOpError("expected to find a single store to a var decl");
    stored = store.getValue();
  }
  if (!stored)
    return var.emitOpError("expected to find a single store to a var decl");
  return stored;
}

static InFlightDiagnostic reportPack(Value pack, const Twine &message) {
  return emitError(pack.getLoc(), message);
}

/// The argument the variadic list or pack constructor behind `object` was
/// called with: `object` itself when it was forwarded from the enclosing
/// function.
static FailureOr<Value> findArgPassedToVariadicConstructor(Value pack,
                                                           Value object) {
  if (llvm::isa<BlockArgument>(object))
    return object;
  auto var = object.getDefiningOp<VarDeclOp>();
  if (!var)
    return reportPack(pack, "unknown variadic processing logic");
  FailureOr<Value> stored = findSingleStoreToVarDecl(var);
  if (failed(stored))
    return failure();
  auto constructor = stored->getDefiningOp<CallOp>();
  if (!constructor || constructor->getNumOperands() != 1)
    return reportPack(pack,
                      "VariadicList/VariadicPack ctor take a single argument");
  return RefImmutOp::stripRebinds(constructor->getOperand(0));
}

FailureOr<SmallVector<Value, 6>>
OriginTrackable::decodeIndividualVariadicArguments(Value pack,
                                                   TypedAttr &originOut) {
  assert(!originOut && "the origin is set only by the decoding");
  Value object = RefImmutOp::stripRebinds(pack);
  if (!llvm::isa<RefType>(Q::BROX::getCanonicalType(object.getType()))) {
    Operation *load = object.getDefiningOp();
    if (!llvm::isa_and_nonnull<RefLoadOp, LoadConsumeOp>(load))
      return reportPack(pack, "couldn't decode variadic information!");
    object = RefImmutOp::stripRebinds(load->getOperand(0));
  }
  FailureOr<Value> argument = findArgPassedToVariadicConstructor(pack, object);
  if (failed(argument))
    return failure();

  SmallVector<Value, 6> elements;
  Operation *def = argument->getDefiningOp();
  // Forwarded packs, compile-time constant ones and those seen through
  // pointers have no values of their own here.
  if (!def ||
      llvm::isa<Q::BROX::ParamConstantOp, RefPackFromPointerPackOp>(def))
    return elements;
  if (auto create = llvm::dyn_cast<RefPackCreateOp>(def)) {
    for (Value element : create.getElements())
      elements.push_back(RefImmutOp::stripRebinds(element));
    return elements;
  }
  if (llvm::isa<RefLoadOp>(def)) {
    auto var = def->getOperand(0).getDefiningOp<VarDeclOp>();
    if (!var)
      return reportPack(pack, "expected to find a ref pack from pointer pack");
    FailureOr<Value> stored = findSingleStoreToVarDecl(var);
    if (failed(stored))
      return failure();
    if (!stored->getDefiningOp<RefPackFromPointerPackOp>())
      return reportPack(pack, "expected to find a ref pack from pointer pack");
    return elements;
  }
  // A list variable: its elements are the values of the array stored in it.
  auto list = llvm::dyn_cast<VarDeclOp>(def);
  if (!list)
    return reportPack(pack, "expected to find a var decl");
  FailureOr<Value> stored = findSingleStoreToVarDecl(list);
  if (failed(stored))
    return failure();
  auto array = stored->getDefiningOp<Q::BROX::POP::ArrayCreateOp>();
  if (!array)
    return reportPack(pack, "expected to find an array create");
  originOut =
      OriginMutCastAttr::get(list.getResult().getType().getOrigin(), false);
  llvm::append_range(elements, array.getElements());
  return elements;
}
