//===- ClosureCaptures.cpp - Captured values of closures ------------------===//
//
// While a closure's body is resolved, each outer name it uses is captured:
// the outer value is materialised just before the closure's function in the
// way the capture convention asks, and a declaration of the same name
// inside the closure stands for it from then on.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/ASTDecl.h"
#include "BROX/ZarnParser/ASTType.h"
#include "BROX/ZarnParser/ClosureEmitter.h"
#include "BROX/ZarnParser/DeclResolver.h"
#include "BROX/ZarnParser/ExprDest.h"
#include "BROX/ZarnParser/ExprNodes.h"
#include "BROX/ZarnParser/IREmitter.h"
#include "BROX/ZarnParser/SharedState.h"

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

namespace {

/// `name` in `scope`'s own table, parents not consulted. A name listed more
/// than once cannot be captured unambiguously.
std::pair<ASTDecl *, bool> partialLookup(mlir::StringAttr name, ASTDecl &scope,
                                         llvm::SMLoc loc) {
  ASTDecl::NameTable *table = scope.getNameTable();
  if (!table)
    return {nullptr, true};
  auto it = table->find(name);
  if (it == table->end() || it->second.empty())
    return {nullptr, true};
  if (it->second.size() == 1)
    return {it->second.front(), true};
  scope.getState().emitError(loc, "ambiguous captured value: " +
                                      name.getValue());
  return {nullptr, false};
}

/// Whether names used by a closure nested in `enclosing` are looked up
/// directly rather than captured through `enclosing` first: `enclosing` is
/// not itself a closure.
bool searchesDirectly(FnOp enclosing) {
  if (!enclosing->getParentOfType<FnOp>() || enclosing.getParamDeclAttr())
    return true;
  FuncType body = enclosing.getFuncTypeGenerator().getBody();
  return body &&
         bitEnumContainsAll(body.getFnEffects(), FnEffects::capturing);
}

/// The declaration `name` denotes where the closure `closure` stands, or
/// null after a report.
ASTDecl *findCapturedDecl(ASTDecl &closure, ASTDecl &enclosing,
                          mlir::StringAttr name, llvm::SMLoc loc) {
  SharedState &state = closure.getState();
  if (searchesDirectly(enclosing.getOpAs<FnOp>())) {
    for (ASTDecl *scope = &closure; scope; scope = scope->getParent()) {
      auto [hit, ok] = partialLookup(name, *scope, loc);
      if (!ok)
        return nullptr;
      if (!hit)
        continue;
      if (scope != &closure && !hit->getOp() && hit->getCompiledValue()) {
        state.emitError(loc, "value " + name.getValue() +
                                 " is a parameter and does not need a "
                                 "capture convention");
        return nullptr;
      }
      return hit;
    }
    state.emitError(loc, "reference to an unknown value: " + name.getValue());
    return nullptr;
  }
  for (ASTDecl *scope = closure.getParent(); scope;
       scope = scope->getParent()) {
    auto [hit, ok] = partialLookup(name, *scope, loc);
    if (!ok)
      return nullptr;
    if (hit)
      return hit;
    if (scope == &enclosing)
      break;
  }
  // The enclosing closure captures the name first; this one captures what
  // that capture declares.
  return ClosureEmitter::addCaptureValue(state, enclosing, name.getValue(),
                                         loc);
}

/// The run-time value `decl` holds; null after a report.
CValue getCapturableValue(ASTDecl &decl, mlir::StringAttr name,
                          llvm::SMLoc loc, IREmitter &emitter) {
  if (const CValue *value = decl.getRuntimeValue())
    if (*value)
      return *value;
  if (auto var = decl.getOpAs<VarDeclOp>()) {
    mlir::Value ref = var.getResult();
    if (var.getKind() == VarDeclKind::ref)
      ref = RefLoadOp::create(emitter.getBuilder(),
                              decl.getState().translateLocation(loc), ref)
                .getResult();
    return CValue::getMValueForRef(ref);
  }
  decl.getState().emitError(loc, "'" + name.getValue() +
                                     "' does not name a capturable value");
  return {};
}

RefType getRefTypeOf(const CValue &value) {
  mlir::Value ir = value.getMlirValue();
  return ir ? llvm::dyn_cast<RefType>(ir.getType()) : RefType();
}

/// `value` retyped to what the scope's assumptions refine its type to.
CValue refineWithAssumptions(CValue value, IREmitter &emitter) {
  ASTType type = value.getRValueType();
  mlir::Type refined =
      maybeRefineTypeWithAssumptions(type.getMlirType(), emitter.getDecl());
  if (!refined || refined == type.getMlirType())
    return value;
  if (RefType ref = getRefTypeOf(value))
    refined = ref.getWithElement(refined);
  return emitter.rebindValue({value, nullptr}, refined);
}

const char *getConventionKeyword(CaptureConvention convention) {
  return convention == CaptureConvention::Mut ? "'mut'" : "'ref'";
}

/// The value a closure stores for `value` under `convention`, which may
/// become `TrivialCopy`; null after a report.
CValue materializeCapture(CValue value, CaptureConvention &convention,
                          mlir::StringAttr name, llvm::SMLoc loc,
                          ASTDecl &closure, FnOp enclosingFn,
                          IREmitter &emitter) {
  SharedState &state = closure.getState();
  llvm::StringRef text = name.getValue();
  if (convention == CaptureConvention::MovedVar ||
      convention == CaptureConvention::Var) {
    value = refineWithAssumptions(value, emitter);
    if (!value)
      return {};
  }
  switch (convention) {
  case CaptureConvention::MovedVar: {
    if (!value.getRValueType().isMovable(loc, state, &closure)) {
      state.emitError(loc, "Cannot capture " + text +
                               " by move because the type is not movable");
      return {};
    }
    if (value.getIfBValue()) {
      state.emitError(loc, "Cannot capture " + text +
                               " by move because the value is read only");
      return {};
    }
    if (getRefTypeOf(value))
      return value;
    return emitter.emitMRValue({value, nullptr}, EC_Capture);
  }
  case CaptureConvention::Var: {
    ASTType type = value.getRValueType();
    if (type.isTrivial(loc, state)) {
      convention = CaptureConvention::TrivialCopy;
      if (!getRefTypeOf(value))
        return value;
      return emitter.emitRValue({value, nullptr}, EC_Capture);
    }
    if (RefType ref = getRefTypeOf(value);
        ref && ref.getMutabilityClass() == MutabilityClass::Immutable) {
      mlir::Location at =
          state.translateLocation(closure.getLoc());
      if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
        at = debugInfo->createScopedLoc(at);
      value = MBValue(
          RefImmutOp::create(emitter.getBuilder(), at, value.getMlirValue())
              .getResult());
    }
    ExprDest dest(type, EC_Capture);
    LValue temporary = dest.getLValueForResult(loc, type, /*ownTypeWins=*/true,
                                               /*memoryOnly=*/true, emitter);
    if (!temporary)
      return {};
    if (!emitter.emitStoreToLValue({value, nullptr}, temporary, EC_Capture))
      return {};
    if (!type.isCopyable(loc, state, /*implicit=*/false, &closure)) {
      state.emitError(loc, "cannot capture " + text +
                               " by copy because it is not copyable.");
      return {};
    }
    return CValue(temporary);
  }
  case CaptureConvention::Mut:
  case CaptureConvention::Imm:
  case CaptureConvention::Ref: {
    RefType ref = getRefTypeOf(value);
    if (!ref) {
      if (convention == CaptureConvention::Imm)
        return value;
      state.emitError(loc, "register passible value '" + text +
                               "' can not be captured by " +
                               getConventionKeyword(convention) +
                               ". Do you mean 'imm'?");
      return {};
    }
    MutabilityClass mutability = ref.getMutabilityClass();
    if (convention == CaptureConvention::Ref ||
        (convention == CaptureConvention::Mut &&
         mutability == MutabilityClass::Mutable) ||
        (convention == CaptureConvention::Imm &&
         mutability == MutabilityClass::Immutable))
      return value;
    if (mutability == MutabilityClass::Immutable) {
      state.emitError(loc, "Cannot capture " + text +
                               " by mut because it could be immutable");
      return {};
    }
    if (mutability == MutabilityClass::Unknown) {
      if (convention == CaptureConvention::Imm)
        return value;
      state.emitError(loc, "register passible value '" + text +
                               "' can not be captured by 'mut'. Do you mean "
                               "'imm'?");
      return {};
    }
    return MBValue(RefImmutOp::create(emitter.getBuilder(), enclosingFn.getLoc(),
                                      value.getMlirValue())
                       .getResult());
  }
  case CaptureConvention::TrivialCopy:
    llvm::report_fatal_error("trivial copy is derived from by-copy, not parsed");
  case CaptureConvention::Unwritten:
    break;
  }
  state.emitError(loc,
                  "Could not infer capture convention of the captured value " +
                      text);
  return {};
}

} // namespace

