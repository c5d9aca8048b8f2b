//===- AnonymousClosures.cpp - Lambdas and capturing nested functions -----===//
//
// A lambda, or a function nested in another, becomes a `lit.fn` of its own.
// When nothing it reads varies at run time it is promoted to a plain
// function value; otherwise the closure emitter wraps it in a closure
// instance that carries its captures.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/TypeCheckedParams.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXParameterUseDefGraph.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/StringSet.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

namespace {

/// The signature a lambda's function holds until its own is type-checked:
/// no inputs and the type-check error as its result.
FnTypeGeneratorType getPlaceholderSignature(SharedState &state) {
  mlir::MLIRContext *context = state.getContext();
  auto values =
      mlir::FunctionType::get(context, {}, {state.getTypeCheckErrorType()});
  auto metadata = FnMetaOriginDataAttr::get(context, 0, mlir::TypedAttr());
  return FnTypeGeneratorType(
      FuncTypeGeneratorType::get({}, values, {}, FnEffects(), metadata,
                                 mlir::Attribute(), mlir::Attribute()));
}

/// The nearest declaration, from `decl` outward, whose operation is a
/// declaration of the syntax tree: a lambda emitted for a compile-time value
/// is placed just before it.
ASTDecl *findHolderDecl(ASTDecl &decl) {
  // The search starts at `decl` itself and steps over scopes that hold no operation. Null means
  // the outermost scope was passed, which resolveAnonymousClosure reports as an error.
  for (ASTDecl *scope = &decl; scope; scope = scope->getParent())
    if (llvm::isa_and_present<ASTDeclInterface>(scope->getOp()))
      return scope;
  return nullptr;
}

/// Whether a lambda that captures nothing is a plain function: each of its
/// compile-time parameters has a single value.
bool hasOnlySingletonParams(FnTypeGeneratorType generator, SharedState &state) {
  // A signature with no compile-time parameters passes. One parameter that can take several values
  // is enough to fail, and in a function body the lambda then becomes a closure instance even
  // though it captures nothing.
  for (mlir::Type type : generator.getInputParamTypes())
    if (!ASTType(type).isSingleton(state))
      return false;
  return true;
}

} // namespace

