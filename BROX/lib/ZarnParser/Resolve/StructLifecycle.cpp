//===- StructLifecycle.cpp - Initializers and destructors of structs ------===//
//
// The life-cycle members a struct gets without writing them: the field-wise
// initializer of `@fieldwise_init`, the empty destructor of a "Deinitable"
// struct and the copy and move initializers of a "Copyable" or "Movable"
// one. Each checks that every stored field allows what the member does to
// it. Copy and move bodies are emitted only when something needs them, so
// that a struct whose copies are never made never resolves its fields for
// them.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/StructEmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/BROX/IR/BROXUtils.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <optional>

using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace {

/// The function's own debug scope while its body is emitted; nothing when
/// the run makes no debug information.
class FnDebugScope {
public:
  FnDebugScope(SharedState &state, FnOp fn) {
    if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
      guard = Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, fn.getLocScope());
  }

private:
  Q::DebugInfo::DIBuilder::ScopeGuard guard;
};

/// Whether the move (or copy) initializer of a field's type is trivial: a
/// bit copy of the field does what the initializer would.
class BitCopyTest {
public:
  BitCopyTest(ASTDecl &structDecl, bool isMove)
      : state(structDecl.getState()), structDecl(structDecl),
        emitter(structDecl, EC_ComptimeInitializer),
        node(structDecl.getLoc(), AnyValue()), isMove(isMove) {}

  /// The compile-time scalar `Bool` of the triviality alias of `type`, as
  /// the field of a struct seen from `scope` that is copied implicitly or
  /// not (`implicit`); null when a field of the type is no value an
  /// initializer of its own moves (copies) unconditionally in that mode,
  /// or when the alias says nothing the struct's parameters could settle.
  PValue get(ASTType type, llvm::SMLoc loc, const ASTDecl *scope,
             bool implicit) {
    // A trivial register value is loaded and stored whole already.
    if (type.isTrivialRegisterType(loc, state))
      return {};
    if (isMove ? !type.isMovable(loc, state, scope)
               : !type.isCopyable(loc, state, implicit, scope))
      return {};
    llvm::StringRef traitName = isMove ? "Movable" : "Copyable";
    ASTDecl *traitDecl = state.lookupBuiltinTrait(traitName, loc);
    if (!traitDecl)
      return {};
    ASTType boolType = state.lookupBuiltinType("Bool", structDecl, loc);
    if (!boolType)
      return {};
    mlir::TypedAttr witness =
        state.getEvaluationContext().getAndFold<GetWitnessAttr>(
            type.getPValue(), TraitSymbolAttr::get(traitDecl->getSymbolRef()),
            mlir::StringAttr::get(state.getContext(),
                                  isMove ? "__move_ctor_is_trivial"
                                         : "__copy_ctor_is_trivial"),
            boolType.getMlirType());
    if (!witness)
      return {};
    PValue scalar = emitter
                        .emitScalarBool({CValue(PValue(witness)), &node},
                                        EC_OperatorArgument)
                        .getIfPValue();
    // What the parameters cannot settle stays open for good.
    if (!scalar || (!getKnown(scalar) && !isParameterizedType(type)))
      return {};
    return scalar;
  }

  /// The truth of `test` when it is a constant.
  static std::optional<bool> getKnown(PValue test) {
    if (test)
      if (auto flag = llvm::dyn_cast<SIMDAttr>(SugarAttr::strip(test.get())))
        return flag.getAsBool();
    return std::nullopt;
  }

private:
  SharedState &state;
  ASTDecl &structDecl;
  IREmitter emitter;
  SyntheticNode node;
  bool isMove;
};

} // namespace

/// A body constraint list of `condition`, empty when it constrains nothing.
static llvm::SmallVector<ConstraintAttr, 1>
keptCondition(ConstraintAttr condition) {
  if (!condition || isTriviallyTrueConstraint(condition))
    return {};
  return {condition};
}

/// The only declaration of the field `name` in the struct's scope.
static ASTDecl &lookupFieldDecl(ASTDecl &structDecl, llvm::StringRef name) {
  llvm::ArrayRef<ASTDecl *> found = structDecl.lookupInCurrentScope(name);
  if (found.size() != 1)
    llvm::report_fatal_error("field decls cannot be overloaded");
  return *found.front();
}

