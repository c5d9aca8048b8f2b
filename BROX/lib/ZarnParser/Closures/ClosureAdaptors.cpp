//===- ClosureAdaptors.cpp - Structural matches of closure calls ----------===//
//
// A synthetic closure struct meets another closure trait when one of its
// `__call__` methods has the trait's `__call__` shape, directly or once the
// struct's inferred parameters fill its leading ones. The witness table
// then names that method, or an adaptor method that forwards to it.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Closures/ClosureAdaptors.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Closures/ParamRefRemapper.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/GenericSignatureInference.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "BROX/ZarnParser/State/ZarnDiags.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseSet.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

//===----------------------------------------------------------------------===//
// Counts and symbols of closure methods
//===----------------------------------------------------------------------===//

llvm::SmallVector<mlir::TypedAttr, 2>
Q::BROX::LIT::getCaptureBindings(StructDeclOp structOp) {
  // Refs to the inferred parameters, in declaration order. checkStructCompatibility pairs them by
  // position with the trait's aliases and with a candidate's leading parameters, so the order
  // matters. Parameters (T inferred, n explicit, U inferred) give [T, U].
  llvm::ArrayRef<ParamDeclAttr> params = structOp.getInputParams();
  llvm::ArrayRef<PogMetadataAttr> pogs =
      structOp.getSignature().getParamListAttrs().getPogs();
  // zip_equal checks the lengths by assertion alone, so a mismatch is stopped here in builds
  // without assertions too.
  if (params.size() != pogs.size())
    llvm::report_fatal_error("struct params and POGs must agree in arity");
  llvm::SmallVector<mlir::TypedAttr, 2> bindings;
  for (auto [param, pog] : llvm::zip_equal(params, pogs))
    if (pog.getPassingKind() == PassingKind::inferred)
      bindings.push_back(ParamDeclRefAttr::get(param));
  return bindings;
}

// Implicit origin parameters sit at the end of the parameter list, and this counts what stands
// before them. With 5 parameters and 2 implicit origins the answer is 3.
unsigned Q::BROX::LIT::explicitParamCount(FnOp fn) {
  size_t total = fn.getParams().size();
  uint64_t origins =
      fn.getFuncTypeGenerator().getBody().getNumImplicitOriginDecls();
  // Both operands are unsigned. The guard gives 0 where the subtraction would wrap to a huge
  // count.
  return origins > total ? 0 : total - origins;
}

// Counts inferred parameters up to the first one of another kind, so (inferred, inferred,
// explicit, inferred) gives 2. Implicit origins lie past the limit and don't count. The result
// bounds how many leading parameters the struct's own bindings may fill.
unsigned Q::BROX::LIT::leadingInferredParamCount(FnOp fn) {
  llvm::ArrayRef<PogMetadataAttr> pogs =
      fn.getFuncTypeGenerator().getParamListAttrs().getPogs();
  // The list of POGs may be shorter than the parameter list. The smaller of the two counts keeps
  // the index below in range.
  unsigned limit = std::min<size_t>(explicitParamCount(fn), pogs.size());
  unsigned count = 0;
  while (count != limit &&
         pogs[count].getPassingKind() == PassingKind::inferred)
    ++count;
  return count;
}

/// References to the struct's parameters, the values every method symbol
/// of a struct starts with.
static llvm::SmallVector<mlir::TypedAttr, 6>
getStructParamRefs(llvm::ArrayRef<ParamDeclAttr> structParams) {
  llvm::SmallVector<mlir::TypedAttr, 6> values;
  for (ParamDeclAttr param : structParams)
    values.push_back(ParamDeclRefAttr::get(param));
  return values;
}

SymbolConstantAttr
Q::BROX::LIT::buildSymbol(FnOp method,
                          llvm::ArrayRef<ParamDeclAttr> structParams) {
  // The struct's parameters come first and the method's own follow as open values. The symbol
  // keeps the method's full generator type, since nothing of it is bound yet;
  // buildSymbolWithBindings is the form for values already known.
  llvm::SmallVector<mlir::TypedAttr, 6> values =
      getStructParamRefs(structParams);
  // The method's own parameters stay open: every parameter reference in
  // the type of an open value is open too.
  mlir::AttrTypeReplacer unbinder;
  unbinder.addReplacement([](ParamDeclRefAttr ref) -> mlir::Attribute {
    return UnboundAttr::get(ref.getType());
  });
  // Implicit origins are left out of the symbol's values; a call passes them separately, as
  // buildCallAdaptorAndAddWitness does.
  llvm::ArrayRef<ParamDeclAttr> own = method.getParams();
  for (ParamDeclAttr param : own.take_front(explicitParamCount(method)))
    values.push_back(UnboundAttr::get(unbinder.replace(param.getType())));
  return SymbolConstantAttr::get(
      getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(method.getOperation())),
      method.getFuncTypeGenerator(), values);
}

