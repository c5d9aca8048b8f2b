//===- ClosureWrappers.cpp - Plain functions as closure values ------------===//
//
// A plain function used where a closure trait is expected becomes a value
// of a wrapper struct without fields: its compile-time parameters are the
// outer parameters the signature refers to and the function itself
// ("Impl"), and its `__call__` forwards to "Impl". One wrapper exists per
// self-contained signature and file module; each use binds it anew.
//
// A function known only at run time (a variable, a field, a result) is
// held instead in the one field of a value wrapper, whose `__call__` calls
// the value it holds.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Closures/ClosureAdaptors.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "mlir/IR/AttrTypeSubElements.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

/// The self-contained form of `signature`: its outer references as leading
/// parameters, canonicalised.
static std::pair<llvm::SmallVector<ParamDeclRefAttr, 6>, FnTypeGeneratorType>
getSelfContained(FnTypeGeneratorType signature) {
  // Canonicalising first strips differences in spelling, so that equal signatures lead to equal
  // self-contained forms.
  auto canonical =
      llvm::dyn_cast<FuncTypeGeneratorType>(getCanonicalType(signature));
  if (!canonical)
    llvm::report_fatal_error("a wrapped function needs a function signature");
  auto [captures, selfContained] = createSelfContainedSignature(canonical);
  // The rewritten signature is canonicalised again, since it is printed as the wrapper's name and
  // compared with the type of Impl.
  auto result =
      llvm::dyn_cast<FuncTypeGeneratorType>(getCanonicalType(selfContained));
  if (!result)
    llvm::report_fatal_error("a self-contained signature is a function "
                             "signature");
  return {std::move(captures), result};
}

/// Adds to the struct the conformance table of `parent` whose method
/// witness is `method`, followed by `extra` witnesses.
static void recordWitness(
    ClosureEmitter &emitter, ASTDecl &structDecl, ASTDecl &scope,
    ClosureEmitter::ClosureParent parent, FnOp method,
    llvm::ArrayRef<std::pair<llvm::StringRef, mlir::TypedAttr>> extra = {}) {
  // The returned trait is not used here; the lookup runs first so that definingFn is read after
  // the trait has been resolved. parent is a copy, so the caller's object is not changed through
  // it.
  parent.getTrait(scope);
  if (!parent.definingFn)
    llvm::report_fatal_error("a closure parent with a method names it");
  auto structOp = structDecl.getOpAs<StructDeclOp>();
  // The method witness comes first under the symbol name of the trait's function, and its value
  // binds the method to the struct's own input parameters.
  llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 3> witnesses =
      {{parent.definingFn.getSymName().value_or(""),
        buildSymbol(method, structOp.getInputParams())}};
  llvm::append_range(witnesses, extra);
  emitter.addConformanceTable(structDecl, parent, witnesses, scope);
}

// The name is the printed self-contained signature plus a suffix, and it serves as the lookup key
// in the file module. Two functions whose signatures reduce to the same form therefore share one
// wrapper, whatever their own names are.
std::string
ClosureEmitter::getFnStructWrapperName(FnTypeGeneratorType signature) {
  ASTTypePrinterContext printer;
  printer.sharedState = &shared;
  return ASTType(mlir::Type(getSelfContained(signature).second))
             .getAsString(printer) +
         "_PtrWrapper";
}

// Sets the struct's canonical trait to the closure trait together with the standard ones, and
// returns the trait's __call__ with the list. The closure trait must stay first: callers give
// parents.front() the __call__ witness and treat the remaining entries separately.
std::pair<FnOp, llvm::SmallVector<ClosureEmitter::ClosureParent, 8>>
ClosureEmitter::setWrapperTraits(StructDeclOp structOp, ASTDecl &structDecl,
                                 TraitDeclOp trait) {
  FnOp traitCall = getFnOpNamed(trait, "__call__");
  if (!traitCall)
    llvm::report_fatal_error("a closure trait has a __call__");
  llvm::SmallVector<ClosureParent, 8> parents = {
      ClosureParent(trait, traitCall, ClosureMethod::call),
      anyTypeParent,
      movableParent,
      copyableParent,
      implicitlyCopyableParent,
      deinitableParent,
      trivialRegisterPassableParent,
      registerPassableParent};
  structOp.setCanonicalTrait(getTraitType(parents, structDecl));
  return {traitCall, std::move(parents)};
}

/// No debug scope while a wrapper is made for an expression of the function
/// being emitted. The wrapper belongs to the file module and binds
/// parameters of its own: code of it scoped in a generic function would name
/// that function's parameters, which nothing binds there.
static Q::DebugInfo::DIBuilder::ScopeGuard
openNoDebugScope(SharedState &shared) {
  // The guard installs an empty scope for as long as it lives. Without a debug info builder an
  // empty guard is returned and nothing changes.
  if (Q::DebugInfo::DIBuilder *debugInfo = shared.getDebugInfoBuilder())
    return Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, {});
  return {};
}

