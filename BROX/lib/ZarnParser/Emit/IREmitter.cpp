//===- IREmitter.cpp - The emitter of a declaration's IR ------------------===//

#include "BROX/ZarnParser/Emit/IREmitter.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/Interp/IR/InterpreterAttrs.h"
#include "Dialect/LIT/IR/LITFnTypes.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "Support/Threading/FixedStack.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallVector.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

IREmitter::IREmitter(ASTDecl &decl, mlir::OpBuilder builder,
                     std::optional<mlir::OpBuilder> declBuilder)
    : decl(decl), builder(builder), declBuilder(std::move(declBuilder)) {}

IREmitter::IREmitter(ASTDecl &decl, ExprContext paramContext,
                     DeferredTypingContext *deferredTyping)
    : decl(decl), paramContext(paramContext), deferredTyping(deferredTyping) {}

SharedState &IREmitter::getSharedState() const { return decl.getState(); }

/// Clears the builder, and sets the parameter context when given, until the
/// scope ends.
class IREmitter::ParamModeScope {
public:
  ParamModeScope(IREmitter &emitter,
                 std::optional<ExprContext> context = std::nullopt)
      : emitter(emitter), savedBuilder(std::move(emitter.builder)),
        savedContext(emitter.paramContext) {
    emitter.builder.reset();
    if (context)
      emitter.paramContext = *context;
  }
  ~ParamModeScope() {
    emitter.builder = std::move(savedBuilder);
    emitter.paramContext = savedContext;
  }
  ParamModeScope(const ParamModeScope &) = delete;
  ParamModeScope &operator=(const ParamModeScope &) = delete;

private:
  IREmitter &emitter;
  std::optional<mlir::OpBuilder> savedBuilder;
  ExprContext savedContext;
};

//===----------------------------------------------------------------------===//
// Dynamic values in parameter mode
//===----------------------------------------------------------------------===//

static const char *dynamicValueText(const char *message) {
  return message ? message : "cannot use a dynamic value";
}

PValue IREmitter::emitErrorForDynamicValueInParameter(const ExprNode *expr,
                                                      const char *message) {
  assert(paramContext != EC_InvalidContext &&
         "parameter context not set correctly");
  getSharedState().emitError(expr->getLoc(), dynamicValueText(message))
      << getContextMessage(paramContext) << expr->getRange();
  return {};
}

PValue IREmitter::emitErrorForDynamicValueInParameter(llvm::SMLoc loc,
                                                      const char *message) {
  return emitErrorForDynamicValueInParameter(
      getSharedState().translateLocation(loc), message);
}

PValue IREmitter::emitErrorForDynamicValueInParameter(mlir::Location loc,
                                                      const char *message) {
  assert(paramContext != EC_InvalidContext &&
         "parameter context not set correctly");
  getSharedState().emitError(loc, dynamicValueText(message))
      << getContextMessage(paramContext);
  return {};
}

//===----------------------------------------------------------------------===//
// Category emission
//===----------------------------------------------------------------------===//

PValue IREmitter::getComptimeMemoryPayload(const CValue &value) {
  mlir::TypedAttr memory = value.getKind() == IRValueKind::PMBValue
                               ? value.getIfPMBValue().get()
                               : value.getIfPMRValue().get();
  auto stored = llvm::dyn_cast<Q::StoreToMemAttr>(SugarAttr::strip(memory));
  return PValue(stored ? stored.getValue() : memory);
}

/// Compile-time memory reached a run-time use: it has no run-time
/// reference, so it is reported as a dynamic value in `context`.
static std::nullopt_t reportComptimeMemory(IREmitter &emitter,
                                           const ExprNode *expr,
                                           ExprContext context) {
  emitter.getSharedState().emitError(expr->getLoc(),
                                     "cannot use a dynamic value")
      << getContextMessage(context) << expr->getRange();
  return std::nullopt;
}

static bool isComptimeMemory(const VariantValueStorageBase &value) {
  return value.getKind() == IRValueKind::PMBValue ||
         value.getKind() == IRValueKind::PMRValue;
}

/// Resets `dest` when a failure left it waiting for a value.
static void resetIfSpecified(ExprDest &dest, IREmitter &emitter) {
  if (dest.isSpecified())
    dest.resetForError(emitter);
}