std::pair<FnOp, ASTDecl *> StructEmitter::synthesizeMethodInStruct(
    llvm::StringRef name, llvm::ArrayRef<ParamDeclAttr> inputParams,
    PogListAttr paramPogs, llvm::ArrayRef<mlir::Type> argTypes,
    llvm::ArrayRef<ArgConvention> conventions, PogListAttr argPogs,
    mlir::Type resultType, SpecialFunctionKind specialKind, FnEffects effects,
    llvm::StringRef symbolSuffix) {
  mlir::ImplicitLocOpBuilder builder(
      structOp.getLoc(), mlir::OpBuilder::atBlockEnd(structOp.getBody()));
  InlineLevel level =
      structOp.getConvention() == TypeConvention::register_passable_trivial
          ? InlineLevel::AlwaysInlineNoDebug
          : InlineLevel::Default;
  return synthesizeFunction(structDecl, name, inputParams, paramPogs, argTypes,
                            conventions, argPogs, resultType, specialKind,
                            structDecl.getLoc(), builder, effects, symbolSuffix,
                            /*unlisted=*/false, level);
}

//===----------------------------------------------------------------------===//
// Field-wise initializer
//===----------------------------------------------------------------------===//

FnOp StructEmitter::synthesizeFieldwiseInit() {
  if (structDecl.getResolvedness() < DeclResolvedness::signature)
    llvm::report_fatal_error(
        "a fieldwise initializer needs the struct's signature");
  ASTType self(structDecl.getTypeDeclSelf());
  mlir::MLIRContext *context = state.getContext();
  llvm::SMLoc loc = structDecl.getLoc();

  llvm::SmallVector<mlir::Type, 4> argTypes;
  llvm::SmallVector<ArgConvention, 4> conventions;
  llvm::SmallVector<mlir::StringAttr, 4> names;
  llvm::SmallVector<PassingKind, 4> passingKinds;
  for (StructFieldOp field : structOp.getFieldDecls()) {
    ASTType type(field.getType());
    // Trivial values travel in registers; anything else is handed over in
    // memory that the initializer takes ownership of.
    if (type.getRegisterPassability(loc, state) ==
        TypeConvention::register_passable_trivial) {
      argTypes.push_back(type);
      conventions.push_back(ArgConvention::read);
    } else {
      argTypes.push_back(type.getRefForArgument(field.getName(), true));
      conventions.push_back(ArgConvention::owned_in_mem);
    }
    names.push_back(field.getNameAttr());
    passingKinds.push_back(PassingKind::pos_or_kw);
  }

  mlir::Type resultType = self;
  if (self.getRegisterPassability(loc, state) == TypeConvention::memory_only) {
    resultType = state.getNoneType();
    argTypes.push_back(self.getRefForArgument("self", true));
    conventions.push_back(ArgConvention::byref_result);
    names.push_back(mlir::StringAttr::get(context, "self"));
    passingKinds.push_back(PassingKind::implicit);
  }
  return synthesizeFieldwiseInit(argTypes, conventions,
                                 PogListAttr::get(context, names, passingKinds),
                                 resultType);
}