SymbolConstantAttr Q::BROX::LIT::buildSymbolWithBindings(
    FnOp method, llvm::ArrayRef<ParamDeclAttr> structParams,
    llvm::ArrayRef<mlir::TypedAttr> bindings) {
  llvm::SmallVector<mlir::TypedAttr, 6> values =
      getStructParamRefs(structParams);
  // `bindings` must follow the order of the method's explicit parameters, because the same list
  // specializes the generator below and fills the symbol.
  llvm::append_range(values, bindings);
  // The symbol's type must be the signature left after binding. With the unspecialized generator
  // as type, the values and the type would disagree on which parameters are still open.
  FuncTypeGeneratorType specialized =
      method.getFuncTypeGenerator().getSpecializedGenerator(bindings, nullptr,
                                                            method.getLoc());
  // The bindings come from a match that has already been accepted, so a refusal here is an
  // internal error and not something to report to the user.
  if (!specialized)
    llvm::report_fatal_error("a closure method does not take the bindings "
                             "its match inferred");
  return SymbolConstantAttr::get(
      getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(method.getOperation())),
      specialized, values);
}

//===----------------------------------------------------------------------===//
// Signature match with inference
//===----------------------------------------------------------------------===//

bool Q::BROX::LIT::matchClosureResultForm(FuncType adaptee, FuncType required,
                                          bool &memoryResult) {
  // Equal forms match as they are. A register result meets a trait that wants a memory result,
  // because the adaptor can store it in the result slot. The reverse, a memory result where the
  // trait wants a register one, is refused.
  bool adapteeInMemory = adaptee.hasMemoryOnlyResult();
  bool requiredInMemory = required.hasMemoryOnlyResult();
  if (adapteeInMemory || !requiredInMemory)
    return adapteeInMemory == requiredInMemory;
  // The flag is set here and not cleared on the other paths, so the caller has to start from fresh
  // parts for each candidate.
  memoryResult = true;
  return true;
}

// Makes a change of constraint visible in the value. When a type value merely wraps a parameter
// whose declared trait differs from the trait the value is typed with, the result is an upcast of
// that parameter to the wanted trait. Other values come back untouched.
mlir::TypedAttr Q::BROX::LIT::makeExplicitUpcastBinding(mlir::TypedAttr value) {
  auto typeValue = llvm::dyn_cast<TypeParamAttr>(value);
  if (!typeValue)
    return value;
  auto param = llvm::dyn_cast<Q::BROX::ParamType>(typeValue.getTypeValue());
  if (!param)
    return value;
  auto ref = llvm::dyn_cast<ParamDeclRefAttr>(param.getParam());
  if (!ref || isEqualCanon(ref.getType(), typeValue.getType()))
    return value;
  return UpcastAttr::get(typeValue.getType(), ref);
}

/// The type a compile-time value stands for when values are compared.
static mlir::Type getComparedType(mlir::TypedAttr value) {
  if (auto typeValue = llvm::dyn_cast<TypeParamAttr>(value))
    return typeValue.getTypeValue();
  return value.getType();
}

// The first value recorded for an alias stays. A later one is accepted if its compared type is
// canonically equal to the first one's, and otherwise the candidate fails. A null value fails at
// once and records nothing.
bool Q::BROX::LIT::tryRecordSubstitution(AdapteeParts &parts,
                                         mlir::StringAttr alias,
                                         mlir::TypedAttr value) {
  if (!value)
    return false;
  auto [it, inserted] = parts.aliasSubstitutions.insert({alias, value});
  return inserted ||
         isEqualCanon(getComparedType(it->second), getComparedType(value));
}

