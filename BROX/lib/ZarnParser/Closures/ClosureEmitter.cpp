//===- ClosureEmitter.cpp - Closure traits of function signatures ---------===//

#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Closures/ParamRefRemapper.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/DebugInfo/IR/DebugInfoAttrs.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/DenseSet.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

// Turns the signature of a closure into a trait that closure values can conform to, and answers
// later questions about such traits. A signature is first reduced to a canonical key; the first
// request for a key builds a trait with the parents Movable and Deinitable, one alias per outer
// parameter the signature names and a `__call__` method, and later requests for an equal key get
// the same trait from `closureTraits`. Builtin parents are looked up by name on first use, because
// they come from the user's std and may fail to resolve. The finished trait carries its key as
// closure signature, and specialization reads it back to bind parameters and request the trait of
// the narrower signature.
ClosureEmitter::ClosureEmitter(SharedState &state)
    : FunctionEmitter(state), anyTypeParent("AnyType", "", ClosureMethod::none),
      movableParent("Movable", "__init__", ClosureMethod::move),
      deinitableParent("Deinitable", "__deinit__", ClosureMethod::del),
      registerPassableParent("RegisterPassable", "", ClosureMethod::none),
      trivialRegisterPassableParent("TrivialRegisterPassable", "",
                                    ClosureMethod::none),
      copyableParent("Copyable", "__init__", ClosureMethod::copy),
      implicitlyCopyableParent("ImplicitlyCopyable", "", ClosureMethod::none),
      shared(state), context(state.getContext()),
      selfName(mlir::StringAttr::get(context, "self")) {}

// Memoizes by key. A null result is handed back but not stored, so a failed creation is tried
// again, and its errors reported again, on the next request for that key.
ASTDecl *ClosureEmitter::getOrCreateClosureTrait(
    FuncTypeGeneratorType key, llvm::function_ref<ASTDecl *()> create) {
  auto it = closureTraits.find(key);
  if (it != closureTraits.end())
    return it->second;
  ASTDecl *trait = create();
  // The insertion looks the key up afresh instead of reusing `it`, since `create` runs arbitrary
  // building code that may add entries and move the map's storage. The new trait becomes findable
  // only here, after it is fully populated.
  if (trait)
    closureTraits.try_emplace(key, trait);
  return trait;
}

// Builds a parent from a trait that is already at hand, so `getTrait` returns it without a lookup
// by name. A null `fn` is allowed and leaves `fnName` empty, which marks a parent without a method
// to resolve.
ClosureEmitter::ClosureParent::ClosureParent(TraitDeclOp trait, FnOp fn,
                                             ClosureMethod method)
    : trait(trait), definingFn(fn), method(method) {
  if (!fn)
    return;
  mlir::StringAttr sourceName = fn.getSourceNameAttr();
  if (!sourceName)
    llvm::report_fatal_error("a closure parent's method has no source name");
  fnName = sourceName.getValue();
}

// Looks the builtin up once and caches it in `trait`. A null result means that an error was
// emitted, except for a parent with neither trait nor name, which yields null silently.
TraitDeclOp ClosureEmitter::ClosureParent::getTrait(ASTDecl &scope,
                                                    llvm::SMLoc loc) {
  if (trait || traitName.empty())
    return trait;
  SharedState &state = scope.getState();
  DeclResolver &resolver = state.getDeclResolver();
  // Callers may pass no valid location; the error then points at the scope that needed the trait.
  llvm::SMLoc at = loc.isValid() ? loc : scope.getLoc();
  // The builtins come from the user's std: what is missing or broken there
  // is the user's error, reported where a closure needed it.
  auto fail = [&](const llvm::Twine &what) -> TraitDeclOp {
    state.emitError(at, "closures need the builtin trait '" + traitName +
                            "', which " + what);
    return {};
  };
  ASTDecl *decl = state.lookupBuiltinTrait(traitName, at);
  auto op = decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  // A declaration of that name that is not a trait ends up here too, and is reported as missing
  // just like an absent one.
  if (!op)
    return fail("is missing");
  if (decl->getResolvedness() != DeclResolvedness::body &&
      !resolver.resolve(decl, DeclResolvedness::body, at))
    return fail("does not resolve");
  // Resolving the trait's body does not suffice here: each member is brought to signature level as
  // well, before the search by name below reads the methods' source names.
  if (ASTDecl::NameTable *table = decl->getNameTable())
    for (auto &entry : *table)
      for (ASTDecl *member : entry.second)
        if (!resolver.resolve(member, DeclResolvedness::signature, at))
          return fail("does not resolve");
  if (!fnName.empty()) {
    FnOp fn = getFnOpNamed(op, fnName);
    if (!fn)
      return fail("has no method '" + fnName + "'");
    definingFn = fn;
  }
  // Assigned last, after every check has passed. A failure therefore leaves the cache empty, and
  // the next call repeats the lookup instead of returning a half-checked trait.
  trait = op;
  return trait;
}