// Returns the wrapper for the signature, making it on first use. Null means that the body of
// __call__ could not be emitted, now or in an earlier call; other broken expectations stop the
// process. The order inside matters: tables come before the "is trivial" aliases that extend them,
// and the forwarding body comes last.
ASTDecl *ClosureEmitter::createFnStructWrapper(ASTDecl &fileModule,
                                               ASTDecl &closureTrait,
                                               FnTypeGeneratorType signature,
                                               llvm::SMLoc loc) {
  // Kept in a local so that the empty scope covers the whole construction; as a temporary it would
  // end with this statement.
  Q::DebugInfo::DIBuilder::ScopeGuard outsideTheUser = openNoDebugScope(shared);
  auto [captures, selfContained] = getSelfContained(signature);
  auto name = mlir::StringAttr::get(context, getFnStructWrapperName(signature));
  auto trait = closureTrait.getOpAs<TraitDeclOp>();
  if (!trait)
    llvm::report_fatal_error("a closure trait is a lit.trait.decl");

  DeclResolver &resolver = shared.getDeclResolver();
  if (llvm::ArrayRef<ASTDecl *> found = fileModule.lookupInCurrentScope(name);
      !found.empty()) {
    // A wrapper whose `__call__` could not be emitted stays unusable.
    if (failedWrappers.contains({&fileModule, name}))
      return nullptr;
    // The name is looked up before anything is created, so a repeated request adds no second
    // struct to the module.
    ASTDecl *existing = found.front();
    if (existing->getResolvedness() < DeclResolvedness::signature)
      llvm::report_fatal_error("a wrapper struct is resolved when made");
    // The name depends on the signature alone, so a later request can come with another closure
    // trait. The check runs with addWitness set so that the existing wrapper can gain a
    // conformance it lacks.
    if (!checkStructCompatibility(ASTType(existing->getTypeDeclSelf()),
                                  &closureTrait, /*addWitness=*/true))
      llvm::report_fatal_error("unexpected failure in lazy conformance");
    return existing;
  }
  if (!fileModule.getOpAs<FileModuleOp>())
    llvm::report_fatal_error("a wrapper struct is made in a file module");

  // One capture parameter per alias of the trait: the outer parameters.
  llvm::SmallVector<ParamDeclAttr, 4> params;
  llvm::SmallVector<PassingKind, 4> passingKinds;
  llvm::SmallVector<std::pair<AliasDeclOp, ParamDeclRefAttr>, 2> aliases;
  // Parameters are later bound by position, captures first and Impl last, so the alias order has
  // to be the order of the captures.
  for (AliasDeclOp alias : collectClosureAliases(trait)) {
    auto param = ParamDeclAttr::get(
        mlir::StringAttr::get(context,
                              "__capture_" + alias.getName().getValue()),
        alias.getType());
    params.push_back(param);
    // Capture parameters are inferred while Impl is positional. They come before it, in the order
    // that createStruct verifies.
    passingKinds.push_back(PassingKind::inferred);
    aliases.push_back({alias, ParamDeclRefAttr::get(param)});
  }
  // A trait with 2 aliases needs a signature with 2 outer references; otherwise the bindings made
  // for a use would not fit the parameter list.
  if (aliases.size() != captures.size())
    llvm::report_fatal_error(
        "expected top-level wrapper captures to mirror trait aliases");
  // Impl must remain the last parameter: getConcreteClosureWrapperTypeForFnSymbol reads its type
  // from the back of the list. That type is the self-contained signature, so one Impl slot takes
  // functions from different generic contexts.
  auto implParam =
      ParamDeclAttr::get(mlir::StringAttr::get(context, "Impl"), selfContained);
  params.push_back(implParam);
  passingKinds.push_back(PassingKind::pos);

  auto [structDecl, structOp] =
      createStruct(shared, fileModule, name, params, loc, passingKinds);
  structOp.setDefinesClosure(true);
  // The struct has no fields, so moving, copying and destroying it need no code. The three aliases
  // below state the same with the value true.
  structOp.setConvention(TypeConvention::register_passable_trivial);

  auto [traitCall, parents] = setWrapperTraits(structOp, structDecl, trait);

  mlir::Location structLoc = structOp.getLoc();
  mlir::OpBuilder bodyBuilder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  // Each alias the trait declares becomes a member of the same name whose value is the matching
  // capture parameter. The same pairs serve as alias witnesses for the closure trait below.
  for (auto &[alias, ref] : aliases) {
    auto member = AliasDeclOp::create(
        bodyBuilder, structLoc,
        ParamDeclAttr::get(alias.getName(), alias.getType()), ref);
    resolver.addFullyResolvedDecl(member.getOperation(), alias.getName(), loc,
                                  &structDecl);
  }

  // `__init__` makes the value in its result slot; there is nothing to set.
  ASTType self(structDecl.getTypeDeclSelf());
  // The one argument is the result slot for self, passed by reference, so a wrapper value is made
  // without being given anything.
  mlir::Type initArgs[] = {self.getRefForArgument("self", true)};
  ArgConvention initConventions[] = {ArgConvention::byref_result};
  mlir::StringAttr initNames[] = {selfName};
  PassingKind initKinds[] = {PassingKind::implicit};
  mlir::ImplicitLocOpBuilder initBuilder(structLoc, bodyBuilder);
  auto [init, initDecl] = synthesizeFunction(
      structDecl, "__init__", {}, PogListAttr::get(context, 0), initArgs,
      initConventions, PogListAttr::get(context, initNames, initKinds),
      shared.getNoneType(), SpecialFunctionKind::kInit, loc, initBuilder,
      FnEffects(), "", /*unlisted=*/false, InlineLevel::AlwaysInline);
  if (!init)
    llvm::report_fatal_error("a wrapper struct has no clashing __init__");
  {
    // The entry block gets nothing but a return.
    mlir::ImplicitLocOpBuilder returnBuilder(
        structLoc, &init.getBodyRegion().front(),
        init.getBodyRegion().front().begin());
    IREmitter::emitNormalReturn(returnBuilder, mlir::Value(),
                                /*endFunction=*/true);
  }
  // The body is written by hand, so the declaration is marked as done.
  initDecl->setResolvedness(DeclResolvedness::body);

  // Empty life-cycle bodies suffice here because there is no field to move, copy or destroy. The
  // value wrapper further down has to fill in its move and copy initializers.
  StructEmitter lifecycle(structDecl);
  FnOp dtor = lifecycle.synthesizeEmptyDtor(ConstraintAttr());
  FnOp moveInit = lifecycle.synthesizeEmptyMoveOrCopyInit(true, {});
  FnOp copyInit = lifecycle.synthesizeEmptyMoveOrCopyInit(false, {});
  if (!dtor || !moveInit || !copyInit)
    llvm::report_fatal_error("a wrapper struct has no clashing life-cycle "
                             "members");
  recordWitness(*this, structDecl, fileModule, deinitableParent, dtor);
  // The initializer is recorded twice, on the struct itself and as a witness, and both must name
  // the same function.
  structOp.setMoveInitAttr(getSymbolNoParamValues(structOp, moveInit));
  recordWitness(*this, structDecl, fileModule, movableParent, moveInit);
  structOp.setCopyInitAttr(getSymbolNoParamValues(structOp, copyInit));
  recordWitness(*this, structDecl, fileModule, copyableParent, copyInit);

  // Each alias is appended to the table of its trait, so these calls have to follow the three
  // recordWitness calls above.
  generateIsTrivialSpecialAlias("__del__is_trivial", true, shared, structDecl,
                                deinitableParent, fileModule);
  generateIsTrivialSpecialAlias("__move_ctor_is_trivial", true, shared,
                                structDecl, movableParent, fileModule);
  generateIsTrivialSpecialAlias("__copy_ctor_is_trivial", true, shared,
                                structDecl, copyableParent, fileModule);

  // A null name and a null self type select the trait's own method name and the struct's Self.
  // Witness lookups on Self are redirected, which needs a struct parameter; Impl guarantees that
  // there is one.
  auto [call, callParams, resultType] =
      pushBackTraitFunctionImpl(traitCall, structDecl, mlir::StringAttr(),
                                /*redirectSelfWitnesses=*/true, ASTType());
  if (!call)
    llvm::report_fatal_error("a wrapper struct has no clashing __call__");
  call.setInlineLevel(InlineLevel::AlwaysInline);
  llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 2>
      aliasWitnesses;
  for (auto &[alias, ref] : aliases)
    aliasWitnesses.push_back({alias.getName().getValue(), ref});
  // The closure trait's table takes __call__ and one witness for each alias, so the trait's
  // associated names resolve to the capture parameters.
  recordWitness(*this, structDecl, fileModule, parents.front(), call,
                aliasWitnesses);
  // Parents tied to a method are skipped, as their tables were made together with their witnesses
  // above. The rest get an empty table, which states the conformance alone.
  for (ClosureParent &parent : llvm::drop_begin(parents))
    if (parent.method == ClosureMethod::none)
      addConformanceTable(structDecl, parent, {}, fileModule);

  // `__call__` calls "Impl" bound to its own parameters.
  if (callParams.size() < captures.size())
    llvm::report_fatal_error(
        "wrapper auxiliary parameters must correspond to captures");
  // The callee is the parameter Impl, not a value read from the receiver, so the call target is
  // fixed once the wrapper type is bound.
  mlir::TypedAttr callee = ParamDeclRefAttr::get(implParam);
  if (!callParams.empty()) {
    llvm::SmallVector<mlir::TypedAttr, 4> refs;
    // The references keep the order of __call__'s parameters, because Impl's leading parameters
    // are the outer references. With __call__ parameters A and B the callee becomes Impl bound to
    // A and B.
    for (ParamDeclAttr param : callParams)
      refs.push_back(ParamDeclRefAttr::get(param));
    callee = BindParamsAttr::get(context, callee, refs,
                                 &shared.getEvaluationContext());
  }
  if (!callee)
    llvm::report_fatal_error("a wrapper's callee binds its own parameters");
  // Keeps the bound callee expression on the function itself, next to the body that calls it.
  call->setAttr("brox.transparent_thunk_callee_expr", callee);
  auto calleeType = llvm::dyn_cast<FuncTypeGeneratorType>(callee.getType());
  if (!calleeType)
    llvm::report_fatal_error("a wrapper's callee has a function signature");
  mlir::Block &entry = call.getBodyRegion().front();
  // drop_begin below removes the receiver, so there must be at least one argument.
  if (entry.getNumArguments() == 0)
    llvm::report_fatal_error("a wrapper's __call__ takes its receiver");
  // pushBackTraitFunctionImpl returns the op, while the emitter needs its declaration. The lookup
  // is by name and can give several results, so the op itself decides.
  ASTDecl *callDecl = nullptr;
  for (ASTDecl *candidate : structDecl.lookupInCurrentScope("__call__"))
    if (candidate->getOpAs<FnOp>() == call)
      callDecl = candidate;
  if (!callDecl)
    llvm::report_fatal_error("a wrapper's __call__ has a declaration");
  mlir::ImplicitLocOpBuilder builder(call.getLoc(), &entry, entry.begin());
  // The receiver carries no data and is not forwarded. Entry arguments self, x and a result slot
  // become x and the slot, which is the list the callee's signature has to describe.
  llvm::SmallVector<mlir::Value, 4> args(
      llvm::drop_begin(entry.getArguments()));
  if (mlir::failed(emitForwardingCall(builder, *callDecl, callee, calleeType,
                                      resultType, args))) {
    // The struct stays in the module; its name answers null from now on.
    structDecl.setErroneous();
    // Recorded by module and name, because the struct is already registered and a later lookup
    // would otherwise find it and hand it out.
    failedWrappers.insert({&fileModule, name});
    return nullptr;
  }
  return &structDecl;
}