// Cheap checks on result form, effects and parameter counts come first. Then the candidate's
// parameters are tied to the trait's, the trait's leading parameters are inferred from the
// function types, and the results go into `parts` as alias values and adaptee arguments. On
// failure `parts` may be partly filled and must be dropped.
bool Q::BROX::LIT::canFunctionSignatureMatchTraitParamInf(
    FnOp candidate, FnTypeGeneratorType required,
    const AuxiliaryParameters &aux, SharedState &state, AdapteeParts &parts,
    std::string *aliasFailure) {
  FnTypeGeneratorType candidateSig = candidate.getFuncTypeGenerator();
  if (!candidateSig || !required)
    return false;
  FuncType candidateBody = candidateSig.getBody();
  FuncType requiredBody = required.getBody();
  if (!matchClosureResultForm(candidateBody, requiredBody, parts.memoryResult))
    return false;
  // Effects must be equal, not just compatible: the adaptor forwards the call without handling an
  // effect that one side lacks.
  if (candidateBody.getFnEffects() != requiredBody.getFnEffects())
    return false;

  llvm::ArrayRef<mlir::Type> candidateInputs =
      candidateSig.getInputParamTypes();
  llvm::ArrayRef<mlir::Type> requiredInputs = required.getInputParamTypes();
  // The candidate's first numStruct parameters are filled by the struct, the trait's first
  // numTrait are to be inferred, and the rest must pair off one to one. A candidate with 4
  // parameters and numStruct 1 fits a trait with 5 and numTrait 2, since 3 equals 3. The two size
  // tests come first to keep the unsigned subtractions from wrapping.
  unsigned numStruct = aux.numStructAuxiliaryParams;
  unsigned numTrait = aux.traitAuxiliaryParams.size();
  if (candidateInputs.size() < numStruct || requiredInputs.size() < numTrait ||
      candidateInputs.size() - numStruct != requiredInputs.size() - numTrait)
    return false;

  // The declarations may outnumber the signature's inputs, but the loop below indexes both with
  // one counter, so they must not be fewer.
  llvm::ArrayRef<ParamDeclAttr> candidateParams = candidate.getParams();
  if (candidateParams.size() < candidateInputs.size())
    return false;
  ASTDecl *topLevelDecl = state.getTopLevelDecl();
  if (!topLevelDecl)
    return false;
  ASTDecl &topLevel = *topLevelDecl;
  // Conversions the matcher emits are attributed to a node of their own.
  const ExprNode *site =
      state.allocPersistent<SyntheticNode>(topLevel.getLoc(), AnyValue());
  // A candidate that fails to match is an ordinary outcome, as another one may fit, so the
  // inference discards its diagnostics.
  SpecializeInf inference(topLevel, site, requiredInputs,
                          required.getParamListAttrs(), topLevel.getLoc(),
                          /*discardDiag=*/true);
  ParamRefRemapper remapper(candidateParams);
  // Ties each remaining candidate parameter to its partner in the trait's list. With numStruct 1
  // and numTrait 2, candidate parameter 1 goes to target 2 and parameter 3 to target 4. The
  // leading numTrait targets stay unset for the inference to find.
  for (unsigned i = numStruct, e = candidateInputs.size(); i != e; ++i) {
    auto named =
        llvm::cast_if_present<mlir::Type>(remapper.replace(candidateInputs[i]));
    unsigned target = numTrait + (i - numStruct);
    // The types must agree canonically once the candidate's parameter references are remapped; a
    // null type from the remapper also ends the match.
    if (!named || !isEqualCanon(named, requiredInputs[target]))
      return false;
    if (mlir::failed(inference.setInferredValue(
            target, ParamDeclRefAttr::get(candidateParams[i].getName(), named),
            /*suppressMaterialization=*/true)))
      return false;
  }

  FnTypeGeneratorType matched = candidateSig;
  llvm::ArrayRef<ParamDeclAttr> matchedParams = candidateParams;
  // The struct's bindings are put into the candidate's signature before inference, so that the
  // function types are compared with those parameters already fixed. The parameter list drops the
  // same prefix to stay in step with the specialized signature.
  if (numStruct) {
    // A missing or null binding would leave a leading parameter without a value, so the candidate
    // is refused before specializing.
    if (aux.structAuxiliaryBindings.size() < numStruct ||
        llvm::any_of(
            llvm::ArrayRef(aux.structAuxiliaryBindings).take_front(numStruct),
            [](mlir::TypedAttr binding) { return !binding; }))
      return false;
    matched = candidateSig.getSpecializedGenerator(
        llvm::ArrayRef(aux.structAuxiliaryBindings).take_front(numStruct),
        nullptr, candidate.getLoc());
    if (!matched)
      return false;
    matchedParams = candidateParams.drop_front(numStruct);
  }
  // Works out the trait's leading parameters by matching the required function type with the
  // candidate's; the seeded values above pin the others.
  mlir::FailureOr<llvm::SmallVector<mlir::TypedAttr>> inferred =
      inference.inferSpecialization(required, matched, matchedParams);
  if (mlir::failed(inferred))
    return false;

  // Alias values may name the struct's own parameters and, through the
  // bindings, what the candidate's leading parameters stand for; nothing
  // else of the candidate outlives the match.
  if (explicitParamCount(candidate) < numStruct)
    llvm::report_fatal_error(
        "struct auxiliary params should be present in function signature");
  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> mapped;
  for (unsigned i = 0; i != numStruct; ++i)
    mapped[candidateParams[i].getName()] = aux.structAuxiliaryBindings[i];
  // The adaptor and the witness table belong to the struct, so references to these names stay
  // valid in an alias value.
  llvm::SmallDenseSet<mlir::StringAttr, 4> structNames;
  if (auto structOp = candidate->getParentOfType<StructDeclOp>())
    for (ParamDeclAttr param : structOp.getInputParams())
      structNames.insert(param.getName());

  // Alias j is paired with trait parameter j, and the shorter list ends the loop. A parameter left
  // unbound by the inference has nothing to bind its alias to, so the candidate fails.
  for (unsigned j = 0; j != numTrait && j != aux.aliasNames.size(); ++j) {
    mlir::TypedAttr value = (*inferred)[j];
    if (!value || llvm::isa<UnboundAttr>(value))
      return false;
    value = makeExplicitUpcastBinding(value);
    mlir::StringAttr alias = aux.aliasNames[j];
    // Holds the first parameter name that is neither the struct's nor one of the filled leading
    // ones. Later strays don't replace it, so the message names one parameter.
    std::optional<mlir::StringAttr> stray;
    mlir::AttrTypeReplacer mapper;
    mapper.addReplacement(
        [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
          // Tested before the bindings: when a candidate parameter shares its name with a struct
          // parameter, the reference is kept and not replaced.
          if (structNames.contains(ref.getName()))
            return std::nullopt;
          if (mlir::TypedAttr binding = mapped.lookup(ref.getName()))
            return binding;
          if (!stray)
            stray = ref.getName();
          return std::nullopt;
        });
    value = llvm::cast<mlir::TypedAttr>(mapper.replace(value));
    if (stray) {
      // This is the one failure that gets an explanation. The other refusals leave the string as
      // it was, so text from an earlier candidate survives until the caller stores it.
      if (aliasFailure)
        *aliasFailure = ("closure conformance alias '" + alias.getValue() +
                         "' cannot reference parameter " + stray->getValue())
                            .str();
      return false;
    }
    if (!tryRecordSubstitution(parts, alias, value))
      return false;
    // Reads back the recorded value instead of using `value`, so that two trait parameters under
    // one alias both map to the value that came first.
    parts.paramSubstitutions[aux.traitAuxiliaryParams[j].getName()] =
        parts.aliasSubstitutions.lookup(alias);
  }

  // The adaptee's arguments follow its explicit parameter order: first the struct's bindings, then
  // the trait's remaining parameters by name, which the adaptor declares for itself. With
  // numStruct 1, numTrait 2 and 5 trait parameters that makes 1 + 3 = 4 arguments.
  // buildSymbolWithBindings relies on this order.
  for (unsigned i = 0; i != numStruct; ++i)
    parts.adapteeArgs.push_back(aux.structAuxiliaryBindings[i]);
  llvm::ArrayRef<PogMetadataAttr> requiredPogs =
      required.getParamListAttrs().getPogs();
  for (unsigned i = numTrait, e = requiredInputs.size(); i != e; ++i)
    parts.adapteeArgs.push_back(
        ParamDeclRefAttr::get(requiredPogs[i].getName(), requiredInputs[i]));
  return true;
}

