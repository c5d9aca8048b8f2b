//===- ParametricIREvaluatorContext.cpp - What evaluation asks -----------===//
//
// The parametric evaluator as the parameter folder's context: struct
// resolution, fresh evaluators for the folder, and what the evaluation
// context asks of the parametric elaborator (parameter nodes, generators,
// deferred functions, compilation for another device).
//
//===----------------------------------------------------------------------===//

#include "BROX/Elaborator/ParametricIREvaluator.h"

#include "BROX/Elaborator/ParametricElaborator.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"

using namespace mlir;
using namespace Q;
using namespace Q::BROX;

// Answers what parameter evaluation asks while a module is elaborated, by looking into the
// elaborator's state. A symbol is reduced to its root reference and then found either among the
// impl nodes, which stand for concrete instances and lead to their parameter nodes, or in the
// symbol table, where the generators are. Struct resolution uses both routes, depending on whether
// the type reference names an instance or a generator. The remaining methods mostly forward to the
// elaborator, with parentNode passed along where a request needs its origin.
std::optional<ResolvedStructHandle>
ParametricIREvaluator::resolveStructOp(TypedAttr typeValue, bool) {
  TypedAttr ref = getTypeRefForTypeValueIfResolved(typeValue);
  // A type value that is not resolved yet is no error: the caller gets nullopt and nothing is
  // reported.
  if (!ref)
    return std::nullopt;
  if (auto instance = dyn_cast<TypeInstanceRefAttr>(ref)) {
    PImplNode *node =
        elaborator->findImplNode(instance.getSymbol().getRootReference());
    // The way back from an instance is impl node, parameter node, generator. A missing link or a
    // generator that is not a struct leaves `generator` null, so past the check below both `node`
    // and `param` are known to be set.
    PParamNode *param = node ? node->paramNode : nullptr;
    auto generator =
        param ? dyn_cast<StructGeneratorOp>(param->generator.getOperation())
              : StructGeneratorOp();
    if (!generator) {
      report("unknown struct instance '" +
             instance.getSymbol().getRootReference().getValue() + "'");
      return std::nullopt;
    }
    ResolvedStructHandle handle;
    handle.structDecl = cast<StructDeclInterface>(generator.getOperation());
    handle.paramValues = param->paramValues.getValue();
    // The declaration comes from the generator and the values from the parameter node; only this
    // field points at the concrete op.
    handle.instanceOp = node->op.getOperation();
    return handle;
  }
  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(ref))
    return resolveStructGeneratorRef(elaborator->getSymbolTable(),
                                     generatorRef);
  return std::nullopt;
}

std::optional<TypedAttr> ParametricIREvaluator::evaluateContextSpecific(
    ContextuallyEvaluatedAttrInterface attr) {
  return evaluateCommonContextSpecific(attr);
}

ErrorTreeOr<TypeInstanceRefAttr>
ParametricIREvaluator::resolveTypeGeneratorRef(TypeGeneratorRefAttr ref) {
  Location loc = getRequiredErrorLoc("struct type reference");
  return elaborator->getConcreteStructTypeReference(parentNode, loc, ref);
}

FailureOr<TypedAttr>
ParametricIREvaluator::evaluateStringAddress(ParamOperatorAttr op) {
  // The operand is evaluated by a second evaluator built from this one, not by this one directly.
  ParametricIREvaluator nested(*this);
  return evaluateStringAddressIn(nested, op);
}

const CompilationOptions &ParametricIREvaluator::getCompilationOptions() const {
  return elaborator->getCompilationOptions();
}

void ParametricIREvaluator::emitMaterializationError(
    const llvm::Twine &message) {
  report(message);
}

TargetInfoAttr ParametricIREvaluator::getTargetInfo() const {
  return elaborator->getTargetInfo();
}

ParamNodeBase *
ParametricIREvaluator::lookupParamNodeBase(SymbolRefAttr symbol) {
  PImplNode *node = elaborator->findImplNode(symbol.getRootReference());
  return node ? node->paramNode : nullptr;
}

Operation *ParametricIREvaluator::getGenerator(SymbolRefAttr symbol) {
  // Null covers both an unknown symbol and one that names something other than a generator.
  return dyn_cast_or_null<GeneratorOp>(
      elaborator->getSymbolTable().lookup(symbol.getRootReference()));
}

void ParametricIREvaluator::addDeferredFunction(OwningOpRef<FuncOp> function) {
  elaborator->addDeferredFunction(std::move(function));
}

ErrorOr<CrossDeviceFunction> ParametricIREvaluator::compileAsm(
    MLIRContext *, GeneratorOp gen, SymbolConstantAttr sym, StringAttr name,
    TargetInfoAttr target, EmitAs emitAs, ArrayRef<StringRef> options) {
  return elaborator->compileCrossDevice(gen, sym, name, target, emitAs,
                                        options);
}

ImplNodeBase *ParametricIREvaluator::getParentNode() { return parentNode; }