CValue IREmitter::emitCValue(ASTExprAnd<AnyValue> value, ExprDest &dest) {
  if (!value.ir)
    return {};
  if (AnyValue unresolved = value.ir.getIfUValue()) {
    if (OverloadSetUValue set = unresolved.getIfOverloadSetUValue()) {
      // A set that already is a function value is delivered at its node.
      if (PValue constant = set.getOverloadSet().getIfPValue())
        return dest.isSpecified() ? emitCResult(constant, value.expr, dest)
                                  : CValue(constant);
      return set.getOverloadSet().emitAsCValue(*this, dest);
    }
    if (InitializerUValue init = unresolved.getIfInitializerUValue())
      return init.emitAsCValue(*this, dest);
    llvm_unreachable("unknown UValue in emitCValue");
  }
  if (!dest.isSpecified())
    return value.ir.getIfCValue();
  AnyValue result = emitResult(value.ir, value.expr, dest);
  assert((!result || result.getIfCValue()) &&
         "!result || result.getIfCValue()");
  return result.getIfCValue();
}

CValue IREmitter::emitCValue(ASTExprAnd<AnyValue> value, ExprContext context,
                             ASTType type) {
  ExprDest dest(type, context);
  CValue result = emitCValue(std::move(value), dest);
  resetIfSpecified(dest, *this);
  return result;
}

/// A value delivered to a place is what the place holds, and is not copied
/// again: the place owns it.
CValue IREmitter::emitRValue(ASTExprAnd<AnyValue> value, ExprDest &dest) {
  AnyValue current = value.ir;
  if (!current)
    return {};
  if (current.getIfUValue()) {
    current = emitCValue(value, dest);
    if (!current)
      return {};
  }
  CValue concrete = current.getIfCValue();
  if (concrete.isKindIn(VariantValueStorageBase::kRValueKinds))
    return emitCResult(concrete, value.expr, dest);
  ASTType expected = dest.getExpectedTypeIfSpecified();
  if (!expected || concrete.getRValueType().isEqualCanon(expected))
    return emitCopyOfValue({concrete, value.expr}, dest);
  // The expected type is built from the borrowed value, straight into the
  // destination.
  ASTExprAnd<AnyValue> operand{AnyValue(concrete), value.expr};
  CallOperands operands(CallSyntax::kImplicitConvert, value.expr,
                        std::move(dest), operand);
  return emitConstructorCall(expected, std::move(operands));
}

RValue IREmitter::emitRValue(ASTExprAnd<AnyValue> value, ExprContext context,
                             ASTType type) {
  // An owned value asked for as it is needs no delivery.
  if (!type && value.ir.isKindIn(VariantValueStorageBase::kRValueKinds))
    return value.ir.getIfRValue();
  ExprDest dest(type, context);
  const ExprNode *expr = value.expr;
  CValue result = emitRValue(std::move(value), dest);
  resetIfSpecified(dest, *this);
  // No place was given, so the caller owns the result: a borrowed one is
  // copied.
  while (result && !result.isKindIn(VariantValueStorageBase::kRValueKinds)) {
    ExprDest copyDest(context);
    result = emitCopyOfValue({result, expr}, copyDest);
    resetIfSpecified(copyDest, *this);
  }
  return result.getIfRValue();
}

BValue IREmitter::emitBValue(ASTExprAnd<AnyValue> value, ExprDest &dest) {
  AnyValue current = value.ir;
  if (DLValue deferred = current.getIfDLValue())
    current = deferred->emitLoad(dest, *this);
  else if (current.getIfUValue())
    current = emitCValue(value, dest);
  if (!current)
    return {};
  if (dest.isSpecified()) {
    AnyValue delivered = emitResult(current, value.expr, dest);
    if (!delivered)
      return {};
    return emitBValue({delivered, value.expr}, dest);
  }
  switch (current.getKind()) {
  case IRValueKind::MBPValue:
  case IRValueKind::PMBValue:
  case IRValueKind::PValue:
  case IRValueKind::SBValue:
    return current.getIfBValue();
  case IRValueKind::PMRValue:
    // A borrow of compile-time memory stays compile-time.
    return PMBValue::getFromPValue(
        getComptimeMemoryPayload(current.getIfCValue()));
  case IRValueKind::MRValue:
  case IRValueKind::MBValue:
  case IRValueKind::MLValue:
  case IRValueKind::RLValue:
    return MBValue(current.getMValueReference());
  case IRValueKind::SRValue: {
    ASTType type = current.getRValueTypeIfResolvable();
    if (type.isTrivial(value.expr->getLoc(), getSharedState()))
      return SBValue(current.getIfSRValue().get());
    MRValue temp = emitMRValue({current, value.expr}, dest.getContext());
    return temp ? BValue(MBValue(temp.get())) : BValue();
  }
  default:
    llvm_unreachable("unknown value kind");
  }
}

