//===- ClosureStructs.cpp - Structs synthesized for closures --------------===//
//
// The pieces every struct behind a closure value is built from: the empty
// synthetic struct, trait methods specialised to it, its conformance tables
// and "is trivial" aliases, and bodies that forward a call.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Closures/ParamRefRemapper.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/StringSet.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

// Builds the bare struct in a fixed order: the checked parameter list, the op with its signature,
// the declaration, then the Self type. Callers add fields, methods and conformance tables
// afterwards. The parent must be a file module, params and passingKinds must pair up one to one,
// and parameter names must be distinct; a breach stops the process instead of returning an error.
std::pair<ASTDecl &, StructDeclOp> ClosureEmitter::createStruct(
    SharedState &state, ASTDecl &fileModule, mlir::StringAttr name,
    llvm::ArrayRef<ParamDeclAttr> params, llvm::SMLoc loc,
    llvm::ArrayRef<PassingKind> passingKinds) {
  auto module = fileModule.getOpAs<FileModuleOp>();
  if (!module)
    llvm::report_fatal_error(
        "extension/wrapper structs require a FileModuleOp parent");
  // Names and passing kinds are joined index by index below, so a missing kind would shift or drop
  // the kind of a later parameter.
  if (params.size() != passingKinds.size())
    llvm::report_fatal_error("passing kind per struct parameter");
  mlir::MLIRContext *context = state.getContext();

  llvm::SmallVector<mlir::StringAttr> names;
  // Parameters are referred to by name, so two with one name could not be told apart in the
  // struct's member types.
  llvm::DenseSet<mlir::StringAttr> seen;
  for (ParamDeclAttr param : params) {
    if (!seen.insert(param.getName()).second)
      llvm::report_fatal_error("duplicate parameter name");
    names.push_back(param.getName());
  }
  // Passing kinds out of order are the synthesizer's mistake, not the
  // user's: stop with a text rather than an assertion.
  llvm::SmallVector<PogMetadataAttr> pogs =
      PogListAttr::toPogs(context, names, passingKinds, {}, {});
  if (mlir::failed(PogListAttr::verify(
          [&]() -> mlir::InFlightDiagnostic {
            // The verifier needs a diagnostic to write into. An in-flight diagnostic is reported
            // when it is destroyed, so it is abandoned here and the fatal error below is the one
            // message shown.
            mlir::InFlightDiagnostic diag =
                mlir::emitError(mlir::UnknownLoc::get(context));
            diag.abandon();
            return diag;
          },
          pogs, {}, ArgConvention::byref_error)))
    llvm::report_fatal_error("passing kinds of a synthesized struct are out "
                             "of order");
  auto paramList = PogListAttr::get(context, pogs);

  // The struct goes in front of what the module body already holds, including the function whose
  // expression asked for it.
  auto builder = mlir::OpBuilder::atBlockBegin(module.getBody());
  auto op = StructDeclOp::create(builder, state.translateLocation(loc),
                                 name.getValue());
  op.setSynthetic(true);
  auto decls = ParamDeclArrayAttr::get(context, params);
  op.setParams(params);
  // Parameters and signature are two views of one list: the signature is derived from the same
  // decls and paramList and must be set again whenever either changes.
  TypeSignatureType signature = TypeSignatureType::remapToSignature(
      [&]() -> mlir::InFlightDiagnostic {
        return mlir::emitError(op.getLoc());
      },
      decls, paramList);
  if (!signature)
    llvm::report_fatal_error("unexpected invalid signature");
  op.setSignature(signature);

  // Registered as already resolved, since there is no source text to resolve it from. The wrapper
  // lookups rely on this: they stop the process on a found struct below signature resolvedness.
  ASTDecl *decl = state.getDeclResolver().addFullyResolvedDecl(
      DeclValue(op.getOperation()), name, loc, &fileModule);
  // Self is computed from the op, so this has to come after its parameters and signature are set.
  StructType self = ASTDecl::computeSelfTypeForStruct(op);
  if (!self)
    llvm::report_fatal_error("a synthesized struct must have a Self type");
  // pushBackTraitFunctionImpl reads this type when its caller passes no selfType, so it must be in
  // place before the first method is added.
  decl->setTypeDeclSelf(self);
  return {*decl, op};
}