// Returns null when `getTrait` does, and caches only a symbol that was found. `createTraitOp`
// relies on the null to give up before it creates an operation.
mlir::SymbolRefAttr
ClosureEmitter::ClosureParent::getFullSymbol(ASTDecl &scope, llvm::SMLoc loc) {
  if (fullSymbol)
    return fullSymbol;
  TraitDeclOp op = getTrait(scope, loc);
  if (!op)
    return {};
  fullSymbol = getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(op.getOperation()));
  return fullSymbol;
}

// The flattened, single-string form of `getFullSymbol`, cached separately so that the string is
// built once.
mlir::StringAttr
ClosureEmitter::ClosureParent::getFullSymbolName(ASTDecl &scope,
                                                 llvm::SMLoc loc) {
  if (fullSymbolName)
    return fullSymbolName;
  mlir::SymbolRefAttr symbol = getFullSymbol(scope, loc);
  if (!symbol)
    return {};
  fullSymbolName = mlir::StringAttr::get(symbol.getContext(),
                                         getFlattenedSymbolName(symbol));
  return fullSymbolName;
}

// Entry point for obtaining the trait of a signature. The signature is passed on next to its key
// because the two serve different ends: the key decides identity, while the signature still names
// the outer parameters that become alias members. Null means that a builtin parent could not be
// resolved.
ASTDecl *ClosureEmitter::getClosureTraitFor(FnTypeGeneratorType signature,
                                            llvm::SMLoc loc,
                                            ASTDecl &fileModule) {
  auto [key, count] = getClosureTraitKey(signature);
  return createClosureTrait(fileModule, signature, key, count, loc);
}

// Derives the identity of a closure type. Two signatures that differ only in what is dropped here
// (sugar, anonymous parameter names, masked effects) give equal keys and share one trait. The
// second result is the number of outer references found, which only affects the printed trait
// name.
std::pair<FnTypeGeneratorType, unsigned>
ClosureEmitter::getClosureTraitKey(FnTypeGeneratorType signature) {
  auto [refs, selfContained] = createSelfContainedSignature(signature);
  auto canonical = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
      getCanonicalType(selfContained));
  if (!canonical)
    llvm::report_fatal_error("a self-contained signature must be a function "
                             "type generator");

  // Names the user does not choose do not tell closure types apart.
  PogListAttr paramList = canonical.getParamListAttrs();
  llvm::SmallVector<PogMetadataAttr> pogs;
  bool renamed = false;
  if (paramList) {
    for (auto [index, entry] : llvm::enumerate(paramList.getPogs())) {
      PogMetadataAttr pog = entry;
      llvm::StringRef name = pog.getName().getValue();
      PassingKind kind = pog.getPassingKind();
      // Implicit parameters are anonymous whatever they are called; inferred ones only if their
      // name contains a dot. An inferred `T` thus keeps its name and still tells two keys apart.
      bool anonymous = kind == PassingKind::implicit ||
                       (kind == PassingKind::inferred && !name.empty() &&
                        name.contains('.'));
      std::string newName;
      // An origin parameter is reduced to its demangled name, any other anonymous one to its
      // position. An implicit parameter at index 2 becomes `.2`, so the same signature written
      // elsewhere gets the same name at the same place.
      if (anonymous)
        newName = name.contains("._mlir_origin")
                      ? demangleParameterName(name, false).str()
                      : ("." + llvm::Twine(index)).str();
      if (anonymous && newName != name) {
        pog =
            PogMetadataAttr::get(mlir::StringAttr::get(context, newName), kind,
                                 pog.getVariadic(), pog.getDefaultValue());
        renamed = true;
      }
      pogs.push_back(pog);
    }
    // The list is rebuilt only if a name really changed; otherwise the canonical one goes into the
    // key as it is.
    if (renamed)
      paramList = paramList.cloneWith(pogs);
  }

  // Whether the closure captures is not part of its type.
  FuncType body = canonical.getBody();
  // Effect bits outside the mask are cleared, so signatures that differ only in those bits share a
  // key. `createClosureTrait` sets the capturing effect again on the call method.
  auto effects = static_cast<FnEffects>(
      static_cast<uint16_t>(body.getFnEffects()) & uint16_t(0x223));
  auto key = FuncTypeGeneratorType::get(
      canonical.getInputParamTypes(), body.getValues(),
      body.getArgConventions(), effects, body.getMetadata(), paramList,
      body.getArgListAttrs());
  return {key, static_cast<unsigned>(refs.size())};
}