BValue IREmitter::emitBValue(ASTExprAnd<AnyValue> value, ExprContext context,
                             ASTType type) {
  // A borrowed value asked for as it is needs no delivery.
  if (!type && value.ir.isKindIn(VariantValueStorageBase::kBValueKinds))
    return value.ir.getIfBValue();
  ExprDest dest(type, context);
  BValue result = emitBValue(std::move(value), dest);
  resetIfSpecified(dest, *this);
  return result;
}

LValue IREmitter::emitLValue(ASTExprAnd<AnyValue> value, ExprDest &dest) {
  if (!value.ir) {
    dest.resetForError(*this);
    return {};
  }
  if (LValue place = value.ir.getIfLValue()) {
    if (!dest.isSpecified())
      return place;
    AnyValue delivered = emitResult(value.ir, value.expr, dest);
    LValue result = delivered.getIfLValue();
    assert((!delivered || result) && "a place is delivered as a place");
    return result;
  }
  ZarnInflightDiag diag = getSharedState().emitError(
      value.expr->getLoc(), "expression must be mutable");
  diag << getContextMessage(dest.getContext()) << value.expr->getRange();
  if (!explainElementWithoutSetter(diag, value.expr))
    explainReadOnlyName(diag, value.expr, decl);
  dest.resetForError(*this);
  return {};
}

/// The mark of a `ref` loop target that holds a copy of the element.
static constexpr llvm::StringLiteral kLoopElementCopyAttrName =
    "loopElementCopy";
/// The mark of a loop target written without `ref` or `var`.
static constexpr llvm::StringLiteral kPlainLoopTargetAttrName =
    "plainLoopTarget";
/// The name that a loop target's sequence is a part of.
static constexpr llvm::StringLiteral kLoopSourceAttrName = "loopSource";

void IREmitter::markLoopElementCopy(VarDeclOp var) {
  var->setAttr(kLoopElementCopyAttrName, mlir::UnitAttr::get(var.getContext()));
}

void IREmitter::markPlainLoopTarget(VarDeclOp var) {
  var->setAttr(kPlainLoopTargetAttrName, mlir::UnitAttr::get(var.getContext()));
}

void IREmitter::setLoopSource(VarDeclOp var, llvm::StringRef name) {
  var->setAttr(kLoopSourceAttrName,
               mlir::StringAttr::get(var.getContext(), name));
}

namespace {

/// What a name seen from a scope inside a function stands for there.
struct LocalName {
  /// The declaration, or null for a captured value or a name not found.
  ASTDecl *decl = nullptr;
  /// The scope the declaration was found in.
  ASTDecl *scope = nullptr;
  /// The capture of the closure the name lies in, when it is one.
  const Capture *capture = nullptr;
};

} // namespace

/// The name `name` looked up from `scope` out to the enclosing function.
static LocalName lookupLocalName(llvm::StringRef name, ASTDecl &scope) {
  ASTDecl *function = scope.getNearestDeclOfType<FnOp>();
  SharedState &state = scope.getState();
  for (ASTDecl *at = &scope; at; at = at->getParent()) {
    if (state.captureInstanceExistsInScope(*at, name))
      return {nullptr, at,
              &state.getCaptureRangeInScope(*at).find(name)->second};
    llvm::ArrayRef<ASTDecl *> found = at->lookupInCurrentScope(name);
    if (!found.empty())
      return {found.front(), at, nullptr};
    if (at == function)
      break;
  }
  return {};
}

/// Whether the reference a `ref` variable holds is known to be mutable
/// (or, with `isMutable` false, known to be read-only).
static bool holdsReferenceKnown(VarDeclOp var, bool isMutable) {
  auto held = llvm::dyn_cast<RefType>(var.getType().getElementType());
  return held && held.isMutableKnown(isMutable);
}