// Gives the wrapper type for a function known at compile time: finds the closure trait and the
// wrapper for its signature, then binds the outer parameters and the function. A null type means
// that some step had no answer, such as no enclosing file module or a value that is not a symbol
// constant.
ASTType ClosureEmitter::getConcreteClosureWrapperTypeForFnSymbol(
    ASTDecl &scope, llvm::SMLoc loc, PValue fnValue) {
  // Sugar is stripped first, since the cast would not see a function signature behind an alias.
  auto fnType = llvm::dyn_cast_if_present<FuncTypeGeneratorType>(
      SugarAttr::strip(fnValue.get().getType()));
  if (!fnType)
    llvm::report_fatal_error("a wrapped function value has a function "
                             "signature");
  ASTDecl *fileModule = scope.getNearestDeclOfType<FileModuleOp>();
  if (!fileModule)
    return {};
  ASTDecl *traitDecl = getClosureTraitFor(fnType, loc, *fileModule);
  if (!traitDecl)
    return {};
  // The wrapper is shared by functions of this signature; what belongs to this use is added by the
  // bindings at the end.
  ASTDecl *wrapperDecl =
      createFnStructWrapper(*fileModule, *traitDecl, fnType, loc);
  if (!wrapperDecl)
    return {};
  auto wrapper = wrapperDecl->getOpAs<StructDeclOp>();
  llvm::ArrayRef<ParamDeclAttr> wrapperParams = wrapper.getInputParams();
  // Impl is the last parameter, after the captures. Its type is what the value built below has to
  // match.
  auto implType = wrapperParams.empty() ? FuncTypeGeneratorType()
                                        : llvm::dyn_cast<FuncTypeGeneratorType>(
                                              wrapperParams.back().getType());
  if (!implType)
    llvm::report_fatal_error("a wrapper's Impl has a function signature");

  // The function over the self-contained signature: the names of the outer
  // parameters and the values left open become positions.
  auto symbol = llvm::dyn_cast<SymbolConstantAttr>(fnValue.get());
  if (!symbol)
    return {};
  // The same reduction that shaped the wrapper is repeated here, so the captures come in the order
  // of its leading parameters.
  auto [captures, selfContained] = getSelfContained(fnType);
  llvm::DenseMap<mlir::StringAttr, size_t> captureIndex;
  for (auto [i, capture] : llvm::enumerate(captures))
    captureIndex[capture.getName()] = i;
  // Turns a by-name reference to a capture into its position. With captures A and B, a reference
  // to B becomes index 1 at depth 0; other names are left alone.
  mlir::AttrTypeReplacer positions;
  positions.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        auto it = captureIndex.find(ref.getName());
        if (it == captureIndex.end())
          return std::nullopt;
        return ParamIndexRefAttr::get(0, it->second, ref.getType());
      });
  // Open values are numbered after the captures. With 2 captures and symbol values open, Int,
  // open, the first open one becomes index 2, Int stays, and the last becomes index 3.
  size_t nextOpen = captures.size();
  llvm::SmallVector<mlir::TypedAttr, 4> values;
  for (mlir::TypedAttr value : symbol.getParamValues()) {
    if (auto open = llvm::dyn_cast<UnboundAttr>(value)) {
      // The type of an open value can mention captures too, so it goes through the same
      // replacement.
      values.push_back(ParamIndexRefAttr::get(
          0, nextOpen++, positions.replace(open.getType())));
      continue;
    }
    values.push_back(llvm::cast<mlir::TypedAttr>(positions.replace(value)));
  }
  mlir::TypedAttr body =
      FuncSymbolAttr::get(symbol.getSymbol(), selfContained.getBody(), values);
  // The generator closes over the positions used in the body: its inputs are the captures followed
  // by the open values, as in the self-contained signature.
  mlir::TypedAttr impl =
      GeneratorAttr::get(selfContained.getInputParamTypes(), body,
                         selfContained.getParamListAttrs());
  auto implValueType = llvm::dyn_cast<FuncTypeGeneratorType>(impl.getType());
  // Both sides come from the same reduction, so types that cannot be rebound to each other mean an
  // internal mismatch and not a mistake in user code.
  if (!implValueType || !isTypeRebindableTo(implValueType, implType))
    llvm::report_fatal_error(
        "self-contained promoted signature must match wrapper Impl "
        "canonically");
  // Types that are rebindable but not identical need an explicit rebind, so that the binding has
  // exactly the type Impl declares.
  if (implValueType != implType)
    impl = ParamOperatorAttr::get(POC::rebind, {impl}, implType);

  // The outer parameters are in scope where the function is used.
  llvm::SmallVector<mlir::TypedAttr, 4> bindings(captures.begin(),
                                                 captures.end());
  // Impl goes last, after the captures, to match the wrapper's parameter list. For captures A and
  // B the bindings are A, B, impl.
  bindings.push_back(impl);
  return ASTType(mlir::Type(wrapper.bindReference(bindings)));
}