namespace {
/// Outer parameters that a closure signature names become witness lookups
/// on the closure trait's Self; each name is recorded once, in the order
/// met, with its rewritten type.
class OuterRefExtractor : public IndexParameterReplacer<OuterRefExtractor> {
public:
  // Both `localNames` and the later results are tied to the caller: the set is held by reference
  // and must outlive the extractor, and `recorded` is read after `replace` has run.
  OuterRefExtractor(const llvm::DenseSet<mlir::StringAttr> &localNames,
                    mlir::TypedAttr selfValue, TraitSymbolAttr traitSymbol)
      : localNames(localNames), selfValue(selfValue), traitSymbol(traitSymbol) {
  }

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    auto ref = llvm::dyn_cast<ParamDeclRefAttr>(attr);
    // Names bound by the signature itself, and the trait's own Self parameter, are not outer
    // references and stay untouched.
    if (!ref || localNames.contains(ref.getName()))
      return nullptr;
    mlir::Type type;
    auto known = llvm::find_if(recorded, [&](const auto &entry) {
      return entry.first == ref.getName();
    });
    if (known != recorded.end()) {
      type = known->second;
    } else {
      // The type is rewritten before the name is recorded, so whatever it refers to is recorded
      // first. If outer `N` has a type that mentions outer `T`, the order becomes `T`, `N`, and
      // the aliases and call parameters made from this list are declared before they are used. The
      // recursion may grow `recorded`, so `known` must not be used after it.
      type = replaceImpl(ref.getType(), depth);
      if (!type)
        return nullptr;
      recorded.push_back({ref.getName(), type});
    }
    return GetWitnessAttr::get(selfValue, traitSymbol, ref.getName(), type);
  }

  llvm::SmallVector<std::pair<mlir::StringAttr, mlir::Type>, 2> recorded;

private:
  const llvm::DenseSet<mlir::StringAttr> &localNames;
  mlir::TypedAttr selfValue;
  TraitSymbolAttr traitSymbol;
};

/// Positional references to the call's own parameters become references by
/// name, and the witness lookups of the recorded outer parameters become
/// references to the call's "_" parameters.
class CallParamNamer : public IndexParameterReplacer<CallParamNamer> {
public:
  CallParamNamer(
      llvm::ArrayRef<mlir::StringAttr> names, TraitSymbolAttr trait,
      const llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> &outerToParam)
      : positional(names), trait(trait), outerToParam(outerToParam) {}

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    if (auto witness = llvm::dyn_cast<GetWitnessAttr>(attr)) {
      auto it = outerToParam.find(witness.getWitnessName());
      // Only lookups through this closure trait are rewritten. A witness of the same name read
      // through another trait is a different value.
      if (witness.getTraitSymbol() != trait || it == outerToParam.end())
        return nullptr;
      // The witness type can itself contain lookups or positional references, for instance an
      // outer parameter whose type is another outer parameter, so it is rewritten before the new
      // reference is made.
      mlir::Type type = replaceImpl(witness.getType(), depth);
      if (!type)
        return nullptr;
      return ParamDeclRefAttr::get(it->second, type);
    }
    if (llvm::isa<ParamIndexRefAttr>(attr)) {
      mlir::Attribute named = positional.tryReplace(attr, depth);
      if (!named)
        return nullptr;
      // The by-name reference's type may still look up outer parameters.
      auto ref = llvm::cast<ParamDeclRefAttr>(named);
      mlir::Type type = replaceImpl(ref.getType(), 0);
      return type ? ParamDeclRefAttr::get(ref.getName(), type) : nullptr;
    }
    return nullptr;
  }