/// Whether `name` is known to be changeable where `scope` sees it; false
/// when it is read-only or nothing is known.
static bool isKnownMutableName(llvm::StringRef name, ASTDecl &scope) {
  LocalName found = lookupLocalName(name, scope);
  if (!found.decl)
    return false;
  if (const CValue *value = found.decl->getRuntimeValue())
    return value->isKindIn(VariantValueStorageBase::kLValueKinds);
  auto var = found.decl->getOpAs<VarDeclOp>();
  if (!var)
    return false;
  return var.getKind() == VarDeclKind::var ||
         (var.getKind() == VarDeclKind::ref && holdsReferenceKnown(var, true));
}

/// Adds to `diag` the notes on why `name`, seen from `scope`, is read-only,
/// when they can tell; without `diag`, only whether they would. `depth`
/// bounds the walk from a loop target to the sequence it reads.
static bool explainReadOnlyLocalName(ZarnInflightDiag *diag,
                                     llvm::StringRef name, ASTDecl &scope,
                                     unsigned depth) {
  LocalName found = lookupLocalName(name, scope);
  // A value a closure holds, moved or copied in, is read-only to its body.
  if (const Capture *capture = found.capture) {
    if (capture->convention != CaptureConvention::MovedVar &&
        capture->convention != CaptureConvention::Var)
      return false;
    if (diag)
      diag->attachNote(*found.scope)
          << "'" << name
          << "' is a value the closure holds: a call of the closure only "
             "reads it, so the body cannot change it; change a copy of "
             "its own ('var own = "
          << name << ".copy()')";
    return true;
  }
  if (!found.decl)
    return false;

  // An argument the function only reads: a borrow of the caller's value.
  if (const CValue *value = found.decl->getRuntimeValue()) {
    if (!*value || value->isKindIn(VariantValueStorageBase::kLValueKinds) ||
        !llvm::isa<mlir::BlockArgument>(value->getMlirValue()))
      return false;
    if (auto ref = llvm::dyn_cast<RefType>(value->getMlirValue().getType());
        ref && !ref.isMutableKnown(false))
      return false;
    if (!diag)
      return true;
    if (name == "self") {
      diag->attachNote(*found.decl)
          << "'self' is read-only in a method that takes it as 'self'; "
             "declare it 'mut self' to change the value the method is "
             "called on";
      return true;
    }
    std::string type = value->getRValueType().getAsString(
        ASTTypePrinterContext{&scope.getState(), {}, false});
    diag->attachNote(*found.decl)
        << "'" << name << "' is a read-only argument; declare it 'mut " << name
        << ": " << type << "' to change the caller's value, or 'var " << name
        << ": " << type << "' to change a copy of its own";
    return true;
  }

  auto var = found.decl->getOpAs<VarDeclOp>();
  if (!var)
    return false;
  if (var.getKind() == VarDeclKind::bound &&
      var->hasAttr(kLoopElementCopyAttrName)) {
    if (diag)
      diag->attachNote(var.getLoc())
          << "'" << var.getName()
          << "' holds a copy: this iterator hands out values, not "
             "references to the elements, so 'ref' cannot change them and "
             "the copy is read-only; write 'var' instead of 'ref' to "
             "change a copy of its own";
    return true;
  }

  // A loop target reads the elements of its sequence: a read-only sequence
  // hands out read-only elements, and a plain target only reads them.
  bool isBorrow =
      var.getKind() == VarDeclKind::ref && holdsReferenceKnown(var, false);
  bool isOwnCopy = var.getKind() == VarDeclKind::bound;
  if (!isBorrow && !isOwnCopy)
    return false;
  bool plain = var->hasAttr(kPlainLoopTargetAttrName);
  auto source = var->getAttrOfType<mlir::StringAttr>(kLoopSourceAttrName);
  // The sequence was read in the scope around the loop's own.
  ASTDecl *outer = found.scope->getParent();
  constexpr unsigned kMaxSourceDepth = 8;
  if (isBorrow && source && outer && depth < kMaxSourceDepth &&
      explainReadOnlyLocalName(nullptr, source.getValue(), *outer, depth + 1)) {
    if (diag) {
      diag->attachNote(var.getLoc())
          << "'" << var.getName() << "' refers to an element of '"
          << source.getValue() << "', which is read-only, so '" << var.getName()
          << "' is read-only too";
      explainReadOnlyLocalName(diag, source.getValue(), *outer, depth + 1);
    }
    return true;
  }
  if (!plain)
    return false;
  if (diag) {
    diag->attachNote(var.getLoc())
        << "'" << var.getName()
        << "' is a loop target without 'ref' or 'var', which only reads "
           "each element; write ";
    // Only a sequence known to be changeable hands out elements that a
    // `ref` target can change.
    if (isBorrow && source && outer &&
        isKnownMutableName(source.getValue(), *outer))
      *diag << "'ref " << var.getName()
            << "' to change the elements in place, or ";
    *diag << "'var " << var.getName() << "' to change a copy of its own";
  }
  return true;
}