//===----------------------------------------------------------------------===//
// Structural compatibility
//===----------------------------------------------------------------------===//

bool ClosureEmitter::checkStructCompatibility(ASTType type, ASTDecl *traitDecl,
                                              bool addWitness) {
  // Answers whether the struct meets the closure trait and, with `addWitness`, also records the
  // conformance. Three routes are tried in turn: a conformance the struct already lists, a direct
  // overload match, and a match by inference through an adaptor.
  auto trait = traitDecl ? traitDecl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!trait || !trait.getDefinesClosure() || !type)
    return false;
  ASTDecl *structDecl = type.getDecl(shared);
  auto structOp =
      structDecl ? structDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (!structOp)
    return false;
  auto traitSymbol = TraitSymbolAttr::get(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(trait.getOperation())));
  // A listed conformance needs no new table, so this returns before `addWitness` is looked at. It
  // holds for written structs as well; the structural routes below are open to synthetic ones
  // alone.
  if (TraitType canonical = structOp.getCanonicalTrait())
    if (llvm::is_contained(canonical.getSymbols(), traitSymbol))
      return true;
  if (!structOp.isSynthetic())
    return false;
  // Only the latest answer for the pair is explained.
  std::pair<mlir::Operation *, mlir::Operation *> pair = {
      structOp.getOperation(), trait.getOperation()};
  // Erased before the checks that can return early, so that noteIncompatibility can't explain a
  // new failure with the reason of an old one.
  incompatibilities.erase(pair);

  DeclResolver &resolver = shared.getDeclResolver();
  llvm::SMLoc loc = structDecl->getLoc();
  // The struct's body is resolved before `__call__` is looked up in it, and the signature of each
  // overload before its types are read below.
  if (structDecl->getResolvedness() != DeclResolvedness::body &&
      !resolver.resolve(structDecl, DeclResolvedness::body, loc))
    return false;
  llvm::SmallVector<ASTDecl *, 2> calls(
      structDecl->lookupInCurrentScope("__call__"));
  for (ASTDecl *call : calls)
    if (!resolver.resolve(call, DeclResolvedness::signature, loc))
      return false;

  FnOp traitCall = getFnOpNamed(trait, "__call__");
  if (!traitCall)
    return false;
  // The witness table belongs to the struct, not to one binding of it: the
  // match is made against the struct's own Self.
  ASTType self(structDecl->getTypeDeclSelf());
  // The trait's signature is written in terms of its own Self; putting the struct's Self in its
  // place makes it comparable with the struct's methods.
  FnTypeGeneratorType required = specializeSignature(traitCall, self, resolver);
  if (!required)
    return false;
  ASTDecl *fileModule = structDecl->getNearestDeclOfType<FileModuleOp>();
  if (!fileModule)
    return false;

  // The order in which the aliases are collected fixes which binding or inferred parameter each of
  // them gets.
  llvm::SmallVector<mlir::StringAttr, 2> aliasNames;
  for (AliasDeclOp alias : collectClosureAliases(trait))
    aliasNames.push_back(alias.getName());
  llvm::SmallVector<mlir::TypedAttr, 2> bindings = getCaptureBindings(structOp);

  if (!calls.empty()) {
    const ExprNode *site =
        shared.allocPersistent<SyntheticNode>(loc, AnyValue());
    OverloadSet set("__call__", calls,
                    ParamBindings::getForDeclaredType(*structDecl, self, site,
                                                      mlir::Type()),
                    CallSyntax::kMethodCallSynthetic);
    // Asks normal overload resolution for the `__call__` that can be used as a value of the
    // required type. A hit needs no adaptor, as the method itself can stand in the table.
    PValue direct =
        set.filterOverloadSetForValueType(ASTType(mlir::Type(required))).first;
    // Each alias takes the capture binding at its own position, so there must be at least as many
    // bindings as aliases. When there are fewer, a direct hit is not enough and the inference
    // below has to find the alias values.
    if (direct && bindings.size() >= aliasNames.size()) {
      if (addWitness) {
        llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 3>
            witnesses = {{traitCall.getSymName().value_or(""), direct.get()}};
        for (auto [alias, binding] : llvm::zip_first(aliasNames, bindings))
          witnesses.push_back({alias.getValue(), binding});
        addConformanceTable(
            *structDecl, ClosureParent(trait, traitCall, ClosureMethod::call),
            witnesses, *fileModule);
      }
      return true;
    }
  }

  // The struct's `__call__` may infer what the trait's aliases stand for.
  size_t numAliases = aliasNames.size();
  llvm::ArrayRef<ParamDeclAttr> traitParams = traitCall.getParams();
  AuxiliaryParameters aux;
  aux.aliasNames = aliasNames;
  // Trait parameter j stands for alias j. The minimum keeps the end iterator inside the list,
  // because the check that the trait has enough parameters comes afterwards.
  aux.traitAuxiliaryParams.assign(traitParams.begin(),
                                  traitParams.begin() +
                                      std::min(numAliases, traitParams.size()));
  unsigned traitExplicit = explicitParamCount(traitCall);
  if (traitExplicit < numAliases)
    return false;
  // What is left of the trait's explicit parameters must be matched by the candidate itself. With
  // 3 explicit parameters and 1 alias, 2 remain; a candidate with 4 then has 2 leading ones for
  // the struct to fill.
  unsigned remaining = traitExplicit - numAliases;
  std::string aliasFailure;
  for (ASTDecl *call : calls) {
    auto candidate = call->getOpAs<FnOp>();
    if (!candidate)
      continue;
    unsigned candidateExplicit = explicitParamCount(candidate);
    if (candidateExplicit < remaining)
      continue;
    unsigned numStruct = candidateExplicit - remaining;
    // The surplus parameters must be inferred ones at the front, and the struct must have a
    // binding for each. Otherwise the candidate is passed over without a recorded reason.
    if (leadingInferredParamCount(candidate) < numStruct ||
        bindings.size() < numStruct)
      continue;
    aux.numStructAuxiliaryParams = numStruct;
    aux.structAuxiliaryBindings.assign(bindings.begin(),
                                       bindings.begin() + numStruct);
    // New for each candidate, because a failed match can leave a result flag or substitutions
    // behind. The first candidate that matches ends the search.
    AdapteeParts parts;
    if (!canFunctionSignatureMatchTraitParamInf(candidate, required, aux,
                                                shared, parts, &aliasFailure))
      continue;
    if (addWitness)
      buildCallAdaptorAndAddWitness(
          structOp, *structDecl, trait, traitCall,
          buildSymbolWithBindings(candidate, structOp.getInputParams(),
                                  parts.adapteeArgs),
          parts, self);
    return true;
  }
  // Stored when no overload matched, for noteIncompatibility to attach to the conversion error
  // that follows.
  if (!aliasFailure.empty())
    incompatibilities[pair] = std::move(aliasFailure);
  return false;
}