private:
  ParamRefRemapper positional;
  TraitSymbolAttr trait;
  const llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> &outerToParam;
};
} // namespace

// Prepares the name and the `populate` callback, then lets `getOrCreateClosureTrait` decide
// whether they are needed. For a key already in the map neither is used. The parents are copies of
// the members, so what they cache while resolving lasts only for this call.
ASTDecl *ClosureEmitter::createClosureTrait(ASTDecl &scope,
                                            FnTypeGeneratorType signature,
                                            FnTypeGeneratorType key,
                                            unsigned count, llvm::SMLoc loc) {
  llvm::SmallVector<ClosureParent> parents{movableParent, deinitableParent};
  auto name = mlir::StringAttr::get(context,
                                    formatClosureSignature(key, shared, count));

  // Fills the new trait's body. It runs inside `createTraitOp`, after the trait has its self type,
  // which the first lines here require.
  auto populate =
      [&](ASTDecl &traitDecl,
          llvm::DenseSet<std::pair<mlir::StringAttr, mlir::StringAttr>> &) {
        auto trait = traitDecl.getOpAs<TraitDeclOp>();
        auto self = llvm::dyn_cast_if_present<Q::BROX::ParamType>(
            traitDecl.getTypeDeclSelf());
        auto selfParam =
            self ? llvm::dyn_cast<ParamDeclRefAttr>(self.getParam()) : nullptr;
        if (!selfParam)
          llvm::report_fatal_error("expected the self type of a trait to be a "
                                   "parameter");

        // Works on the signature and not on the key: the extractor finds outer parameters through
        // their by-name references, and these have been abstracted away in the self-contained key.
        auto canonical = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
            getCanonicalType(signature));
        if (!canonical)
          llvm::report_fatal_error(
              "a closure signature must be a function type "
              "generator");
        llvm::DenseSet<mlir::StringAttr> localNames;
        localNames.insert(selfParam.getName());
        if (PogListAttr list = canonical.getParamListAttrs())
          for (PogMetadataAttr pog : list.getPogs())
            localNames.insert(pog.getName());
        auto traitSymbol = TraitSymbolAttr::get(getFullyResolvedSymbolRef(
            llvm::cast<mlir::SymbolOpInterface>(trait.getOperation())));
        OuterRefExtractor extractor(localNames, PValue(mlir::Type(self)).get(),
                                    traitSymbol);
        auto extracted = extractor.replace(canonical);
        if (!extracted)
          llvm::report_fatal_error("extracting outer references must keep a "
                                   "function type generator");

        // One alias member per outer parameter.
        DeclResolver &resolver = shared.getDeclResolver();
        // The same insertion point serves the aliases and, through `fnBuilder`, the call method,
        // so the aliases come first in the trait body.
        mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(trait.getBody());
        mlir::Location traitLoc = trait.getLoc();
        for (auto [outerName, type] : extractor.recorded) {
          // The alias is declared without a value: the trait only states the name and type that a
          // lookup on Self can ask for.
          auto alias = AliasDeclOp::create(builder, traitLoc,
                                           ParamDeclAttr::get(outerName, type),
                                           mlir::TypedAttr());
          resolver.addFullyResolvedDecl(DeclValue(alias.getOperation()),
                                        outerName, traitDecl.getLoc(),
                                        &traitDecl);
        }

        // Self is added after the extraction, so its type does not pass through the extractor.
        FnTypeGeneratorType call = addClosureSelfArgToFunctionSignature(
            ASTType(self).getRefForArgument("self", /*isMutable=*/true),
            ArgConvention::read_mem, extracted);

        // The call's parameters: the outer ones, then the signature's own.
        llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> outerToParam;
        llvm::SmallVector<ParamDeclAttr, 6> params;
        llvm::SmallVector<PogMetadataAttr> pogs;
        // Parameters and pogs are filled in step, since entry i of one describes entry i of the
        // other. With an outer `T` and an own `n`, both lists read `_T`, `n`. The outer ones are
        // marked inferred, so a caller need not spell them out.
        for (auto [outerName, type] : extractor.recorded) {
          auto paramName =
              mlir::StringAttr::get(context, "_" + outerName.getValue());
          outerToParam[outerName] = paramName;
          params.push_back(ParamDeclAttr::get(paramName, type));
          pogs.push_back(PogMetadataAttr::get(paramName, PassingKind::inferred,
                                              VariadicKind::not_vararg,
                                              nullptr));
        }
        // Taken from `call`, not from `extracted`, so that any parameter which adding the self
        // argument brings in is counted as well.
        llvm::SmallVector<ParamDeclAttr, 6> own =
            populateParametersFromFnGeneratorType(call);
        llvm::append_range(params, own);
        PogListAttr callList = call.getParamListAttrs();
        if (callList)
          llvm::append_range(pogs, callList.getPogs());
        PogListAttr paramPogs = callList ? callList.cloneWith(pogs)
                                         : PogListAttr::get(context, pogs);

        // Positional references in `call` count only its own parameters, so the outer ones must
        // stay out of this list. In the example of `_T` and `n`, index 0 means `n`; with `_T`
        // included it would name the wrong parameter.
        llvm::SmallVector<mlir::StringAttr, 6> ownNames;
        for (ParamDeclAttr param : own)
          ownNames.push_back(param.getName());
        CallParamNamer namer(ownNames, traitSymbol, outerToParam);
        // Outer parameter types were recorded as lookups on Self. If `N` was recorded with a type
        // that looks up `T`, the parameter becomes `_N` with a type that refers to `_T`, a sibling
        // in the same list.
        for (ParamDeclAttr &param : params)
          param = ParamDeclAttr::get(param.getName(),
                                     namer.replace(param.getType()));
        FuncType body = call.getBody();
        llvm::SmallVector<mlir::Type> argTypes;
        for (mlir::Type arg : body.getArguments())
          argTypes.push_back(namer.replace(arg));
        if (body.getResults().empty())
          llvm::report_fatal_error("a closure signature must have a result");
        mlir::Type result = namer.replace(body.getResults().front());

        // Every closure trait's call is marked capturing, whether or not the signature was, which
        // matches the key leaving that distinction out.
        auto effects =
            static_cast<FnEffects>(static_cast<uint16_t>(body.getFnEffects()) |
                                   static_cast<uint16_t>(FnEffects::capturing));
        mlir::ImplicitLocOpBuilder fnBuilder(traitLoc, builder);
        auto [fn, fnDecl] = synthesizeFunction(
            traitDecl, "__call__", params, paramPogs, argTypes,
            body.getArgConventions(), body.getArgListAttrs(), result,
            SpecialFunctionKind::kNormal, loc, fnBuilder, effects, "",
            /*unlisted=*/false, InlineLevel::AlwaysInline);
        if (!fn)
          llvm::report_fatal_error("a closure trait's call method clashes");
        mlir::Block &entry = fn.getBodyRegion().front();
        mlir::OpBuilder atEnd = mlir::OpBuilder::atBlockEnd(&entry);
        // The method has no behaviour of its own; its entry block still needs a terminator to be
        // well formed.
        UnreachableOp::create(atEnd, fn.getLoc(), false);
      };

  // The callback runs before this call returns, so capturing the locals above by reference is
  // fine.
  return getOrCreateClosureTrait(key, [&]() -> ASTDecl * {
    auto [trait, traitDecl] =
        createTraitOp(scope, name, parents, loc, populate);
    if (!traitDecl)
      return nullptr;
    // Stores the key, with its normalized names, and not the signature as written.
    // `getSpecializedClosureTrait` matches parameters against these names.
    trait.setClosureSignature(key);
    // The source name keeps the spelling of the signature that first asked for the trait. The
    // count of 0 leaves out the suffix that the symbol name may have.
    trait.setSourceNameAttr(Q::DebugInfo::SourceNameAttr::get(
        mlir::StringAttr::get(context,
                              formatClosureSignature(signature, shared, 0)),
        Q::DebugInfo::SourceNameKind::unknown, Q::DebugInfo::SourceNameAttr()));
    return traitDecl;
  });
}