const DeclRefNode *IREmitter::getNamedBase(const ExprNode *expr) {
  while (expr) {
    if (const auto *paren = llvm::dyn_cast<ParenNode>(expr))
      expr = paren->subExpr;
    else if (const auto *element = llvm::dyn_cast<SubscriptNode>(expr))
      expr = element->base;
    else if (const auto *attribute = llvm::dyn_cast<AttributeRefNode>(expr))
      expr = attribute->base;
    else
      break;
  }
  return llvm::dyn_cast_if_present<DeclRefNode>(expr);
}

void IREmitter::explainReadOnlyName(ZarnInflightDiag &diag,
                                    const ExprNode *expr, ASTDecl &scope) {
  // What changes a part of the target changes the target.
  if (const DeclRefNode *name = getNamedBase(expr))
    explainReadOnlyLocalName(&diag, name->name.name, scope, /*depth=*/0);
}

bool IREmitter::isTraitNamedAsType(ASTType type, SharedState &state) {
  return type && llvm::isa<TraitType>(SugarAttr::strip(type.getMlirType())) &&
         !ClosureEmitter::isClosureType(state, type.getMlirType());
}

bool IREmitter::explainElementWithoutSetter(ZarnInflightDiag &diag,
                                            const ExprNode *target) {
  const auto *element =
      llvm::dyn_cast_if_present<SubscriptNode>(target->getWithoutParens());
  if (!element || !builder)
    return false;
  ASTType baseType;
  emitExpressionWithoutEvaluatingIt(element->base, EC_Subscript,
                                    [&](CValue base, IREmitter &) {
                                      if (base)
                                        baseType = base.getRValueType();
                                    });
  if (!baseType || baseType.isTypeCheckErrorType() ||
      isMetaType(baseType.getMlirType()))
    return false;
  OverloadSet getters = OverloadSet::lookup(decl, baseType, "__getitem__",
                                            element, CallSyntax::kSubscript);
  OverloadSet setters = OverloadSet::lookup(decl, baseType, "__setitem__",
                                            element, CallSyntax::kSubscript);
  if (getters.getIsErroneous() || setters.getIsErroneous() ||
      getters.getFnDecls().empty() || !setters.getFnDecls().empty())
    return false;
  // A getter that returns a reference makes the element a place of its own.
  for (ASTDecl *getter : getters.getFnDecls()) {
    auto fn = getter->getOpAs<FnOp>();
    if (!fn || !fn.getFullSignature())
      return false;
    FuncType function =
        FnOrFnLiteralTypeGeneratorType::get(fn.getFullSignature())
            .getFuncType();
    if (bitEnumContainsAny(function.getFnEffects(), FnEffects::refresult))
      return false;
  }
  diag.attachNote(element->getLoc())
      << baseType
      << " has '__getitem__' but no '__setitem__' method; its elements can "
         "be read with '[]' but not assigned"
      << element->getRange();
  return true;
}

MRValue IREmitter::emitMRValue(ASTExprAnd<AnyValue> value, ExprContext context,
                               ASTType type) {
  const ExprNode *expr = value.expr;
  RValue owned = emitRValue(std::move(value), context, type);
  switch (owned.getKind()) {
  case IRValueKind::NullRepresentation:
    return {};
  case IRValueKind::MRValue:
    return owned.getIfMRValue();
  case IRValueKind::PValue:
  case IRValueKind::SRValue: {
    VarDeclOp temp = emitVarDecl("anonymous*", owned.getRValueType(),
                                 expr->getLocation(*this), VarDeclKind::synth);
    if (!temp)
      return {};
    ExprDest tempDest(LValue(MLValue(temp.getResult())), context);
    if (!emitRValue({AnyValue(owned), expr}, tempDest))
      resetIfSpecified(tempDest, *this);
    // A failed store has been reported; the temporary still stands for
    // the value.
    return MRValue(temp.getResult());
  }
  case IRValueKind::PMRValue:
    return reportComptimeMemory(*this, expr, context), MRValue();
  default:
    llvm_unreachable("unknown RValue");
  }
}

