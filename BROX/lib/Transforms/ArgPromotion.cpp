//===- ArgPromotion.cpp - In-memory arguments passed as values ------------===//
//
// An argument received by address whose address is only loaded from,
// stored to (through projections) or handed on to another such argument
// carries a value, not an identity: the callee can take the value, keep it
// in a slot of its own, and give back what it wrote as an extra result that
// the caller stores through its pointer. Functions are analysed callees
// first, so that passing an address on depends on what the callee decided;
// the slots left behind are for mem-2-reg and SROA.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "PassDevice.h"
#include "StackSlots.h"

#include "BROX/TransformUtils/MemoryUtils.h"
#include "BROX/TransformUtils/SCCUtils.h"
#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOpInterfaces.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/POP/IR/POPOps.h"
#include "Dialect/Q/IR/QTypeInterfaces.h"
#include "Dialect/Q/IR/TargetInfoAttr.h"

#include "mlir/Analysis/SymbolTableAnalysis.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Support/ErrorHandling.h"

#include <atomic>

namespace Q::BROX {
#define GEN_PASS_DEF_ARGPROMOTION
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

enum class State : uint32_t {
  Candidate = 0,
  Unpromotable = 1,
};

bool hasAddress(ArgConvention conv) {
  return conv != ArgConvention::read && conv != ArgConvention::owned;
}

ArgConvention getByValueConvention(ArgConvention conv) {
  if (!hasAddress(conv))
    llvm::report_fatal_error("hasAddress(conv)");
  if (conv == ArgConvention::owned_in_mem || conv == ArgConvention::deinit_mem)
    return ArgConvention::owned;
  return ArgConvention::read;
}

/// Whether the callee receives a value for an argument of `conv` once it is
/// promoted, and whether it gives one back.
bool passesValueIn(ArgConvention conv) {
  return conv != ArgConvention::byref_result &&
         conv != ArgConvention::byref_error;
}
bool passesValueOut(ArgConvention conv) {
  switch (conv) {
  case ArgConvention::mut:
  case ArgConvention::ref:
  case ArgConvention::mutref:
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    return true;
  default:
    return false;
  }
}

/// Whether the first function-like op around `op` is `func`. The ops
/// walked through go to `inside`, and a later walk stops at the first of
/// them: the uses of one address cost the nesting between them and `func`
/// once, not once a use, which in a chain of arms nested one in the other
/// would be the square of the arms.
bool enclosedBy(Operation *op, Operation *func,
                llvm::SmallPtrSetImpl<Operation *> &inside) {
  llvm::SmallVector<Operation *, 8> walked;
  for (Operation *parent = op->getParentOp(); parent != func;
       parent = parent->getParentOp()) {
    if (!parent || isa<FunctionLike>(parent))
      return false;
    if (inside.contains(parent))
      break;
    walked.push_back(parent);
  }
  inside.insert(walked.begin(), walked.end());
  return true;
}

void checkCapturing(ArgConvention conv) {
  if (!hasAddress(conv))
    llvm::report_fatal_error("these conventions should be treated as "
                             "capturing");
}

struct Node : SCCNode<Node, FuncOp, BROXCallOpInterface> {
  explicit Node(FuncOp op) : SCCNode(op) {
    if (!op)
      return;
    FuncType type = op.getFuncTypeGenerator().getBody();
    // A declaration has no body to rewrite: it is treated as exported.
    bool pinned = op.getExportKind() != ExportKind::not_exported ||
                  op.getExternal() || op.getBodyRegion().empty();
    for (ArgConvention conv : type.getArgConventions())
      states.push_back(pinned || !hasAddress(conv) ? State::Unpromotable
                                                   : State::Candidate);
  }

  llvm::SmallVector<State, 12> states;
  std::atomic<bool> onlyCalled{true};
};

/// Uses of an argument's address, through the projections that compute
/// field, element and offset addresses from it.
class UseIterator : public ProjectionUseIterator<UseIterator> {
public:
  using ProjectionUseIterator::ProjectionUseIterator;

  Value project(OpOperand &use) {
    Operation *owner = use.getOwner();
    if (!isa<StructGEPOp, POP::ArrayGEPOp, POP::OffsetOp, POP::PointerBitcastOp,
             POP::UnionBitcastOp>(owner))
      return {};
    if (owner->getNumResults() != 1)
      llvm::report_fatal_error("a projection with other than one result");
    // An offset or element index computed from the address is no address.
    if (use.getOperandNumber() != 0)
      return {};
    return owner->getResult(0);
  }
};

class Graph : public SCCGraph<Graph, Node, false> {
public:
  Graph(const SymbolTable &symbols, TargetInfoAttr target, uint32_t sizeLimit)
      : symbols(symbols), target(target), sizeLimit(sizeLimit) {}