namespace {
/// Witness lookups on the struct's own type become lookups on its first
/// parameter, which stands for the type the struct wraps.
class SelfWitnessRedirect : public IndexParameterReplacer<SelfWitnessRedirect> {
public:
  SelfWitnessRedirect(mlir::Type structMeta, mlir::TypedAttr firstParam)
      : structMeta(structMeta), firstParam(firstParam) {}

  // A null result means this attribute is not one to redirect. For a struct S with first parameter
  // P, a lookup of witness W on S becomes the same lookup on P, with trait symbol, name and type
  // kept. The depth is not needed because the new operand refers to P by name, not by position.
  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t) {
    auto witness = llvm::dyn_cast<GetWitnessAttr>(attr);
    // The match is on the type of the looked-up type value, so lookups on other types, even for
    // the same trait, stay as they are.
    if (!witness || witness.getTypeValue().getType() != structMeta)
      return nullptr;
    return GetWitnessAttr::get(firstParam, witness.getTraitSymbol(),
                               witness.getWitnessName(), witness.getType());
  }

private:
  mlir::Type structMeta;
  mlir::TypedAttr firstParam;
};

/// By-name references to renamed parameters follow the new names.
class ParamRenamer : public IndexParameterReplacer<ParamRenamer> {
public:
  explicit ParamRenamer(
      const llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> &renamed)
      : renamed(renamed) {}

  mlir::Attribute tryReplace(mlir::Attribute attr, uint64_t depth) {
    auto ref = llvm::dyn_cast<ParamDeclRefAttr>(attr);
    if (!ref)
      return nullptr;
    auto it = renamed.find(ref.getName());
    if (it == renamed.end())
      return nullptr;
    // The type of a reference may itself mention renamed parameters, so it is rewritten at the
    // same depth before the new reference is built.
    mlir::Type type = replaceImpl(ref.getType(), depth);
    return type ? ParamDeclRefAttr::get(it->second, type) : nullptr;
  }

private:
  // Held by reference: the map has to outlive the renamer. In getUniquedParams both are locals,
  // with the map declared first.
  const llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> &renamed;
};
} // namespace

/// `params` with names that clash with the struct's own parameters, or with
/// one another, replaced by fresh mangled ones.
static llvm::SmallVector<ParamDeclAttr, 6>
getUniquedParams(ASTDecl &structDecl, StructDeclOp structOp,
                 llvm::ArrayRef<ParamDeclAttr> params) {
  // Starts with the struct's parameters and grows with each accepted name, so one set catches
  // clashes with the struct and clashes within params.
  llvm::DenseSet<mlir::StringAttr> taken;
  for (ParamDeclAttr param : structOp.getParams())
    taken.insert(param.getName());
  llvm::DenseMap<mlir::StringAttr, mlir::StringAttr> renamed;
  llvm::SmallVector<ParamDeclAttr, 6> result;
  for (ParamDeclAttr param : params) {
    mlir::StringAttr name = param.getName();
    if (taken.insert(name).second) {
      result.push_back(param);
      continue;
    }
    mlir::StringAttr fresh = name;
    // The fresh name is mangled from the demangled base, so a name that is already mangled does
    // not collect a second layer in the first round.
    llvm::StringRef base = demangleParameterName(name.getValue(), false);
    do {
      // Each round mangles the previous result, so a candidate that is also taken leads on to a
      // different one instead of being tried again.
      fresh = structDecl.mangleParamName(base);
      base = fresh.getValue();
    } while (taken.contains(fresh));
    taken.insert(fresh);
    renamed[name] = fresh;
    result.push_back(ParamDeclAttr::get(fresh, param.getType()));
  }
  // Without a rename the types need no rewriting.
  if (renamed.empty())
    return result;
  ParamRenamer renamer(renamed);
  // A second pass, because the type of one parameter can name another. With struct parameter T and
  // method parameters T and U, where U's type mentions T, T gets a fresh name and U's type must
  // follow it.
  for (ParamDeclAttr &param : result)
    param =
        ParamDeclAttr::get(param.getName(), renamer.replace(param.getType()));
  return result;
}