MBValue IREmitter::emitMBValue(ASTExprAnd<AnyValue> value, ExprContext context,
                               ASTType type) {
  const ExprNode *expr = value.expr;
  BValue borrowed = emitBValue(std::move(value), context, type);
  switch (borrowed.getKind()) {
  case IRValueKind::NullRepresentation:
    return {};
  case IRValueKind::MBValue:
    return borrowed.getIfMBValue();
  case IRValueKind::MBPValue:
    return MBValue(borrowed.getMValueReference());
  case IRValueKind::SBValue:
    assert(borrowed.getRValueType().isRegisterPassable(expr->getLoc(),
                                                       getSharedState()) &&
           "Cannot convert an SBValue to an MBValue");
    [[fallthrough]];
  case IRValueKind::PValue: {
    MRValue temp =
        emitMRValue({AnyValue(borrowed.getIfCValue()), expr}, context);
    return temp ? MBValue(temp.get()) : MBValue();
  }
  case IRValueKind::PMBValue:
    return reportComptimeMemory(*this, expr, context), MBValue();
  default:
    llvm_unreachable("unknown BValue");
  }
}

SRValue IREmitter::emitSRValue(ASTExprAnd<AnyValue> value, ExprContext context,
                               ASTType type) {
  const ExprNode *expr = value.expr;
  RValue owned = emitRValue(std::move(value), context, type);
  if (!owned)
    return {};
  if (owned.getKind() == IRValueKind::PMRValue)
    return reportComptimeMemory(*this, expr, context), SRValue();
  if (!owned.getRValueType().isRegisterPassable(expr->getLoc(),
                                                getSharedState())) {
    getSharedState().emitError(expr->getLoc(),
                               "cannot load non-register passable type into "
                               "SSA register (compiler bug, please report!)");
    return {};
  }
  if (SRValue reg = owned.getIfSRValue())
    return reg;
  if (MRValue memory = owned.getIfMRValue()) {
    if (!builder)
      return emitErrorForDynamicValueInParameter(expr), SRValue();
    return SRValue(
        LoadConsumeOp::create(*builder, expr->getLocation(*this), memory.get())
            .getResult());
  }
  PValue constant = owned.getIfPValue();
  assert(constant && "must be PValue if register-passable and not SRValue");
  return emitPValueToSRValue({constant, expr}, context);
}

mlir::TypedAttr IREmitter::emitOriginOf(ASTExprAnd<CValue> value) {
  if (PValue comptime = value.ir.getIfPValue())
    if (mlir::TypedAttr origin =
            ASTType::extractOriginOf(comptime.get(), &getSharedState()))
      return origin;
  mlir::Value ref = emitRefValue({AnyValue(std::move(value.ir)), value.expr},
                                 EC_OriginSpecifier);
  if (!ref)
    return {};
  auto refType = llvm::dyn_cast<RefType>(ref.getType());
  return refType ? refType.getOrigin() : mlir::TypedAttr();
}

mlir::Value IREmitter::emitRefValue(ASTExprAnd<AnyValue> value,
                                    ExprContext context) {
  AnyValue current = value.ir;
  if (!current)
    return {};
  if (DLValue deferred = current.getIfDLValue()) {
    ExprDest loadDest(context);
    current = deferred->emitLoad(loadDest, *this);
    if (!current) {
      resetIfSpecified(loadDest, *this);
      return {};
    }
  }
  if (isComptimeMemory(current))
    return reportComptimeMemory(*this, value.expr, context), mlir::Value();
  if (current.isMValue())
    return current.getMValueReference();
  ZarnInflightDiag diag =
      getSharedState().emitError(value.expr->getLoc(), "value");
  if (CValue concrete = current.getIfCValue())
    diag << " of type " << concrete.getRValueType();
  diag << " doesn't have a memory origin" << getContextMessage(context)
       << value.expr->getRange();
  return {};
}

