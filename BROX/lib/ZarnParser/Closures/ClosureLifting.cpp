//===- ClosureLifting.cpp - Storage structs of capturing closures ---------===//
//
// A closure that captures run-time values becomes a struct with one field
// per captured value. Its nested function becomes the struct's call method,
// reading the captures through `self`; an `__init__` stores them; and the
// closure traits it meets get their special methods, conformances and
// witness tables, the closure trait's through a trait-shaped forwarder.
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
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamEvaluator.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

namespace {

// Under these conventions the storage field holds the reference itself, not the value behind it.
// `liftClosureIntoMethod` then loads the reference out of the field, and `synthesizeStorageInit`
// stores it unchanged, so both must read this one predicate. A capture with no written convention
// counts as a reference.
bool isReferenceConvention(CaptureConvention convention) {
  return convention == CaptureConvention::Mut ||
         convention == CaptureConvention::Imm ||
         convention == CaptureConvention::Ref ||
         convention == CaptureConvention::Unwritten;
}

// Looks at the type as written, without canonicalizing it. The result is null for a type that is
// neither kind of reference, and callers take null to mean that there is no origin to remap.
mlir::TypedAttr getRefLikeOrigin(mlir::Type type) {
  if (auto ref = llvm::dyn_cast<RefType>(type))
    return ref.getOrigin();
  if (auto pack = llvm::dyn_cast<RefPackType>(type))
    return pack.getOrigin();
  return {};
}

/// Records, for the origin parameter an origin value names, whether some use
/// needs it mutable; answers whether `value` was such an origin.
bool checkOriginMutableCast(
    mlir::TypedAttr value,
    llvm::MapVector<mlir::StringAttr, bool> &neededMutable) {
  if (!llvm::isa<OriginType>(value.getType()))
    return false;
  // Casts and rebinds are peeled off only to find the name. An origin that is not a plain
  // parameter below them gives false, so the walk goes on into its parts.
  auto ref = llvm::dyn_cast_if_present<ParamDeclRefAttr>(
      OriginType::stripMutCastAndRebind(value));
  if (!ref)
    return false;
  // `try_emplace` keeps an entry that is already there, so one mutable use outweighs any number of
  // immutable ones, in whatever order they are met. Mutability is asked of `value` with its casts,
  // not of the bare parameter: a mutable parameter used through a cast to immutable does not count
  // as a mutable use.
  bool &mutableNeeded =
      neededMutable.try_emplace(ref.getName(), false).first->second;
  if (!OriginType::isMutableKnown(value, false))
    mutableNeeded = true;
  return true;
}

/// The origin parameters of `params` that no field type needs mutable:
/// they are declared immutable and their values cast to immutable.
llvm::DenseSet<mlir::StringAttr>
collectPromotedOrigins(mlir::MLIRContext *context,
                       llvm::ArrayRef<StructDefFieldAttr> fields,
                       llvm::SmallVectorImpl<ParamDeclAttr> &params,
                       llvm::SmallVectorImpl<mlir::TypedAttr> &values) {
  llvm::MapVector<mlir::StringAttr, bool> neededMutable;
  for (StructDefFieldAttr field : fields) {
    mlir::AttrTypeWalker walker;
    // Skipping is what gives the order its effect. If the walk advanced past a cast to immutable,
    // it would reach the bare parameter underneath and record it as needed mutable.
    walker.addWalk([&](mlir::TypedAttr attr) {
      return checkOriginMutableCast(attr, neededMutable)
                 ? mlir::WalkResult::skip()
                 : mlir::WalkResult::advance();
    });
    // Outer origins first: a cast decides before the reference inside it.
    walker.walk<mlir::WalkOrder::PreOrder>(
        getCanonicalAttr(field.getTypeValue()));
  }
  llvm::DenseSet<mlir::StringAttr> promoted;
  auto immutable = OriginType::get(context, false);
  // `zip` yields references, so the assignments below write into the caller's two lists. With
  // origins `a` and `b`, where the fields use `a` only through an immutable cast and `b` directly
  // as mutable, the map holds a=false and b=true: `a` is promoted and `b` stays. An origin that no
  // field mentions is looked up as false and is promoted too.
  for (auto [param, value] : llvm::zip(params, values)) {
    auto origin = llvm::dyn_cast<OriginType>(param.getType());
    if (!origin || origin.isMutableKnown(false) ||
        neededMutable.lookup(param.getName()))
      continue;
    // The declaration and the value bound to it change together, so that the value still has the
    // type its parameter declares. Names and positions stay as they were, which keeps the two
    // lists parallel.
    param = ParamDeclAttr::get(param.getName(), immutable);
    value = OriginMutCastAttr::get(value, false);
    promoted.insert(param.getName());
  }
  return promoted;
}

/// The field types of `instance` with `params` bound to `values`.
llvm::SmallVector<mlir::Type, 6>
getConcreteStructFieldTypes(SharedState &state, StructInstanceType instance,
                            llvm::ArrayRef<ParamDeclAttr> params,
                            llvm::ArrayRef<mlir::TypedAttr> values) {
  ParameterEvaluator evaluator = state.getParameterEvaluator(params, values);
  llvm::SmallVector<mlir::Type, 6> types;
  for (StructDefFieldAttr field : instance.getFields()) {
    // A substitution that yields null falls back to the type still spelled with the struct's
    // parameters, so the result has one entry per field in field order.
    mlir::TypedAttr value = evaluator.replace(field.getTypeValue());
    types.push_back(ParamType::get(value ? value : field.getTypeValue()));
  }
  return types;
}

/// `loc`'s source part, scoped to `fn`'s debug subprogram when it has one.
mlir::Location getMethodLoc(SharedState &state, FnOp fn, mlir::Location loc) {
  mlir::Location result = loc;
  if (mlir::FileLineColRange source = Q::DebugInfo::extractSourceLoc(loc))
    result = source;
  if (Q::DebugInfo::DIScopeAttr scope = fn.getLocScope())
    result = mlir::FusedLoc::get(state.getContext(), {result}, scope);
  return result;
}

// Finds the decl of a method that a struct or closure emitter has just created. A missing entry
// ends the process, so callers use the result without a null check.
ASTDecl *getRegisteredDecl(SharedState &state, FnOp fn) {
  ASTDecl *decl =
      state.getDeclResolver().getDeclForFuncSymbol(getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(fn.getOperation())));
  if (!decl)
    llvm::report_fatal_error("synthesized value method must be registered");
  return decl;
}

} // namespace