// Adds the trait method to the struct: specialises its signature to selfType, optionally redirects
// witness lookups, gives the parameters names that do not clash and synthesizes the function.
// Returns the function without a forwarding body, its parameters without the implicit origins, and
// its result type. The caller fills in the body.
std::tuple<FnOp, llvm::SmallVector<ParamDeclAttr, 6>, mlir::Type>
ClosureEmitter::pushBackTraitFunctionImpl(FnOp traitFn, ASTDecl &structDecl,
                                          mlir::StringAttr name,
                                          bool redirectSelfWitnesses,
                                          ASTType selfType) {
  auto structOp = structDecl.getOpAs<StructDeclOp>();
  if (!structOp)
    llvm::report_fatal_error("a trait method is implemented in a struct");
  if (!selfType)
    selfType = ASTType(structDecl.getTypeDeclSelf());

  FnTypeGeneratorType specialized =
      specializeSignature(traitFn, selfType, shared.getDeclResolver());
  if (!specialized)
    llvm::report_fatal_error("a trait method must specialise to its struct");
  if (redirectSelfWitnesses) {
    llvm::ArrayRef<ParamDeclAttr> structParams = structOp.getParams();
    // The redirect below takes the front parameter, which an empty list does not have.
    if (structParams.empty())
      llvm::report_fatal_error("redirected witnesses need a struct parameter");
    SelfWitnessRedirect redirect(
        MetaType::get(structDecl.getTypeDeclSelf()),
        ParamDeclRefAttr::get(structParams.front().getName(),
                              structParams.front().getType()));
    specialized = redirect.replace(specialized);
    if (!specialized)
      llvm::report_fatal_error("redirecting witnesses broke a signature");
  }

  FuncType body = specialized.getBody();
  llvm::ArrayRef<ParamDeclAttr> traitParams = traitFn.getParams();
  uint64_t origins = body.getNumImplicitOriginDecls();
  // The implicit origins sit at the end of the parameter list. With 5 parameters and 2 origins,
  // drop_back keeps the first 3; a larger origin count would run past the front of the list.
  if (origins > traitParams.size())
    llvm::report_fatal_error("implicit origins cannot exceed total param "
                             "count");
  llvm::SmallVector<ParamDeclAttr, 6> params =
      getUniquedParams(structDecl, structOp, traitParams.drop_back(origins));

  llvm::SmallVector<mlir::StringAttr, 6> names;
  for (ParamDeclAttr param : params)
    names.push_back(param.getName());
  // Argument and result types are rewritten against the uniqued names, in the same order as
  // params, so that they refer to the new function's parameters and not to the trait's.
  ParamRefRemapper remapper(names);
  llvm::SmallVector<mlir::Type> argTypes;
  for (mlir::Type arg : body.getArguments())
    argTypes.push_back(remapper.replace(arg));
  if (body.getResults().empty())
    llvm::report_fatal_error("a trait method must have a result");
  mlir::Type result = remapper.replace(body.getResults().front());

  // A null name keeps the source name of the trait method.
  llvm::StringRef fnName =
      name ? name.getValue() : traitFn.getSourceNameAttr().getValue();
  mlir::ImplicitLocOpBuilder builder(structOp.getLoc(),
                                     structDecl.getDeclEndBuilder());
  // The parameters passed in exclude the implicit origins, while the signature pieces come from
  // the specialised trait method, so the new method takes its conventions and effects from it.
  auto [fn, fnDecl] = synthesizeFunction(
      structDecl, fnName, params, specialized.getParamListAttrs(), argTypes,
      body.getArgConventions(), body.getArgListAttrs(), result,
      traitFn.getSpecialFunctionKind(), structDecl.getLoc(), builder,
      body.getFnEffects(), "", /*unlisted=*/false, traitFn.getInlineLevel());
  // A null function means that the symbol is taken. Callers add a given trait method once per
  // struct, so this is fatal.
  if (!fn)
    llvm::report_fatal_error("a struct already has the trait method's symbol");

  llvm::SmallVector<ParamDeclAttr, 6> fnParams(fn.getParams());
  // The finished function may carry implicit origins of its own. They are cut off again so that
  // callers see just the parameters they can bind; the min keeps the subtraction from wrapping
  // below zero.
  uint64_t own =
      fn.getFuncTypeGenerator().getBody().getNumImplicitOriginDecls();
  fnParams.truncate(fnParams.size() - std::min<uint64_t>(own, fnParams.size()));
  return {fn, fnParams, result};
}