FnOp StructEmitter::synthesizeFieldwiseInit(
    llvm::ArrayRef<mlir::Type> argTypes,
    llvm::ArrayRef<ArgConvention> conventions, PogListAttr argPogs,
    mlir::Type resultType) {
  mlir::MLIRContext *context = state.getContext();
  auto [fn, fnDecl] = synthesizeMethodInStruct(
      "__init__", {}, PogListAttr::get(context), argTypes, conventions, argPogs,
      resultType, SpecialFunctionKind::kInit, FnEffects(), "");
  if (!fn)
    llvm::report_fatal_error("couldn't synthesize method or had a conflict?");
  fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);

  mlir::Block &entry = fn.getBodyRegion().front();
  IREmitter emitter(*fnDecl, mlir::OpBuilder::atBlockEnd(&entry));
  FnDebugScope debugScope(state, fn);

  // A memory-only struct is built in the caller's memory; any other one in
  // a local that is returned by value.
  mlir::Value self;
  VarDeclOp local;
  if (!conventions.empty() &&
      conventions.back() == ArgConvention::byref_result) {
    self = entry.getArguments().back();
  } else {
    local = emitter.emitVarDecl("self", resultType, fn.getLoc(),
                                VarDeclKind::initoutarg);
    if (!local)
      return {};
    self = local.getResult();
  }

  SyntheticNode node(structDecl.getLoc(), AnyValue());
  for (auto [index, field] : llvm::enumerate(structOp.getFieldDecls())) {
    ASTDecl &fieldDecl = lookupFieldDecl(structDecl, field.getName());
    ASTType type(field.getType());
    if (!type.isImplicitlyCopyable(fieldDecl.getLoc(), state, fnDecl) &&
        !type.isMovable(fieldDecl.getLoc(), state, fnDecl)) {
      state.emitError(fieldDecl.getLoc(),
                      "cannot synthesize fieldwise init because field '")
          << field.getName() << "' has non-copyable and non-movable type "
          << type;
      return {};
    }
    mlir::Value argument = entry.getArgument(index);
    CValue value;
    switch (conventions[index]) {
    case ArgConvention::read:
      value = SRValue(argument);
      break;
    case ArgConvention::read_mem:
      value = MBValue(argument);
      break;
    case ArgConvention::owned_in_mem:
      value = MRValue(argument);
      break;
    default:
      llvm::report_fatal_error("unknown convention");
    }
    SyntheticNode valueNode(structDecl.getLoc(), AnyValue(value));
    mlir::OpBuilder &builder = emitter.getBuilder();
    mlir::Value place =
        RefStructGEROp::create(builder, fn.getLoc(), self, field);
    if (!emitter.emitStoreToLValue({value, &valueNode}, LValue(MLValue(place)),
                                   EC_AttributeBase))
      return {};
  }

  mlir::Value returned;
  if (local) {
    SRValue loaded =
        emitter.emitSRValue({AnyValue(MRValue(self)), &node}, EC_ReturnValue);
    if (!loaded)
      return fn;
    returned = loaded.get();
  }
  emitter.emitNormalReturn(structDecl.getLoc(), returned,
                           /*endFunction=*/true);
  return fn;
}

//===----------------------------------------------------------------------===//
// Destructor
//===----------------------------------------------------------------------===//

FnOp StructEmitter::synthesizeEmptyDtor(ConstraintAttr condition) {
  mlir::Type selfType = structDecl.getTypeDeclSelf();
  if (!selfType)
    return {};
  ASTType self(selfType);
  mlir::MLIRContext *context = state.getContext();
  llvm::SmallVector<ConstraintAttr, 1> kept = keptCondition(condition);

  mlir::Type argTypes[] = {self.getRefForArgument("self", true)};
  ArgConvention conventions[] = {ArgConvention::deinit_mem};
  mlir::StringAttr names[] = {mlir::StringAttr::get(context, "self")};
  PassingKind passingKinds[] = {PassingKind::pos};
  auto [fn, fnDecl] = synthesizeMethodInStruct(
      "__deinit__", {}, PogListAttr::get(context, 0, kept), argTypes,
      conventions, PogListAttr::get(context, names, passingKinds),
      state.getNoneType(), SpecialFunctionKind::kDeinit, FnEffects(), "");
  if (!fn)
    return {};
  fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);
  FnDebugScope debugScope(state, fn);

  mlir::ImplicitLocOpBuilder builder(
      fn.getLoc(), mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front()));
  IREmitter::emitNormalReturn(builder, mlir::Value(), /*endFunction=*/true);

  llvm::SmallVector<ConstraintAttr, 6> assumptions;
  structDecl.getKnownAssumptionsIncludingParents(assumptions);
  assumptions.append(kept.begin(), kept.end());
  llvm::SMLoc loc = structDecl.getLoc();
  for (StructFieldOp field : structOp.getFieldDecls()) {
    ASTType type(field.getType());
    if (type.conformsToBuiltinTrait("Deinitable", loc, state, assumptions)
                .first == TriState::Yes ||
        fieldConditionallyConformsToBuiltin(type, "Deinitable", state,
                                            structDecl, assumptions) ||
        type.isTrivialRegisterType(loc, state))
      continue;
    state.emitError(field.getLoc(), "field '")
        << field.getName() << "' has non-'Deinitable' type " << type;
    fnDecl->setErroneous();
    break;
  }
  return fn;
}