// Creates the field operation and the decl by which name lookup finds it. Fields land in the order
// of the calls, and `synthesizeStorageInit` later pairs them with its arguments by position, so
// callers must add them in capture order.
void ClosureEmitter::addFieldOpAndDecl(mlir::StringAttr name, mlir::Type type,
                                       StructDeclOp structOp,
                                       ASTDecl &structDecl,
                                       mlir::OpBuilder &builder,
                                       DeclResolver &resolver) {
  auto field = StructFieldOp::create(builder, structOp.getLoc(), name,
                                     mlir::TypeAttr::get(type), DocStringAttr(),
                                     mlir::UnitAttr(), mlir::UnitAttr());
  resolver.addFullyResolvedDecl(DeclValue(field.getOperation()), name,
                                structDecl.getLoc(), &structDecl);
}

// Moves the nested function itself, not a copy, into the struct through `promoteClosure`, then
// replaces each use of a captured value by an access to the matching field of `self`. The four
// capture lists run in parallel, one entry per field. Null means that an error was reported,
// either by the promotion or because of the origins here.
ASTDecl *ClosureEmitter::liftClosureIntoMethod(
    ASTDecl &nestedFnDecl, ASTDecl &storageDecl, PromotedClosureSelfArg self,
    llvm::ArrayRef<StructDefFieldAttr> fieldDecls,
    llvm::ArrayRef<mlir::Value> capturedValues,
    llvm::ArrayRef<CaptureConvention> conventions,
    llvm::ArrayRef<mlir::Type> boundFieldTypes, mlir::Location loc) {
  // No capture parameters are passed, since the struct's own parameters already stand for them.
  // `capturing` is forced to true, whatever the nested function's signature said.
  ASTDecl *methodDecl =
      promoteClosure(nestedFnDecl, llvm::ArrayRef<ParamDeclAttr>(), self,
                     /*capturing=*/true, &storageDecl);
  if (!methodDecl)
    return nullptr;
  auto method = methodDecl->getOpAs<FnOp>();
  if (!method)
    llvm::report_fatal_error("a lifted closure method must be a lit.fn");
  // These checks matter because `zip` stops at the shortest list: a missing entry would silently
  // leave a capture pointing at a value outside the method.
  if (fieldDecls.size() != capturedValues.size())
    llvm::report_fatal_error("expected one capture value per closure field");
  if (fieldDecls.size() != conventions.size() ||
      fieldDecls.size() != boundFieldTypes.size())
    llvm::report_fatal_error("expected one capture convention per closure "
                             "field");

  mlir::Block &entry = method.getBodyRegion().front();
  // Argument 0 is the `self` that the promotion has just inserted. The field accesses go to the
  // very start of the entry block, so that they dominate every use in the body.
  mlir::Value selfValue = entry.getArgument(0);
  auto selfType = llvm::cast<RefType>(selfValue.getType());
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockBegin(&entry);
  mlir::Location at = getMethodLoc(shared, method, loc);

  llvm::DenseMap<mlir::Value, mlir::Value> replacements;
  llvm::DenseMap<mlir::TypedAttr, mlir::TypedAttr> originMap;
  bool conflict = false;
  for (auto [field, captured, convention, fieldType] :
       llvm::zip(fieldDecls, capturedValues, conventions, boundFieldTypes)) {
    RefType fieldRefType = RefStructGEROp::getReboundFieldType(
        selfType, field.getName(), fieldType);
    mlir::Value replacement = RefStructGEROp::create(builder, at, fieldRefType,
                                                     field.getName(), selfValue)
                                  .getResult();
    mlir::TypedAttr oldOrigin = getRefLikeOrigin(captured.getType());
    mlir::TypedAttr newOrigin;
    auto capturedRef =
        llvm::dyn_cast<RefType>(getCanonicalType(captured.getType()));
    // The field's address is in `replacement` at this point. If the body used the capture as a
    // plain value, or the field holds a reference, the body wants what the field contains, hence
    // the load. In the remaining cases the body already works through a reference to a held value,
    // and the field's address can take the place of that reference directly.
    if (!capturedRef || isReferenceConvention(convention)) {
      replacement = RefLoadOp::create(builder, at, replacement).getResult();
    } else if (capturedRef.getMutabilityClass() == MutabilityClass::Immutable) {
      // A held value the body reads through an immutable view: the view's
      // origins fold the cast outwards (`b.v` is the cast of `b`'s field),
      // so the origin under the cast is what moves to the field.
      oldOrigin = OriginMutCastAttr::strip(oldOrigin);
      // Taken before the immutable view is made. Afterwards the origin would carry the cast and no
      // longer be the counterpart of `oldOrigin`, from which the cast was just stripped.
      newOrigin = getRefLikeOrigin(replacement.getType());
      replacement = RefImmutOp::create(builder, at, replacement).getResult();
    }
    if (!newOrigin)
      newOrigin = getRefLikeOrigin(replacement.getType());
    // An origin that is absent or does not change needs no entry, and the map stays empty when
    // this holds for every capture, which spares the rewrite below.
    if (oldOrigin && newOrigin && oldOrigin != newOrigin) {
      // Captures may share an origin as long as it moves to one place. If captures `x` and `y`
      // both have origin `o`, but their fields give two different new origins, the second
      // insertion finds the first one's entry and sets `conflict`: the rewrite replaces `o`
      // wherever it stands and cannot tell the two apart.
      auto [it, inserted] = originMap.try_emplace(oldOrigin, newOrigin);
      conflict |= !inserted && it->second != newOrigin;
    }
    replacements[captured] = replacement;
  }
  if (conflict) {
    // Reported before any use in the body is replaced, but the function already sits in the struct
    // by now, so a caller has to give up on the closure rather than try again.
    shared.emitError(loc, "conflicting capture origins while lifting closure "
                          "into method");
    return nullptr;
  }

  mlir::AttrTypeReplacer originReplacer;
  originReplacer.addReplacement(
      [&](mlir::TypedAttr attr) -> std::optional<mlir::Attribute> {
        auto it = originMap.find(attr);
        if (it == originMap.end())
          return std::nullopt;
        return it->second;
      });
  // Operands and origins are handled in one walk that also enters nested regions. Operations that
  // do not use a capture still get their origins rewritten, since their types and attributes may
  // name an old one.
  method.getBodyRegion().walk([&](mlir::Operation *op) {
    for (mlir::OpOperand &operand : op->getOpOperands()) {
      mlir::Value replacement = replacements.lookup(operand.get());
      if (!replacement)
        continue;
      mlir::Type oldType = operand.get().getType();
      mlir::OpBuilder before(op);
      // A rebind is needed only where the two types are spelled differently but are the same in
      // canonical form: it hands the operation the spelling it had before. A real difference, such
      // as a new origin, is not rebound here.
      if (replacement.getType() != oldType &&
          getCanonicalType(replacement.getType()) == getCanonicalType(oldType))
        replacement =
            RebindOp::create(before, op->getLoc(), oldType, replacement)
                .getResult();
      operand.set(replacement);
    }
    if (!originMap.empty())
      originReplacer.replaceElementsIn(op, /*replaceAttrs=*/true,
                                       /*replaceLocs=*/true,
                                       /*replaceTypes=*/true);
  });
  return methodDecl;
}