ASTDecl *ClosureEmitter::addCaptureValue(ASTDecl &fnDecl, llvm::SMLoc loc,
                                         llvm::StringRef name,
                                         CaptureConvention convention,
                                         IREmitter &emitter, ASTDecl *parent) {
  SharedState &state = fnDecl.getState();
  mlir::StringAttr nameAttr = mlir::StringAttr::get(state.getContext(), name);
  if (state.captureInstanceExistsInScope(fnDecl, name)) {
    llvm::ArrayRef<ASTDecl *> found = fnDecl.lookupInCurrentScope(nameAttr);
    if (found.size() != 1)
      llvm::report_fatal_error("a recorded capture must be declared once in "
                               "its closure");
    return found.front();
  }

  auto closureFn = fnDecl.getOpAs<FnOp>();
  if (!closureFn)
    llvm::report_fatal_error("a captured value belongs to a closure function");
  ASTDecl *enclosing =
      fnDecl.getParent() ? fnDecl.getParent()->getNearestDeclOfType<FnOp>()
                         : nullptr;
  if (!enclosing)
    llvm::report_fatal_error("a closure captures from an enclosing function");

  ASTDecl *outer = findCapturedDecl(fnDecl, *enclosing, nameAttr, loc);
  if (!outer)
    return nullptr;
  // A name the closure declares itself needs no capture.
  if (outer->getParent() == &fnDecl || outer == &fnDecl)
    return outer;

  auto enclosingFn = enclosing->getOpAs<FnOp>();
  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    debugScope =
        Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, enclosingFn.getLocScope());

  CValue value = getCapturableValue(*outer, nameAttr, loc, emitter);
  if (!value)
    return nullptr;
  CValue captured = materializeCapture(value, convention, nameAttr, loc, fnDecl,
                                       enclosingFn, emitter);
  if (!captured)
    return nullptr;

  ASTDecl *decl = state.getDeclResolver().addFullyResolvedDecl(
      DeclValue(captured), nameAttr, fnDecl.getLoc(),
      parent ? parent : &fnDecl);
  state.addCaptureToScope(fnDecl, outer,
                          Capture{AnyValue(captured), convention,
                                  nameAttr.getValue()});
  return decl;
}

ASTDecl *ClosureEmitter::addCaptureValue(SharedState &state, ASTDecl &fnDecl,
                                         llvm::StringRef name,
                                         llvm::SMLoc loc) {
  ASTDecl *enclosing = fnDecl.getParent();
  if (!enclosing)
    llvm::report_fatal_error("a closure captures from an enclosing function");
  IREmitter emitter(*enclosing, mlir::OpBuilder(fnDecl.getOp()));
  return addCaptureValue(fnDecl, loc, name,
                         state.defaultCaptureConventionInScope(fnDecl), emitter,
                         /*parent=*/nullptr);
}

MLValue
ClosureEmitter::emitClosure(ASTDecl &fileModule, ASTDecl &nestedFnDecl,
                            llvm::ArrayRef<Capture> captures,
                            TraitDeclOp closureTrait, mlir::Location loc,
                            bool copyable, FnTypeGeneratorType signature,
                            llvm::ArrayRef<ParamDeclRefAttr> paramRefs) {
  shared.emitError(loc, "TODO: closure instances are not emitted yet");
  return {};
}