//===----------------------------------------------------------------------===//
// Copy and move initializers
//===----------------------------------------------------------------------===//

FnOp StructEmitter::synthesizeEmptyMoveOrCopyInit(bool isMove,
                                                  ConstraintAttr condition) {
  ASTType self(structDecl.getTypeDeclSelf());
  mlir::MLIRContext *context = state.getContext();
  llvm::StringRef source = isMove ? "move" : "copy";

  mlir::Type argTypes[] = {self.getRefForArgument(source, isMove),
                           self.getRefForArgument("self", true)};
  ArgConvention conventions[] = {isMove ? ArgConvention::deinit_mem
                                        : ArgConvention::read_mem,
                                 ArgConvention::byref_result};
  mlir::StringAttr names[] = {mlir::StringAttr::get(context, source),
                              mlir::StringAttr::get(context, "self")};
  PassingKind passingKinds[] = {PassingKind::kw, PassingKind::implicit};
  auto [fn, fnDecl] = synthesizeMethodInStruct(
      "__init__", {}, PogListAttr::get(context, 0, keptCondition(condition)),
      argTypes, conventions, PogListAttr::get(context, names, passingKinds),
      state.getNoneType(),
      isMove ? SpecialFunctionKind::kMoveInit : SpecialFunctionKind::kCopyInit,
      FnEffects(), "");
  if (!fn)
    return {};
  // The body waits until something needs it.
  fnDecl->setResolvedness(DeclResolvedness::signature);
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&fn.getBodyRegion().front());
  EndFnOp::create(builder, fn.getLoc(), /*unresolved=*/true);
  fn.setInlineLevel(InlineLevel::AlwaysInlineNoDebug);
  return fn;
}