namespace {

/// The `__init__` of a storage struct: one argument per field, passed as
/// its capture convention says, stored into the field.
mlir::LogicalResult synthesizeStorageInit(
    SharedState &state, ASTDecl &structDecl, StructDeclOp structOp,
    llvm::ArrayRef<StructDefFieldAttr> fields,
    llvm::ArrayRef<mlir::Type> boundFieldTypes,
    llvm::ArrayRef<CaptureConvention> conventions, mlir::Type selfType) {
  // Builds `__init__` in two passes over the captures: the first picks an argument type and
  // convention for each, the second stores each argument into its field. For a `Mut` reference, a
  // `Var` of trivial register type and a `MovedVar` of another type, the arguments are `ref`,
  // `owned` and `owned_in_mem`, followed by `self` as the `byref_result`, four in all.
  if (fields.size() != boundFieldTypes.size())
    llvm::report_fatal_error("expected one bound field type per closure "
                             "field");
  if (fields.size() != conventions.size())
    llvm::report_fatal_error("expected one capture convention per closure "
                             "field");
  mlir::MLIRContext *context = state.getContext();
  llvm::SMLoc loc = structDecl.getLoc();
  llvm::SmallVector<mlir::Type, 6> argTypes;
  llvm::SmallVector<ArgConvention, 6> argConventions;
  llvm::SmallVector<mlir::StringAttr, 6> names;
  llvm::SmallVector<PassingKind, 6> passingKinds;
  for (auto [field, type, convention] :
       llvm::zip(fields, boundFieldTypes, conventions)) {
    mlir::StringAttr name = field.getName();
    // A captured `self` would share its name with the result argument added below. Only the
    // argument is renamed; the field keeps the captured name.
    if (name.getValue() == "self")
      name = mlir::StringAttr::get(context, "__capture_self");
    ASTType fieldType(type);
    // The convention alone does not settle it. A capture with a reference convention whose field
    // type is not a reference falls through to the next branch and is passed as `read_mem`.
    bool isRefField = llvm::isa<RefType>(getCanonicalType(type));
    // A `var` capture's value is the copy made for the closure already: it
    // is taken over, as a moved one is, rather than copied again.
    if (isReferenceConvention(convention) && isRefField) {
      argTypes.push_back(type);
      argConventions.push_back(ArgConvention::ref);
    } else if (convention != CaptureConvention::MovedVar &&
               convention != CaptureConvention::Var) {
      argTypes.push_back(fieldType.getRefForArgument(name.getValue(), false));
      argConventions.push_back(ArgConvention::read_mem);
    } else if (fieldType.isTrivialRegisterType(loc, state)) {
      // Owned values of trivial register type are passed directly; other owned values are passed
      // through a mutable reference to memory.
      argTypes.push_back(type);
      argConventions.push_back(ArgConvention::owned);
    } else {
      argTypes.push_back(fieldType.getRefForArgument(name.getValue(), true));
      argConventions.push_back(ArgConvention::owned_in_mem);
    }
    names.push_back(name);
    passingKinds.push_back(PassingKind::pos);
  }
  // `self` comes last, so that argument i belongs to field i and the body can take it with
  // `back()`. Putting it first would shift every index used in the store loop.
  argTypes.push_back(ASTType(selfType).getRefForArgument("self", true));
  argConventions.push_back(ArgConvention::byref_result);
  names.push_back(mlir::StringAttr::get(context, "self"));
  passingKinds.push_back(PassingKind::implicit);

  StructEmitter structEmitter(structDecl);
  auto [fn, fnDecl] = structEmitter.synthesizeMethodInStruct(
      "__init__", {}, PogListAttr::get(context), argTypes, argConventions,
      PogListAttr::get(context, names, passingKinds), state.getNoneType(),
      SpecialFunctionKind::kInit, FnEffects(), "");
  if (!fn)
    llvm::report_fatal_error("a storage struct gets one synthesized __init__");

  mlir::Block &entry = fn.getBodyRegion().front();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(&entry));
  // Declared outside the `if` so that the debug scope stays in force until the function returns.
  // Without a debug info builder the guard stays empty.
  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    debugScope =
        Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, fn.getLocScope());
  mlir::Value self = entry.getArguments().back();
  // Fields and arguments are matched by position alone, so the number of fields is compared with
  // the number of captures; the trailing `self` argument is not part of that count.
  auto fieldOps = llvm::to_vector(structOp.getFieldDecls());
  if (fieldOps.size() != conventions.size())
    llvm::report_fatal_error("expected one struct field per capture");
  for (auto [index, fieldOp] : llvm::enumerate(fieldOps)) {
    mlir::Value argument = entry.getArgument(index);
    mlir::OpBuilder &builder = emitter.getBuilder();
    mlir::Value place =
        RefStructGEROp::create(builder, fn.getLoc(), self, fieldOp);
    // The reference itself is the field's content. It is written as it is, and the value it refers
    // to is neither copied nor moved.
    if (argConventions[index] == ArgConvention::ref) {
      RefStoreOp::create(builder, fn.getLoc(), argument, place);
      continue;
    }
    CValue value;
    // The wrapper tells the store whether it may take the value over: `MBValue` stands for memory
    // that is only borrowed, `MRValue` for an owned value in memory and `SRValue` for an owned one
    // in a register. With `ref` handled above, the first pass assigns no other convention to a
    // field's argument.
    switch (argConventions[index]) {
    case ArgConvention::read_mem:
      value = MBValue(argument);
      break;
    case ArgConvention::owned_in_mem:
      value = MRValue(argument);
      break;
    case ArgConvention::owned:
      value = SRValue(argument);
      break;
    default:
      llvm::report_fatal_error("unexpected argument convention for a value "
                               "capture");
    }
    SyntheticNode node(loc, AnyValue(value));
    // A failed store leaves `__init__` half written. The failure goes up to `liftClosure`, which
    // then returns an empty result.
    if (!emitter.emitStoreToLValue({value, &node}, LValue(MLValue(place)),
                                   EC_FieldInitializer))
      return mlir::failure();
  }
  emitter.emitNormalReturn(loc, mlir::Value(), /*endFunction=*/true);
  return mlir::success();
}