// Prints a signature with parameter names in place of positional references. A nonzero count is
// appended in braces, so two outer references add `{2}` to the text.
std::string
ClosureEmitter::formatClosureSignature(FnTypeGeneratorType signature,
                                       SharedState &state, unsigned count) {
  llvm::SmallVector<mlir::StringAttr, 6> names;
  if (PogListAttr list = signature.getParamListAttrs())
    for (PogMetadataAttr pog : list.getPogs())
      names.push_back(pog.getName());
  // Inside the generator its own parameters are the binder at depth 0.
  ParamRefRemapper remapper(names);
  llvm::SmallVector<mlir::Type> inputs;
  for (mlir::Type input : signature.getInputParamTypes())
    inputs.push_back(remapper.replaceImpl(input, 0));
  mlir::Type body = remapper.replaceImpl(mlir::Type(signature.getBody()), 0);
  auto named = GeneratorType::get(signature.getContext(), inputs, body,
                                  signature.getParamListAttrs());

  ASTTypePrinterContext printer;
  printer.sharedState = &state;
  printer.isClosureSignature = true;
  std::string text = ASTType(mlir::Type(named)).getAsString(printer);
  if (count != 0)
    text += "{" + std::to_string(count) + "}";
  return text;
}

// Replaces the closure trait in a generator's trait composition by the one for a signature with
// the given values bound. Null covers every case with nothing to replace: the body is not a trait
// type, it holds no closure trait, no parameter matches by name, or the specialization fails. Only
// the first closure trait found is considered.
TraitType ClosureEmitter::getSpecializedClosureTrait(
    GeneratorType generator, llvm::ArrayRef<mlir::TypedAttr> values,
    ASTDecl &scope, llvm::SMLoc loc) {
  auto meta = llvm::dyn_cast_if_present<MetaType>(
      getCanonicalType(generator.getBody()));
  auto traits = meta ? llvm::dyn_cast<TraitType>(meta.getType()) : TraitType();
  if (!traits)
    return {};
  DeclResolver &resolver = shared.getDeclResolver();
  TraitDeclOp closure;
  TraitSymbolAttr closureSymbol;
  for (TraitSymbolAttr symbol : traits.getSymbols()) {
    ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(symbol.getSymbol());
    auto trait = decl ? decl->getOpAs<TraitDeclOp>() : TraitDeclOp();
    if (trait && trait.getDefinesClosure()) {
      closure = trait;
      closureSymbol = symbol;
      break;
    }
  }
  if (!closure)
    return {};
  std::optional<FuncTypeGeneratorType> signature =
      closure.getClosureSignature();
  if (!signature || !*signature)
    return {};

  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> byName;
  // Pairs stop at the shorter of the two lists, so parameters without a value stay out of the map.
  if (PogListAttr list = generator.getParamListAttrs())
    for (auto [pog, value] : llvm::zip(list.getPogs(), values))
      byName[pog.getName()] = value;
  llvm::SmallVector<mlir::TypedAttr> bound;
  bool anyBound = false;
  PogListAttr closureList = signature->getParamListAttrs();
  // Binding goes by name because the two parameter lists need not agree in order or length. With
  // generator parameters `T`, `n` given `Int`, `4` and closure parameters `n`, `.1`, the result is
  // `4` followed by an unbound entry.
  for (auto [index, type] : llvm::enumerate(signature->getInputParamTypes())) {
    mlir::StringAttr pogName =
        closureList ? closureList.getName(index) : mlir::StringAttr();
    auto it = pogName ? byName.find(pogName) : byName.end();
    if (it != byName.end()) {
      bound.push_back(it->second);
      anyBound = true;
    } else {
      bound.push_back(UnboundAttr::get(type));
    }
  }
  // With nothing bound the signature would stay the same, so there is no new trait to ask for.
  if (!anyBound)
    return {};

  FuncTypeGeneratorType specialized = signature->getSpecializedGenerator(
      bound, nullptr, shared.translateLocation(loc));
  if (!specialized)
    return {};
  ASTDecl *traitDecl = getClosureTraitFor(specialized, loc, scope);
  auto specializedTrait =
      traitDecl ? traitDecl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!specializedTrait)
    return {};
  auto newSymbol = TraitSymbolAttr::get(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(specializedTrait.getOperation())));
  llvm::SmallVector<TraitSymbolAttr> symbols;
  // The other traits of the composition are kept; only the closure's symbol is exchanged.
  for (TraitSymbolAttr symbol : traits.getSymbols())
    symbols.push_back(symbol == closureSymbol ? newSymbol : symbol);
  return TraitType::canonicalizeAndGet(context, symbols, {});
}