  /// Every function named anywhere but as the callee of a `brox.call` in a
  /// function body may be called with addresses this pass never sees.
  void markReferencedFunctions(ModuleOp module) {
    module.walk([&](Operation *op) {
      // Calls outside function bodies are no edges of the graph: their
      // operands would not be rewritten.
      if (isa<CallOp>(op) && op->getParentOfType<FuncOp>())
        return;
      AttrTypeWalker walker;
      walker.addWalk([&](FlatSymbolRefAttr symbol) {
        if (Node *node = lookupNode(symbols.lookup(symbol.getAttr())))
          node->onlyCalled.exchange(false);
      });
      walker.walk(op->getAttrDictionary());
    });
  }

  /// A call that passes one address at two positions lets the callee see
  /// its writes through one in the other: neither may become a value.
  void pinAliasedOperands() {
    for (Node &node : getNodes())
      for (const Node::Edge &edge : node.callees) {
        llvm::SmallDenseMap<Value, unsigned, 4> firstPosition;
        OperandRange operands = CallOp(cast<CallOp>(edge.call)).getArguments();
        for (auto [index, operand] : llvm::enumerate(operands)) {
          auto [it, inserted] = firstPosition.try_emplace(operand, index);
          if (inserted)
            continue;
          pin(*edge.callee, it->second);
          pin(*edge.callee, index);
        }
      }
  }

  bool doAnalysis(Node &node) {
    if (!node.onlyCalled.load()) {
      bool changed = llvm::is_contained(node.states, State::Candidate);
      llvm::fill(node.states, State::Unpromotable);
      return changed;
    }
    Region &body = node.op.getBodyRegion();
    if (body.empty())
      return false;
    bool changed = false;
    for (BlockArgument arg : body.front().getArguments()) {
      State &state = node.states[arg.getArgNumber()];
      if (state != State::Candidate)
        continue;
      auto pointer = dyn_cast<PointerType>(arg.getType());
      if (!pointer)
        llvm::report_fatal_error("a promotion candidate that is no pointer");
      State newState =
          isPromotable(pointer, arg) ? State::Candidate : State::Unpromotable;
      changed |= newState != state;
      state = newState;
    }
    return changed;
  }

  void doRewrite(const Node &node);

  /// Other call operations pass their operands by their own layout; the
  /// functions they name are pinned as referenced.
  bool shouldAddEdge(BROXCallOpInterface call, Node *) {
    return isa<CallOp>(call);
  }

private:
  static void pin(Node &node, unsigned position) {
    if (position < node.states.size())
      node.states[position] = State::Unpromotable;
  }

  bool isPromotable(PointerType pointer, Value address) {
    std::optional<uint64_t> size =
        DataLayoutInterface::getTypeStoreSize(target, pointer.getElementType());
    if (!size || *size > sizeLimit)
      return false;
    Operation *func = cast<BlockArgument>(address).getOwner()->getParentOp();
    llvm::SmallPtrSet<Operation *, 16> inside;
    for (UseIterator it(address); !it.isAtEnd(); ++it)
      if (!isAcceptableUse(*it, func, inside))
        return false;
    return true;
  }

  bool isAcceptableUse(OpOperand &use, Operation *func,
                       llvm::SmallPtrSetImpl<Operation *> &inside) {
    Operation *owner = use.getOwner();
    // A closure nested in the body may run after the function returned,
    // when the slot standing for the address is gone.
    if (!enclosedBy(owner, func, inside))
      return false;
    if (auto load = dyn_cast<POP::LoadOp>(owner))
      return isa<BoolAttr>(load.getIsVolatileAttr()) &&
             !isVolatileFlag(load.getIsVolatileAttr());
    if (auto store = dyn_cast<POP::StoreOp>(owner))
      return use.get() == store.getPtr() && use.get() != store.getValue() &&
             isa<BoolAttr>(store.getIsVolatileAttr()) &&
             !isVolatileFlag(store.getIsVolatileAttr());
    if (auto call = dyn_cast<CallOp>(owner)) {
      auto symbol = dyn_cast<FlatSymbolRefAttr>(call.getCallee().getSymbol());
      if (!symbol)
        return false;
      Node *callee = lookupNode(symbols.lookup(symbol.getAttr()));
      unsigned position = use.getOperandNumber();
      return callee && position < callee->states.size() &&
             callee->states[position] == State::Candidate;
    }
    return false;
  }

