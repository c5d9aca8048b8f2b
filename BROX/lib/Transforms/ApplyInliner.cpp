//===- ApplyInliner.cpp - Trivial applications in parameter expressions ---===//
//
// A parameter expression that applies a generator which only forwards its
// argument, only stores it into its result slot, or only returns a
// constant says nothing the argument or the constant would not say: the
// application is replaced by it, and the generator records the equivalent
// generator value as its inlined form for the evaluators that meet other
// applications of it later.
//
//===----------------------------------------------------------------------===//

#include "BROX/Transforms/Passes.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/DebugInfo/IR/DebugInfoDialect.h"
#include "Dialect/POP/IR/POPOps.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/ErrorHandling.h"

namespace Q::BROX {
#define GEN_PASS_DEF_APPLYINLINER
#include "BROX/Transforms/Passes.h.inc"
} // namespace Q::BROX

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

namespace {

struct FunctionTrait {
  enum Kind : uint32_t {
    RegForward = 0,
    RegSlotForward = 1,
    RegConstant = 2,
  };
  Kind kind;
  GeneratorOp generator;
  /// Only for `RegConstant`.
  TypedAttr constant;
};

bool isDebugOp(Operation *op) {
  return isa_and_present<DebugInfo::DebugInfoDialect>(op->getDialect());
}

/// The first operation after `op` in its block that is no debug operation.
Operation *getNextNonDebugNode(Operation *op) {
  for (Operation *next = op->getNextNode(); next; next = next->getNextNode())
    if (!isDebugOp(next))
      return next;
  return nullptr;
}

bool isNoneConstant(Operation *op) {
  if (!op || !op->hasTrait<OpTrait::ConstantLike>())
    return false;
  SmallVector<OpFoldResult, 1> folded;
  if (failed(op->fold(folded)) || folded.size() != 1)
    llvm::report_fatal_error("a constant-like operation did not fold");
  auto attr = dyn_cast<Attribute>(folded.front());
  return isa_and_present<NoneAttr>(attr);
}

/// Counts the operations of `block` that are no debug operations.
size_t countNonDebugOps(Block &block) {
  return llvm::count_if(block, [](Operation &op) { return !isDebugOp(&op); });
}

std::optional<FunctionTrait> getTrait(GeneratorOp generator) {
  // A declaration says nothing of what it returns.
  Region &body = generator.getBodyRegion();
  if (body.empty())
    return std::nullopt;
  Block &block = body.front();
  auto ret = dyn_cast<ReturnOp>(block.getTerminator());
  if (!ret)
    return std::nullopt;
  FuncType type = generator.getFuncTypeGenerator().getBody();
  size_t numArgs = type.getArguments().size();

  Operation *first = &block.front();
  if (isDebugOp(first))
    first = getNextNonDebugNode(first);
  if (!first)
    return std::nullopt;

  if (numArgs == 1 && ret->getNumOperands() == 1 && first == ret)
    return FunctionTrait{FunctionTrait::RegForward, generator, {}};

  if (auto constant = dyn_cast<ParamConstantOp>(first);
      constant && numArgs == 0 && ret->getNumOperands() == 1 &&
      getNextNonDebugNode(constant) == ret)
    return FunctionTrait{FunctionTrait::RegConstant, generator,
                         constant.getValue()};

  // A result-slot forwarder is exactly a store of the argument into the
  // slot and a None result; anything more in the body is left alone.
  if (numArgs != 2 || ret->getNumOperands() != 1 ||
      countNonDebugOps(block) != 3)
    return std::nullopt;
  Operation *none = ret->getOperand(0).getDefiningOp();
  if (!isNoneConstant(none))
    return std::nullopt;
  auto store = dyn_cast<POP::StoreOp>(first);
  if (!store)
    store = dyn_cast_if_present<POP::StoreOp>(getNextNonDebugNode(first));
  if (!store)
    return std::nullopt;
  if (getNextNonDebugNode(store) != ret && getNextNonDebugNode(none) != ret)
    return std::nullopt;
  ArrayRef<ArgConvention> conventions = type.getArgConventions();
  if (conventions.size() < 2)
    llvm::report_fatal_error("a two-argument generator with one convention");
  if (conventions[1] != ArgConvention::byref_result)
    return std::nullopt;
  if (store.getPtr() != block.getArgument(1) ||
      store.getValue() != block.getArgument(0))
    return std::nullopt;
  return FunctionTrait{FunctionTrait::RegSlotForward, generator, {}};
}

/// The generator an application names by a flat symbol constant, if any.
StringAttr getAppliedSymbol(ParamOperatorAttr expr) {
  if (expr.getOpcode() != POC::apply &&
      expr.getOpcode() != POC::apply_result_slot)
    return {};
  ArrayRef<TypedAttr> operands = expr.getOperands();
  if (operands.empty())
    return {};
  auto callee = dyn_cast<SymbolConstantAttr>(operands.front());
  if (!callee)
    return {};
  auto symbol = dyn_cast<FlatSymbolRefAttr>(callee.getSymbol());
  return symbol ? symbol.getAttr() : StringAttr();
}

/// Drops the constant generators whose constant needs, directly or through
/// other constant generators, its own value: substituting one would never
/// end. Their applications are left to elaboration, which reports the
/// recursion with its chain.
void dropRecursiveConstants(llvm::DenseMap<StringAttr, FunctionTrait> &traits) {
  // Edges from each constant generator to the constant generators its
  // constant applies; a generator whose constant applies none of the
  // remaining ones is settled, and so, in turn, are those waiting only on
  // settled ones. What never settles lies on a cycle or leads into one.
  llvm::DenseMap<StringAttr, SmallVector<StringAttr>> appliedBy;
  llvm::DenseMap<StringAttr, unsigned> unsettled;
  for (auto &[name, trait] : traits) {
    if (trait.kind != FunctionTrait::RegConstant)
      continue;
    llvm::SmallDenseSet<StringAttr> applied;
    trait.constant.walk([&](ParamOperatorAttr expr) {
      StringAttr callee = getAppliedSymbol(expr);
      if (!callee || !applied.insert(callee).second)
        return;
      auto found = traits.find(callee);
      if (found != traits.end() &&
          found->second.kind == FunctionTrait::RegConstant)
        appliedBy[callee].push_back(name);
      else
        applied.erase(callee);
    });
    unsettled[name] = applied.size();
  }
  SmallVector<StringAttr> settled;
  for (auto &[name, count] : unsettled)
    if (count == 0)
      settled.push_back(name);
  while (!settled.empty())
    for (StringAttr user : appliedBy.lookup(settled.pop_back_val()))
      if (--unsettled[user] == 0)
        settled.push_back(user);
  for (auto &[name, count] : unsettled)
    if (count != 0)
      traits.erase(name);
}

struct ApplyInlinerPass : BROX::impl::ApplyInlinerBase<ApplyInlinerPass> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    llvm::DenseMap<StringAttr, FunctionTrait> traits;
    for (auto generator : module.getBody()->getOps<GeneratorOp>())
      if (std::optional<FunctionTrait> trait = getTrait(generator))
        traits.try_emplace(generator.getSymNameAttr(), *trait);
    dropRecursiveConstants(traits);
    if (traits.empty())
      return;