// Creates, registers and fills a trait. An empty pair means that a parent did not resolve, in
// which case the module has not been touched. `scope` serves to look up and report on parents; the
// trait itself goes to the top level.
std::pair<TraitDeclOp, ASTDecl *>
ClosureEmitter::createTraitOp(ASTDecl &scope, mlir::StringAttr name,
                              llvm::SmallVectorImpl<ClosureParent> &parents,
                              llvm::SMLoc loc, PopulateTraitFn populate) {
  // Every parent must resolve before anything is created.
  llvm::SmallVector<TraitSymbolAttr, 6> refined;
  llvm::DenseSet<TraitSymbolAttr> direct;
  for (ClosureParent &parent : parents) {
    mlir::SymbolRefAttr symbol = parent.getFullSymbol(scope, loc);
    if (!symbol)
      return {};
    auto traitSymbol = TraitSymbolAttr::get(symbol);
    refined.push_back(traitSymbol);
    direct.insert(traitSymbol);
  }

  ASTDecl *top = shared.getTopLevelDecl();
  auto module = top ? top->getOpAs<mlir::ModuleOp>() : mlir::ModuleOp();
  if (!module)
    llvm::report_fatal_error("closure traits need a top-level module");
  // Closure traits are placed at the start of the top-level module whatever scope asked for them,
  // so scopes with equal signatures can share one.
  auto builder = mlir::OpBuilder::atBlockBegin(module.getBody());
  auto trait = TraitDeclOp::create(builder, shared.translateLocation(loc),
                                   name.getValue());
  DeclResolver &resolver = shared.getDeclResolver();
  ASTDecl *decl = resolver.addFullyResolvedDecl(DeclValue(trait.getOperation()),
                                                name, loc, top);
  trait.setDefinesClosure(true);
  // Must precede `populate`, which reads the trait's self type and aborts without it.
  if (!resolver.addSelfTypeToTrait(trait, *decl, refined, direct))
    llvm::report_fatal_error("a synthesized trait must get a signature");

  llvm::DenseSet<std::pair<mlir::StringAttr, mlir::StringAttr>> names;
  populate(*decl, names);
  resolver.addParentDeclsToTrait(trait, *decl);
  // Resolves the parents' methods on the new trait, here `__init__` and `__deinit__`. Parent
  // declarations must have been added by now, because the lookup does not search enclosing scopes.
  // It is done for its effect, hence the ignored result.
  for (ClosureParent &parent : parents)
    if (!parent.fnName.empty())
      (void)shared.lookupAndResolveDecl(parent.fnName, decl->getLoc(), decl,
                                        /*lookInParents=*/false,
                                        /*resolveAllFound=*/true);
  return {trait, decl};
}