PValue IREmitter::emitPValue(ASTExprAnd<AnyValue> value, ExprContext context,
                             ASTType type) {
  ParamModeScope scope(*this, context);
  AnyValue current = value.ir;
  if (type) {
    current = emitRValue({current, value.expr}, context, type);
    if (!current)
      return {};
  }
  current = emitCValue({current, value.expr}, context, type);
  if (DLValue deferred = current.getIfDLValue()) {
    ExprDest loadDest(context);
    current = deferred->emitLoad(loadDest, *this);
    if (!current)
      resetIfSpecified(loadDest, *this);
  }
  if (!current)
    return {};
  if (PValue constant = current.getIfPValue())
    return constant;
  return emitErrorForDynamicValueInParameter(value.expr);
}

mlir::LogicalResult IREmitter::emitDestructuringPValue(PValue value,
                                                       const ExprNode *expr) {
  ParamModeScope scope(*this);
  return expr->emitDestructuringPValue(value, *this);
}

bool IREmitter::reportUnboundClosureParam(FnTypeGeneratorType generator,
                                          const ExprNode *expr) {
  SharedState &state = getSharedState();
  llvm::ArrayRef<mlir::Type> types = generator.getInputParamTypes();
  llvm::ArrayRef<PogMetadataAttr> pogs;
  if (PogListAttr list = generator.getParamListAttrs())
    pogs = list.getPogs();
  for (auto [type, pog] : llvm::zip(types, pogs)) {
    if (ASTType(type).isSingleton(state))
      continue;
    ZarnInflightDiag diag = state.emitError(
        expr->getLoc(), "cannot use parametric function as a runtime closure");
    diag << expr->getRange();
    diag.attachNote(expr->getLoc())
        << "parameter "
        << mlir::TypedAttr(ParamDeclRefAttr::get(pog.getName(), type))
        << " of type " << ASTType(type) << " is not bound";
    return true;
  }
  return false;
}

SRValue IREmitter::emitPValueToSRValue(ASTExprAnd<PValue> value,
                                       ExprContext context) {
  if (!value.ir)
    return {};
  const ExprNode *expr = value.expr;
  SharedState &state = getSharedState();
  if (!builder)
    return emitErrorForDynamicValueInParameter(expr), SRValue();
  mlir::TypedAttr attr = value.ir.get();
  ASTType type = attr.getType();
  mlir::Location loc = expr->getLocation(*this);
  if (isTypeExpr(attr) && !llvm::isa<ModuleAttr>(SugarAttr::strip(attr))) {
    auto diag = state.emitError(expr->getLoc(),
                                "dynamic type values not permitted yet");
    if (context == EC_CallArgument)
      diag << "; try passing types as a parameters instead of arguments";
    else if (context == EC_VarInitializer)
      diag << "; try creating a 'comptime' instead of a 'var'";
    diag << expr->getRange();
    return {};
  }
  if (type.containsUnmaterializableOrigins(state)) {
    ZarnInflightDiag diag = state.emitError(
        expr->getLoc(), "cannot materialize compile-time value of type ");
    diag << type << " to a runtime value" << expr->getRange();
    diag.attachNote(expr->getLoc())
        << "the type contains an origin referring to a compile-time value";
    return {};
  }
  if (auto generator =
          llvm::dyn_cast<FnTypeGeneratorType>(SugarAttr::strip(type))) {
    if (reportUnboundClosureParam(generator, expr))
      return {};
    if (bitEnumContainsAny(generator.getBody().getFnEffects(),
                           FnEffects::capturing)) {
      state.emitError(expr->getLoc(), "TODO: capturing closures cannot be "
                                      "materialized as runtime values");
      return {};
    }
    return SRValue(CreateClosureOp::create(*builder, loc, mlir::Type(type),
                                           attr, mlir::ValueRange())
                       .getResult());
  }
  llvm::SMLoc smLoc = expr->getLoc();
  if (type.isTrivial(smLoc, state))
    return SRValue(ParamConstantOp::create(*builder, loc, attr).getResult());
  if (context != EC_DefaultCallArgument &&
      !type.isImplicitlyCopyable(smLoc, state, &decl)) {
    if (llvm::isa<ModuleType>(SugarAttr::strip(type))) {
      state.emitError(smLoc, "cannot use package name ")
          << type << " as a runtime value" << expr->getRange();
      return {};
    }
    Q::SourceRange range = expr->getRange();
    ZarnInflightDiag diag =
        state.emitError(smLoc, "cannot materialize comptime value of type ");
    diag << type << " to runtime because it is not 'ImplicitlyCopyable'"
         << range;
    diag.attachNote(smLoc)
        << "use 'materialize' to explicitly materialize the value"
        << Q::FixIt::insertBeforeToken(range.getStart(), "materialize[")
        << Q::FixIt::insertAfterToken(range.getEnd(), "]()", state);
    return {};
  }
  return SRValue(ParamMaterializeOp::create(*builder, loc, attr).getResult());
}