  void rewriteSignature(const Node &node);
  void rewriteCall(CallOp call, const Node &callee);

  const SymbolTable &symbols;
  TargetInfoAttr target;
  uint32_t sizeLimit;
};

//===----------------------------------------------------------------------===//
// Rewrite
//===----------------------------------------------------------------------===//

/// Keeps the argument list of a function type when it named one entry per
/// old argument, with the entries of the arguments that remain.
Attribute filterArgList(FuncType type, ArrayRef<bool> kept) {
  PogListAttr list = type.getArgListAttrs();
  if (!list || list.getPogs().size() != kept.size())
    return list && list.getPogs().empty() ? Attribute(list) : Attribute();
  SmallVector<PogMetadataAttr> pogs;
  for (auto [pog, keep] : llvm::zip_equal(list.getPogs(), kept))
    if (keep)
      pogs.push_back(pog);
  return PogListAttr::get(list.getContext(), pogs, list.getBodyConstraints(),
                          list.getOrigVariadicConvention());
}

void Graph::rewriteSignature(const Node &node) {
  FuncOp func = node.op;
  Block &entry = func.getBodyRegion().front();
  FuncType type = func.getFuncTypeGenerator().getBody();
  ArrayRef<ArgConvention> conventions = type.getArgConventions();
  if (conventions.size() != node.states.size() ||
      entry.getNumArguments() != conventions.size())
    llvm::report_fatal_error("argument states and conventions differ");

  OpBuilder builder(func.getContext());
  builder.setInsertionPointToStart(&entry);
  Location loc = func.getLoc();
  SmallVector<ArgConvention, 12> newConventions;
  SmallVector<Value, 4> writeBack;
  SmallVector<bool, 12> kept;
  ArrayAttr oldMetadata = func.getLLVMArgMetadata();
  SmallVector<Attribute, 6> newMetadata;
  unsigned numOld = entry.getNumArguments();
  for (unsigned i = 0; i < numOld; ++i) {
    BlockArgument arg = entry.getArgument(i);
    ArgConvention conv = conventions[i];
    Attribute metadata = i < oldMetadata.size() ? oldMetadata[i] : Attribute();
    if (node.states[i] == State::Unpromotable) {
      BlockArgument replacement =
          entry.addArgument(arg.getType(), arg.getLoc());
      arg.replaceAllUsesWith(replacement);
      newConventions.push_back(conv);
      kept.push_back(true);
      if (metadata)
        newMetadata.push_back(metadata);
      continue;
    }
    checkCapturing(conv);
    auto pointer = dyn_cast<PointerType>(arg.getType());
    if (!pointer)
      llvm::report_fatal_error("a promoted argument that is no pointer");
    Value slot =
        POP::StackAllocationOp::create(builder, loc, pointer, 1, TypedAttr(),
                                       /*markedLifetimes=*/false);
    arg.replaceAllUsesWith(slot);
    if (passesValueIn(conv)) {
      BlockArgument value =
          entry.addArgument(pointer.getElementType(), arg.getLoc());
      createPlainStore(builder, loc, value, slot);
      newConventions.push_back(getByValueConvention(conv));
      // What described the pointer says nothing of the value.
      if (metadata)
        newMetadata.push_back(DictionaryAttr::get(func.getContext()));
    }
    kept.push_back(passesValueIn(conv));
    if (passesValueOut(conv))
      writeBack.push_back(slot);
  }
  entry.eraseArguments(0, numOld);

  if (!writeBack.empty()) {
    func.getBodyRegion().walk<WalkOrder::PreOrder>([&](Operation *op) {
      if (op != func && isa<FunctionLike>(op))
        return WalkResult::skip();
      if (auto ret = dyn_cast<ReturnOp>(op)) {
        OpBuilder before(ret);
        SmallVector<Value> operands(ret.getOperands());
        for (Value slot : writeBack)
          operands.push_back(createPlainLoad(before, ret.getLoc(), slot));
        ret->setOperands(operands);
      }
      return WalkResult::advance();
    });
  }

  SmallVector<Type> results(type.getResults());
  for (Value slot : writeBack)
    results.push_back(cast<PointerType>(slot.getType()).getElementType());
  FunctionType values =
      FunctionType::get(func.getContext(), entry.getArgumentTypes(), results);
  FuncType newType = FuncType::get(values, newConventions, type.getFnEffects(),
                                   Attribute(), filterArgList(type, kept));
  func.setFuncTypeGenerator(FuncTypeGeneratorType(
      GeneratorType::get(func.getContext(), {}, newType, Attribute())));
  if (!oldMetadata.empty())
    func.setLLVMArgMetadataAttr(ArrayAttr::get(func.getContext(), newMetadata));
}

void Graph::rewriteCall(CallOp call, const Node &callee) {
  FuncType calleeType = call.getCalleeType().getBody();
  ArrayRef<ArgConvention> conventions = calleeType.getArgConventions();
  OpBuilder builder(call);
  Location loc = call.getLoc();
  SmallVector<Value> operands;
  SmallVector<ArgConvention, 12> newConventions;
  SmallVector<Value, 4> writeBack;
  OperandRange oldOperands = call.getArguments();
  size_t count =
      std::min({oldOperands.size(), conventions.size(), callee.states.size()});
  for (size_t i = 0; i < count; ++i) {
    Value operand = oldOperands[i];
    ArgConvention conv = conventions[i];
    if (callee.states[i] == State::Unpromotable) {
      operands.push_back(operand);
      newConventions.push_back(conv);
      continue;
    }
    checkCapturing(conv);
    if (passesValueIn(conv)) {
      operands.push_back(createPlainLoad(builder, loc, operand));
      newConventions.push_back(getByValueConvention(conv));
    }
    if (passesValueOut(conv))
      writeBack.push_back(operand);
  }
  // Operands beyond what the callee type describes stay as they are.
  for (size_t i = count; i < oldOperands.size(); ++i) {
    operands.push_back(oldOperands[i]);
    if (i < conventions.size())
      newConventions.push_back(conventions[i]);
  }
  call->setOperands(operands);

  if (!writeBack.empty()) {
    SmallVector<Type> resultTypes(call.getResultTypes());
    unsigned numOldResults = resultTypes.size();
    for (Value pointer : writeBack) {
      auto pointerType = dyn_cast<PointerType>(pointer.getType());
      if (!pointerType)
        llvm::report_fatal_error("a written-back operand that is no pointer");
      resultTypes.push_back(pointerType.getElementType());
    }
    OperationState state(loc, call->getName());
    state.addOperands(operands);
    state.addTypes(resultTypes);
    state.addAttributes(call->getAttrs());
    state.propertiesAttr = call->getPropertiesAsAttribute();
    Operation *created = builder.create(state);
    auto newCall = cast<CallOp>(created);
    for (unsigned i = 0; i < numOldResults; ++i)
      call->getResult(i).replaceAllUsesWith(newCall->getResult(i));
    call->erase();
    call = newCall;
    builder.setInsertionPointAfter(call);
    for (auto [i, pointer] : llvm::enumerate(writeBack))
      createPlainStore(builder, loc, call->getResult(numOldResults + i),
                       pointer);
  }

  SymbolConstantAttr old = call.getCallee();
  FunctionType values = FunctionType::get(
      call.getContext(), call->getOperandTypes(), call->getResultTypes());
  FuncTypeGeneratorType newType = FuncTypeGeneratorType::get(
      {}, values, newConventions, calleeType.getFnEffects(), Attribute(),
      Attribute(), Attribute());
  call.setCalleeAttr(SymbolConstantAttr::get(old.getSymbol(), newType, {}));
}

void Graph::doRewrite(const Node &node) {
  if (FuncOp(node.op).getBodyRegion().empty())
    return;
  rewriteSignature(node);
  for (const Node::Edge &edge : node.callees)
    rewriteCall(cast<CallOp>(edge.call), *edge.callee);
}

struct ArgPromotionPass : BROX::impl::ArgPromotionBase<ArgPromotionPass> {
  using ArgPromotionBase::ArgPromotionBase;

  void runOnOperation() override {
    ModuleOp module = getOperation();
    const SymbolTable &symbols =
        getAnalysis<SymbolTableAnalysis>().getTopLevelSymbolTable();
    PassDevice device = getPassDevice(getContext());
    TargetInfoAttr target = lookupTargetInfo(module);
    if (!target) {
      module.emitError("could not find an enclosing target specification");
      return signalPassFailure();
    }
    Graph graph(symbols, target, memToRegSizeLimit);
    graph.build(module, symbols);
    graph.markReferencedFunctions(module);
    graph.pinAliasedOperands();
    graph.formSCCs();
    graph.run(device.device);
    markAnalysesPreserved<SymbolTableAnalysis>();
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createArgPromotion() {
  return std::make_unique<ArgPromotionPass>();
}