// Composes the parents into one trait type without creating a declaration. A single parent that
// fails to resolve makes the whole result null.
TraitType
ClosureEmitter::getTraitType(llvm::SmallVectorImpl<ClosureParent> &parents,
                             ASTDecl &scope) {
  llvm::SmallVector<TraitSymbolAttr> symbols;
  for (ClosureParent &parent : parents) {
    mlir::SymbolRefAttr symbol = parent.getFullSymbol(scope);
    if (!symbol)
      return {};
    symbols.push_back(TraitSymbolAttr::get(symbol));
  }
  canonicalizeTraitCompositionSymbols(shared, symbols);
  return TraitType::get(context, symbols);
}

// Finds the first method that the trait declares itself. Inherited copies are skipped, so the
// result belongs to this trait and not to one of its parents. Null if there is no match.
FnOp ClosureEmitter::getFnOpNamed(TraitDeclOp trait, llvm::StringRef name) {
  for (FnOp fn : trait.getBody()->getOps<FnOp>()) {
    if (fn.getInheritedFromAttr())
      continue;
    mlir::StringAttr sourceName = fn.getSourceNameAttr();
    if (!sourceName)
      llvm::report_fatal_error("a trait method has no source name");
    if (demangleParameterName(sourceName.getValue(), false) == name)
      return fn;
  }
  return {};
}