    SymbolTableCollection symbolTables;
    LockedSymbolTableCollection lockedTables(symbolTables);
    SymTabEvaluationContext context(module, lockedTables);

    AttrTypeReplacer replacer;
    replacer.addReplacement([](SugarAttr) -> std::optional<Attribute> {
      llvm::report_fatal_error("sugar should be replaced by now");
    });
    replacer.addReplacement(
        [&](ParamOperatorAttr expr) -> std::optional<Attribute> {
          return replaceApply(expr, traits, context);
        });
    for (Operation &op : module.getBody()->getOperations())
      replacer.recursivelyReplaceElementsIn(&op, /*replaceAttrs=*/true,
                                            /*replaceLocs=*/true,
                                            /*replaceTypes=*/true);
  }

  static std::optional<Attribute>
  replaceApply(ParamOperatorAttr expr,
               const llvm::DenseMap<StringAttr, FunctionTrait> &traits,
               SymTabEvaluationContext &context) {
    if (expr.getOpcode() != POC::apply &&
        expr.getOpcode() != POC::apply_result_slot)
      return std::nullopt;
    ArrayRef<TypedAttr> operands = expr.getOperands();
    if (operands.empty())
      return std::nullopt;
    auto callee = dyn_cast<SymbolConstantAttr>(operands.front());
    if (!callee)
      return std::nullopt;
    auto symbol = dyn_cast<FlatSymbolRefAttr>(callee.getSymbol());
    if (!symbol)
      llvm::report_fatal_error("an applied symbol constant with a nested name");
    auto found = traits.find(symbol.getAttr());
    if (found == traits.end())
      return std::nullopt;
    const FunctionTrait &trait = found->second;
    GeneratorOp generator = trait.generator;

    if (trait.kind == FunctionTrait::RegConstant) {
      if (!generator.getFunctionType().getInputs().empty())
        llvm::report_fatal_error("a constant generator with arguments");
      ParameterEvaluator evaluator(generator.getInputParams(),
                                   callee.getParamValues());
      evaluator.setContext(&context);
      auto replaced = dyn_cast_if_present<TypedAttr>(
          evaluator.replace(Attribute(trait.constant)));
      // A constant that does not specialise here (its applications nest
      // too deeply to follow, say) is computed by elaboration instead,
      // which reports what fails.
      if (!replaced)
        return std::nullopt;
      generator.setInlinedFormAttr(trait.constant);
      return replaced;
    }

    if (operands.size() < 2)
      llvm::report_fatal_error("an application without arguments");
    TypedAttr argument = operands[1];
    // A slot forwarder is only known to hand back what it was given when
    // the application is of that value's type.
    if (trait.kind == FunctionTrait::RegSlotForward &&
        argument.getType() != expr.getType())
      return std::nullopt;
    ArrayRef<Type> inputs = generator.getFunctionType().getInputs();
    generator.setInlinedFormAttr(GeneratorAttr::get(
        inputs, ParamIndexRefAttr::get(0, 0, inputs.front()), Attribute()));
    return argument;
  }
};

} // namespace

std::unique_ptr<Pass> BROX::createApplyInliner() {
  return std::make_unique<ApplyInlinerPass>();
}
