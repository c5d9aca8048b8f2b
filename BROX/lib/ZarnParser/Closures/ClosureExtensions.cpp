//===- ClosureExtensions.cpp - Closure values seen as other traits --------===//
//
// A compile-time closure value of one closure trait is seen as another,
// structurally compatible one through an extension struct: its only
// parameter is the value ("Anchor"), and it conforms to the other trait by
// forwarding to the anchor's `__call__`.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Closures/ClosureAdaptors.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Closures/ParamRefRemapper.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/GenericSignatureInference.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseSet.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

// Decides whether one closure trait can stand in for another and emits the struct that proves it.
// inferClosureTraitExtension is the shared core: it compares the two `__call__` signatures and
// fills an AdapteeParts with the arguments for the source call and a value for each target alias.
// isTraitCompatibleWith runs it on a throwaway result for a yes or no, while createExtensionStruct
// runs it again against the struct's own parameter and builds the conformance. createExtensionType
// drives the whole path: it checks compatibility first, since a mismatch found later is reported
// as an internal error, then fetches the struct through the `extensions` cache and binds it to the
// actual anchor.
llvm::SmallVector<AliasDeclOp, 2>
Q::BROX::LIT::collectClosureAliases(TraitDeclOp trait) {
  llvm::SmallVector<AliasDeclOp, 2> aliases;
  // Declaration order is kept because callers pair alias number j with leading parameter number j
  // of `__call__`. Inherited aliases are left out of that numbering.
  for (auto alias : trait.getBody()->getOps<AliasDeclOp>())
    if (!alias.getInheritedFrom())
      aliases.push_back(alias);
  return aliases;
}

/// The trait symbol of `trait`'s fully resolved symbol.
static TraitSymbolAttr getTraitSymbol(TraitDeclOp trait) {
  return TraitSymbolAttr::get(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(trait.getOperation())));
}

/// The `__call__` of the closure trait `trait`, which must carry one leading
/// parameter per alias; null when the trait has none.
static FnOp getClosureCall(TraitDeclOp trait, size_t numAliases) {
  FnOp call = ClosureEmitter::getFnOpNamed(trait, "__call__");
  // Later code indexes the call's parameters by alias position, so a list that is too short has to
  // stop here.
  if (call && call.getParams().size() < numAliases)
    llvm::report_fatal_error(
        "closure __call__ must carry an auxiliary param per associated type");
  return call;
}

/// The name of the parameter an anchor value stands on, if any.
static mlir::StringAttr getUnderlyingParamRef(mlir::TypedAttr anchor) {
  // A value anchor is the reference itself; a type anchor wraps it twice, as a type value holding
  // a parameter type. Any other anchor has no name and yields a null attribute.
  if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(anchor))
    return ref.getName();
  if (auto typeValue = llvm::dyn_cast<TypeParamAttr>(anchor))
    if (auto param =
            llvm::dyn_cast<Q::BROX::ParamType>(typeValue.getTypeValue()))
      if (auto ref = llvm::dyn_cast<ParamDeclRefAttr>(param.getParam()))
        return ref.getName();
  return {};
}