// The steps depend on each other: create the function with a placeholder signature, record the
// written captures, check and install the real signature, emit the body, and only then read what
// the body uses to choose between a plain function and a closure instance. An empty AnyValue tells
// the caller that a step failed.
AnyValue DeclResolver::resolveAnonymousClosure(const LambdaNode *node,
                                               IREmitter &emitter,
                                               ExprDest &dest) {
  // A default capture counts as naming captures even if the body ends up reading nothing. The flag
  // rejects such a lambda in a compile-time value and rules out promotion in a function body.
  bool namesCaptures = !node->captures.empty() || node->defaultCapture;
  mlir::OpBuilder builder(state.getContext());
  // An emitter without a builder is evaluating a compile-time value, where no operation can
  // produce a captured run-time value.
  if (emitter.hasBuilder()) {
    builder = emitter.getBuilder();
  } else {
    if (namesCaptures) {
      emitter.emitErrorForDynamicValueInParameter(
          node, "cannot use a capturing lambda");
      return {};
    }
    ASTDecl *holder = findHolderDecl(emitter.getDecl());
    if (!holder) {
      emitter.emitErrorForDynamicValueInParameter(
          node, "cannot use a lambda expression");
      return {};
    }
    builder.setInsertionPoint(holder->getOp());
  }

  // The function, named only once its signature is known.
  mlir::Location loc = state.translateLocation(node->loc);
  // The mangled name depends on the signature, so the names stay empty here and
  // finalizeResolvedFnOp sets them later.
  auto fn =
      FnOp::create(builder, loc, builder.getStringAttr(""),
                   builder.getStringAttr(""), getPlaceholderSignature(state));
  // The function has no symbol name until its signature is known. The discardable attribute set
  // next marks that state, and finalizeResolvedFnOp removes it when it sets the real name.
  fn.removeSymNameAttr();
  fn->setDiscardableAttr("sym_namex", builder.getStringAttr(""));
  // The counter keeps source names apart: at 4 this lambda is named with the suffix 4 and the next
  // one gets 5. The mangled name is built from this source name.
  auto sourceName =
      builder.getStringAttr("`lambda_" + llvm::Twine(lambdaCounter++));
  fn.setSourceNameAttr(sourceName);
  mlir::Block &entry = fn.getBodyRegion().front();
  mlir::OpBuilder atEnd = mlir::OpBuilder::atBlockEnd(&entry);
  // The terminator goes in first, marked unresolved, so that the body can later be emitted in
  // front of it. The mark is cleared just before that happens.
  auto endFn = EndFnOp::create(atEnd, loc, /*unresolved=*/true);

  ASTDecl &parent = emitter.getDecl();
  ASTDecl *lambdaDecl = addFullyResolvedDecl(
      fn.getOperation(), mlir::StringAttr(), node->loc, &parent);
  // A second declaration over the same function holds what the capture and parameter steps
  // declare, until takeDecls moves it to lambdaDecl.
  ASTDecl *scratch = addFullyResolvedDecl(fn.getOperation(), mlir::StringAttr(),
                                          node->loc, &parent);

  for (const ParsedCaptureList::Capture &capture : node->captures) {
    // Captured values are computed ahead of the function and in the parent's scope, because they
    // belong to the enclosing body. With a non-empty capture list the emitter has a builder here,
    // as the other case was rejected above.
    mlir::OpBuilder beforeFn(fn);
    IREmitter captureEmitter(*lambdaDecl->getParent(), beforeFn);
    if (!ClosureEmitter::addCaptureValue(
            *lambdaDecl, capture.loc, capture.name.getValue(),
            capture.convention, captureEmitter, scratch))
      return {};
  }
  // A written default wins. Without one, a lambda that has no explicit capture list defaults to
  // Imm, and one with an explicit list gets no default.
  if (node->defaultCapture)
    state.setDefaultCaptureForScope(*lambdaDecl, *node->defaultCapture);
  else if (!node->hasExplicitCaptures)
    state.setDefaultCaptureForScope(*lambdaDecl, CaptureConvention::Imm);

  // The signature.
  ParsedParamList parsedParams;
  parsedParams.params.assign(node->params.begin(), node->params.end());
  // Parameters are checked before the arguments, since the signature built below takes the checked
  // list as input.
  std::optional<TypeCheckedParamList> params =
      TypeCheckedParamList::create(parsedParams, *scratch);
  if (!params)
    return {};
  ParsedArgumentList args;
  args.args.assign(node->args.begin(), node->args.end());
  if (node->result)
    args.result = *node->result;
  args.effects = node->effects;
  args.raisesType = node->raisesType;
  TypeCheckedFnSignature sig(*params, args, /*originExpr=*/nullptr, lambdaDecl,
                             sourceName);
  // The move must come before the signature is finalized and the body emitted, because both work
  // on lambdaDecl and not on scratch.
  lambdaDecl->takeDecls(*scratch);
  llvm::SmallVector<ConstraintAttr, 6> constraints;
  FnTypeGeneratorType generator = finalizeResolvedFnOp(
      state, fn, *lambdaDecl, sig, *params, sourceName, constraints);
  if (!generator)
    return {};
  for (const ParsedArgument &arg : args.args)
    if (arg.erroneous)
      return {};

  (void)finalizeFuncSignature(fn, lambdaDecl);
  // The scope must be set before the body is emitted, because the debug guard below reads it back
  // through getLocScope.
  state.setLocationDebugScope(fn);
  // Plain file positions: the scope open now is the enclosing body's, not
  // the lambda's.
  for (auto [arg, parsed] : llvm::zip(entry.getArguments(), args.args))
    arg.setLoc(state.ZarnDiags::translateLocation(parsed.loc));
  // The body reads its arguments through their declarations.
  bindArgumentValues(fn, *lambdaDecl);

  // The body: one expression, returned.
  assert(&entry.back() == endFn.getOperation() &&
         "a lambda's body ends in its lit.end_fn");
  // The guard is declared outside the `if` so that it covers the whole body. It stays empty when
  // there is no debug info builder.
  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder()) {
    debugScope =
        Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, fn.getLocScope());
    endFn->setLoc(loc);
  }
  endFn.setUnresolved(false);
  // The emitter gets two insertion points: one in front of the terminator for the body's code, and
  // one at the start of the entry block.
  IREmitter bodyEmitter(*lambdaDecl, mlir::OpBuilder(endFn),
                        mlir::OpBuilder::atBlockBegin(&entry));
  bool resultInMemory = sig.isResultInMemory();
  std::optional<ExprDest> resultDest;
  // An in-memory result is written straight to the last block argument and no value is returned.
  // Otherwise the destination carries only the result type, and the value is returned below.
  if (resultInMemory)
    resultDest.emplace(LValue(MLValue(entry.getArguments().back())),
                       EC_ReturnValue);
  else
    resultDest.emplace(sig.getResultType(), EC_ReturnValue);
  AnyValue result = bodyEmitter.emitExpr(node->body, *resultDest);
  if (!result)
    return {};
  mlir::Value returned;
  if (!resultInMemory) {
    // The value is converted to the result type of the installed function type, so that the return
    // matches the signature of the operation.
    SRValue value =
        bodyEmitter.emitSRValue({result, node->body}, EC_ReturnValue,
                                ASTType(fn.getFunctionType().getResult(0)));
    if (!value)
      return {};
    returned = value.get();
  }
  // The function already ends in the terminator created at the start, so the return must not add
  // another end. `returned` is null for an in-memory result.
  bodyEmitter.emitNormalReturn(node->loc, returned, /*endFunction=*/false);
  // Assigning an empty guard closes the lambda's scope here. Without it, the promotion or instance
  // code below would be emitted under the lambda's debug scope.
  debugScope = Q::DebugInfo::DIBuilder::ScopeGuard();

  // What the value is: a function, or a closure instance of its captures.
  BodyCaptures captures = collectBodyCaptures(state, *lambdaDecl, fn);
  // The check at the top sees only captures that were written down. This one catches variables
  // that the body captured through the default.
  if (!captures.captures.empty() && !emitter.hasBuilder()) {
    emitter.emitErrorForDynamicValueInParameter(
        node, "cannot use a capturing lambda");
    return {};
  }
  // Without a builder, the capture list is known to be empty by now, so the lambda is always
  // promoted. With one, a lambda that captures nothing but has a parameter with several possible
  // values still becomes an instance.
  bool promote =
      !emitter.hasBuilder() || (captures.captures.empty() && !namesCaptures &&
                                hasOnlySingletonParams(generator, state));
  if (promote) {
    // Promotion comes after everything inside the lambda is resolved, and the literal is read from
    // the declaration only after promotion has had the chance to bind it.
    resolveAllWithin(lambdaDecl);
    state.getClosureEmitter().promoteClosure(*lambdaDecl, captures.paramRefs,
                                             std::nullopt);
    // With capture parameters the declaration holds the promoted literal
    // bound to them; without, the promoted function itself.
    mlir::TypedAttr value;
    if (const CValue *bound = lambdaDecl->getRuntimeValue())
      value = bound->getIfPValue().get();
    if (!value)
      value = getFuncLiteralGenerator(fn, state.getEvaluationContext(), {},
                                      llvm::BitVector());
    return emitter.emitResult(AnyValue(PValue(value)), node, dest);
  }
  MLValue instance = emitClosureInstance(captures.captures, *lambdaDecl, state,
                                         captures.paramRefs);
  if (!instance)
    return {};
  // The instance is the expression's own temporary, which no name holds: a
  // variable bound to the lambda takes it over, as from a call's result, so
  // a closure that cannot be copied can still be kept.
  return emitter.emitResult(AnyValue(MRValue(instance.get())), node, dest);
}