/// The body of the trait-shaped `__call__$trait`: its arguments, retyped
/// where needed, forwarded to `callee`.
mlir::LogicalResult emitCallForwarderBody(SharedState &state, FnOp witness,
                                          ASTDecl &witnessDecl,
                                          mlir::TypedAttr callee,
                                          FnTypeGeneratorType calleeType,
                                          mlir::Type resultType) {
  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    debugScope =
        Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, witness.getLocScope());
  mlir::Block &entry = witness.getBodyRegion().front();
  mlir::ImplicitLocOpBuilder builder(witness.getLoc(),
                                     mlir::OpBuilder::atBlockEnd(&entry));
  // The argument types come from the callee, while the block arguments have the trait's spelling.
  // The count must agree first, because `zip` would otherwise drop the surplus arguments
  // unnoticed.
  llvm::ArrayRef<mlir::Type> expected = calleeType.getBody().getArguments();
  if (entry.getNumArguments() != expected.size())
    llvm::report_fatal_error("forwarder arity must match expected operand "
                             "types");
  llvm::SmallVector<mlir::Value, 6> args;
  for (auto [argument, type] : llvm::zip(entry.getArguments(), expected)) {
    mlir::Value value = argument;
    // The types are compared as written, so two spellings of one type also get a rebind.
    if (value.getType() != type)
      value = RebindOp::create(builder, type, value);
    args.push_back(value);
  }
  return ClosureEmitter::emitForwardingCall(builder, witnessDecl, callee,
                                            calleeType, resultType, args);
}

} // namespace