// Succeeds when the target's `__call__` can be served by the source's. The steps are: compare the
// signatures, tie the calls' own parameters together, infer the target's alias values, then
// rewrite those in terms of `anchor`. `parts` is filled along the way, so after a failure it may
// hold partial results and must be dropped.
mlir::LogicalResult Q::BROX::LIT::inferClosureTraitExtension(
    SharedState &state, TraitDeclOp source, TraitDeclOp target,
    mlir::TypedAttr anchor, AdapteeParts &parts, ASTDecl &scope) {
  llvm::SmallVector<AliasDeclOp, 2> sourceAliases =
      collectClosureAliases(source);
  llvm::SmallVector<AliasDeclOp, 2> targetAliases =
      collectClosureAliases(target);
  FnOp sourceCall = getClosureCall(source, sourceAliases.size());
  FnOp targetCall = getClosureCall(target, targetAliases.size());
  if (!sourceCall || !targetCall)
    return mlir::failure();

  DeclResolver &resolver = state.getDeclResolver();
  FnTypeGeneratorType sourceSig = sourceCall.getFuncTypeGenerator();
  // The target's Self is replaced by the source's Self, so that both signatures speak about the
  // same type before they are compared.
  FnTypeGeneratorType targetSig = specializeSignature(
      targetCall, ASTType(ASTDecl::computeSelfTypeForTrait(source)), resolver);
  if (!sourceSig || !targetSig)
    return mlir::failure();
  FuncType sourceBody = sourceSig.getBody();
  FuncType targetBody = targetSig.getBody();
  if (!matchClosureResultForm(sourceBody, targetBody, parts.memoryResult))
    return mlir::failure();
  // Effects must be identical; a source with fewer or more effects than the target is turned down.
  if (sourceBody.getFnEffects() != targetBody.getFnEffects())
    return mlir::failure();

  llvm::ArrayRef<mlir::Type> sourceInputs = sourceSig.getInputParamTypes();
  llvm::ArrayRef<mlir::Type> targetInputs = targetSig.getInputParamTypes();
  size_t numSource = sourceAliases.size();
  size_t numTarget = targetAliases.size();
  // Both lists hold the alias parameters first and the call's own after them, and only the own
  // ones must agree in number. With 2 aliases in 5 source inputs and 1 alias in 4 target inputs, 3
  // remain on each side and the check passes. The two size tests come first because the unsigned
  // subtractions would otherwise wrap.
  if (sourceInputs.size() < numSource || targetInputs.size() < numTarget ||
      sourceInputs.size() - numSource != targetInputs.size() - numTarget)
    return mlir::failure();

  llvm::ArrayRef<ParamDeclAttr> sourceParams = sourceCall.getParams();
  // The loop below reads a declared parameter name for each input index, so there must be at least
  // as many declarations as inputs.
  if (sourceParams.size() < sourceInputs.size())
    return mlir::failure();
  // Conversions the matcher emits are attributed to a node of their own.
  const ExprNode *site =
      state.allocPersistent<SyntheticNode>(scope.getLoc(), AnyValue());
  // Diagnostics are discarded because a failed match is an ordinary "not compatible" answer, also
  // for callers that are only asking.
  SpecializeInf inference(scope, site, targetInputs,
                          targetSig.getParamListAttrs(), scope.getLoc(),
                          /*discardDiag=*/true);
  ParamRefRemapper remapper(sourceParams);
  // The own parameters are paired by position behind the aliases. With 2 source and 1 target
  // alias, source input 2 goes with target input 1, and 3 with 2.
  for (size_t i = numSource, e = sourceInputs.size(); i != e; ++i) {
    auto named =
        llvm::cast_if_present<mlir::Type>(remapper.replace(sourceInputs[i]));
    size_t at = numTarget + (i - numSource);
    if (!named || !isEqualCanon(named, targetInputs[at]))
      return mlir::failure();
    // Fixing the target's own parameter to the source's leaves just the leading alias slots for
    // the inference to solve.
    if (mlir::failed(inference.setInferredValue(
            at, ParamDeclRefAttr::get(sourceParams[i].getName(), named),
            /*suppressMaterialization=*/true)))
      return mlir::failure();
  }
  mlir::FailureOr<llvm::SmallVector<mlir::TypedAttr>> inferred =
      inference.inferSpecialization(targetSig, sourceCall);
  if (mlir::failed(inferred))
    return mlir::failure();

  // The source's aliases are read off the anchor.
  TraitSymbolAttr sourceSymbol = getTraitSymbol(source);
  // Maps the name of each leading source parameter to the alias value read off the anchor; the
  // rewrite of the inferred values below depends on it.
  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> witnesses;
  for (auto [j, alias] : llvm::enumerate(sourceAliases)) {
    mlir::TypedAttr witness = GetWitnessAttr::get(
        anchor, sourceSymbol, alias.getName(), alias.getType());
    witnesses[sourceParams[j].getName()] = witness;
    // The arguments follow the source's parameter order: alias witnesses first, then the own
    // parameters appended by the next loop.
    parts.adapteeArgs.push_back(witness);
  }
  llvm::ArrayRef<PogMetadataAttr> targetPogs =
      targetSig.getParamListAttrs().getPogs();
  // These refer to the target's parameter names, because the arguments are used from within a call
  // that has the target's signature. In the 5 and 4 input example this adds 3 references after the
  // 2 witnesses, giving the 5 arguments the source takes.
  for (size_t i = numTarget, e = targetInputs.size(); i != e; ++i)
    parts.adapteeArgs.push_back(
        ParamDeclRefAttr::get(targetPogs[i].getName(), targetInputs[i]));

  mlir::StringAttr anchorParam = getUnderlyingParamRef(anchor);
  llvm::ArrayRef<ParamDeclAttr> targetParams = targetCall.getParams();
  for (auto [j, alias] : llvm::enumerate(targetAliases)) {
    mlir::TypedAttr value = (*inferred)[j];
    // An alias the source signature does not determine has no value to offer, so the traits do not
    // fit.
    if (!value || llvm::isa<UnboundAttr>(value))
      return mlir::failure();
    value = makeExplicitUpcastBinding(value);
    bool stray = false;
    mlir::AttrTypeReplacer mapper;
    // Inferred values are phrased in the source's parameters, which mean nothing outside its
    // `__call__`, so alias parameters are swapped for their witnesses.
    mapper.addReplacement(
        [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
          // The replacer also walks into a witness it has just put in, and that witness mentions
          // the anchor. Without this exception such a reference would be counted as stray.
          if (ref.getName() == anchorParam)
            return std::nullopt;
          if (mlir::TypedAttr witness = witnesses.lookup(ref.getName()))
            return witness;
          // What is left is typically one of the call's own parameters. An alias has a single
          // value for the whole trait, so it cannot depend on something chosen per call.
          stray = true;
          return std::nullopt;
        });
    value = llvm::cast<mlir::TypedAttr>(mapper.replace(value));
    if (stray || !tryRecordSubstitution(parts, alias.getName(), value))
      return mlir::failure();
    // The same value is stored under the target's leading parameter name too, since the target's
    // signature refers to the alias by that name. It is read back from the recorded entry, so both
    // maps agree.
    parts.paramSubstitutions[targetParams[j].getName()] =
        parts.aliasSubstitutions.lookup(alias.getName());
  }
  return mlir::success();
}

