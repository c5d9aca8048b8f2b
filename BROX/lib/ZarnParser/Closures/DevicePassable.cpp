//===- DevicePassable.cpp - Device forms of closure storage ---------------===//
//
// A closure whose captures all have device types can be handed to
// accelerator code: its storage struct gets a companion struct holding the
// device form of each field, and conforms to the builtin `DevicePassable`
// trait, whose "device_type" names that companion.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Closures/ClosureAdaptors.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Overloads/ParamBindings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/BROX/IR/BROXPogList.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

namespace {

// Works out which types have a device form and gives a closure's storage struct its conformance to
// the trait. getDeviceType answers for a single type, and getReboundCaptureDeviceFieldType puts
// concrete parameter values into a device type written over a struct's own parameters.
// addStorageConformanceToDevicePassable builds the companion struct, fills a set of callbacks and
// hands them to addConformanceToDevicePassable. That method walks the trait's members, asks the
// matching callback for each implementation and collects the results as witnesses. The conformance
// table is added last, so a failure on the way leaves the struct without the conformance.
TraitSymbolAttr getTraitSymbol(TraitDeclOp trait) {
  return TraitSymbolAttr::get(getFullyResolvedSymbolRef(
      llvm::cast<mlir::SymbolOpInterface>(trait.getOperation())));
}

/// The builtin trait resolved with all its members; null when it is
/// missing or does not resolve.
ASTDecl *getResolvedDevicePassable(SharedState &state, llvm::SMLoc loc) {
  ASTDecl *trait = state.getBuiltinDevicePassableTrait(loc);
  if (!trait || !trait->getOpAs<TraitDeclOp>())
    return nullptr;
  DeclResolver &resolver = state.getDeclResolver();
  // The trait body has to be resolved before its name table is read. The members are then resolved
  // one by one, because callers read the type of the alias and the signatures of the functions.
  if (!resolver.resolve(trait, DeclResolvedness::body, loc))
    return nullptr;
  if (ASTDecl::NameTable *table = trait->getNameTable())
    for (auto &[name, decls] : *table)
      for (ASTDecl *member : decls)
        if (!resolver.resolve(member, DeclResolvedness::body, loc))
          return nullptr;
  return trait;
}

/// The symbol of `fn` over `closureOp`'s parameters, once its body returns
/// `value`.
SymbolConstantAttr returnConstant(FnOp fn, mlir::TypedAttr value,
                                  StructDeclOp closureOp) {
  mlir::Block &entry = fn.getBodyRegion().front();
  // The builder appends at the end of the entry block, so code a caller has already emitted there
  // runs before the return.
  mlir::ImplicitLocOpBuilder builder(fn.getLoc(),
                                     mlir::OpBuilder::atBlockEnd(&entry));
  mlir::Value constant = ParamConstantOp::create(builder, value).getResult();
  IREmitter::emitNormalReturn(builder, constant, /*endFunction=*/true);
  return buildSymbol(fn, closureOp.getParams());
}

/// Ends the body of a requirement's implementation that could not be
/// emitted, so that the struct stays valid without the conformance.
mlir::FailureOr<SymbolConstantAttr> abandon(FnOp fn) {
  // By this point the function already belongs to the struct, so its block still needs a
  // terminator. The returned failure makes addConformanceToDevicePassable stop before it adds the
  // table.
  mlir::Block &entry = fn.getBodyRegion().front();
  mlir::OpBuilder atEnd = mlir::OpBuilder::atBlockEnd(&entry);
  UnreachableOp::create(atEnd, fn.getLoc(), /*isAfterUnreachableCall=*/false);
  return mlir::failure();
}

} // namespace

