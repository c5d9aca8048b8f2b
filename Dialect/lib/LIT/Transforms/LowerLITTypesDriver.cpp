//===- LowerLITTypesDriver.cpp - The last step of the LIT lowering --------===//
//
// Checks the structs for self-containment, lowers the LIT operations, then
// every type and attribute left: outside struct generators, then inside
// each generator's body. A witness is lowered on a copy so that the body
// walk still sees the original until the copy replaces it.
//
//===----------------------------------------------------------------------===//

#include "LITTypeLowerer.h"

#include "Dialect/BROX/IR/BROXAttrs.h"
#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITSymbolTableContext.h"
#include "Support/Threading/FixedStack.h"

using namespace mlir;

namespace Q::BROX::LIT {

namespace {
constexpr StringLiteral kOldWitnessSuffix = ".#lit#";

/// Each witness of each conformance of each struct generator of `module`.
template <typename Fn> void forEachWitness(ModuleOp module, Fn fn) {
  for (auto generator : module.getOps<StructGeneratorOp>())
    for (auto conformance : generator.getBody().getOps<ConformanceOp>())
      for (auto witness : llvm::make_early_inc_range(
               conformance.getBody().getOps<WitnessOp>()))
        fn(witness);
}
} // namespace

LowerLITEvaluationContext::~LowerLITEvaluationContext() = default;

std::optional<ResolvedStructHandle>
LowerLITEvaluationContext::resolveStructOp(TypedAttr typeValue, bool flag) {
  auto typeParam =
      dyn_cast_if_present<TypeParamAttr>(SugarAttr::strip(typeValue));
  if (!typeParam)
    return std::nullopt;
  auto structType =
      dyn_cast<StructType>(SugarAttr::strip(typeParam.getTypeValue()));
  if (!structType)
    return SymTabEvaluationContext::resolveStructOp(typeValue, flag);
  StructDecl *decl = decls.lookup(structType.getName());
  if (!decl)
    return SymTabEvaluationContext::resolveStructOp(typeValue, flag);
  if (!decl->generator)
    return std::nullopt;
  auto generator = dyn_cast_or_null<StructGeneratorOp>(
      getSymbolTables().lookupSymbolIn(getSymbolTableOp(), decl->generator));
  if (!generator)
    return std::nullopt;
  return ResolvedStructHandle{
      cast<StructDeclInterface>(generator.getOperation()),
      structType.getParamValues(), nullptr, nullptr};
}

std::optional<TypedAttr> LowerLITEvaluationContext::evaluateContextSpecific(
    ContextuallyEvaluatedAttrInterface attr) {
  if (auto typed = dyn_cast<TypedAttr>(Attribute(attr)))
    if (auto downcast = dyn_cast<DowncastAttr>(SugarAttr::strip(typed)))
      if (TypedAttr folded = foldDowncastToStructType(downcast))
        return folded;
  return SymTabEvaluationContext::evaluateContextSpecific(attr);
}

LITTypeLowerer::LITTypeLowerer(ModuleOp module, StructDecls &decls,
                               SymbolTableCollection &symbols)
    : IRRewriter(module.getContext()),
      evaluationContext(module, symbols, decls), decls(decls) {
  populateReplacer(decls, replacer, evaluationContext, module.getContext());
  addDebugTypeRules();
}

LITTypeLowerer::~LITTypeLowerer() = default;

bool LITTypeLowerer::isSingleElement(StructType type) {
  StructDecl *decl = decls.lookup(type.getName());
  return decl && decl->isSingleElement();
}

namespace {
LogicalResult lowerLITTypesHere(ModuleOp module, StructDecls &decls,
                                SymbolTableCollection &symbols) {
  if (failed(detectIllegalStructDeclsRecursion(decls)))
    return failure();
  LITTypeLowerer lowerer(module, decls, symbols);

  if (module
          ->walk<WalkOrder::PostOrder>(
              [&](Operation *op) { return lowerer.lowerOperation(op); })
          .wasInterrupted())
    return failure();

  bool witnessesLowered = true;
  forEachWitness(module, [&](WitnessOp witness) {
    if (!witnessesLowered)
      return;
    lowerer.setInsertionPoint(witness);
    Operation *copy = lowerer.clone(*witness);
    witness.setSymName((witness.getSymName() + kOldWitnessSuffix).str());
    witnessesLowered = succeeded(lowerer.replaceElements(copy));
  });
  if (!witnessesLowered)
    return failure();

  Q::ReplacedOps replayed;
  bool lowered =
      !module
           ->walk<WalkOrder::PreOrder>([&](Operation *op) {
             return lowerer.replaceElementsAndCleanCasts(op, replayed);
           })
           .wasInterrupted();

  // A failure in one generator leaves the rest of its body as it is; the
  // other generators are still lowered and the old witnesses still go.
  for (auto generator : module.getOps<StructGeneratorOp>()) {
    Type valueType = lowerer.getReplacer().lower(
        generator.getValueDomainType(), LowerLITReplacer::kValueDomain);
    if (!valueType || failed(lowerer.replaceElements(generator))) {
      lowered = false;
      continue;
    }
    generator.setValueDomainType(valueType);
    bool bodyLowered = true;
    for (Block &block : generator.getBody()) {
      for (Operation &op : block) {
        bodyLowered =
            !op.walk<WalkOrder::PostOrder>([&](Operation *nested) {
                 return lowerer.replaceElementsInGeneratorBody(nested);
               }).wasInterrupted();
        if (!bodyLowered)
          break;
      }
      if (!bodyLowered)
        break;
    }
    if (!bodyLowered) {
      lowered = false;
      continue;
    }
    // Every type of the body is lowered now, so the casts can be judged.
    generator.getBody().walk(
        [&](UnrealizedConversionCastOp cast) { lowerer.cleanCast(cast); });
  }

  forEachWitness(module, [&](WitnessOp witness) {
    if (witness.getSymName().ends_with(kOldWitnessSuffix))
      witness.erase();
  });
  if (!lowered || lowerer.hasFailedDebugType())
    return failure();

  // A cast that is still there joins two representations that nothing here
  // can convert: the module would not mean what the source said.
  module->walk([&](UnrealizedConversionCastOp cast) {
    cast.emitError() << "cannot lower a conversion from "
                     << cast->getOperandTypes() << " to "
                     << cast->getResultTypes();
    lowered = false;
  });
  return success(lowered);
}
} // namespace

LogicalResult lowerLITTypes(ModuleOp module, StructDecls &decls,
                            SymbolTableCollection &symbols) {
  // A struct type is lowered through the types of its fields, one level of
  // recursion per level of nesting, which the number of structs bounds: a
  // chain of thousands of structs each holding the one before goes deeper
  // than a worker's stack allows. Such a module moves to a stack of the
  // compiler's own size; others stay, as a new thread for each of a
  // session's cells would leave its share of the context behind each time.
  constexpr size_t kBytesPerStruct = 4096;
  constexpr size_t kBytesBesideStructs = size_t(1) << 20;
  LogicalResult result = failure();
  auto work = [&] { result = lowerLITTypesHere(module, decls, symbols); };
  size_t needed = decls.size() * kBytesPerStruct + kBytesBesideStructs;
  if (getRemainingStack() >= needed ||
      getRemainingStack() >= kCompilerStackBytes / 2)
    work();
  else
    runOnStackOf(kCompilerStackBytes, work);
  return result;
}

} // namespace Q::BROX::LIT