namespace {

/// The `__call__$trait` method shaped like the closure trait's `__call__`,
/// forwarding to the struct's call method; null after a report.
FnOp emitStorageCallWitness(ClosureEmitter &emitter, ASTDecl &structDecl,
                            StructDeclOp structOp, FnOp callMethod,
                            FnOp traitCall, llvm::SMLoc loc) {
  // The trait's `__call__` may have more explicit parameters than the lifted method, with the
  // extra ones leading and standing for the closure's captured parameters. With 3 on the trait and
  // 1 on the method, `extra` is 2: the first two witness parameters are tied to the first two
  // capture bindings of the struct, and only the third is passed on to the method.
  SharedState &state = emitter.getState();
  mlir::MLIRContext *context = state.getContext();
  unsigned traitCount = explicitParamCount(traitCall);
  unsigned promotedCount = explicitParamCount(callMethod);
  // Also guards the unsigned subtraction below, which would wrap to a huge number if the method
  // had more parameters than the trait's function.
  if (traitCount < promotedCount)
    llvm::report_fatal_error("trait-shaped witness cannot have fewer params "
                             "than the promoted body");

  auto [witness, witnessParams, resultType] = emitter.pushBackTraitFunctionImpl(
      traitCall, structDecl, mlir::StringAttr::get(context, "__call__$trait"),
      /*redirectSelfWitnesses=*/false, ASTType());
  ASTDecl *witnessDecl = getRegisteredDecl(state, witness);
  // The body is emitted further down instead of being parsed from source, so the decl is already
  // marked as resolved to its body.
  witnessDecl->setResolvedness(DeclResolvedness::body);
  witness.setInlineLevel(InlineLevel::AlwaysInline);

  llvm::SmallVector<mlir::TypedAttr, 2> bindings = getCaptureBindings(structOp);
  unsigned extra = traitCount - promotedCount;
  if (extra > bindings.size())
    llvm::report_fatal_error("trait aux must not exceed storage capture "
                             "bindings");
  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> auxiliary;
  for (unsigned i = 0; i != extra && i != witnessParams.size(); ++i)
    auxiliary[witnessParams[i].getName()] = bindings[i];
  mlir::AttrTypeReplacer renamer;
  // Turns types written with the witness's extra parameters into types written with the struct's
  // capture bindings. Other parameter references are left alone.
  renamer.addReplacement(
      [&](ParamDeclRefAttr ref) -> std::optional<mlir::Attribute> {
        mlir::TypedAttr bound = auxiliary.lookup(ref.getName());
        if (!bound)
          return std::nullopt;
        return bound;
      });

  mlir::TypedAttr callee = buildSymbol(callMethod, structOp.getParams());
  llvm::SmallVector<mlir::TypedAttr, 6> values;
  // The extra parameters are dropped because the struct's own parameters, bound into `callee` just
  // above, already supply them.
  for (ParamDeclAttr param : llvm::ArrayRef(witnessParams).drop_front(extra)) {
    mlir::TypedAttr ref =
        ParamDeclRefAttr::get(param.getName(), param.getType());
    // The type of a remaining parameter may depend on an extra one. The callee expects that type
    // in terms of the struct's bindings, so the reference is rebound to the rewritten type; when
    // nothing changed, it is passed as it is.
    mlir::Type rewritten = renamer.replace(param.getType());
    if (rewritten != param.getType())
      ref = ParamOperatorAttr::get(POC::rebind, {ref}, rewritten);
    values.push_back(ref);
  }
  if (!values.empty())
    callee = BindParamsAttr::get(context, callee, values,
                                 &state.getEvaluationContext());
  witness->setAttr("brox.transparent_thunk_callee_expr", callee);
  auto calleeType = callee ? llvm::dyn_cast<FnTypeGeneratorType>(
                                 getCanonicalType(callee.getType()))
                           : FnTypeGeneratorType();
  if (!calleeType)
    llvm::report_fatal_error("the callee of a call witness must be a "
                             "function-type generator");
  if (mlir::failed(emitCallForwarderBody(state, witness, *witnessDecl, callee,
                                         calleeType, resultType))) {
    state.emitError(loc, "failed to emit trait-shaped __call__ forwarder");
    return {};
  }
  return witness;
}

} // namespace