// The result has three outcomes, and callers must tell them apart. Failure means the trait itself
// was not found, which has been reported. Success with a null type means no device type could be
// worked out for this type, and this method reports nothing. Success with a non-null type is the
// device form.
mlir::FailureOr<mlir::Type> ClosureEmitter::getDeviceType(ASTType type,
                                                          ASTDecl &scope,
                                                          SharedState &state,
                                                          llvm::SMLoc loc) {
  ASTDecl *trait = state.getBuiltinDevicePassableTrait(loc);
  if (!trait) {
    state.emitError(loc, "could not find device passable dependency");
    return mlir::failure();
  }
  // The assumptions of the scope take part in the proof, so whether a type that depends on
  // parameters conforms can differ with the scope passed in.
  if (!provenConformsToTrait(type, trait, state,
                             ASTDecl::getAssumptionsFromScope(&scope)))
    return mlir::Type();
  // The lookup and the alias type read below rely on resolved members, so this comes before them.
  if (!getResolvedDevicePassable(state, loc))
    return mlir::Type();
  llvm::ArrayRef<ASTDecl *> found = trait->lookupInCurrentScope("device_type");
  auto alias =
      found.empty() ? AliasDeclOp() : found.front()->getOpAs<AliasDeclOp>();
  if (!alias || !alias.getParamDecl() || !alias.getParamDecl().getType())
    return mlir::Type();
  // The device type is read from the conformance: this asks for the "device_type" witness of the
  // given type for the trait, folded as far as the evaluation context can take it.
  mlir::TypedAttr witness =
      state.getEvaluationContext().getAndFold<GetWitnessAttr>(
          PValue(type.getMlirType()).get(),
          getTraitSymbol(trait->getOpAs<TraitDeclOp>()),
          mlir::StringAttr::get(state.getContext(), "device_type"),
          alias.getParamDecl().getType());
  // "device_type" is declared with a trait as its type: its value is a
  // type value of that trait rather than a plain type expression.
  if (!witness || !(isTypeExpr(witness) || llvm::isa<TypeParamAttr>(witness)))
    return mlir::Type();
  return PValue(witness).getIfTypeValue();
}

// Replaces the struct's declared parameters in the device type with the values the captured type
// was given. For a struct S[T] whose device type is D[T], a capture of type S[Int] yields D[Int].
// The caller must pass a declared struct type with at least one parameter; anything else is a
// fatal error, not a recoverable one.
mlir::Type ClosureEmitter::getReboundCaptureDeviceFieldType(
    ASTType type, mlir::Type deviceType, SharedState &state) {
  ASTDecl *decl = type.getDecl(state);
  if (!decl)
    llvm::report_fatal_error("expected declared type for parametric capture");
  auto structOp = decl->getOpAs<StructDeclOp>();
  auto structType =
      llvm::dyn_cast<LIT::StructType>(getCanonicalType(type.getMlirType()));
  if (!structOp || structOp.getInputParams().empty() || !structType)
    llvm::report_fatal_error("expected parametric struct for rebound capture "
                             "device field type");
  ParameterEvaluator evaluator = state.getParameterEvaluator(
      structOp.getInputParams(), structType.getParamValues());
  mlir::Type rebound = evaluator.replace(deviceType);
  // If the evaluator gives back no type, the device type is used as passed in. Either way the
  // result is canonical.
  return getCanonicalType(rebound ? rebound : deviceType);
}