// Installs the checked signature on the operation and gives it its symbol name. It returns the
// generator with implicit origins replaced by indexes, or null when the signature has none, in
// which case the operation keeps its old type and names.
FnTypeGeneratorType DeclResolver::finalizeResolvedFnOp(
    SharedState &state, FnOp op, ASTDecl &decl, TypeCheckedFnSignature &sig,
    TypeCheckedParamList &params, mlir::StringAttr name,
    llvm::SmallVectorImpl<ConstraintAttr> &constraints) {
  assert(decl.getOp()->getNumRegions() == 1 &&
         "a function declaration has one region, its body");
  mlir::OpBuilder builder(op);
  // Registering the closure parameters comes first because it yields the constraints that the
  // declaration must assume before its body is emitted.
  llvm::SmallVector<ConstraintAttr, 6> closureConstraints =
      registerClosureParamCaptures(params.getParams(), decl, state, builder);
  constraints.assign(closureConstraints.begin(), closureConstraints.end());
  FnTypeGeneratorType generator = sig.getFnTypeGeneratorType();
  if (!generator)
    return {};
  decl.insertKnownAssumptions(constraints);

  // Written parameters come first and implicit origins after them, so two parameters and one
  // origin give three entries with the origin last.
  llvm::SmallVector<ParamDeclAttr, 6> allParams(params.getParams());
  llvm::ArrayRef<ParamDeclAttr> origins = sig.getImplicitOriginParams();
  allParams.append(origins.begin(), origins.end());
  op.setParamsAttr(ParamDeclArrayAttr::get(op.getContext(), allParams));
  op.setFunctionTypeAttr(mlir::TypeAttr::get(sig.getFunctionType()));
  FnTypeGeneratorType indexed =
      generator.replaceImplicitOriginsWithIndexes(origins);
  op.setFuncTypeGenerator(indexed);
  ASTDecl *parent = decl.getParent();
  assert(parent && "a function declaration has a parent");
  // The mangled name is computed from the indexed generator and not the one the signature
  // returned, so the origins must be replaced first.
  op.setSymNameAttr(getMangledName(name, *parent, indexed));
  op.setSourceNameAttr(name);
  if (mlir::StringAttr named = sig.getNamedResult())
    op.setNamedResultAttr(named);
  op->removeDiscardableAttr("sym_namex");
  return indexed;
}