// The order of the steps matters: origins are settled before the struct is declared with them, the
// fields exist before the call method reads them, and the methods exist before the conformance
// tables name them. An empty result means that a step failed. The struct may already have been
// created and the nested function moved by then, so neither is rolled back.
ClosureEmitter::Closure ClosureEmitter::liftClosure(
    ASTDecl &fileModule, llvm::SMLoc loc,
    llvm::SmallVectorImpl<ClosureParent> &closureParents,
    mlir::SymbolRefAttr parentSymbol,
    const llvm::MapVector<mlir::StringAttr, mlir::Type> &externalParams,
    llvm::ArrayRef<StructDefFieldAttr> fieldDecls,
    llvm::ArrayRef<mlir::Value> capturedValues,
    llvm::ArrayRef<CaptureConvention> conventions,
    llvm::ArrayRef<ParamDeclAttr> params,
    llvm::ArrayRef<mlir::TypedAttr> paramValues, mlir::StringAttr name,
    TypeConvention convention, llvm::ArrayRef<mlir::Type> deviceFieldTypes,
    bool devicePassable, ASTDecl &nestedFnDecl) {
  mlir::Location location = shared.translateLocation(loc);
  auto nestedFn = nestedFnDecl.getOpAs<FnOp>();
  if (!nestedFn)
    llvm::report_fatal_error("a lifted closure must be a lit.fn");
  DeclResolver &resolver = shared.getDeclResolver();

  // Origins that the captures only read become immutable parameters.
  llvm::SmallVector<StructDefFieldAttr, 6> fields(fieldDecls);
  // Local copies, because the promotion of origins rewrites parameters and values in place while
  // the caller's lists are read-only views.
  llvm::SmallVector<ParamDeclAttr, 6> structParams(params);
  llvm::SmallVector<mlir::TypedAttr, 6> values(paramValues);
  llvm::SmallVector<mlir::Type, 6> deviceTypes(deviceFieldTypes);
  llvm::DenseSet<mlir::StringAttr> promotedOrigins =
      collectPromotedOrigins(context, fields, structParams, values);
  // A parameter reference carries its parameter's type. Once an origin is declared immutable,
  // every reference to it in the nested function, the field types and the device types must be
  // rebuilt, or it would disagree with the declaration.
  if (!promotedOrigins.empty()) {
    auto immutable = OriginType::get(context, false);
    mlir::AttrTypeReplacer replacer;
    replacer.addReplacement(
        [&](mlir::TypedAttr attr) -> std::optional<mlir::Attribute> {
          if (!llvm::isa<OriginType>(attr.getType()))
            return std::nullopt;
          // The whole chain of casts around a promoted origin gives way to one plain reference, as
          // a cast to immutable has nothing left to do there.
          auto ref = llvm::dyn_cast_if_present<ParamDeclRefAttr>(
              OriginType::stripMutCastAndRebind(attr));
          if (!ref || !promotedOrigins.contains(ref.getName()))
            return std::nullopt;
          return ParamDeclRefAttr::get(ref.getName(), immutable);
        });
    replacer.recursivelyReplaceElementsIn(nestedFn, /*replaceAttrs=*/true,
                                          /*replaceLocs=*/true,
                                          /*replaceTypes=*/true);
    for (StructDefFieldAttr &field : fields)
      field = StructDefFieldAttr::get(
          context, field.getName(),
          llvm::cast<mlir::TypedAttr>(replacer.replace(field.getTypeValue())));
    for (mlir::Type &type : deviceTypes)
      type = replacer.replace(type);
  }

  // `refs` names the struct's parameters from the inside and is used for `self` and the field
  // types. `values` holds what the surrounding code binds them to and is used only for the
  // closure's concrete type.
  llvm::SmallVector<mlir::TypedAttr, 6> refs;
  llvm::SmallVector<mlir::StringAttr, 6> paramNames;
  for (ParamDeclAttr param : structParams) {
    refs.push_back(ParamDeclRefAttr::get(param.getName(), param.getType()));
    paramNames.push_back(param.getName());
  }
  // Only the outermost symbol of the parent goes into the name. A closure `f` whose parent symbol
  // has the root `m` gets the instance name `m::f` and the struct `m::f::__storage`.
  llvm::StringRef parentName = parentSymbol.getRootReference().getValue();
  bool memoryOnly = convention == TypeConvention::memory_only;
  auto memoryOnlyFlag =
      mlir::cast<mlir::TypedAttr>(mlir::BoolAttr::get(context, memoryOnly));
  auto instance = StructInstanceType::get(
      context,
      mlir::StringAttr::get(context, parentName + "::" + name.getValue()),
      paramNames, refs, fields, memoryOnlyFlag);
  // Two views of the same fields: `concreteTypes` has the outer values substituted and describes
  // the layout of this one closure, while `boundTypes` keeps the struct's parameters and serves
  // the declarations inside the struct.
  llvm::SmallVector<mlir::Type, 6> concreteTypes =
      getConcreteStructFieldTypes(shared, instance, structParams, values);
  llvm::SmallVector<mlir::Type, 6> boundTypes;
  for (StructDefFieldAttr field : instance.getFields())
    boundTypes.push_back(ParamType::get(field.getTypeValue()));
  auto storageType = Q::BROX::StructType::get(context, concreteTypes,
                                              memoryOnly, mlir::TypedAttr());

  llvm::SmallVector<PassingKind, 6> passingKinds(structParams.size(),
                                                 PassingKind::inferred);
  auto [structDecl, structOp] = createStruct(
      shared, fileModule,
      mlir::StringAttr::get(context, parentName + "::" + name.getValue() +
                                         "::__storage"),
      structParams, loc, passingKinds);
  structOp.setConvention(convention);
  structOp.setDefinesClosure(true);
  // Null means that no trait type could be formed from the parents, and the lift ends here, before
  // any field or method has been added.
  TraitType traits = getTraitType(closureParents, structDecl);
  if (!traits)
    return {};
  structOp.setCanonicalTrait(traits);

  mlir::OpBuilder atEnd = structDecl.getDeclEndBuilder();
  for (auto [field, type] : llvm::zip(fields, boundTypes))
    addFieldOpAndDecl(field.getName(), type, structOp, structDecl, atEnd,
                      resolver);

  // The call method reads the captures through `self`.
  mlir::Type selfType = structOp.bindReference(refs);
  // `self` is taken as `read_mem`. From here on `nestedFnDecl` stands for the moved method, and
  // its body no longer belongs to the scope it was written in.
  ASTDecl *callDecl = liftClosureIntoMethod(
      nestedFnDecl, structDecl, {selfType, ArgConvention::read_mem}, fields,
      capturedValues, conventions, boundTypes, location);
  if (!callDecl)
    return {};
  // Maps each kind of closure method to the function that will be its witness. The `call` entry
  // starts as the lifted method and is exchanged for the trait-shaped forwarder before the
  // conformance tables are built.
  llvm::DenseMap<ClosureMethod, FnOp> methodImpls;
  methodImpls[ClosureMethod::call] = callDecl->getOpAs<FnOp>();

  StructEmitter structEmitter(structDecl);
  // Only the parents ask for these methods: a closure without a copy parent gets no copy
  // initializer, and the missing map entry is what later leaves out its triviality alias. Call and
  // marker parents pass through the loop without effect.
  for (ClosureParent &parent : closureParents) {
    if (parent.method == ClosureMethod::copy ||
        parent.method == ClosureMethod::move) {
      bool isMove = parent.method == ClosureMethod::move;
      FnOp init =
          structEmitter.synthesizeEmptyMoveOrCopyInit(isMove, ConstraintAttr());
      if (!init)
        llvm::report_fatal_error("synthesized value method must be "
                                 "registered");
      // The first call only declares the initializer, and this one fills in its body, so the
      // method has to be registered in between.
      if (mlir::failed(structEmitter.populateMoveCopy(
              *getRegisteredDecl(shared, init), isMove)))
        return {};
      methodImpls[parent.method] = init;
    } else if (parent.method == ClosureMethod::del) {
      FnOp dtor = structEmitter.synthesizeEmptyDtor(ConstraintAttr());
      if (!dtor)
        llvm::report_fatal_error("synthesized value method must be "
                                 "registered");
      (void)getRegisteredDecl(shared, dtor);
      methodImpls[parent.method] = dtor;
    }
  }

  if (mlir::failed(synthesizeStorageInit(shared, structDecl, structOp, fields,
                                         boundTypes, conventions, selfType)))
    return {};

  // The closure trait's `__call__` is met by a trait-shaped forwarder.
  auto callParent = llvm::find_if(closureParents, [](const ClosureParent &p) {
    return p.method == ClosureMethod::call;
  });
  if (callParent == closureParents.end())
    llvm::report_fatal_error("closure parents must include the call trait");
  // `getTrait` has to succeed before `definingFn` and `trait` of the parent are read, both here
  // and in the conformance loop below.
  if (!callParent->getTrait(fileModule, loc))
    return {};
  FnOp witness = emitStorageCallWitness(*this, structDecl, structOp,
                                        methodImpls[ClosureMethod::call],
                                        callParent->definingFn, loc);
  if (!witness)
    return {};
  methodImpls[ClosureMethod::call] = witness;
  // The forwarder's symbol is `__call__$trait`, but it enters the struct's name table as
  // `__call__`, so a lookup of that name on the closure finds the function with the trait's shape.
  resolver.attachDeclToParentNameTable(
      getRegisteredDecl(shared, witness),
      mlir::StringAttr::get(context, "__call__"));
  witness.setSourceNameAttr(mlir::StringAttr::get(context, "__call__"));
  if (mlir::TypeAttr signature = callParent->trait.getClosureSignatureAttr())
    structOp.setSourceNameAttr(Q::DebugInfo::SourceNameAttr::get(
        mlir::StringAttr::get(
            context, formatClosureSignature(
                         FnTypeGeneratorType(llvm::cast<FuncTypeGeneratorType>(
                             signature.getValue())),
                         shared, 0)),
        Q::DebugInfo::SourceNameKind::unknown, Q::DebugInfo::SourceNameAttr()));

  // One conformance per parent, with the witness of its method.
  for (ClosureParent &parent : closureParents) {
    llvm::SmallVector<std::pair<llvm::StringRef, mlir::TypedAttr>, 4> witnesses;
    // A marker parent has no method and gets a conformance table without witnesses.
    if (parent.method != ClosureMethod::none) {
      FnOp impl = methodImpls.lookup(parent.method);
      if (!impl)
        llvm::report_fatal_error("non-marker closure method missing an "
                                 "implementation");
      if (!parent.getTrait(fileModule, loc))
        return {};
      witnesses.push_back({parent.definingFn.getSymNameAttr().getValue(),
                           buildSymbol(impl, structOp.getParams())});
    }
    if (parent.method == ClosureMethod::call) {
      // Inherited aliases are left out, since only those that the call trait declares itself stand
      // for the closure's captured parameters.
      llvm::SmallVector<AliasDeclOp, 2> aliases;
      for (auto alias : parent.trait.getFields().front().getOps<AliasDeclOp>())
        if (!alias.getInheritedFromAttr())
          aliases.push_back(alias);
      llvm::SmallVector<mlir::TypedAttr, 2> bindings =
          getCaptureBindings(structOp);
      // The trait must have exactly one alias per external parameter, but the struct may publish
      // more bindings than that. With 2 aliases and 3 bindings, the first two are paired and the
      // third gets no witness; `zip_first` relies on the aliases being the shorter list.
      if (aliases.size() != externalParams.size())
        llvm::report_fatal_error("trait capture aliases must mirror closure "
                                 "captures");
      if (aliases.size() > bindings.size())
        llvm::report_fatal_error("storage must publish a binding per "
                                 "CALL-trait capture alias");
      for (auto [alias, binding] : llvm::zip_first(aliases, bindings))
        witnesses.push_back(
            {alias.getParamDecl().getName().getValue(), binding});
    }
    addConformanceTable(structDecl, parent, witnesses, fileModule);
  }

  // One flag serves all the aliases, taken from the convention the caller chose and not from the
  // field types. The destructor and move aliases are written in every case, the copy alias only if
  // a copy initializer was made.
  bool trivial = convention == TypeConvention::register_passable_trivial;
  generateIsTrivialSpecialAlias("__del__is_trivial", trivial, shared,
                                structDecl, deinitableParent, fileModule);
  generateIsTrivialSpecialAlias("__move_ctor_is_trivial", trivial, shared,
                                structDecl, movableParent, fileModule);
  if (methodImpls.count(ClosureMethod::copy))
    generateIsTrivialSpecialAlias("__copy_ctor_is_trivial", trivial, shared,
                                  structDecl, copyableParent, fileModule);

  // The type seen by the surrounding code: the struct bound to the outer values, together with its
  // concrete layout and its traits.
  mlir::TypedAttr typeValue =
      TypeParamAttr::get(structOp.bindReference(values), storageType, traits);

  // Device types are matched to fields by position, so their number is checked before the
  // conformance is added.
  if (devicePassable) {
    auto fieldOps = structOp.getFieldDecls();
    if (static_cast<size_t>(std::distance(fieldOps.begin(), fieldOps.end())) !=
        deviceTypes.size())
      llvm::report_fatal_error("device field types must match storage struct "
                               "fields");
    addStorageConformanceToDevicePassable(structDecl, deviceTypes, name);
  }
  // The second member is the lifted method with the body, not the forwarder; the forwarder is
  // reached through the struct's name table and its witness tables.
  return {&structDecl, callDecl, typeValue};
}