// A null target, a null type or a trait that does not define a closure gives false. Without a
// scope the top-level declaration is used.
bool ClosureEmitter::isTraitCompatibleWith(ASTType type, TraitDeclOp target,
                                           ASTDecl *scope) {
  if (!target || !target.getDefinesClosure() || !type)
    return false;
  std::optional<TraitDeclOp> source = getClosureDecl(shared, type);
  if (!source || !source->getDefinesClosure())
    return false;
  if (!scope)
    scope = shared.getTopLevelDecl();
  if (!scope)
    return false;
  // The source trait's own Self serves as anchor, so the answer depends on the traits and the
  // scope, not on the particular closure value.
  PValue anchor(ASTDecl::computeSelfTypeForTrait(*source));
  AdapteeParts scratch;
  return mlir::succeeded(inferClosureTraitExtension(
      shared, *source, target, anchor.get(), scratch, *scope));
}

// Hands out one struct per source, target and scope. `loc` and `anchorType` are not part of the
// key, so a repeated request gets the struct built with those of the first one.
ASTDecl *ClosureEmitter::getOrCreateExtension(mlir::Location loc,
                                              TraitDeclOp source,
                                              TraitDeclOp target,
                                              ASTType anchorType,
                                              ASTDecl &scope) {
  auto key =
      std::make_tuple(source.getOperation(), target.getOperation(), &scope);
  auto it = extensions.find(key);
  if (it != extensions.end())
    return it->second;
  // A failed attempt leaves no entry: the next request tries again.
  ASTDecl *created =
      createExtensionStruct(scope, source, target, anchorType, loc);
  if (created)
    extensions.try_emplace(key, created);
  return created;
}