// Combines the captures recorded for the scope with the outer parameters that the body or the
// captured values' types refer to. The operation's body must already be complete.
DeclResolver::BodyCaptures
DeclResolver::collectBodyCaptures(SharedState &state, ASTDecl &decl, FnOp op) {
  BodyCaptures result;
  ParameterUseDefGraph graph(&op.getBodyRegion());
  ParameterCollector::Analysis analysis;
  (void)graph.calculate(analysis);
  // The set keeps insertion order, so uses from the body come before those found in capture types.
  llvm::SetVector<ParamDeclRefAttr> refs(graph.getFreeUses().begin(),
                                         graph.getFreeUses().end());
  for (auto &[name, capture] : state.getCaptureRangeInScope(decl)) {
    result.captures.push_back(capture);
    // A capture that holds no CValue is still reported, but it has no type to search for
    // parameters.
    CValue value = capture.value.getIfCValue();
    if (!value)
      continue;
    // The type of a captured value can mention a parameter that the body itself never names, and
    // the closure needs that one too.
    ParameterCollector collector(analysis);
    llvm::SmallVector<ParamDeclRefAttr, 6> uses;
    bool contextual = false;
    uint64_t reach = 0;
    collector.collectUsesFromType(value.getType(), uses, contextual, reach);
    refs.insert(uses.begin(), uses.end());
  }
  // The set above compares whole references, so a parameter T seen with two different types is in
  // it twice. Filtering by name keeps only the first.
  llvm::SmallDenseSet<mlir::StringAttr, 8> names;
  for (ParamDeclRefAttr ref : refs)
    if (names.insert(ref.getName()).second)
      result.paramRefs.push_back(ref);
  return result;
}