StructDeclOp ClosureEmitter::getClosureStructOf(mlir::Type from,
                                                ASTDecl &scope) {
  // Sugar is stripped after each unwrapping step too, since the casts below look at the outermost
  // form of the type alone.
  mlir::Type bare = SugarAttr::strip(from);
  // A type value stands for the type it denotes.
  if (auto meta = llvm::dyn_cast<StructMetaType>(bare))
    bare = SugarAttr::strip(meta.getType());
  if (llvm::isa<LIT::StructType>(bare)) {
    ASTDecl *decl = ASTType(bare).getDecl(shared);
    return decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
  }
  // A function value meets closure traits through its signature's wrapper.
  if (auto meta =
          llvm::dyn_cast<MetaTypeOf<FnLiteralTypeGeneratorMetaType>>(bare))
    bare = meta.getType().getType();
  else if (auto literalMeta =
               llvm::dyn_cast<FnLiteralTypeGeneratorMetaType>(bare))
    bare = literalMeta.getType();
  auto literal = llvm::dyn_cast<FnLiteralTypeGeneratorType>(bare);
  SymbolConstantAttr symbol =
      literal ? literal.getSymbolConstantAttr() : SymbolConstantAttr();
  auto signature = symbol ? llvm::dyn_cast<FuncTypeGeneratorType>(
                                SugarAttr::strip(symbol.getType()))
                          : FuncTypeGeneratorType();
  ASTDecl *fileModule = scope.getNearestDeclOfType<FileModuleOp>();
  if (!signature || !fileModule)
    return {};
  // The wrapper is found by a name made from the signature, so function values with the same
  // signature lead to the same struct. An empty result means that no wrapper has been declared in
  // this file module, and the answer is null.
  llvm::ArrayRef<ASTDecl *> found = fileModule->lookupInCurrentScope(
      mlir::StringAttr::get(context, getFnStructWrapperName(signature)));
  return found.empty() ? StructDeclOp()
                       : found.front()->getOpAs<StructDeclOp>();
}