// Emits the struct and its conformance to `target`. When the two closure signatures are
// interchangeable the anchor's `__call__` is entered directly; otherwise an adaptor method is
// built around it. Returns null after reporting an error.
ASTDecl *ClosureEmitter::createExtensionStruct(ASTDecl &scope,
                                               TraitDeclOp source,
                                               TraitDeclOp target,
                                               ASTType anchorType,
                                               mlir::Location loc) {
  FnOp sourceCall = getFnOpNamed(source, "__call__");
  FnOp targetCall = getFnOpNamed(target, "__call__");
  if (!sourceCall || !targetCall) {
    shared.emitError(loc, "internal error: closure trait missing __call__");
    return nullptr;
  }
  // If the anchor's type, with sugar removed, is an AnyTraitType, the parameter is declared with
  // the type it wraps.
  mlir::Type anchorParamType = anchorType;
  if (auto traitMeta = llvm::dyn_cast<AnyTraitType>(
          SugarAttr::strip(anchorType.getMlirType())))
    anchorParamType = traitMeta.getType();
  auto anchorParam = ParamDeclAttr::get(
      mlir::StringAttr::get(context, "Anchor"), anchorParamType);
  auto anchorRef = ParamDeclRefAttr::get(anchorParam);
  AdapteeParts parts;
  // Inference is repeated here so that the recorded values mention `Anchor`, the parameter in
  // scope inside the struct. It runs before the struct is created, so a failure leaves no
  // half-built declaration behind.
  if (mlir::failed(inferClosureTraitExtension(shared, source, target, anchorRef,
                                              parts, scope))) {
    shared.emitError(loc,
                     "internal error: incompatible closure traits extended");
    return nullptr;
  }

  // For a source `A` and a target `B` the name is `B$extension$A`.
  auto name = mlir::StringAttr::get(
      context, target.getSymName() + "$extension$" + source.getSymName());
  auto [structDecl, structOp] =
      createStruct(shared, scope, name, {anchorParam},
                   shared.convertLocToSMLoc(loc), {PassingKind::pos});
  structOp.setConvention(TypeConvention::register_passable);

  // The anchor's own `__call__`, seen on the anchor.
  DeclResolver &resolver = shared.getDeclResolver();
  ASTType anchorSelf(mlir::Type(Q::BROX::ParamType::get(anchorRef)));
  FnTypeGeneratorType sourceSig =
      specializeSignature(sourceCall, anchorSelf, resolver);
  if (!sourceSig)
    llvm::report_fatal_error("a closure trait's __call__ does not specialise "
                             "to its own Self");
  // Refers to the source's `__call__` through the anchor, so the concrete function is settled once
  // the struct is bound to a closure.
  mlir::TypedAttr witness = GetWitnessAttr::get(
      anchorRef, getTraitSymbol(source),
      mlir::StringAttr::get(context, sourceCall.getSymName().value_or("")),
      sourceSig);

  std::optional<FuncTypeGeneratorType> sourceClosure =
      source.getClosureSignature();
  std::optional<FuncTypeGeneratorType> targetClosure =
      target.getClosureSignature();
  // Both signatures must be present for the shortcut; if either is absent the adaptor below is
  // used.
  if (sourceClosure && targetClosure &&
      isTypeRebindableTo(*sourceClosure, *targetClosure)) {
    // Same call under other names: the anchor's `__call__` is the witness.
    llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 3> entries =
        {{targetCall.getSymName().value_or(""), witness}};
    // The call alone does not complete the conformance: the target's aliases need their values in
    // the same table.
    for (auto &[alias, value] : parts.aliasSubstitutions)
      entries.push_back({alias.getValue(), value});
    addConformanceTable(structDecl,
                        ClosureParent(target, targetCall, ClosureMethod::call),
                        entries, scope);
    return &structDecl;
  }
  // Binding the alias witnesses and the forwarded parameters turns the source's `__call__` into a
  // callee that the adaptor can invoke with the target's parameters.
  mlir::TypedAttr adaptee = BindParamsAttr::get(
      context, witness, parts.adapteeArgs, &shared.getEvaluationContext());
  buildCallAdaptorAndAddWitness(structOp, structDecl, target, targetCall,
                                adaptee, parts, anchorSelf);
  return &structDecl;
}