// Appends a table with the given witnesses, registers it as a declaration of the struct and makes
// sure that the struct's canonical trait names the trait. It does not look for an existing table,
// so a caller adds one table per trait.
void ClosureEmitter::addConformanceTable(
    ASTDecl &structDecl, ClosureParent parent,
    llvm::ArrayRef<std::pair<llvm::StringRef, mlir::TypedAttr>> witnesses,
    ASTDecl &scope) {
  auto structOp = structDecl.getOpAs<StructDeclOp>();
  if (!structOp)
    llvm::report_fatal_error("a conformance table belongs to a struct");
  TraitDeclOp trait = parent.getTrait(scope);
  mlir::SymbolRefAttr symbol = parent.getFullSymbol(scope);
  if (!trait || !symbol)
    llvm::report_fatal_error("a conformance table needs its trait");
  auto traitSymbol = TraitSymbolAttr::get(symbol);

  mlir::OpBuilder builder = structDecl.getDeclEndBuilder();
  auto conformance = ConformanceOp::create(
      builder, structOp.getLoc(), traitSymbol, trait.getImmediateParentsAttr());
  // The table gets exactly one block. generateIsTrivialSpecialAlias later appends to the front
  // block, so it must exist even when there are no witnesses.
  mlir::Block &block = conformance.getBody().emplaceBlock();
  auto inTable = mlir::OpBuilder::atBlockEnd(&block);
  for (auto [witnessName, value] : witnesses)
    WitnessOp::create(inTable, conformance.getLoc(),
                      mlir::StringAttr::get(context, witnessName), value);

  // The record is named after the flattened trait symbol and placed under the struct; its
  // resolvedness is raised to signature right after.
  ASTDecl *record = shared.getDeclResolver().addDecl(
      conformance.getOperation(), structDecl.getLoc(),
      mlir::StringAttr::get(context, getFlattenedSymbolName(symbol)),
      &structDecl, {}, {}, -1);
  record->setResolvedness(DeclResolvedness::signature);

  TraitType canonical = structOp.getCanonicalTrait();
  llvm::SmallVector<TraitSymbolAttr> symbols;
  // A fresh struct may have no canonical trait yet; the list then starts empty.
  if (canonical)
    llvm::append_range(symbols, canonical.getSymbols());
  // The canonical trait may already name this one, as when setWrapperTraits filled it in
  // beforehand. Adding it twice is avoided.
  if (llvm::is_contained(symbols, traitSymbol))
    return;
  symbols.push_back(traitSymbol);
  canonicalizeTraitCompositionSymbols(shared, symbols);
  structOp.setCanonicalTrait(TraitType::get(context, symbols));
}

// Records one compile-time Bool twice: as an alias member of the struct and as a witness in the
// parent's table. The table must already exist, so addConformanceTable for the same parent has to
// run first.
void ClosureEmitter::generateIsTrivialSpecialAlias(
    llvm::StringRef aliasName, bool value, SharedState &state,
    ASTDecl &structDecl, ClosureParent &parent, ASTDecl &scope) {
  auto structOp = structDecl.getOpAs<StructDeclOp>();
  if (!structOp)
    llvm::report_fatal_error("an \"is trivial\" alias belongs to a struct");
  mlir::SymbolRefAttr symbol = parent.getFullSymbol(scope);
  ConformanceOp table;
  // The table is found by comparing trait symbols; an unresolved symbol matches none and ends in
  // the fatal error below.
  for (auto conformance : structOp.getBody()->getOps<ConformanceOp>())
    if (symbol && conformance.getTraitSymbol().getSymbol() == symbol) {
      table = conformance;
      break;
    }
  if (!table)
    llvm::report_fatal_error("conformance table should be present");

  mlir::MLIRContext *context = state.getContext();
  IREmitter emitter(structDecl, EC_ComptimeInitializer);
  const ExprNode *node =
      state.allocPersistent<SyntheticNode>(structDecl.getLoc(), AnyValue());
  // This is a raw one-bit scalar. emitBool turns it into the Bool value that the alias and the
  // witness hold, and the result must still be a compile-time value.
  auto flag =
      llvm::cast<mlir::TypedAttr>(SIMDAttr::getScalarBool(context, value));
  PValue constant =
      emitter.emitBool({PValue(flag), node}, EC_OperatorArgument).getIfPValue();
  if (!constant)
    llvm::report_fatal_error("a compile-time Bool must be emitted");

  auto nameAttr = mlir::StringAttr::get(context, aliasName);
  mlir::OpBuilder builder = structDecl.getDeclEndBuilder();
  auto alias = AliasDeclOp::create(
      builder, structOp.getLoc(),
      ParamDeclAttr::get(nameAttr, constant.get().getType()), constant.get());
  // Marks the alias as coming from the trait whose table receives the witness below.
  alias.setInheritedFromAttr(TraitSymbolAttr::get(symbol));
  state.getDeclResolver().addFullyResolvedDecl(DeclValue(alias.getOperation()),
                                               nameAttr, structDecl.getLoc(),
                                               &structDecl);

  // Appended after the witnesses the table was made with, such as the method witness from
  // recordWitness.
  auto inTable = mlir::OpBuilder::atBlockEnd(&table.getBody().front());
  WitnessOp::create(inTable, table.getLoc(), nameAttr, constant.get());
}