void ClosureEmitter::noteIncompatibility(ZarnInflightDiag &diag,
                                         llvm::SMLoc loc, mlir::Type from,
                                         mlir::Type to, ASTDecl &scope) {
  if (incompatibilities.empty() || !from || !to)
    return;
  std::optional<TraitDeclOp> trait =
      getClosureDecl(shared, SugarAttr::strip(to));
  if (!trait)
    return;
  StructDeclOp structOp = getClosureStructOf(from, scope);
  if (!structOp)
    return;
  // The key must be built as in checkStructCompatibility, struct first and trait second. Without
  // an entry the diagnostic stays as it is.
  auto it =
      incompatibilities.find({structOp.getOperation(), trait->getOperation()});
  if (it != incompatibilities.end())
    diag.attachNote(loc) << it->second;
}

//===----------------------------------------------------------------------===//
// Adaptor methods
//===----------------------------------------------------------------------===//

/// The function type behind a callee value's type.
static FuncType getCalleeFuncType(mlir::Type type) {
  // A generator is unwrapped to its body and a plain function type is returned as is. Other types
  // give null, which the caller treats as fatal.
  if (auto generator = llvm::dyn_cast<FuncTypeGeneratorType>(type))
    return generator.getBody();
  return llvm::dyn_cast<FuncType>(type);
}

