//===- ExprNodesNames.cpp - Bare names in expressions ---------------------===//
//
// A bare name is looked up from the emitter's declaration outward and becomes
// a variable's place, an argument's value, an overload set, an alias value or
// a module, or declares a new variable when it is a pattern or the target of
// an assignment to an unknown name.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Closures/Captures.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/IRValues.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Parse/Signatures.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/DebugInfo/IR/DebugInfoUtils.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/StringSwitch.h"

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using llvm::StringRef;
using Result = ExprNode::ELVIITResult;

namespace {

/// The inputs every step of one lookup reads.
struct Lookup {
  StringRef name;
  const ExprNode *node;
  ASTDecl &scope;
  ExprDest &dest;
  IREmitter &emitter;
  bool speculative;

  SharedState &state() const { return emitter.getSharedState(); }
  SMLoc loc() const { return node->getLoc(); }

  Result deliver(CValue value) const {
    if (!value)
      return AnyValue();
    return emitter.emitCResult(std::move(value), node, dest);
  }
  /// The initializer type of a destination that is to declare a variable,
  /// null for any other destination.
  ASTType initializerType() const {
    const auto *init = dest.getIf<LValueInitializerType>();
    return init ? init->type : ASTType();
  }
};

bool isInFunction(ASTDecl &scope) {
  return scope.getNearestDeclOfType<FnOp>() != nullptr;
}

Result emitPatternDecl(const Lookup &lookup) {
  if (lookup.speculative)
    return lookup.node;
  SharedState &state = lookup.state();
  const auto *init = lookup.dest.getIf<LValueInitializerType>();
  if (init && init->type && lookup.emitter.hasBuilder() &&
      isInFunction(lookup.scope)) {
    VarDeclKind kind;
    switch (lookup.dest.getPatternDeclKind()) {
    case PatternDeclKind::kVar:
      kind = VarDeclKind::var;
      break;
    case PatternDeclKind::kRef:
      kind = VarDeclKind::ref;
      break;
    case PatternDeclKind::kForBinding:
      kind = VarDeclKind::bind;
      break;
    default:
      llvm_unreachable("unhandled pattern decl kind");
    }
    mlir::Type type = init->type;
    if (kind != VarDeclKind::var)
      type = RefType::getAnyOrigin(type, /*isMutable=*/true);
    VarDeclOp var = lookup.emitter.emitVarDecl(
        lookup.name, type, state.translateLocation(lookup.loc()), kind);
    if (!var)
      return AnyValue();
    if (kind == VarDeclKind::bind)
      IREmitter::markPlainLoopTarget(var);
    ASTDecl *decl = state.getDeclResolver().addFullyResolvedDecl(
        var.getOperation(), lookup.name, lookup.loc(), &lookup.scope);
    state.notifyListenerOnVariableDecl(*decl, lookup.loc());
    if (kind == VarDeclKind::var)
      return lookup.deliver(MLValue(var.getResult()));
    return lookup.deliver(RLValue(var.getResult()));
  }
  if (init && init->type)
    state.emitError(lookup.loc(), "cannot declare '")
        << lookup.name << "' in this context" << lookup.node->getRange();
  else
    state.emitError(lookup.loc(), "cannot declare '")
        << lookup.name << "' without a contextual type from its initializer"
        << lookup.node->getRange();
  return AnyValue();
}

/// Whether one of `decls` is the emitter's function's own: a variable, or
/// a name declared by the function or by a scope inside its body (the
/// scope of what a compile-time assertion established), rather than by an
/// enclosing scope.
bool isLocal(llvm::ArrayRef<ASTDecl *> decls, const IREmitter &emitter) {
  ASTDecl &current = emitter.getDecl();
  ASTDecl *function = current.getNearestDeclOfType<FnOp>();
  for (ASTDecl *decl : decls) {
    if (decl->getOpAs<VarDeclOp>())
      return true;
    for (ASTDecl *scope = &current; scope; scope = scope->getParent()) {
      if (decl->getParent() == scope)
        return true;
      if (scope == function)
        break;
    }
  }
  return false;
}

/// Assignment to an unknown name in a function body: deprecated, but still
/// declares the variable at the function's declaration point.
Result emitImplicitDecl(const Lookup &lookup) {
  IREmitter &emitter = lookup.emitter;
  SharedState &state = lookup.state();
  bool tupleContext = lookup.dest.getContext() == EC_TupleElement;
  bool inBody = (emitter.hasBuilder() &&
                 emitter.getBuilder().getInsertionBlock() !=
                     emitter.getDeclBuilder().getInsertionBlock()) ||
                lookup.dest.getAdvisesVarInBody() ||
                (tupleContext && lookup.dest.getTupleAdvisesVarInBody());
  {
    auto diag = state.emitWarning(lookup.loc(), "implicit declaration of '")
                << lookup.name << "' is deprecated; ";
    if (inBody)
      diag << "declare it with 'var' in the function body";
    else if (tupleContext)
      diag << "add 'var' before the assignment target";
    else
      diag << "add 'var' before the name";
    diag << lookup.node->getRange();
    if (!inBody && !tupleContext)
      diag << Q::FixIt::insertBeforeToken(lookup.loc(), "var ");
  }

  ASTDecl *function = lookup.scope.getNearestDeclOfType<FnOp>();
  ASTDecl &owner = function ? *function : lookup.scope;
  // The declaration point lies outside the scope the debug information of
  // the function would otherwise give the variable.
  mlir::Location location = state.translateLocation(lookup.loc());
  if (function)
    if (auto scope = Q::DebugInfo::extractScope(function->getOp()))
      location = mlir::FusedLoc::get(location.getContext(), {location}, scope);
  VarDeclOp var = emitter.emitVarDeclAtDeclPoint(
      lookup.name, lookup.initializerType(), location, VarDeclKind::imp);
  if (!var)
    return AnyValue();
  ASTDecl *decl = state.getDeclResolver().addFullyResolvedDecl(
      var.getOperation(), lookup.name, lookup.loc(), &owner);
  state.notifyListenerOnVariableDecl(*decl, lookup.loc());
  return lookup.deliver(MLValue(var.getResult()));
}

/// Whether a nested function gets its captures from the closure emitter
/// rather than recorded in the shared state.
bool usesClosurePipeline(FnOp fn) {
  mlir::Operation *parent = fn->getParentOp();
  if (!parent || (!parent->getParentOfType<FnOp>() && !llvm::isa<FnOp>(parent)))
    return false;
  if (fn.getParamDecl())
    return false;
  auto type = llvm::dyn_cast_if_present<Q::BROX::FuncType>(
      fn.getFuncTypeGenerator().getBody());
  if (!type)
    return true;
  return (type.getFnEffects() & Q::BROX::FnEffects::capturing) !=
         Q::BROX::FnEffects::capturing;
}

bool isNestedIn(const ASTDecl &decl, const ASTDecl &ancestor) {
  for (const ASTDecl *parent = decl.getParent(); parent;
       parent = parent->getParent())
    if (parent == &ancestor)
      return true;
  return false;
}

/// The struct a struct or extension declaration stands for, and whether it
/// could be told; none for other declarations.
std::pair<ASTDecl *, bool> getTargetStructDecl(ASTDecl &decl,
                                               IREmitter &emitter) {
  if (decl.getOpAs<StructDeclOp>())
    return {&decl, true};
  auto extension = decl.getOpAs<ExtensionDeclOp>();
  if (!extension)
    return {nullptr, true};
  DeclResolver &resolver = emitter.getSharedState().getDeclResolver();
  if (!resolver.resolve(&decl, DeclResolvedness::signature, decl.getLoc()))
    return {&decl, false};
  mlir::SymbolRefAttr target = extension.getTargetStructAttr();
  if (!target)
    llvm::report_fatal_error("extension resolved without a target struct");
  return {resolver.getDeclForTypeSymbol(target), true};
}

/// Several declarations that are not all functions: the name cannot stand
/// for any one of them.
Result reportAmbiguous(const Lookup &lookup, llvm::ArrayRef<ASTDecl *> decls) {
  auto diag = lookup.state().emitError(lookup.loc(), "ambiguous reference to '")
              << lookup.name << "'" << lookup.node->getRange();
  for (ASTDecl *decl : decls)
    diag.attachNote(*decl) << "candidate '" << lookup.name << "' declared here";
  return AnyValue();
}

/// A struct parameter named bare inside its struct still yields its value,
/// but is to be read through Self in code. The types of the struct's
/// fields and member signatures name it bare.
void reportUnqualifiedStructParam(const Lookup &lookup, ASTDecl &decl) {
  auto ref = llvm::dyn_cast<Q::BROX::ParamDeclRefAttr>(decl.getCompiledValue());
  if (!ref)
    return;
  ASTDecl *owner = decl.lookupParamReference(ref).decl;
  if (!owner || !owner->getOpAs<StructDeclOp>() ||
      owner->getResolvedness() == DeclResolvedness::unparsed ||
      !lookup.emitter.hasBuilder() || !owner->getTypeDeclSelf())
    return;
  auto diag =
      lookup.state().emitError(lookup.loc(), "unqualified access to struct "
                                             "parameter '")
      << lookup.name << "'; use 'Self." << lookup.name << "' instead"
      << Q::FixIt::replaceToken(lookup.loc(), ("Self." + lookup.name).str());
  for (ASTDecl *declared : owner->lookupInCurrentScope(lookup.name))
    diag.attachNote(declared->getLoc())
        << "parameter '" << lookup.name << "' declared here";
}

Result emitFound(const Lookup &lookup, llvm::ArrayRef<ASTDecl *> decls) {
  SharedState &state = lookup.state();
  IREmitter &emitter = lookup.emitter;
  state.notifyListenerOnRef(decls, lookup.name, lookup.node);

  if (decls.front()->getOpAs<FnOp>()) {
    for (ASTDecl *decl : decls)
      if (!decl->getOpAs<FnOp>())
        return reportAmbiguous(lookup, decls);
    OverloadSet set(lookup.name, decls,
                    ParamBindings(emitter.getDecl(), lookup.node),
                    CallSyntax::kDirectCall);
    return emitter.emitResult(
        AnyValue(OverloadSetUValue::create(std::move(set))), lookup.node,
        lookup.dest);
  }
  // A struct and its extensions stand for the struct; declarations of two
  // different structs cannot stand together.
  ASTDecl *targetStruct = nullptr;
  if (llvm::isa_and_present<StructDeclOp, ExtensionDeclOp>(
          decls.front()->getOp())) {
    for (ASTDecl *decl : llvm::reverse(decls)) {
      auto [target, ok] = getTargetStructDecl(*decl, emitter);
      if (!ok)
        return AnyValue();
      if (target && targetStruct && target != targetStruct)
        return reportAmbiguous(lookup, decls);
      if (target)
        targetStruct = target;
    }
    assert(targetStruct && "a struct or extension stands for a struct");
    decls = llvm::ArrayRef<ASTDecl *>(targetStruct);
  }
  if (decls.size() > 1)
    return reportAmbiguous(lookup, decls);

  ASTDecl &decl = *decls.front();
  checkDeclUsageWarnings(decl, lookup.loc(), emitter.getDecl(), state,
                         lookup.node->getRange(), CallSyntax::kDirectCall,
                         SMLoc());
  mlir::Operation *op = decl.getOp();
  if (auto alias = llvm::dyn_cast_if_present<AliasDeclOp>(op)) {
    PValue value =
        resolveAliasReference(alias, lookup.name, {}, lookup.loc(), emitter);
    return lookup.deliver(value ? CValue(value) : CValue());
  }
  if (auto structOp = llvm::dyn_cast_if_present<StructDeclOp>(op))
    return lookup.deliver(
        CValue(PValue(mlir::Type(structOp.bindReference({})))));
  if (auto trait = llvm::dyn_cast_if_present<TraitDeclOp>(op))
    return lookup.deliver(
        CValue(PValue(mlir::Type(trait.getCanonicalTrait()))));
  if (llvm::isa_and_present<ImportOp, FileModuleOp, PackageOp>(op)) {
    auto module = ModuleAttr::get(ModuleType::get(decl.getSymbolRef()));
    return lookup.deliver(PValue(mlir::cast<mlir::TypedAttr>(module)));
  }
  if (!op && decl.getCompiledValue()) {
    reportUnqualifiedStructParam(lookup, decl);
    return lookup.deliver(PValue(decl.getCompiledValue()));
  }

  // A run-time value. One declared outside the function that reads it is
  // captured: recorded for a capturing function, captured by the closure
  // emitter under a closure's default convention, refused for a closure
  // that names no convention for it.
  ASTDecl *function = lookup.scope.getNearestDeclOfType<FnOp>();
  bool recordCapture = false;
  ASTDecl *source = &decl;
  if (function && !isNestedIn(decl, *function)) {
    if (!usesClosurePipeline(function->getOpAs<FnOp>())) {
      recordCapture = true;
    } else if (!state.captureInstanceExistsInScope(*function, lookup.name)) {
      if (state.defaultCaptureConventionInScope(*function) !=
          CaptureConvention::Unwritten) {
        source = ClosureEmitter::addCaptureValue(state, *function, lookup.name,
                                                 lookup.loc());
        if (!source)
          return AnyValue();
        op = source->getOp();
      } else if (emitter.hasBuilder()) {
        state.emitError(
            lookup.loc(),
            "Could not infer capture convention of the captured value ")
            << lookup.name
            << "; name it in the function's captures, e.g. '{imm "
            << lookup.name << "}'";
        return AnyValue();
      }
    }
  }
  CValue value;
  if (const CValue *argument = source->getRuntimeValue()) {
    value = *argument;
  } else if (auto var = llvm::dyn_cast_if_present<VarDeclOp>(op)) {
    if (var.getKind() == VarDeclKind::bound) {
      value = MBValue(var.getResult());
    } else if (var.getKind() == VarDeclKind::ref) {
      if (!emitter.hasBuilder()) {
        emitter.emitErrorForDynamicValueInParameter(lookup.node);
        return AnyValue();
      }
      auto load = RefLoadOp::create(emitter.getBuilder(),
                                    state.translateLocation(lookup.loc()),
                                    var.getResult());
      value = CValue::getMValueForRef(load.getResult());
    } else {
      value = MLValue(var.getResult());
    }
  } else {
    state.emitError(lookup.loc(), "use of declaration '")
        << lookup.name << "' as a value isn't supported yet"
        << lookup.node->getRange();
    return AnyValue();
  }
  // Inside a branch or a declaration that assumes more of a type parameter,
  // the value is seen with the refined type.
  value = maybeEmitRefinementRebind({value, lookup.node}, emitter);
  if (value.getRValueType().isTypeCheckErrorType())
    return AnyValue();
  if (recordCapture)
    state.addCaptureToScope(
        *function, &decl,
        Capture{AnyValue(value), CaptureConvention::Imm, lookup.name});
  return lookup.deliver(std::move(value));
}

/// A member of an enclosing struct or trait named bare: it is read through
/// self or Self.
bool reportBareMember(const Lookup &lookup,
                      llvm::ArrayRef<ASTDecl *> candidates) {
  if (candidates.empty())
    return false;
  SharedState &state = lookup.state();
  Q::SourceRange range = lookup.node->getRange();
  ASTDecl &first = *candidates.front();
  if (first.getOpAs<StructFieldOp>()) {
    state.emitError(lookup.loc(), "cannot access instance field '")
        << lookup.name << "' directly; did you mean 'self.'?" << range
        << Q::FixIt::insertBeforeToken(lookup.loc(), "self.");
    return true;
  }
  ASTDecl *parent = first.getParent();
  if (!parent ||
      !llvm::isa_and_present<StructDeclOp, TraitDeclOp>(parent->getOp()))
    return false;
  StringRef prefix = parent->getOpAs<StructDeclOp>() ? "self." : "Self.";
  StringRef noun;
  if (auto fn = first.getOpAs<FnOp>()) {
    noun = "method ";
    if (fn.getIsStatic())
      prefix = "Self.";
  } else if (first.getOpAs<AliasDeclOp>()) {
    noun = "comptime ";
    prefix = "Self.";
  }
  if (auto scopeFn = lookup.scope.getOpAs<FnOp>();
      scopeFn && scopeFn.getIsStatic())
    prefix = "Self.";
  state.emitError(lookup.loc(), "cannot access ")
      << noun << "'" << lookup.name << "' directly; did you mean '" << prefix
      << "'?" << range << Q::FixIt::insertBeforeToken(lookup.loc(), prefix);
  return true;
}

Result reportNotFound(const Lookup &lookup,
                      llvm::ArrayRef<ASTDecl *> candidates) {
  if (lookup.speculative)
    return lookup.node;
  if (reportBareMember(lookup, candidates))
    return AnyValue();
  SharedState &state = lookup.state();
  Q::SourceRange range = lookup.node->getRange();
  mlir::Operation *scopeOp = lookup.scope.getOp();
  if (llvm::isa_and_present<PackageOp, FileModuleOp>(scopeOp)) {
    state.emitError(lookup.loc(),
                    llvm::isa<PackageOp>(scopeOp) ? "package '" : "module '")
        << mlir::SymbolTable::getSymbolName(scopeOp).getValue()
        << "' has no declaration '" << lookup.name << "'" << range;
    return AnyValue();
  }
  StringRef suggestion =
      llvm::StringSwitch<StringRef>(lookup.name)
          .Cases({"typeof", "_type_of", "__type_of"}, "type_of")
          .Cases({"originof", "_origin_of", "__origin_of"}, "origin_of")
          .Default("");
  auto diag = state.emitError(lookup.loc(), "use of unknown declaration '")
              << lookup.name << "'";
  if (!suggestion.empty())
    diag << "; did you mean '" << suggestion << "'?"
         << Q::FixIt::replaceToken(lookup.loc(), suggestion);
  else if (std::optional<std::string> package =
               state.getDeclResolver().findUniqueStdlibImportFor(lookup.name))
    diag << "; did you mean to import it from '" << *package << "'? Add 'from "
         << *package << " import " << lookup.name << "'";
  diag << range;
  return AnyValue();
}

Result emitUnqualLookup(const Lookup &lookup) {
  if (lookup.dest.getPatternDeclKind() != PatternDeclKind::kNone)
    return emitPatternDecl(lookup);

  SharedState &state = lookup.state();
  IREmitter &emitter = lookup.emitter;
  state.notifyListenerOnMemberLookup(lookup.scope, lookup.loc(), true);
  DeclLookupResult found =
      state.lookupAndResolveDecl(lookup.name, lookup.loc(), &lookup.scope,
                                 /*lookInParents=*/true,
                                 /*resolveAllFound=*/true);
  bool declaresLocal = emitter.hasDeclBuilder() && lookup.initializerType();
  if (emitter.hasDeclBuilder() && !found.isNotFound()) {
    if (!isLocal(found.getDecls(), emitter)) {
      // An assignment to a name that only an enclosing scope declares makes
      // a new local that shadows it.
      if (declaresLocal)
        return emitImplicitDecl(lookup);
      if (lookup.speculative)
        return lookup.node;
    }
  }
  if (found.isFailed())
    return AnyValue();
  if (found.isFound())
    return emitFound(lookup, found.getDecls());
  if (declaresLocal)
    return emitImplicitDecl(lookup);
  return reportNotFound(lookup, found.getDecls());
}

} // namespace

ExprNode::ELVIITResult
DeclRefNode::emitUnqualLookup(StringRef name, const ExprNode *node,
                              ASTDecl &scope, ExprDest &dest,
                              IREmitter &emitter, bool speculative) {
  return ::emitUnqualLookup({name, node, scope, dest, emitter, speculative});
}

ExprNode::ELVIITResult DeclRefNode::emitLCVIR(ExprDest &dest,
                                              IREmitter &emitter,
                                              bool speculative) const {
  return emitUnqualLookup(name.name, this, emitter.getDecl(), dest, emitter,
                          speculative);
}