// Refers to a special method with the struct's parameters left open: the function type is
// generalised over them and the list of bound values is empty. The wrappers store the result as
// the struct's move and copy initializers.
SymbolConstantAttr ClosureEmitter::getSymbolNoParamValues(StructDeclOp structOp,
                                                          FnOp fn) {
  FuncType body = fn.getFuncTypeGenerator().getBody();
  if (body.getResults().empty())
    llvm::report_fatal_error("a special method must have a result");
  auto values = mlir::FunctionType::get(fn.getContext(), body.getArguments(),
                                        body.getResults().front());
  FuncTypeGeneratorType type = FuncTypeGeneratorType::remapToFuncTypeGenerator(
      structOp.getParams(), values, body.getArgConventions(),
      body.getFnEffects(), body.getMetadata(), mlir::Attribute(), nullptr);
  return SymbolConstantAttr::get(
      getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(fn.getOperation())),
      type, {});
}

// Variant for a callee known at compile time: it is wrapped as a value and takes the common path.
mlir::LogicalResult ClosureEmitter::emitForwardingCall(
    mlir::ImplicitLocOpBuilder &builder, ASTDecl &fnDecl,
    mlir::TypedAttr callee, FnTypeGeneratorType calleeType,
    mlir::Type resultType, llvm::ArrayRef<mlir::Value> args) {
  return emitForwardingCallToValue(builder, fnDecl, RValue(PValue(callee)),
                                   calleeType, resultType, args);
}