// Tells whether a function of type `from` can be used as `to` with no adaptor. Input types and
// body must be equal, and the parameter lists may differ only in the names of inferred parameters.
bool ClosureEmitter::isTypeRebindableTo(FuncTypeGeneratorType from,
                                        FuncTypeGeneratorType to) {
  if (from == to)
    return true;
  if (from.getInputParamTypes() != to.getInputParamTypes() ||
      from.getBody() != to.getBody())
    return false;
  PogListAttr fromList = from.getParamListAttrs();
  PogListAttr toList = to.getParamListAttrs();
  if (!fromList || !toList)
    return false;
  if (fromList == toList)
    return true;
  if (fromList.getOrigVariadicConvention() !=
      toList.getOrigVariadicConvention())
    return false;
  // The input types were found equal above, so lists of different length mean a broken attribute
  // rather than a mismatch.
  if (fromList.getPogs().size() != toList.getPogs().size())
    llvm::report_fatal_error(
        "PogListAttr size invariant: tied to input-param-types count");
  // An inferred parameter is never named by a caller: only its name may
  // differ.
  for (auto [a, b] : llvm::zip_equal(fromList.getPogs(), toList.getPogs())) {
    if (a.getPassingKind() != b.getPassingKind() ||
        a.getVariadic() != b.getVariadic() ||
        a.getDefaultValue() != b.getDefaultValue())
      return false;
    // An inferred `T` against an inferred `U` passes, while a positional `n` against a positional
    // `m` does not.
    if (a.getPassingKind() != PassingKind::inferred &&
        a.getName() != b.getName())
      return false;
  }
  return true;
}

// Wraps a compile-time closure value as an extension value of type `targetType`. An empty CValue
// means that the traits do not fit or that no struct could be made.
CValue ClosureEmitter::createExtensionType(ASTDecl &fileModule, CValue value,
                                           ASTType targetType,
                                           TraitDeclOp target) {
  if (!fileModule.getOpAs<FileModuleOp>())
    llvm::report_fatal_error(
        "extension structs must be emitted into a FileModuleOp");
  ASTType type = value.getRValueType();
  std::optional<TraitDeclOp> source = getClosureDecl(shared, type);
  if (!source || !isTraitCompatibleWith(type, target, &fileModule))
    return {};

  // The anchor has to be a parameter value, as it becomes a struct argument. It is the value's own
  // parameter form if there is one, else the parameter behind its type, else, for a null value,
  // the type itself.
  mlir::TypedAttr anchor;
  if (PValue param = value.getIfPValue())
    anchor = param.get();
  else if (auto paramType = llvm::dyn_cast<Q::BROX::ParamType>(
               SugarAttr::strip(type.getMlirType())))
    anchor = paramType.getParam();
  else if (value.isNull())
    anchor = PValue(type.getMlirType()).get();
  else
    llvm::report_fatal_error(
        "closure trait extension cannot see a runtime value");

  // The struct is declared over the source's canonical trait, not over this closure's type, so
  // different anchors in the module can share it.
  ASTDecl *structDecl = getOrCreateExtension(
      target.getLoc(), *source, target,
      ASTType(mlir::Type(source->getCanonicalTrait())), fileModule);
  if (!structDecl)
    return {};
  auto structOp = structDecl->getOpAs<StructDeclOp>();
  // Only here does the shared struct meet the actual closure, which takes the place of `Anchor`.
  LIT::StructType bound = structOp.bindReference({anchor});
  auto meta = llvm::dyn_cast_if_present<StructMetaType>(bound.getMetaType());
  if (!meta)
    llvm::report_fatal_error("an extension struct has a struct meta type");
  mlir::TypedAttr extension = TypeParamAttr::get(bound, meta);
  return CValue(PValue(ExtensionAttr::get(context, targetType.getMlirType(),
                                          anchor, {extension})));
}