mlir::LogicalResult StructEmitter::populateMoveCopy(ASTDecl &initDecl,
                                                    bool isMove) {
  initDecl.setResolvedness(DeclResolvedness::body);
  auto fn = initDecl.getOpAs<FnOp>();
  if (!fn)
    llvm::report_fatal_error("a copy or move initializer is a function");
  FnDebugScope debugScope(state, fn);

  mlir::Block &entry = fn.getBodyRegion().front();
  auto endFn = llvm::dyn_cast_if_present<EndFnOp>(
      entry.empty() ? nullptr : &entry.back());
  if (!endFn)
    llvm::report_fatal_error(
        "a synthesized copy or move initializer ends in its placeholder");
  endFn.setUnresolved(false);
  mlir::ImplicitLocOpBuilder returnBuilder(fn.getLoc(), mlir::OpBuilder(endFn));
  IREmitter::emitNormalReturn(returnBuilder, mlir::Value(),
                              /*endFunction=*/false);
  IREmitter emitter(initDecl, mlir::OpBuilder::atBlockBegin(&entry));

  if (entry.getNumArguments() != 2)
    llvm::report_fatal_error(
        "copy and move functions should have two arguments");
  mlir::Value source = entry.getArgument(0);
  mlir::Value destination = entry.getArgument(1);
  mlir::OpBuilder &builder = emitter.getBuilder();

  // A trivial struct is copied and moved as a whole.
  if (structOp.getConvention() == TypeConvention::register_passable_trivial) {
    mlir::Value whole = RefLoadOp::create(builder, fn.getLoc(), source);
    RefStoreOp::create(builder, fn.getLoc(), whole, destination);
    return mlir::success();
  }

  ASTType self(structDecl.getTypeDeclSelf());
  bool selfImplicit =
      self.isImplicitlyCopyable(structDecl.getLoc(), state, &initDecl);
  llvm::StringRef copyTrait = selfImplicit ? "ImplicitlyCopyable" : "Copyable";
  llvm::SmallVector<ConstraintAttr, 2> constraints(
      fn.getFuncTypeGenerator().getBodyConstraints());

  // Emits the copy initializer of `type` from `from` into `to`.
  auto emitCopyCall = [&](ASTType type, mlir::Value from, mlir::Value to,
                          const ExprNode *node) {
    SyntheticNode borrowed(initDecl.getLoc(), AnyValue(MBValue(from)));
    CallOperands call(CallSyntax::kImplicitCopy, node,
                      ExprDest(LValue(MLValue(to)), EC_SynthesizedMethod));
    call.add(mlir::StringAttr::get(state.getContext(), "copy"),
             {AnyValue(MBValue(from)), &borrowed}, ArgUnpackStyle::kKeyword);
    return bool(emitter.emitConstructorCall(type, std::move(call)));
  };

  // Stores `value` into the field behind `to`; false after a report.
  auto emitStore = [&](CValue value, mlir::Value to) {
    SyntheticNode node(initDecl.getLoc(), AnyValue(value));
    return bool(emitter.emitStoreToLValue({value, &node}, LValue(MLValue(to)),
                                          EC_SynthesizedMethod));
  };

  // A field whose own move or copy is trivial is copied as its bits: its
  // initializer, inlined, would otherwise walk every struct nested in it,
  // so that a nest of structs would cost the square of its depth.
  BitCopyTest bitCopyTest(structDecl, isMove);
  auto emitBitCopy = [&](mlir::Value from, mlir::Value to) {
    MemcpyOp::create(builder, fn.getLoc(), from, to);
    // The source's field is moved out: the move initializer destroys none
    // of it.
    if (isMove)
      OwnershipMarkConsumedOp::create(builder, fn.getLoc(), from);
  };

  // Fields are judged by what the struct itself knows; a condition of the
  // initializer reaches a field only through the rebinding below, which
  // makes the field's type satisfy the trait where it is used.
  const ASTDecl *fieldScope = &structDecl;
  DeclResolver &resolver = state.getDeclResolver();
  for (StructFieldOp field : structOp.getFieldDecls()) {
    ASTDecl &fieldDecl = lookupFieldDecl(structDecl, field.getName());
    if (!resolver.resolve(&fieldDecl, DeclResolvedness::signature,
                          fieldDecl.getLoc()))
      return mlir::failure();
    ASTType type(field.getType());
    llvm::SMLoc loc = fieldDecl.getLoc();
    mlir::Value toField =
        RefStructGEROp::create(builder, fn.getLoc(), destination, field);
    mlir::Value fromField =
        RefStructGEROp::create(builder, fn.getLoc(), source, field);
    SyntheticNode node(initDecl.getLoc(), AnyValue());

    // The field moved or copied by its own initializer; false after a
    // report.
    auto emitByInitializer = [&]() -> bool {
      if (isMove) {
        if (type.isMovable(loc, state, fieldScope) ||
            type.isImplicitlyCopyable(loc, state, fieldScope))
          return emitStore(MRValue(fromField), toField);
        if (TraitDeclOp trait = fieldConditionallyConformsToBuiltin(
                type, "Movable", state, structDecl, constraints)) {
          mlir::ImplicitLocOpBuilder rebinder(fn.getLoc(), builder);
          mlir::Value to = rebindRefForTrait(toField, type, trait, rebinder);
          mlir::Value from =
              rebindRefForTrait(fromField, type, trait, rebinder);
          return emitStore(MRValue(from), to);
        }
        state.emitError(loc,
                        "cannot synthesize move constructor because field '")
            << field.getName()
            << "' has non-movable and non-implicitly-copyable type " << type;
        return false;
      }

      if (type.isCopyable(loc, state, selfImplicit, fieldScope)) {
        if (selfImplicit || type.isImplicitlyCopyable(loc, state, fieldScope))
          return emitStore(MBValue(fromField), toField);
        return emitCopyCall(type, fromField, toField, &node);
      }
      if (TraitDeclOp trait = fieldConditionallyConformsToBuiltin(
              type, copyTrait, state, structDecl, constraints)) {
        mlir::ImplicitLocOpBuilder rebinder(fn.getLoc(), builder);
        mlir::Value to = rebindRefForTrait(toField, type, trait, rebinder);
        mlir::Value from = rebindRefForTrait(fromField, type, trait, rebinder);
        ASTType element(llvm::cast<RefType>(to.getType()).getElementType());
        return emitCopyCall(element, from, to, &node);
      }
      state.emitError(loc, "cannot synthesize ")
          << (selfImplicit ? "implicit " : "")
          << "copy constructor because field '" << field.getName()
          << "' has non-" << (selfImplicit ? "implicitly-" : "")
          << "copyable type " << type;
      return false;
    };

    PValue trivial = bitCopyTest.get(type, loc, fieldScope, selfImplicit);
    std::optional<bool> known = BitCopyTest::getKnown(trivial);
    if (!trivial || (known && !*known)) {
      if (!emitByInitializer())
        return mlir::failure();
      continue;
    }
    if (known) {
      emitBitCopy(fromField, toField);
      continue;
    }
    // Known only once the struct's parameters are: each instance keeps one
    // of the two.
    auto test = ParamIfOp::create(builder, fn.getLoc(), trivial.get());
    mlir::OpBuilder::InsertPoint after = builder.saveInsertionPoint();
    builder.setInsertionPointToEnd(&test.getThenRegion().emplaceBlock());
    emitBitCopy(fromField, toField);
    ParamYieldOp::create(builder, fn.getLoc());
    builder.setInsertionPointToEnd(&test.getElseRegion().emplaceBlock());
    bool emitted = emitByInitializer();
    ParamYieldOp::create(builder, fn.getLoc());
    builder.restoreInsertionPoint(after);
    if (!emitted)
      return mlir::failure();
  }

  SymbolConstantAttr bound =
      getBoundSymbolRef(fn, state.getEvaluationContext(),
                        ParameterExprArrayAttr::get(state.getContext(), {}));
  if (isMove)
    structOp.setMoveInitAttr(bound);
  else
    structOp.setCopyInitAttr(bound);
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// Fields of parameter type
//===----------------------------------------------------------------------===//

TraitDeclOp Q::BROX::LIT::fieldConditionallyConformsToBuiltin(
    ASTType fieldType, llvm::StringRef traitName, SharedState &state,
    ASTDecl &structDecl, llvm::ArrayRef<ConstraintAttr> assumptions) {
  // Only a type parameter can conform under a condition of the struct.
  auto param = llvm::dyn_cast_if_present<ParamType>(fieldType.getMlirType());
  if (!param)
    return {};
  ASTDecl *traitDecl = state.lookupBuiltinTrait(traitName, structDecl.getLoc());
  if (!traitDecl)
    return {};
  auto trait = traitDecl->getOpAs<TraitDeclOp>();
  if (!trait)
    llvm::report_fatal_error("a builtin trait holds a trait declaration");
  TraitType traitType =
      TraitType::get(TraitSymbolAttr::get(getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(trait.getOperation()))));
  mlir::TypedAttr proposition = TypeConformsToTraitAttr::get(
      getCanonicalAttr(param.getParam()), PValue(traitType).get());
  for (ConstraintAttr assumption : assumptions)
    if (isPropositionImplied(proposition, assumption.getProposition()) ==
        TriState::Yes)
      return trait;
  return {};
}

mlir::Value
Q::BROX::LIT::rebindRefForTrait(mlir::Value reference, mlir::Type fieldType,
                                TraitDeclOp trait,
                                mlir::ImplicitLocOpBuilder &builder) {
  auto param = llvm::dyn_cast_if_present<ParamType>(fieldType);
  if (!param)
    llvm::report_fatal_error(
        "rebindRefForTrait requires a parameterized field type");
  mlir::Type element = ParamType::get(
      DowncastAttr::get(trait.getCanonicalTrait(), param.getParam()));
  auto ref = llvm::cast<RefType>(reference.getType());
  return RebindOp::create(builder, ref.getWithElement(element), reference);
}