// Expects one device type for each field of the closure struct, in field order. A declaration that
// is not a struct is left alone.
void ClosureEmitter::addStorageConformanceToDevicePassable(
    ASTDecl &closureDecl, llvm::ArrayRef<mlir::Type> deviceFieldTypes,
    mlir::StringAttr name) {
  auto closureOp = closureDecl.getOpAs<StructDeclOp>();
  if (!closureOp)
    return;
  ASTDecl *fileModule = closureDecl.getNearestDeclOfType<FileModuleOp>();
  if (!fileModule)
    llvm::report_fatal_error("a closure struct lives in a file module");
  llvm::SMLoc loc = closureDecl.getLoc();

  // The companion takes the same parameters as the closure struct, all of them inferred, since its
  // field types may refer to them.
  llvm::ArrayRef<ParamDeclAttr> params = closureOp.getInputParams();
  llvm::SmallVector<PassingKind, 4> passingKinds(params.size(),
                                                 PassingKind::inferred);
  // The companion is created in the file module, named after the closure: a struct with the symbol
  // name foo gets foo::__device_type.
  auto [deviceDecl, deviceOp] =
      createStruct(shared, *fileModule,
                   mlir::StringAttr::get(context, closureOp.getSymName() +
                                                      "::__device_type"),
                   params, loc, passingKinds);
  mlir::OpBuilder atEnd = deviceDecl.getDeclEndBuilder();
  // zip_first takes the first range to be the shortest, so there must be at least as many device
  // types as fields. Each companion field keeps the name of the field it mirrors.
  for (auto [field, type] :
       llvm::zip_first(closureOp.getFieldDecls(), deviceFieldTypes))
    addFieldOpAndDecl(field.getNameAttr(), type, deviceOp, deviceDecl, atEnd,
                      shared.getDeclResolver());

  // Each parameter is bound to a reference to itself by name. The resulting type is therefore the
  // companion over the closure struct's own parameters, and can be used inside that struct's
  // methods.
  llvm::SmallVector<mlir::TypedAttr, 4> refs;
  for (ParamDeclAttr param : params)
    refs.push_back(ParamDeclRefAttr::get(param.getName(), param.getType()));
  LIT::StructType deviceType = deviceOp.bindReference(refs);

  // The callbacks below capture this and the other locals by reference, so they may run only while
  // this method is active. The call at its end satisfies that. A null value means not yet
  // computed: a failed attempt is not cached and would report again.
  mlir::TypedAttr cachedTypeValue;
  DevicePassablePopulators populators;
  populators.deviceTypeValue = [&]() -> mlir::TypedAttr {
    if (cachedTypeValue)
      return cachedTypeValue;
    ASTDecl *trait = shared.getBuiltinDevicePassableTrait(loc);
    if (!trait) {
      shared.emitError(loc, "DevicePassable trait should be present");
      return {};
    }
    llvm::ArrayRef<ASTDecl *> found =
        trait->lookupInCurrentScope("device_type");
    auto alias = found.size() == 1 ? found.front()->getOpAs<AliasDeclOp>()
                                   : AliasDeclOp();
    if (!alias) {
      shared.emitError(loc, "DevicePassable trait should define one "
                            "device_type alias");
      return {};
    }
    // The companion type is wrapped as a value of the alias's declared type, which is the form the
    // witness for "device_type" takes.
    cachedTypeValue =
        TypeParamAttr::get(deviceType, alias.getParamDecl().getType());
    return cachedTypeValue;
  };
  populators.isConvertibleToDeviceType =
      [&](FnOp traitFn) -> mlir::FailureOr<SymbolConstantAttr> {
    auto [fn, fnParams, resultType] = pushBackTraitFunctionImpl(
        traitFn, closureDecl, {}, /*redirectSelfWitnesses=*/false, ASTType());
    if (fnParams.empty())
      llvm::report_fatal_error("expected _is_convertible_to_device_type to "
                               "have type parameter");
    mlir::TypedAttr typeValue = populators.deviceTypeValue();
    // The implementation was added just above, so even this early exit has to end its body.
    if (!typeValue)
      return abandon(fn);
    auto param = ParamDeclRefAttr::get(fnParams.front().getName(),
                                       fnParams.front().getType());
    // The answer is a parameter expression, not a run-time test: it holds when the function's
    // first type parameter is the companion type, and is false for any other type.
    return returnConstant(fn, ParamIdenticalAttr::get(param, typeValue),
                          closureOp);
  };
  populators.toDeviceType =
      [&](FnOp traitFn) -> mlir::FailureOr<SymbolConstantAttr> {
    auto [fn, fnParams, resultType] = pushBackTraitFunctionImpl(
        traitFn, closureDecl, {}, /*redirectSelfWitnesses=*/false, ASTType());
    mlir::Block &entry = fn.getBodyRegion().front();
    // Arguments 0, 1 and 2 are read by position below: the closure storage, the target to write
    // to, and a further value that is passed on unchanged.
    if (entry.getNumArguments() != 3)
      llvm::report_fatal_error("expected _to_device_type to have three "
                               "arguments");
    IREmitter emitter(closureDecl, mlir::OpBuilder::atBlockEnd(&entry));
    mlir::Value target = entry.getArgument(1);
    CValue targetValue = CValue::getMValueForRef(target);
    SyntheticNode node(loc, AnyValue(targetValue));
    // The encoding is left to the target: its type must have a method named
    // "encode_closure_state". Without one, the closure goes without the conformance.
    OverloadSet found = OverloadSet::lookup(
        closureDecl, targetValue.getRValueType(), "encode_closure_state", &node,
        CallSyntax::kMethodCall);
    if (found.getFnDecls().empty())
      return abandon(fn);
    ParamBindings bindings(closureDecl, &node);
    // Bound as a value of `AnyType`, the bound every type parameter meets.
    TraitType anyType = shared.lookupBuiltinTraitType("AnyType", loc);
    if (!anyType)
      return abandon(fn);
    bindings.add(&node,
                 AnyValue(PValue(TypeParamAttr::get(deviceType, anyType))),
                 mlir::StringAttr::get(context, "DeviceStructType"));
    // The candidates stay the same, but now carry the DeviceStructType binding, so overload
    // filtering checks them with the companion type already fixed.
    OverloadSet bound(found.getBaseName(), found.getFnDecls(),
                      std::move(bindings), CallSyntax::kMethodCall);
    SyntheticNode self(loc, AnyValue(CValue::getMValueForRef(target)));
    SyntheticNode source(
        loc, AnyValue(CValue::getMValueForRef(entry.getArgument(0))));
    SyntheticNode extra(loc, AnyValue(CValue(SRValue(entry.getArgument(2)))));
    llvm::SmallVector<ASTExprAnd<AnyValue>, 2> positional = {
        {source.value, &source}, {extra.value, &extra}};
    CallOperands operands(CallSyntax::kMethodCall, &node,
                          ExprDest(EC_SynthesizedMethod), positional);
    // With self added, the call amounts to
    // target.encode_closure_state[DeviceStructType=companion](closure, extra), where extra is
    // argument 2.
    operands.addSelf({self.value, &self});
    // Errors are switched off, so a target whose method does not accept these operands costs the
    // closure its conformance without a diagnostic from this step.
    PValue callee =
        bound.filterOverloadSet(operands, /*emitErrors=*/false, emitter);
    if (!callee)
      return abandon(fn);
    if (!emitter.emitIndirectCall(CValue(callee), std::move(operands)))
      return abandon(fn);
    return returnConstant(fn, NoneAttr::get(context), closureOp);
  };
  // Serves each static trait function that returns String. All of them return the same text, the
  // name passed to the enclosing method.
  populators.stringMethod =
      [&](FnOp traitFn) -> mlir::FailureOr<SymbolConstantAttr> {
    auto [fn, fnParams, resultType] = pushBackTraitFunctionImpl(
        traitFn, closureDecl, {}, /*redirectSelfWitnesses=*/false, ASTType());
    mlir::Block &entry = fn.getBodyRegion().front();
    IREmitter emitter(closureDecl, mlir::OpBuilder::atBlockEnd(&entry));
    ASTDecl *literalDecl =
        shared.lookupNamedTypeDecl("StringLiteral", closureDecl, loc);
    auto literalOp =
        literalDecl ? literalDecl->getOpAs<StructDeclOp>() : StructDeclOp();
    ASTType stringType = shared.lookupBuiltinType("String", closureDecl, loc);
    if (!literalOp || stringType.isTypeCheckErrorType())
      return abandon(fn);
    mlir::TypedAttr text =
        mlir::StringAttr::get(name.getValue(), StringType::get(context));
    // The text is a parameter of the literal's type, so the constructor call below needs no
    // operands.
    ASTType literalType(mlir::Type(literalOp.bindReference({text})));
    SyntheticNode node(loc, AnyValue());
    CValue literal = emitter.emitConstructorCall(
        literalType, CallOperands(CallSyntax::kTypeCall, &node,
                                  ExprDest(EC_SynthesizedMethod)));
    if (!literal)
      return abandon(fn);
    SyntheticNode literalNode(loc, AnyValue(literal));
    // A result that can only live in memory is written through the last entry argument, and the
    // return then carries no value. Otherwise the converted string is returned directly.
    if (fn.getFuncTypeGenerator().getBody().hasMemoryOnlyResult()) {
      ExprDest dest(LValue(MLValue(entry.getArguments().back())),
                    EC_ReturnValue);
      if (!emitter.emitImplicitConversionToType({literal, &literalNode},
                                                stringType, dest))
        return abandon(fn);
      emitter.emitNormalReturn(loc, mlir::Value(), /*endFunction=*/true);
    } else {
      SRValue converted = emitter.emitSRValue({AnyValue(literal), &literalNode},
                                              EC_ReturnValue, stringType);
      if (!converted)
        return abandon(fn);
      emitter.emitNormalReturn(loc, converted.get(), /*endFunction=*/true);
    }
    return buildSymbol(fn, closureOp.getParams());
  };
  addConformanceToDevicePassable(closureDecl, populators);
}

