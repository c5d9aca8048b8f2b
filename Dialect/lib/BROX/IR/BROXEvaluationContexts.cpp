//===- BROXEvaluationContexts.cpp - Queries answered from a module --------===//
//
// Lookups that find nothing, or something of another kind, answer nothing:
// the query then stays symbolic rather than failing.
//
//===----------------------------------------------------------------------===//

#include "Dialect/BROX/IR/BROXEvaluationContexts.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"

using namespace mlir;

namespace Q::BROX {

// Answers evaluation queries by looking symbols up in the operation symbolTableOp. Type values
// resolve to struct declarations, symbols to functions, and applications of generators that have
// an inlined form are rewritten by substitution. The evaluators created here get this object as
// their context, so queries met during a substitution come back to it, and inlineDepth bounds that
// nesting. Witnesses are remembered by query for later lookups.
SymTabEvaluationContext::~SymTabEvaluationContext() = default;

std::optional<ResolvedStructHandle>
SymTabEvaluationContext::resolveStructOp(TypedAttr typeValue, bool) {
  TypedAttr ref = getTypeRefForTypeValueIfResolved(typeValue);
  if (!ref)
    return std::nullopt;
  // Sugar is stripped first because the cast looks only at the outermost attribute and would miss
  // a wrapped generator reference.
  auto generatorRef =
      dyn_cast<TypeGeneratorRefAttr>(SugarAttr::strip(ref, false));
  if (!generatorRef)
    return std::nullopt;
  Operation *found =
      symbolTables.lookupSymbolIn(symbolTableOp, generatorRef.getSymbol());
  auto decl = dyn_cast_or_null<StructDeclInterface>(found);
  if (!decl)
    return std::nullopt;
  return ResolvedStructHandle{decl, generatorRef.getParamValues(), nullptr,
                              nullptr};
}

void SymTabEvaluationContext::withEvaluator(
    llvm::ArrayRef<ParamDeclAttr> decls, llvm::ArrayRef<TypedAttr> values,
    llvm::function_ref<void(ParameterEvaluator &)> fn) {
  // The evaluator lives on this stack frame, so fn must not keep the reference after it returns.
  ParameterEvaluator evaluator(decls, values);
  evaluator.setContext(this);
  fn(evaluator);
}

std::optional<TypedAttr>
SymTabEvaluationContext::getRememberedWitness(Attribute query) {
  return witnesses.lookup(query);
}

void SymTabEvaluationContext::rememberWitness(Attribute query,
                                              TypedAttr witness) {
  witnesses.remember(query, witness);
}

FuncInterface
SymTabEvaluationContext::resolveFunctionDecl(SymbolRefAttr symbol) {
  Operation *found = symbolTables.lookupSymbolIn(symbolTableOp, symbol);
  // The symbol must name an operation that is both a generator and a function; a failed lookup or
  // another kind gives a null interface.
  if (!isa_and_present<GeneratorOpInterface>(found))
    return {};
  return dyn_cast<FuncInterface>(found);
}

std::optional<TypedAttr> SymTabEvaluationContext::evaluateContextSpecific(
    ContextuallyEvaluatedAttrInterface attr) {
  auto typed = dyn_cast<TypedAttr>(Attribute(attr));
  if (!typed)
    return std::nullopt;
  if (auto apply = dyn_cast<ParamOperatorAttr>(SugarAttr::strip(typed, false)))
    return inlineApply(apply);
  return std::nullopt;
}

// Has three outcomes: nullopt leaves the application symbolic, an engaged optional holding a null
// attribute reports failure, and a non-null attribute is the result. Callers must therefore test
// both the optional and the attribute in it.
std::optional<TypedAttr>
SymTabEvaluationContext::inlineApply(ParamOperatorAttr apply) {
  if (apply.getOpcode() != POC::apply &&
      apply.getOpcode() != POC::apply_result_slot)
    return std::nullopt;
  ArrayRef<TypedAttr> operands = apply.getOperands();
  if (operands.empty())
    return std::nullopt;
  // The first operand is the callee and the rest are its arguments. A callee that is not yet a
  // symbol constant cannot be looked up, so the application stays symbolic.
  auto callee =
      dyn_cast<SymbolConstantAttr>(SugarAttr::strip(operands.front(), false));
  if (!callee)
    return std::nullopt;
  Operation *found = symbolTables.lookupSymbolIn(
      symbolTableOp, callee.getSymbol().getLeafReference());
  auto generator = dyn_cast_or_null<GeneratorOpInterface>(found);
  if (!generator)
    return std::nullopt;
  // A generator whose value is an expression over its inputs is applied by
  // substituting into that expression instead of instantiating it.
  auto brox = dyn_cast<GeneratorOp>(found);
  TypedAttr inlinedForm = brox ? brox.getInlinedFormAttr()
                               : found->getAttrOfType<TypedAttr>("inlinedForm");
  if (!inlinedForm)
    return std::nullopt;

  // The substitution below can re-enter this method through the evaluator's context, so a form
  // that applies itself would otherwise recurse without end. The test precedes the increment, so
  // exactly kMaxInlineDepth nested levels are let through.
  if (inlineDepth >= kMaxInlineDepth) {
    emitMaterializationError(
        "inlined applications of '" +
        callee.getSymbol().getLeafReference().getValue() +
        "' nest deeper than " + llvm::Twine(kMaxInlineDepth) +
        " levels; break the recursion of its inlined form");
    return TypedAttr();
  }
  ParameterEvaluator evaluator(generator.getInputParams(),
                               callee.getParamValues());
  evaluator.setContext(this);
  // The increment and decrement must stay paired around replace; an early return between them
  // would leave later queries with less depth.
  ++inlineDepth;
  TypedAttr rewritten = evaluator.replace(inlinedForm);
  --inlineDepth;
  // With the callee as the sole operand, the substituted form is already the answer. A null result
  // also leaves here, as a failure.
  if (operands.size() == 1 || !rewritten)
    return rewritten;
  auto rewrittenGenerator = dyn_cast<GeneratorAttr>(rewritten);
  if (!rewrittenGenerator)
    return TypedAttr();
  // Operands (callee, a, b) pass a and b on to the generator's own inputs, which are distinct from
  // the callee's parameters substituted above.
  GeneratorAttr specialized = rewrittenGenerator.getSpecializedGenerator(
      operands.drop_front(), this, nullptr);
  if (!specialized)
    return TypedAttr();
  // Operands that leave inputs open give no value to take yet.
  if (!specialized.getInputParamTypes().empty())
    return std::nullopt;
  return specialized.getInstantiatedValue();
}

} // namespace Q::BROX