/// Calls `fn` on each closure trait among the traits of `traits`.
static void forEachClosureTrait(SharedState &state, TraitType traits,
                                llvm::function_ref<void(TraitDeclOp)> fn) {
  DeclResolver &resolver = state.getDeclResolver();
  for (TraitSymbolAttr symbol : traits.getSymbols()) {
    ASTDecl *decl = resolver.getDeclForTypeSymbolIfExists(symbol.getSymbol());
    if (!decl)
      continue;
    if (!decl->getOp())
      llvm::report_fatal_error("a trait symbol's declaration holds no "
                               "operation");
    auto trait = decl->getOpAs<TraitDeclOp>();
    if (trait && trait.getDefinesClosure())
      fn(trait);
  }
}

void ClosureEmitter::processClosureTraits(TraitType traits,
                                          std::function<void(TraitDeclOp)> fn) {
  forEachClosureTrait(shared, traits, fn);
}

// Appends one entry for each outer parameter behind the closure traits in the type of `param`;
// `out` is not cleared. It reverses the naming step of `createClosureTrait`: there outer names
// became alias members, here the trait's own aliases are read back as outer names. Inherited
// aliases are skipped, as they do not stem from this signature.
void ClosureEmitter::collectClosureExternalRefs(
    ParamDeclAttr param, llvm::SmallVectorImpl<ClosureExternalRef> &out) {
  auto traits = llvm::dyn_cast<TraitType>(getCanonicalType(param.getType()));
  if (!traits)
    return;
  processClosureTraits(traits, [&](TraitDeclOp trait) {
    llvm::SmallVector<AliasDeclOp, 2> aliases;
    llvm::SmallDenseSet<mlir::StringAttr, 4> names;
    for (auto alias : trait.getBody()->getOps<AliasDeclOp>())
      if (!alias.getInheritedFrom()) {
        aliases.push_back(alias);
        names.insert(alias.getName());
      }
    // A sibling alias read through the trait's witness table is the outer
    // parameter of the same name.
    mlir::AttrTypeReplacer replacer;
    replacer.addReplacement(
        [&](GetWitnessAttr witness) -> std::optional<mlir::Attribute> {
          if (!names.contains(witness.getWitnessName()))
            return std::nullopt;
          return ParamDeclRefAttr::get(witness.getWitnessName(),
                                       witness.getType());
        });
    // Runs after all names are collected, since an alias type may look up any sibling. An alias
    // `N` whose type looks up `T` on Self is reported with a type that refers to the parameter `T`
    // directly.
    for (AliasDeclOp alias : aliases)
      out.push_back(
          {param, alias.getName(), replacer.replace(alias.getType())});
  });
}

// Finds the closure trait behind a type by peeling it: a reference leads to its element, a
// parameter to its own type, a struct to its canonical trait. The recursion ends at a trait type,
// where the first closure trait wins, or at a null or other type, which gives nothing.
std::optional<TraitDeclOp> ClosureEmitter::getClosureDecl(SharedState &state,
                                                          mlir::Type type) {
  if (!type)
    return std::nullopt;
  if (auto traits = llvm::dyn_cast<TraitType>(type)) {
    std::optional<TraitDeclOp> found;
    forEachClosureTrait(state, traits, [&](TraitDeclOp trait) {
      if (!found)
        found = trait;
    });
    return found;
  }
  if (auto structType = llvm::dyn_cast<StructType>(type)) {
    ASTDecl *decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
        structType.getSymbol());
    auto structOp = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
    if (!structOp)
      return std::nullopt;
    return getClosureDecl(state, structOp.getCanonicalTrait());
  }
  if (auto ref = llvm::dyn_cast<RefType>(type))
    return getClosureDecl(state, ref.getElementType());
  if (auto param = llvm::dyn_cast<Q::BROX::ParamType>(type))
    return getClosureDecl(state, param.getParam().getType());
  return std::nullopt;
}