// Writes the whole body of a forwarder: the call, the await if the callee is async, and the
// return. args are the forwarder's own arguments, including a result slot, which must come last.
// On failure the body may be partly written, so the caller must not use the function.
mlir::LogicalResult ClosureEmitter::emitForwardingCallToValue(
    mlir::ImplicitLocOpBuilder &builder, ASTDecl &fnDecl, RValue callee,
    FnTypeGeneratorType calleeType, mlir::Type resultType,
    llvm::ArrayRef<mlir::Value> args) {
  SharedState &state = fnDecl.getState();
  // The emitter works on a copy of the builder, so code the caller has already emitted at that
  // point, such as a load of the callee, comes before the call.
  IREmitter emitter(fnDecl, mlir::OpBuilder(builder));
  Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder();
  bool pushed = false;
  // The debug scope is pushed when the function's location carries one, and the guard below pops
  // it on every return path, including the early failures.
  if (debugInfo)
    if (auto fn = fnDecl.getOpAs<FnOp>())
      if (auto scoped =
              llvm::dyn_cast<mlir::FusedLocWith<Q::DebugInfo::DIScopeAttr>>(
                  fn.getLoc())) {
        debugInfo->pushScope(scoped.getMetadata());
        pushed = true;
      }
  llvm::scope_exit popScope([&] {
    if (pushed)
      debugInfo->popScope();
  });

  FuncType callee_ = calleeType.getBody();
  bool isAsync = bitEnumContainsAll(callee_.getFnEffects(), FnEffects::async);
  // An async call yields an awaitable first, so even a memory-only result is not written by the
  // call itself but by the await further down.
  bool memoryResult = !isAsync && callee_.hasMemoryOnlyResult();
  constexpr ExprContext kContext = EC_ConversionThunkCall;
  const ExprNode *node =
      state.allocPersistent<SyntheticNode>(fnDecl.getLoc(), AnyValue());

  llvm::ArrayRef<ArgConvention> conventions = callee_.getArgConventions();
  PogListAttr pogs = callee_.getArgListAttrs();
  size_t pogCount = pogs ? pogs.getPogs().size() : 0;
  // Conventions and argument descriptions are indexed by argument position in the loop below, so
  // all three counts have to agree. A missing description list counts as zero.
  if (args.size() != conventions.size() || args.size() != pogCount) {
    // Signatures come from user code: one that does not line up with its
    // arguments is reported where the forwarder was made.
    state.emitError(fnDecl.getLoc(),
                    "cannot forward a call whose argument list does not "
                    "describe each argument");
    return mlir::failure();
  }

  // A memory-only result is written straight into the forwarder's own slot, its last argument, so
  // no temporary has to be copied out.
  ExprDest resultDest = memoryResult && !args.empty()
                            ? ExprDest(LValue(MLValue(args.back())), kContext)
                            : ExprDest(kContext);
  CallOperands operands(CallSyntax::kMethodCall, node, std::move(resultDest));
  for (auto [index, argument] : llvm::enumerate(args)) {
    std::optional<CValue> value =
        CValue::getForArgument(argument, conventions[index]);
    // An argument without an operand value is left out of the call. The index still counts it,
    // which keeps conventions and descriptions in step.
    if (!value)
      continue;
    PogMetadataAttr pog = pogs.getPogs()[index];
    ArgUnpackStyle style = ArgUnpackStyle::kPositional;
    mlir::StringAttr keyword;
    // The variadic kind is tested before the passing kind, because a collected pack must be
    // unpacked again and not passed as one argument. A forwarder taking x, *rest, a keyword-only
    // key and **opts thus calls with x, *rest, key=key, **opts.
    if (pog.getVariadic() == VariadicKind::kw_vararg) {
      style = ArgUnpackStyle::kKeywordUnpack;
    } else if (pog.getVariadic() == VariadicKind::pos_vararg ||
               pog.getVariadic() == VariadicKind::pack_vararg) {
      style = ArgUnpackStyle::kPositionalUnpack;
    } else if (pog.getPassingKind() == PassingKind::kw) {
      style = ArgUnpackStyle::kKeyword;
      keyword = pog.getName();
    }
    operands.add(keyword, {AnyValue(*value), node}, style);
  }
  CValue result =
      emitter.emitCallUnchecked(std::move(callee), std::move(operands));
  if (!result)
    return mlir::failure();

  // Awaiting the call's result fills the slot in the last argument, so the function returns
  // without a value.
  if (isAsync) {
    if (args.empty())
      llvm::report_fatal_error("an async forwarder has a result slot");
    CallOperands await(CallSyntax::kMethodCall, node,
                       ExprDest(LValue(MLValue(args.back())), kContext),
                       {ASTExprAnd<AnyValue>{AnyValue(result), node}});
    if (!emitter.emitNamedMethodCall("__await__", std::move(await)))
      return mlir::failure();
    emitter.emitNormalReturn(fnDecl.getLoc(), mlir::Value(),
                             /*endFunction=*/true);
    return mlir::success();
  }

  mlir::Value returned;
  // A result held in a register is returned directly. Otherwise returned stays null, as for a
  // memory-only result that is already in its slot.
  if (SRValue value = result.getIfSRValue()) {
    returned = value.get();
    // The callee's result type can be spelled over other parameters than the forwarder's; the
    // rebind gives the value the declared type.
    if (returned.getType() != resultType)
      returned = RebindOp::create(emitter.getBuilder(), returned.getLoc(),
                                  resultType, returned);
  }
  emitter.emitNormalReturn(fnDecl.getLoc(), returned, /*endFunction=*/true);
  return mlir::success();
}