// Settles a nested function in one of three ways: an error for a C ABI function with captures,
// promotion to a plain function, or a closure instance that replaces the declaration's value.
mlir::LogicalResult
DeclResolver::constructClosure(SharedState &state, ASTDecl &decl, FnOp op,
                               llvm::ArrayRef<Capture> captures,
                               llvm::ArrayRef<ParamDeclRefAttr> paramRefs,
                               const ParsedCaptureList &captureList,
                               llvm::ArrayRef<ConstraintAttr> constraints,
                               FnTypeGeneratorType signature) {
  auto type = llvm::dyn_cast_if_present<FuncType>(signature.getBody());
  // Masking before comparing ignores the other effects. A C ABI function without captures passes
  // and goes on like the rest.
  if (type && (type.getFnEffects() & FnEffects::cabi) == FnEffects::cabi &&
      !captures.empty()) {
    state.emitError(op.getLoc(),
                    "a abi(\"C\") function cannot capture variables");
    return mlir::failure();
  }
  // A constraint, a written capture or a default convention is each enough to rule out promotion
  // and lead to an instance.
  if (constraints.empty() && captureList.captures.empty() &&
      !captureList.defaultConvention) {
    state.getClosureEmitter().promoteClosure(decl, paramRefs, std::nullopt);
    return mlir::success();
  }
  MLValue instance = emitClosureInstance(captures, decl, state, paramRefs);
  if (!instance)
    return mlir::failure();
  // From here on the name of the nested function stands for its instance.
  decl.replaceValue(DeclValue(CValue(instance)));
  return mlir::success();
}

// Gathers what emitClosure needs: the file module, the trait, whether the closure can be copied,
// and the outer parameters. The declaration must hold a function operation and have a parent, or
// the process ends. Lambdas and nested functions both come through here, and a null result means
// failure to each of them.
MLValue
DeclResolver::emitClosureInstance(llvm::ArrayRef<Capture> captures,
                                  ASTDecl &nestedFnDecl, SharedState &state,
                                  llvm::ArrayRef<ParamDeclRefAttr> paramRefs) {
  auto fn = nestedFnDecl.getOpAs<FnOp>();
  if (!fn || !nestedFnDecl.getParent())
    llvm::report_fatal_error(
        "a closure instance needs a nested lit.fn declaration with a parent");
  mlir::Location loc = state.translateLocation(nestedFnDecl.getLoc());
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    loc = debugInfo->createScopedLoc(loc);

  ASTDecl *module = nestedFnDecl.getNearestDeclOfType<FileModuleOp>();
  if (!module)
    llvm::report_fatal_error("a closure instance needs its file module");

  // The first part of the pair lists the outer parameters that the signature itself depends on.
  // They are recorded on the enclosing function and then lead the closure's own parameter list.
  auto [selfRefs, selfContained] =
      createSelfContainedSignature(fn.getFuncTypeGenerator());
  if (!selfRefs.empty()) {
    // The search starts at the parent, because starting at the nested declaration would find the
    // function itself. When no function encloses it, nothing is recorded.
    if (ASTDecl *outer =
            nestedFnDecl.getParent()->getNearestDeclOfType<FnOp>()) {
      SharedState::ParamCaptureList list;
      for (ParamDeclRefAttr ref : selfRefs)
        list.push_back({ref.getName(), ref.getType()});
      state.addClosureParamCaptures(*outer, fn.getSourceNameAttr(),
                                    std::move(list));
    }
  }

  ClosureEmitter &closures = state.getClosureEmitter();
  ASTDecl *traitDecl = closures.getClosureTraitFor(
      fn.getFuncTypeGenerator(), nestedFnDecl.getLoc(), *module);
  TraitDeclOp trait;
  // A null declaration is accepted and leaves `trait` empty, which is how it reaches emitClosure.
  // A declaration of another kind ends the process.
  if (traitDecl) {
    trait = traitDecl->getOpAs<TraitDeclOp>();
    if (!trait)
      llvm::report_fatal_error("a closure trait must be a lit.trait.decl");
  }

  // Only a capture that takes the value over can make the closure one that
  // cannot be copied.
  bool copyable = true;
  for (const Capture &capture : captures) {
    // Conventions with a value below 6 are skipped, except MovedVar. The rest have the type of
    // their value tested.
    if (capture.convention != CaptureConvention::MovedVar &&
        static_cast<unsigned>(capture.convention) < 6)
      continue;
    CValue value = capture.value.getIfCValue();
    if (!value)
      continue;
    // The loop stops at the first value that cannot be implicitly copied, so a later copyable
    // capture cannot turn the flag back to true.
    copyable =
        value.getRValueType().isCopyable(nestedFnDecl.getLoc(), state,
                                         /*implicit=*/true, &nestedFnDecl);
    if (!copyable)
      break;
  }

  // Parameters from the signature come first, and those from the body follow if their name is new.
  // With A from the signature and A, B from the body, the result is A, B.
  llvm::SmallVector<ParamDeclRefAttr, 6> refs(selfRefs);
  llvm::StringSet<> names;
  for (ParamDeclRefAttr ref : selfRefs)
    names.insert(ref.getName().getValue());
  for (ParamDeclRefAttr ref : paramRefs)
    if (names.insert(ref.getName().getValue()).second)
      refs.push_back(ref);

  return closures.emitClosure(*module, nestedFnDecl, captures, trait, loc,
                              copyable, fn.getFuncTypeGenerator(), refs);
}