void ClosureEmitter::addConformanceToDevicePassable(
    ASTDecl &structDecl, DevicePassablePopulators &populators) {
  llvm::SMLoc loc = structDecl.getLoc();
  ASTDecl *traitDecl = getResolvedDevicePassable(shared, loc);
  if (!traitDecl)
    return;
  auto trait = traitDecl->getOpAs<TraitDeclOp>();
  // Asked for before any function is added, so a failure here leaves the struct as it was. It also
  // fills the cache that the convertibility callback reads later.
  mlir::TypedAttr typeValue = populators.deviceTypeValue();
  if (!typeValue)
    return;

  llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 4> witnesses;
  for (mlir::Operation &op : trait.getFields().front()) {
    if (auto fn = llvm::dyn_cast<FnOp>(op)) {
      // Members inherited from another trait are skipped, so they get no witness in this table.
      if (fn.getInheritedFromAttr())
        continue;
      llvm::StringRef source = fn.getSourceName().value_or("");
      mlir::FailureOr<SymbolConstantAttr> witness;
      if (source == "_is_convertible_to_device_type") {
        witness = populators.isConvertibleToDeviceType(fn);
      } else if (source == "_to_device_type") {
        witness = populators.toDeviceType(fn);
      } else {
        FuncType body = fn.getFuncTypeGenerator().getBody();
        ASTType stringType =
            shared.lookupBuiltinType("String", structDecl, loc);
        // Functions other than the two named above are accepted by shape, not by name: they must
        // be static and return String. Types are compared in canonical form, so an alias of String
        // matches too.
        if (!fn.getIsStatic() ||
            getCanonicalType(body.getUserResultType()) !=
                getCanonicalType(stringType.getMlirType())) {
          // A library's own trait can be malformed: the closure goes
          // without the conformance.
          shared.emitError(loc, "unexpected function in DevicePassable trait");
          return;
        }
        witness = populators.stringMethod(fn);
      }
      if (mlir::failed(witness))
        return;
      // A function's witness is keyed by its symbol name, not by the source name used for the
      // dispatch above, while the alias is keyed by the plain "device_type".
      witnesses.push_back({fn.getSymNameAttr().getValue(), *witness});
      continue;
    }
    if (auto alias = llvm::dyn_cast<AliasDeclOp>(op)) {
      if (alias.getInheritedFromAttr())
        continue;
      // The parameter name is stored in mangled form, so it is demangled before the comparison.
      // The qualifier is kept, so a qualified name would not match.
      if (demangleParameterName(alias.getParamDecl().getName().getValue(),
                                /*dropQualifier=*/false) != "device_type") {
        shared.emitError(loc, "unexpected alias in DevicePassable trait");
        return;
      }
      witnesses.push_back({"device_type", typeValue});
      continue;
    }
    shared.emitError(loc, llvm::Twine("unexpected member type '") +
                              op.getName().getStringRef() +
                              "' encountered in DevicePassable trait");
    return;
  }
  ASTDecl *fileModule = structDecl.getNearestDeclOfType<FileModuleOp>();
  // Reached only when every member that is not inherited has a witness, so the table is never
  // partial. The struct itself stands in when no enclosing file module is found.
  addConformanceTable(structDecl,
                      ClosureParent(trait, FnOp(), ClosureMethod::none),
                      witnesses, fileModule ? *fileModule : structDecl);
}