//===----------------------------------------------------------------------===//
// Wrappers of run-time function values
//===----------------------------------------------------------------------===//

namespace {
/// The field of a value wrapper, and the argument of its `__init__`.
constexpr llvm::StringLiteral kHeldFieldName = "_fn";

/// The capture parameters of a wrapper struct: one per alias member of the
/// closure trait, standing for the outer parameter of the same name.
llvm::SmallVector<std::pair<AliasDeclOp, ParamDeclAttr>, 2>
getCaptureParams(mlir::MLIRContext *context, TraitDeclOp trait) {
  llvm::SmallVector<std::pair<AliasDeclOp, ParamDeclAttr>, 2> params;
  // One pair per alias, in the trait's order. createFnValueWrapper uses the pairs for the struct
  // parameters, the alias members and the alias witnesses, which keeps the three in step.
  for (AliasDeclOp alias : collectClosureAliases(trait))
    params.push_back(
        {alias, ParamDeclAttr::get(
                    mlir::StringAttr::get(
                        context, "__capture_" + alias.getName().getValue()),
                    alias.getType())});
  return params;
}
} // namespace

// Returns the value wrapper for the signature, making it on first use. Unlike the compile-time
// wrapper it has no Impl parameter: the function sits in the field, __init__ stores it and
// __call__ loads it. Null means that the signature cannot be held or that a body could not be
// emitted.
ASTDecl *ClosureEmitter::createFnValueWrapper(ASTDecl &fileModule,
                                              ASTDecl &closureTrait,
                                              FnTypeGeneratorType signature,
                                              llvm::SMLoc loc) {
  Q::DebugInfo::DIBuilder::ScopeGuard outsideTheUser = openNoDebugScope(shared);
  auto [captures, selfContained] = getSelfContained(signature);
  ASTTypePrinterContext printer;
  printer.sharedState = &shared;
  // The suffix differs from that of getFnStructWrapperName, so both kinds of wrapper for one
  // signature can live in the same module.
  auto name = mlir::StringAttr::get(
      context, ASTType(mlir::Type(selfContained)).getAsString(printer) +
                   "_ValueWrapper");
  auto trait = closureTrait.getOpAs<TraitDeclOp>();
  if (!trait)
    llvm::report_fatal_error("a closure trait is a lit.trait.decl");

  DeclResolver &resolver = shared.getDeclResolver();
  if (llvm::ArrayRef<ASTDecl *> found = fileModule.lookupInCurrentScope(name);
      !found.empty()) {
    // A struct left behind by a failed attempt is still found by name, so this check comes before
    // it could be returned.
    if (failedWrappers.contains({&fileModule, name}))
      return nullptr;
    ASTDecl *existing = found.front();
    if (existing->getResolvedness() < DeclResolvedness::signature)
      llvm::report_fatal_error("a wrapper struct is resolved when made");
    if (!checkStructCompatibility(ASTType(existing->getTypeDeclSelf()),
                                  &closureTrait, /*addWitness=*/true))
      llvm::report_fatal_error("unexpected failure in lazy conformance");
    return existing;
  }
  if (!fileModule.getOpAs<FileModuleOp>())
    llvm::report_fatal_error("a wrapper struct is made in a file module");

  auto captureParams = getCaptureParams(context, trait);
  // The held type is made by replacing the captures with these parameters one for one, so the
  // counts must agree.
  if (captureParams.size() != captures.size())
    llvm::report_fatal_error(
        "expected top-level wrapper captures to mirror trait aliases");
  llvm::SmallVector<ParamDeclAttr, 4> params;
  llvm::SmallVector<mlir::TypedAttr, 4> captureRefs;
  for (auto &[alias, param] : captureParams) {
    params.push_back(param);
    captureRefs.push_back(ParamDeclRefAttr::get(param));
  }
  // createStruct demands one passing kind per parameter. Here there are only captures, so every
  // kind is inferred, and without captures both lists are empty.
  llvm::SmallVector<PassingKind, 4> passingKinds(params.size(),
                                                 PassingKind::inferred);

  // The held value's type: the signature over the wrapper's own capture
  // parameters. One that does not specialise to them cannot be held.
  FuncTypeGeneratorType heldType = selfContained;
  // Without captures the self-contained signature is already the held type. The empty diagnostic
  // callback leaves a failure to the test below.
  if (!captureRefs.empty())
    heldType = selfContained.getSpecializedGenerator(
        captureRefs, &shared.getEvaluationContext(),
        llvm::function_ref<mlir::InFlightDiagnostic()>());
  // A field needs a concrete function type, so a signature with parameters still open is refused.
  // This happens before the struct is created, so nothing has to be marked as failed.
  if (!heldType || !heldType.getInputParamTypes().empty())
    return nullptr;

  auto [structDecl, structOp] =
      createStruct(shared, fileModule, name, params, loc, passingKinds);
  structOp.setDefinesClosure(true);
  structOp.setConvention(TypeConvention::register_passable_trivial);
  // For failures after the struct has been created. The init capture is there because structDecl
  // is a structured binding, which a lambda could not capture by default before C++20.
  auto giveUp = [&, &structDecl = structDecl]() -> ASTDecl * {
    // The struct stays in the module; its name answers null from now on.
    structDecl.setErroneous();
    failedWrappers.insert({&fileModule, name});
    return nullptr;
  };

  auto [traitCall, parents] = setWrapperTraits(structOp, structDecl, trait);

  mlir::Location structLoc = structOp.getLoc();
  mlir::OpBuilder bodyBuilder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  for (auto &[alias, param] : captureParams) {
    auto member = AliasDeclOp::create(
        bodyBuilder, structLoc,
        ParamDeclAttr::get(alias.getName(), alias.getType()),
        ParamDeclRefAttr::get(param));
    resolver.addFullyResolvedDecl(member.getOperation(), alias.getName(), loc,
                                  &structDecl);
  }
  auto fieldName = mlir::StringAttr::get(context, kHeldFieldName);
  // This is the struct's only field, which is why taking the first field declaration right after
  // finds it.
  addFieldOpAndDecl(fieldName, heldType, structOp, structDecl, bodyBuilder,
                    resolver);
  StructFieldOp field = *structOp.getFieldDecls().begin();

  // `__init__` stores the function it is given, implicitly: a function
  // value converts to its wrapper wherever the wrapper is wanted.
  ASTType self(structDecl.getTypeDeclSelf());
  StructEmitter lifecycle(structDecl);
  {
    // The order fixes the entry block used below: argument 0 is the function to hold and argument
    // 1 is the slot for self.
    mlir::Type argTypes[] = {heldType, self.getRefForArgument("self", true)};
    ArgConvention conventions[] = {ArgConvention::read,
                                   ArgConvention::byref_result};
    mlir::StringAttr names[] = {fieldName, selfName};
    // The function can be passed by position, which the implicit conversion depends on; self is
    // supplied implicitly.
    PassingKind kinds[] = {PassingKind::pos, PassingKind::implicit};
    auto [init, initDecl] = lifecycle.synthesizeMethodInStruct(
        "__init__", {}, PogListAttr::get(context), argTypes, conventions,
        PogListAttr::get(context, names, kinds), shared.getNoneType(),
        SpecialFunctionKind::kInit, FnEffects(), "");
    if (!init)
      llvm::report_fatal_error("a wrapper struct has no clashing __init__");
    init.setImplicitConversion(ImplicitConversionKind::implicit);
    init.setInlineLevel(InlineLevel::AlwaysInline);
    mlir::Block &entry = init.getBodyRegion().front();
    IREmitter emitter(*initDecl, mlir::OpBuilder::atBlockEnd(&entry));
    // Addresses the field inside the result slot, so the function is stored in place and no
    // temporary struct is built.
    mlir::Value place = RefStructGEROp::create(
        emitter.getBuilder(), init.getLoc(), entry.getArgument(1), field);
    std::optional<CValue> held =
        CValue::getForArgument(entry.getArgument(0), ArgConvention::read);
    if (!held)
      llvm::report_fatal_error("a read argument is a value");
    SyntheticNode node(loc, AnyValue(*held));
    // A failed store leaves __init__ half written, so the wrapper as a whole is given up.
    if (!emitter.emitStoreToLValue({*held, &node}, LValue(MLValue(place)),
                                   EC_FieldInitializer))
      return giveUp();
    emitter.emitNormalReturn(loc, mlir::Value(), /*endFunction=*/true);
    initDecl->setResolvedness(DeclResolvedness::body);
  }

  FnOp dtor = lifecycle.synthesizeEmptyDtor(ConstraintAttr());
  FnOp moveInit = lifecycle.synthesizeEmptyMoveOrCopyInit(true, {});
  FnOp copyInit = lifecycle.synthesizeEmptyMoveOrCopyInit(false, {});
  if (!dtor || !moveInit || !copyInit)
    llvm::report_fatal_error("a wrapper struct has no clashing life-cycle "
                             "members");
  // The synthesized initializers are empty, but this struct has a field, so both need a body that
  // carries the held function over. The flag is true for the move and false for the copy.
  for (FnOp init : {moveInit, copyInit}) {
    // The synthesizer returns ops, while populateMoveCopy works on declarations, so each is looked
    // up through its symbol.
    ASTDecl *initDecl = resolver.getDeclForFuncSymbol(getFullyResolvedSymbolRef(
        llvm::cast<mlir::SymbolOpInterface>(init.getOperation())));
    if (!initDecl)
      llvm::report_fatal_error("a synthesized initializer is registered");
    if (mlir::failed(lifecycle.populateMoveCopy(*initDecl, init == moveInit)))
      return giveUp();
  }
  // From here the steps mirror the compile-time wrapper: method witnesses first, then the aliases
  // appended to their tables.
  recordWitness(*this, structDecl, fileModule, deinitableParent, dtor);
  structOp.setMoveInitAttr(getSymbolNoParamValues(structOp, moveInit));
  recordWitness(*this, structDecl, fileModule, movableParent, moveInit);
  structOp.setCopyInitAttr(getSymbolNoParamValues(structOp, copyInit));
  recordWitness(*this, structDecl, fileModule, copyableParent, copyInit);

  generateIsTrivialSpecialAlias("__del__is_trivial", true, shared, structDecl,
                                deinitableParent, fileModule);
  generateIsTrivialSpecialAlias("__move_ctor_is_trivial", true, shared,
                                structDecl, movableParent, fileModule);
  generateIsTrivialSpecialAlias("__copy_ctor_is_trivial", true, shared,
                                structDecl, copyableParent, fileModule);

  // The redirect needs a first struct parameter and stops the process without one. A signature
  // without outer references gives a wrapper without parameters, so the flag then has to be false.
  auto [call, callParams, resultType] = pushBackTraitFunctionImpl(
      traitCall, structDecl, mlir::StringAttr(),
      /*redirectSelfWitnesses=*/!params.empty(), ASTType());
  if (!call)
    llvm::report_fatal_error("a wrapper struct has no clashing __call__");
  call.setInlineLevel(InlineLevel::AlwaysInline);
  llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 2>
      aliasWitnesses;
  for (auto &[alias, param] : captureParams)
    aliasWitnesses.push_back(
        {alias.getName().getValue(), ParamDeclRefAttr::get(param)});
  recordWitness(*this, structDecl, fileModule, parents.front(), call,
                aliasWitnesses);
  // Parents with a method already have their tables; the others state the conformance with an
  // empty one.
  for (ClosureParent &parent : llvm::drop_begin(parents))
    if (parent.method == ClosureMethod::none)
      addConformanceTable(structDecl, parent, {}, fileModule);

  // `__call__` calls the value held in the field with its own arguments.
  mlir::Block &entry = call.getBodyRegion().front();
  if (entry.getNumArguments() == 0)
    llvm::report_fatal_error("a wrapper's __call__ takes its receiver");
  // The declaration is picked by comparing ops, since the name alone may give several candidates.
  ASTDecl *callDecl = nullptr;
  for (ASTDecl *candidate : structDecl.lookupInCurrentScope("__call__"))
    if (candidate->getOpAs<FnOp>() == call)
      callDecl = candidate;
  if (!callDecl)
    llvm::report_fatal_error("a wrapper's __call__ has a declaration");
  // Its arguments are typed over its own parameters, which stand for the
  // capture parameters: the held value is seen over them too.
  if (callParams.size() != captures.size())
    return giveUp();
  FuncTypeGeneratorType calleeType = selfContained;
  if (!callParams.empty()) {
    // Same specialisation as for the field's type, but over the parameters of __call__ instead of
    // the struct's. This is the type in which the call's arguments and result are expressed.
    llvm::SmallVector<mlir::TypedAttr, 4> refs;
    for (ParamDeclAttr param : callParams)
      refs.push_back(ParamDeclRefAttr::get(param));
    calleeType = selfContained.getSpecializedGenerator(
        refs, &shared.getEvaluationContext(),
        llvm::function_ref<mlir::InFlightDiagnostic()>());
  }
  // The value is called as it is loaded, with no step that binds further parameters, so none may
  // be left open.
  if (!calleeType || !calleeType.getInputParamTypes().empty())
    return giveUp();
  mlir::ImplicitLocOpBuilder builder(call.getLoc(), &entry, entry.begin());
  // Argument 0 is the receiver, passed by reference. The field is addressed and loaded first, so
  // the callee is ready before the forwarding call is emitted at the same point.
  mlir::Value place = RefStructGEROp::create(builder, call.getLoc(),
                                             entry.getArgument(0), field);
  mlir::Value held = RefLoadOp::create(builder, call.getLoc(), place);
  // The field is typed over the struct's capture parameters and the callee over those of __call__.
  // For one capture T the two types differ just in which T they name, and the rebind bridges that.
  if (held.getType() != calleeType)
    held = RebindOp::create(builder, calleeType, held);
  // The receiver has served its purpose once the function is loaded; the remaining arguments, with
  // a result slot if there is one, are forwarded unchanged.
  llvm::SmallVector<mlir::Value, 4> args(
      llvm::drop_begin(entry.getArguments()));
  if (mlir::failed(emitForwardingCallToValue(builder, *callDecl, SRValue(held),
                                             calleeType, resultType, args)))
    return giveUp();
  return &structDecl;
}