// Records on `decl` which aliases each closure parameter brings in, and returns one constraint per
// alias in the order they were found. If there are no parameters, or none of them adds an alias,
// nothing is recorded and the list is empty.
llvm::SmallVector<ConstraintAttr, 6>
DeclResolver::registerClosureParamCaptures(llvm::ArrayRef<ParamDeclAttr> params,
                                           ASTDecl &decl, SharedState &state,
                                           mlir::OpBuilder &) {
  llvm::SmallVector<ConstraintAttr, 6> constraints;
  if (params.empty())
    return constraints;
  ClosureEmitter &closures = state.getClosureEmitter();
  llvm::SmallVector<ClosureExternalRef, 4> refs;
  for (ParamDeclAttr param : params)
    closures.collectClosureExternalRefs(param, refs);
  if (refs.empty())
    return constraints;

  // References are grouped by parameter name. A parameter F whose trait declares X and Y gives one
  // map entry with two aliases, and two constraints below.
  SharedState::ParamCaptureMap byParam;
  for (const ClosureExternalRef &ref : refs)
    byParam[ref.param.getName()].push_back({ref.aliasName, ref.aliasType});
  state.setClosureParamCaptures(decl, std::move(byParam));

  mlir::LocationAttr loc = state.translateLocation(decl.getLoc());
  for (const ClosureExternalRef &ref : refs) {
    // getClosureDecl matches the type as given, so it is made canonical just as
    // collectClosureExternalRefs did. That collection found a closure trait for this parameter, so
    // an empty result here is a broken invariant.
    std::optional<TraitDeclOp> closure = ClosureEmitter::getClosureDecl(
        state, getCanonicalType(ref.param.getType()));
    if (!closure)
      llvm::report_fatal_error("a closure parameter must have a closure type");
    auto traitSymbol = TraitSymbolAttr::get(getFullyResolvedSymbolRef(
        llvm::cast<mlir::SymbolOpInterface>(closure->getOperation())));
    auto paramRef =
        ParamDeclRefAttr::get(ref.param.getName(), ref.param.getType());
    // The same alias is expressed in two ways: read through the parameter's trait, and as a
    // parameter of its own. For F with alias X, the constraint states that X read through F's
    // trait is identical to plain X, which matches the form that collectClosureExternalRefs gives
    // to sibling aliases.
    mlir::TypedAttr witness = GetWitnessAttr::get(paramRef, traitSymbol,
                                                  ref.aliasName, ref.aliasType);
    auto referenced = ParamDeclRefAttr::get(ref.aliasName, ref.aliasType);
    constraints.push_back(ConstraintAttr::get(
        ParamIdenticalAttr::get(witness, referenced), loc, mlir::StringAttr()));
  }
  return constraints;
}