//===----------------------------------------------------------------------===//
// Expressions
//===----------------------------------------------------------------------===//

/// How deeply expression emission is nested on this thread. Emitting a
/// node emits its operands first, and a chain of operators nests as deep as
/// it is long without a bracket, so the depth is bounded here rather than
/// by the stack.
static thread_local unsigned emissionDepth = 0;
/// Whether the outermost expression being emitted was reported too deep:
/// the levels above may try their operands again, and one report is enough.
static thread_local bool reportedTooDeep = false;
static constexpr unsigned kMaxEmissionDepth = 4096;
/// The stack a level of emission keeps free for the work between it and the
/// next level (overload resolution, conversions, compile-time evaluation):
/// the compiler's stack holds the deepest allowed nest of every kind, and a
/// smaller one (a worker's) ends with the same error.
static constexpr size_t kEmissionStackReserve = size_t(1) << 20;

IndependentEmissionDepth::IndependentEmissionDepth()
    : depth(std::exchange(emissionDepth, 0)), reported(reportedTooDeep) {}

IndependentEmissionDepth::~IndependentEmissionDepth() {
  emissionDepth = depth;
  reportedTooDeep = reported;
}

AnyValue IREmitter::emitExpr(const ExprNode *expr, ExprDest &dest) {
  assert(expr && "cannot emit a null node");
  if (emissionDepth == 0)
    reportedTooDeep = false;
  if (emissionDepth >= kMaxEmissionDepth ||
      Q::getRemainingStack() < kEmissionStackReserve) {
    if (!std::exchange(reportedTooDeep, true))
      getSharedState().emitError(expr->getLoc(),
                                 "expression is too deep; the limit is " +
                                     llvm::Twine(kMaxEmissionDepth) +
                                     " nested operators; split it into several "
                                     "statements");
    dest.resetForError(*this);
    return {};
  }
  ++emissionDepth;
  auto leave = llvm::scope_exit([] { --emissionDepth; });
  AnyValue value = expr->emitIR(dest, *this);
  if (!value)
    dest.resetForError(*this);
  return value;
}

AnyValue IREmitter::emitExpr(const ExprNode *expr, ExprContext context,
                             ASTType expected) {
  ExprDest dest(expected, context);
  AnyValue value = emitExpr(expr, dest);
  resetIfSpecified(dest, *this);
  return value;
}

RValue IREmitter::emitExprRValue(const ExprNode *expr, ExprContext context,
                                 ASTType type) {
  AnyValue value = emitExpr(expr, context, type);
  return emitRValue({value, expr}, context, type);
}

CValue IREmitter::emitExprCValue(const ExprNode *expr, ExprContext context,
                                 ASTType type) {
  AnyValue value = emitExpr(expr, context, type);
  return emitCValue({value, expr}, context);
}

SRValue IREmitter::emitExprSRValue(const ExprNode *expr, ExprContext context,
                                   ASTType type) {
  AnyValue value = emitExpr(expr, context, type);
  return emitSRValue({value, expr}, context, type);
}

PValue IREmitter::emitExprPValue(const ExprNode *expr, ExprContext context,
                                 ASTType type) {
  ParamModeScope scope(*this, context);
  AnyValue value = emitExpr(expr, context, type);
  return emitPValue({value, expr}, context);
}

LValue IREmitter::emitExprLValue(const ExprNode *expr, ExprDest &dest) {
  AnyValue value = emitExpr(expr, dest);
  if (!value)
    return {};
  return emitLValue({value, expr}, dest);
}