// Gives the wrapper type for a function value known at run time. It works from the type alone, as
// the value enters later through the wrapper's __init__. A null type means that no wrapper
// applies.
ASTType ClosureEmitter::getClosureWrapperTypeForFnValueType(
    ASTDecl &scope, llvm::SMLoc loc, FnTypeGeneratorType fnType) {
  // A value with open parameters of its own has no concrete type to store, so it is turned away
  // before a trait or struct is made for it.
  if (!fnType || !fnType.getInputParamTypes().empty())
    return {};
  ASTDecl *fileModule = scope.getNearestDeclOfType<FileModuleOp>();
  if (!fileModule)
    return {};
  ASTDecl *traitDecl = getClosureTraitFor(fnType, loc, *fileModule);
  if (!traitDecl)
    return {};
  ASTDecl *wrapperDecl =
      createFnValueWrapper(*fileModule, *traitDecl, fnType, loc);
  // A null declaration and one that is not a struct both end up as an empty op, so one test covers
  // them.
  auto wrapper =
      wrapperDecl ? wrapperDecl->getOpAs<StructDeclOp>() : StructDeclOp();
  if (!wrapper)
    return {};
  // The outer parameters are in scope where the value is used.
  auto captures = getSelfContained(fnType).first;
  // Bindings are positional and this wrapper has no Impl at the end, so the captures alone must
  // fill the parameter list. For one outer parameter T the result is the wrapper bound to T.
  if (captures.size() != wrapper.getInputParams().size())
    return {};
  llvm::SmallVector<mlir::TypedAttr, 4> bindings(captures.begin(),
                                                 captures.end());
  return ASTType(mlir::Type(wrapper.bindReference(bindings)));
}