void ClosureEmitter::buildCallAdaptorAndAddWitness(
    StructDeclOp structOp, ASTDecl &structDecl, TraitDeclOp trait,
    FnOp traitCall, mlir::TypedAttr adaptee, const AdapteeParts &parts,
    ASTType selfType) {
  mlir::SymbolRefAttr traitRef = getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(trait.getOperation()));
  // The trait's flattened symbol is part of the name, so adaptors for different traits can live
  // side by side in one struct.
  auto name = mlir::StringAttr::get(
      context, "__call__$" + getFlattenedSymbolName(traitRef));
  llvm::ArrayRef<ParamDeclAttr> structParams = structOp.getInputParams();
  bool redirect =
      !structParams.empty() && structParams.front().getName() == "impl";
  // Declares the adaptor with the trait's signature. Its entry block supplies the arguments
  // forwarded below, and the code that follows fills in the body and its return.
  auto [fn, params, resultType] = pushBackTraitFunctionImpl(
      traitCall, structDecl, name, redirect, selfType);
  (void)params;
  if (!fn)
    llvm::report_fatal_error("a closure adaptor could not be synthesized");

  mlir::AttrTypeReplacer replacer;
  // Swaps the trait's leading parameters for the values inferred for them. Other references are
  // kept.
  replacer.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        if (mlir::TypedAttr value =
                parts.paramSubstitutions.lookup(ref.getName()))
          return value;
        return std::nullopt;
      });
  auto retype = [&](mlir::ImplicitLocOpBuilder &builder, mlir::Value value,
                    mlir::Type type) -> mlir::Value {
    // MLIR types are uniqued, so this comparison is cheap, and a rebind is emitted just where the
    // types differ.
    if (value.getType() == type)
      return value;
    return RebindOp::create(builder, type, value);
  };

  FuncType adapteeType = getCalleeFuncType(adaptee.getType());
  if (!adapteeType)
    llvm::report_fatal_error("a closure adaptee must have a function type");
  mlir::Block &entry = fn.getBodyRegion().front();
  mlir::ImplicitLocOpBuilder builder(fn.getLoc(), &entry, entry.end());
  llvm::SmallVector<mlir::Value, 4> operands;
  // The adaptee's implicit origins are numbered by its signature, which
  // need not follow the order of its arguments.
  llvm::SmallVector<mlir::TypedAttr, 2> origins(
      adapteeType.getNumImplicitOriginDecls());
  llvm::SmallVector<mlir::TypedAttr, 2> unplaced;
  // Puts the origin of an actual argument at the index its formal type names. If argument 0 names
  // origin 1 and argument 1 names origin 0, the list becomes [origin of argument 1, origin of
  // argument 0]. Arguments that name no free index of this signature are set aside in `unplaced`.
  auto collectOrigin = [&](mlir::Type formal, mlir::TypedAttr origin) {
    auto formalRef = llvm::dyn_cast<RefType>(formal);
    auto index = formalRef ? llvm::dyn_cast<ImplicitOriginRefAttr>(
                                 SugarAttr::strip(formalRef.getOrigin()))
                           : ImplicitOriginRefAttr();
    if (index && index.getDepth() == 0 && index.getIndex() < origins.size() &&
        !origins[index.getIndex()])
      origins[index.getIndex()] = origin;
    else
      unplaced.push_back(origin);
  };
  // The adaptor may have more arguments than the adaptee: with a register result to be stored in
  // memory, the result slot comes on top. Fewer would leave an operand without a value.
  llvm::ArrayRef<ArgConvention> conventions = adapteeType.getArgConventions();
  if (entry.getNumArguments() < conventions.size())
    llvm::report_fatal_error("a closure adaptor has fewer arguments than its "
                             "adaptee");
  for (unsigned i = 0, e = conventions.size(); i != e; ++i) {
    mlir::Value argument = entry.getArgument(i);
    mlir::Type replaced = replacer.replace(argument.getType());
    switch (conventions[i]) {
    case ArgConvention::read:
    case ArgConvention::owned:
    case ArgConvention::ref:
    case ArgConvention::mutref: {
      mlir::Value value = retype(builder, argument, replaced);
      // These conventions hand over the value itself, so an argument that the adaptor holds by
      // reference is loaded first.
      if (llvm::isa<RefType>(value.getType()))
        value = RefLoadOp::create(builder, value);
      operands.push_back(value);
      break;
    }
    case ArgConvention::read_mem:
    case ArgConvention::owned_in_mem:
    case ArgConvention::deinit_mem:
    case ArgConvention::mut:
    case ArgConvention::byref_result:
    case ArgConvention::byref_error: {
      // These conventions pass the reference on unloaded, and its origin has to be given to the
      // call as well.
      mlir::Value reference = retype(builder, argument, replaced);
      operands.push_back(reference);
      if (auto ref = llvm::dyn_cast<RefType>(reference.getType()))
        collectOrigin(adapteeType.getArguments()[i], ref.getOrigin());
      break;
    }
    default:
      llvm::report_fatal_error("invalid argument convention");
    }
  }

  // Gaps are filled from the set-aside origins in argument order. Slots [empty, a] with b and c
  // set aside become [b, a], and c is not used. A gap with nothing left to fill it is fatal, since
  // the call needs one origin for each declared index.
  size_t nextUnplaced = 0;
  for (mlir::TypedAttr &origin : origins)
    if (!origin) {
      if (nextUnplaced == unplaced.size())
        llvm::report_fatal_error("an adaptee's implicit origin has no "
                                 "argument");
      origin = unplaced[nextUnplaced++];
    }
  auto call = CallOp::create(builder, adapteeType.getResults(), adaptee,
                             origins, operands, TailKind::none);
  mlir::Value result = call.getNumResults() ? call.getResult(0) : mlir::Value();
  // The adaptee returned in a register what the trait promises in memory. The value is stored
  // through the adaptor's last argument, the result slot, and the adaptor itself then returns
  // nothing.
  if (parts.memoryResult) {
    if (result) {
      mlir::Value slot = entry.getArguments().back();
      mlir::Type slotType = replacer.replace(slot.getType());
      slot = retype(builder, slot, slotType);
      RefStoreOp::create(builder, result, slot);
    }
    result = {};
  } else if (result && resultType && result.getType() != resultType) {
    // The adaptee's result type may spell out the inferred values where the trait's signature has
    // its own form, so the result is rebound to the declared type.
    result = retype(builder, result, resultType);
  }
  IREmitter::emitNormalReturn(builder, result, /*endFunction=*/true);

  // The table names the adaptor, not the adaptee, with the adaptor's own parameters left open. The
  // alias values inferred by the match go in beside it.
  llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 3> witnesses =
      {{traitCall.getSymName().value_or(""), buildSymbol(fn, structParams)}};
  for (auto &[alias, value] : parts.aliasSubstitutions)
    witnesses.push_back({alias.getValue(), value});
  ASTDecl *fileModule = structDecl.getNearestDeclOfType<FileModuleOp>();
  if (!fileModule)
    llvm::report_fatal_error("a closure struct lives in a file module");
  addConformanceTable(structDecl,
                      ClosureParent(trait, traitCall, ClosureMethod::call),
                      witnesses, *fileModule);
}
