//===- ClosureCaptures.cpp - Captured values of closures ------------------===//
//
// While a closure's body is resolved, each outer name it uses is captured:
// the outer value is materialised just before the closure's function in the
// way the capture convention asks, and a declaration of the same name
// inside the closure stands for it from then on.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/AST/DeclMangling.h"
#include "BROX/ZarnParser/Closures/ClosureEmitter.h"
#include "BROX/ZarnParser/Emit/ExprDest.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"

using namespace Q::BROX::LIT;
using namespace Q::BROX;

namespace {

/// `name` in `scope`'s own table, parents not consulted. A name listed more
/// than once cannot be captured unambiguously.
std::pair<ASTDecl *, bool> partialLookup(mlir::StringAttr name, ASTDecl &scope,
                                         llvm::SMLoc loc) {
  // The flag in the pair tells a plain miss from a reported error. No table, no entry or an empty
  // entry gives (null, true), so the caller may go on to the next scope; false means that it must
  // stop.
  ASTDecl::NameTable *table = scope.getNameTable();
  if (!table)
    return {nullptr, true};
  auto it = table->find(name);
  if (it == table->end() || it->second.empty())
    return {nullptr, true};
  if (it->second.size() == 1)
    return {it->second.front(), true};
  scope.getState().emitError(loc,
                             "ambiguous captured value: " + name.getValue());
  return {nullptr, false};
}

/// Whether names used by a closure nested in `enclosing` are looked up
/// directly rather than captured through `enclosing` first: `enclosing` is
/// not itself a closure.
bool searchesDirectly(FnOp enclosing) {
  // The direct route applies when `enclosing` is nested in no function, when it carries a
  // parameter declaration, or when its effects already include capturing. Otherwise the name has
  // to pass through its captures.
  if (!enclosing->getParentOfType<FnOp>() || enclosing.getParamDeclAttr())
    return true;
  FuncType body = enclosing.getFuncTypeGenerator().getBody();
  return body && bitEnumContainsAll(body.getFnEffects(), FnEffects::capturing);
}

/// The declaration `name` denotes where the closure `closure` stands, or
/// null after a report.
ASTDecl *findCapturedDecl(ASTDecl &closure, ASTDecl &enclosing,
                          mlir::StringAttr name, llvm::SMLoc loc) {
  SharedState &state = closure.getState();
  if (searchesDirectly(enclosing.getOpAs<FnOp>())) {
    // Starts in the closure's own scope, so a name that the closure declares itself is found
    // first; addCaptureValue then returns it without a capture.
    for (ASTDecl *scope = &closure; scope; scope = scope->getParent()) {
      auto [hit, ok] = partialLookup(name, *scope, loc);
      if (!ok)
        return nullptr;
      if (!hit)
        continue;
      // A declaration without an operation but with a compile-time value is a parameter. The
      // closure can refer to it as it is, so a capture convention on it is an error. Inside the
      // closure's own scope the test doesn't apply.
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
  // Looks at the scopes between the closure and `enclosing`, the latter included. Names further
  // out must not be used from here, because `enclosing` has to hold them itself before this
  // closure can.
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
CValue getCapturableValue(ASTDecl &decl, mlir::StringAttr name, llvm::SMLoc loc,
                          IREmitter &emitter) {
  // A run-time value already attached to the declaration is preferred; a variable declaration
  // falls back to its storage.
  if (const CValue *value = decl.getRuntimeValue())
    if (*value)
      return *value;
  if (auto var = decl.getOpAs<VarDeclOp>()) {
    mlir::Value ref = var.getResult();
    // A `ref` variable stores a reference. It is loaded here so that the closure captures what the
    // variable refers to and not the variable that holds the reference.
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

/// A node standing for `value` at `loc`, for the reports of the emitter.
const ExprNode *makeNode(SharedState &state, llvm::SMLoc loc, CValue value) {
  return new (state.getAllocator()) SyntheticNode(loc, AnyValue(value));
}

RefType getRefTypeOf(const CValue &value) {
  // The code below uses this as its test for values in memory: a null result means a register
  // value or one without IR.
  mlir::Value ir = value.getMlirValue();
  return ir ? llvm::dyn_cast<RefType>(ir.getType()) : RefType();
}

/// `value` retyped to what the scope's assumptions refine its type to.
CValue refineWithAssumptions(CValue value, llvm::SMLoc loc,
                             IREmitter &emitter) {
  ASTType type = value.getRValueType();
  // What is known about a type in this scope can be more exact than its declared form. No
  // refinement, or the same type again, leaves the value alone and emits nothing.
  mlir::Type refined =
      maybeRefineTypeWithAssumptions(type.getMlirType(), emitter.getDecl());
  if (!refined || refined == type.getMlirType())
    return value;
  // For a value in memory the element type is what gets refined; the reference around it is kept.
  if (RefType ref = getRefTypeOf(value))
    refined = ref.getWithElement(refined);
  return emitter.rebindValue(
      {value, makeNode(emitter.getSharedState(), loc, value)}, refined);
}

/// `closure`'s location in the enclosing function's debug scope.
mlir::Location getCaptureLoc(ASTDecl &closure) {
  SharedState &state = closure.getState();
  mlir::Location at = state.translateLocation(closure.getLoc());
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    at = debugInfo->createScopedLoc(at);
  return at;
}

/// What the body of `closure` sees of a value it holds: a call borrows the
/// closure immutably, so a change made in one call would have to outlive a
/// borrow that promised none.
MBValue makeReadOnlyCapture(mlir::Value held, ASTDecl &closure,
                            IREmitter &emitter) {
  return MBValue(
      RefImmutOp::create(emitter.getBuilder(), getCaptureLoc(closure), held)
          .getResult());
}

// Imm doesn't get this far: materializeCapture returns a register value under Imm before it asks
// for a keyword.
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
  // By-value captures fix the type of what the closure stores, so the type is refined before it is
  // tested for being movable, trivial or copyable. Reference captures skip this.
  if (convention == CaptureConvention::MovedVar ||
      convention == CaptureConvention::Var) {
    value = refineWithAssumptions(value, loc, emitter);
    if (!value)
      return {};
  }
  switch (convention) {
  // Movability and write access are checked before anything is emitted. A register value is then
  // put into memory, because the body sees a moved value through a reference.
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
    if (!getRefTypeOf(value))
      value =
          emitter.emitMRValue({value, makeNode(state, loc, value)}, EC_Capture);
    if (!value)
      return {};
    // The body gets an immutable view. emitClosure later looks through this view to the variable
    // under it and moves that one into the closure.
    return makeReadOnlyCapture(value.getMlirValue(), closure, emitter);
  }
  case CaptureConvention::Var: {
    ASTType type = value.getRValueType();
    if (type.isTrivial(loc, state)) {
      // `convention` is a reference, so the caller records TrivialCopy and emitClosure stores the
      // value as it is. A register value is used directly and a value in memory is loaded first.
      convention = CaptureConvention::TrivialCopy;
      if (!getRefTypeOf(value))
        return value;
      return emitter.emitRValue({value, makeNode(state, loc, value)},
                                EC_Capture);
    }
    // A source that is already immutable is passed on as a read-only value. The error path below
    // also looks at that form, to decide whether a move can be suggested.
    if (RefType ref = getRefTypeOf(value);
        ref && ref.getMutabilityClass() == MutabilityClass::Immutable)
      value = makeReadOnlyCapture(value.getMlirValue(), closure, emitter);
    // The copy below is implicit; checked first, so that the report names
    // the capture.
    if (!type.isCopyable(loc, state, /*implicit=*/true, &closure)) {
      ZarnInflightDiag diag =
          state.emitError(loc, "cannot capture " + text +
                                   " by copy because it is not copyable.");
      // A type with only an explicit copy is 'Copyable': say what to write
      // instead of letting the user think it cannot be copied at all.
      if (type.isExplicitlyCopyable(loc, state, &closure)) {
        diag.attachNote(loc)
            << type << " is copied only explicitly; capture it with ";
        // A read-only value cannot be moved in.
        if (!value.getIfBValue())
          diag << "'{var " << text << "^}' to move it in, or with ";
        diag << "'{imm " << text
             << "}' to borrow it; a 'var' capture copies implicitly, which "
                "takes 'ImplicitlyCopyable', not only 'Copyable'";
      }
      return {};
    }
    // The copy goes into a temporary that must live in memory, since makeReadOnlyCapture needs a
    // reference to it. Each failure path resets the destination, and the success path clears it
    // once the store is done.
    ExprDest dest(type, EC_Capture);
    LValue temporary = dest.getLValueForResult(loc, type, /*ownTypeWins=*/true,
                                               /*memoryOnly=*/true, emitter);
    if (!temporary) {
      dest.resetForError(emitter);
      return {};
    }
    if (!emitter.emitStoreToLValue({value, makeNode(state, loc, value)},
                                   temporary, EC_Capture)) {
      dest.resetForError(emitter);
      return {};
    }
    dest.clear();
    return makeReadOnlyCapture(CValue(temporary).getMlirValue(), closure,
                               emitter);
  }
  case CaptureConvention::Mut:
  case CaptureConvention::Imm:
  case CaptureConvention::Ref: {
    RefType ref = getRefTypeOf(value);
    // A register value has no address. Imm can take the value itself, as nobody will write to it,
    // while Mut and Ref need storage to refer to and are refused.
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
    // The reference goes in unchanged when the convention asks for nothing more: Ref takes what it
    // gets, and Mut and Imm do so when the reference already has that mutability.
    if (convention == CaptureConvention::Ref ||
        (convention == CaptureConvention::Mut &&
         mutability == MutabilityClass::Mutable) ||
        (convention == CaptureConvention::Imm &&
         mutability == MutabilityClass::Immutable))
      return value;
    // Imm with an immutable reference has returned above, so this is a Mut capture of something
    // that can't be written.
    if (mutability == MutabilityClass::Immutable) {
      state.emitError(loc, "Cannot capture " + text +
                               " by mut because it could be immutable");
      return {};
    }
    // The mutability isn't settled at this point. That is good enough for reading, so Imm takes
    // the reference as it is, but a Mut capture would promise write access that may not exist.
    if (mutability == MutabilityClass::Unknown) {
      if (convention == CaptureConvention::Imm)
        return value;
      state.emitError(loc, "register passible value '" + text +
                               "' can not be captured by 'mut'. Do you mean "
                               "'imm'?");
      return {};
    }
    // A mutable value captured by Imm: the closure gets a weaker, immutable reference, so its body
    // can't write through it.
    return MBValue(RefImmutOp::create(emitter.getBuilder(),
                                      enclosingFn.getLoc(),
                                      value.getMlirValue())
                       .getResult());
  }
  // The Var case above produces this convention, so it can't be the one a caller asked for.
  case CaptureConvention::TrivialCopy:
    llvm::report_fatal_error(
        "trivial copy is derived from by-copy, not parsed");
  case CaptureConvention::Unwritten:
    break;
  }
  state.emitError(
      loc, "Could not infer capture convention of the captured value " + text +
               "; name it in the function's captures, e.g. "
               "'{imm " +
               text + "}'");
  return {};
}

} // namespace

// Finds the outer value, turns it into what the convention asks for, and declares the result under
// the same name for the closure's body. The capture is also recorded for the closure, and
// emitClosure later builds the storage from such records. Null means that an error was reported.
ASTDecl *ClosureEmitter::addCaptureValue(ASTDecl &fnDecl, llvm::SMLoc loc,
                                         llvm::StringRef name,
                                         CaptureConvention convention,
                                         IREmitter &emitter, ASTDecl *parent) {
  SharedState &state = fnDecl.getState();
  mlir::StringAttr nameAttr = mlir::StringAttr::get(state.getContext(), name);
  // A second use of a name returns the first capture, whatever convention is passed this time.
  // Without this the closure would store the value twice and the name would become ambiguous in
  // its scope.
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
  // The nearest function is taken and not the direct parent, since other scopes may lie between
  // the closure and the function.
  ASTDecl *enclosing = fnDecl.getParent()
                           ? fnDecl.getParent()->getNearestDeclOfType<FnOp>()
                           : nullptr;
  if (!enclosing)
    llvm::report_fatal_error("a closure captures from an enclosing function");

  // This may add captures to the enclosing closure as a side effect, when the name has to pass
  // through it first.
  ASTDecl *outer = findCapturedDecl(fnDecl, *enclosing, nameAttr, loc);
  if (!outer)
    return nullptr;
  // A name the closure declares itself needs no capture.
  if (outer->getParent() == &fnDecl || outer == &fnDecl)
    return outer;

  auto enclosingFn = enclosing->getOpAs<FnOp>();
  // Code for the capture runs in the enclosing function, so its locations need that function's
  // debug scope. The guard must stay alive until materializeCapture is done.
  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    debugScope = Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo,
                                                     enclosingFn.getLocScope());

  CValue value = getCapturableValue(*outer, nameAttr, loc, emitter);
  if (!value)
    return nullptr;
  // `convention` may change to TrivialCopy in this call. The record below has to be built
  // afterwards, or emitClosure would treat a plain value as a copy held by reference.
  CValue captured = materializeCapture(value, convention, nameAttr, loc, fnDecl,
                                       enclosingFn, emitter);
  if (!captured)
    return nullptr;

  // From here on a lookup from inside the closure meets this declaration before the outer one.
  ASTDecl *decl = state.getDeclResolver().addFullyResolvedDecl(
      DeclValue(captured), nameAttr, fnDecl.getLoc(),
      parent ? parent : &fnDecl);
  // Marks the name as captured, which is what the check at the top of this method asks for.
  state.addCaptureToScope(
      fnDecl, outer,
      Capture{AnyValue(captured), convention, nameAttr.getValue()});
  return decl;
}

ASTDecl *ClosureEmitter::addCaptureValue(SharedState &state, ASTDecl &fnDecl,
                                         llvm::StringRef name,
                                         llvm::SMLoc loc) {
  ASTDecl *enclosing = fnDecl.getParent();
  if (!enclosing)
    llvm::report_fatal_error("a closure captures from an enclosing function");
  // Code is inserted right before the closure's function, so a captured value is computed in the
  // enclosing body ahead of the closure that uses it.
  IREmitter emitter(*enclosing, mlir::OpBuilder(fnDecl.getOp()));
  return addCaptureValue(fnDecl, loc, name,
                         state.defaultCaptureConventionInScope(fnDecl), emitter,
                         /*parent=*/nullptr);
}

namespace {

/// The convention of a closure after one more capture contributes
/// `contribution`.
TypeConvention combineConventions(TypeConvention running,
                                  TypeConvention contribution) {
  // Unspecified stands for a capture whose type gave no answer. Once the running value is
  // unspecified it stays so, and such a contribution spreads unless the closure is already
  // memory-only, which no further capture can change.
  if (running == TypeConvention::unspecified)
    return running;
  if (contribution == TypeConvention::unspecified)
    return running == TypeConvention::memory_only ? running : contribution;
  // The comparison uses the declaration order of TypeConvention, so reordering those enumerators
  // would change which convention a closure ends up with.
  return std::min(running, contribution);
}

// Unwritten counts as a reference, so such a capture is kept by reference and rules out passing
// the closure to a device.
bool isReferenceCapture(CaptureConvention convention) {
  return convention == CaptureConvention::Mut ||
         convention == CaptureConvention::Imm ||
         convention == CaptureConvention::Ref ||
         convention == CaptureConvention::Unwritten;
}

/// What a by-value capture of `element` contributes to the closure's
/// convention; none for types that say nothing. `stop` is set when the
/// capture cannot be stored at all.
std::optional<TypeConvention>
getValueCaptureConvention(SharedState &state, mlir::Type element,
                          llvm::StringRef name, llvm::SMLoc loc, bool &stop) {
  // The canonical form is tested, so a struct or trait type written through sugar is still
  // recognised.
  mlir::Type canonical = getCanonicalType(element);
  if (auto structType = llvm::dyn_cast<LIT::StructType>(canonical)) {
    ASTDecl *decl = state.getDeclResolver().getDeclForTypeSymbolIfExists(
        structType.getSymbol());
    auto op = decl ? decl->getOpAs<StructDeclOp>() : StructDeclOp();
    if (!op)
      return std::nullopt;
    // Trivial and memory-only are passed on as they are, and a struct with another convention
    // counts as register-passable. A struct whose declaration can't be found contributes nothing.
    TypeConvention convention = op.getConvention();
    if (convention == TypeConvention::register_passable_trivial ||
        convention == TypeConvention::memory_only)
      return convention;
    return TypeConvention::register_passable;
  }
  if (llvm::isa<TraitType>(canonical)) {
    state.emitError(loc, "cannot capture a value of trait type yet because "
                         "existentials are not implemented.");
    stop = true;
    return std::nullopt;
  }
  // A generic type tells how it can be passed through the trait on its parameter. If it isn't a
  // plain parameter with a trait, the error is reported and unspecified is returned, not `stop`,
  // so the caller can go on to check the remaining captures.
  if (auto param = llvm::dyn_cast<ParamType>(canonical)) {
    auto ref = llvm::dyn_cast<ParamDeclRefAttr>(param.getParam());
    if (!ref) {
      state.emitError(loc, "cannot capture " + name +
                               " because its type is not a parameter "
                               "reference.");
      return TypeConvention::unspecified;
    }
    if (!llvm::isa<TraitType>(getCanonicalType(ref.getType()))) {
      state.emitError(loc, "cannot capture " + name +
                               " because its type constraint is not a "
                               "trait.");
      return TypeConvention::unspecified;
    }
    return ASTType(element).getRegisterPassability(loc, state);
  }
  return std::nullopt;
}

/// Stands each interior origin that a closure's captures carry (a list's
/// elements, what an iterator over them walks) for an origin parameter of
/// the closure's storage, bound to that interior. The closure's type then
/// names the interior, so a change of the value it lies in ends the
/// closure as it ends a reference; and the closure's own functions see a
/// plain origin parameter rather than an interior they never defined.
class InteriorCaptureParams {
public:
  explicit InteriorCaptureParams(mlir::MLIRContext *context) {
    replacer.addReplacement(
        [this, context](mlir::TypedAttr attr)
            -> std::optional<std::pair<mlir::Attribute, mlir::WalkResult>> {
          if (!llvm::isa<InteriorOriginAttr, OriginSubtreeAttr>(attr))
            return std::nullopt;
          auto type =
              llvm::dyn_cast<OriginType>(getCanonicalType(attr.getType()));
          if (!type)
            return std::nullopt;
          // An interior seen before gets the parameter it got the first time, so two fields that
          // carry the same interior share one parameter. Skipping keeps the replacer from walking
          // into the attribute that was just put in.
          auto known = byInterior.find(attr);
          if (known != byInterior.end())
            return std::make_pair(mlir::Attribute(known->second),
                                  mlir::WalkResult::skip());
          // The closure's body forms interiors of its own as well, which it
          // defines itself.
          if (frozen)
            return std::nullopt;
          // Names are numbered by first appearance: the first interior becomes "`interior0" and
          // the next different one "`interior1".
          auto name = mlir::StringAttr::get(
              context, "`interior" + llvm::Twine(params.size()));
          auto param = ParamDeclRefAttr::get(name, type);
          byInterior[attr] = param;
          params.push_back(ParamDeclAttr::get(name, type));
          values.push_back(attr);
          return std::make_pair(mlir::Attribute(param),
                                mlir::WalkResult::skip());
        });
  }

  // Until replaceIn has run, both overloads also create parameters for interiors they meet. The
  // field types must therefore go through here before the function does.
  mlir::TypedAttr replace(mlir::TypedAttr attr) {
    return llvm::cast<mlir::TypedAttr>(replacer.replace(attr));
  }
  mlir::Type replace(mlir::Type type) { return replacer.replace(type); }
  /// Replaces in `op` the interiors the captures carry, and no others.
  void replaceIn(mlir::Operation *op) {
    // Set ahead of the walk, so that the body's own interiors don't become parameters. It isn't
    // reset, and later replacements can't add parameters either.
    frozen = true;
    if (!params.empty())
      replacer.recursivelyReplaceElementsIn(op, /*replaceAttrs=*/true,
                                            /*replaceLocs=*/false,
                                            /*replaceTypes=*/true);
  }
  bool empty() const { return params.empty(); }

  // Entry i of `params` is bound to entry i of `values`. emitClosure appends both lists to the
  // struct's parameters and arguments, so they must grow together.
  llvm::SmallVector<ParamDeclAttr, 2> params;
  llvm::SmallVector<mlir::TypedAttr, 2> values;

private:
  // Its callback holds a pointer to this object, so an instance must stay where it was built; a
  // copy would still fill the lists of the first one.
  mlir::AttrTypeReplacer replacer;
  llvm::DenseMap<mlir::Attribute, ParamDeclRefAttr> byInterior;
  bool frozen = false;
};

/// Adds to `names` the parameters that `attr` refers to.
void collectParamNames(mlir::Attribute attr,
                       llvm::DenseSet<mlir::StringAttr> &names) {
  attr.walk([&](ParamDeclRefAttr ref) { names.insert(ref.getName()); });
}

/// The names of the symbol operations from `fn` out to its file module,
/// outermost first, as one flat symbol.
mlir::FlatSymbolRefAttr getClosureParentSymbol(FnOp fn) {
  // Collected from the inside out and then reversed. For a function g inside f, the walk finds [g,
  // f], and the symbol is built from f with g nested in it. The file module is not part of the
  // name, and without names the symbol is empty.
  llvm::SmallVector<mlir::StringAttr, 4> names;
  for (mlir::Operation *op = fn; op && !llvm::isa<FileModuleOp>(op);
       op = op->getParentOp())
    if (auto symbol = llvm::dyn_cast<mlir::SymbolOpInterface>(op))
      if (mlir::StringAttr name = symbol.getNameAttr())
        names.push_back(name);
  mlir::MLIRContext *context = fn.getContext();
  if (names.empty())
    return mlir::FlatSymbolRefAttr::get(context, "");
  std::reverse(names.begin(), names.end());
  llvm::SmallVector<mlir::FlatSymbolRefAttr, 4> nested;
  for (mlir::StringAttr name : llvm::drop_begin(names))
    nested.push_back(mlir::FlatSymbolRefAttr::get(name));
  std::string flat = Q::getFlattenedSymbolName(
      mlir::SymbolRefAttr::get(names.front(), nested));
  return mlir::FlatSymbolRefAttr::get(context, flat);
}

} // namespace

// Turns a nested function and its captures into a closure value. Each capture yields a field, a
// constructor operand and a share in the closure's passing convention; liftClosure then makes the
// storage struct, and an instance is constructed in a variable at the old place. An empty result
// means that no closure could be built.
MLValue
ClosureEmitter::emitClosure(ASTDecl &fileModule, ASTDecl &nestedFnDecl,
                            llvm::ArrayRef<Capture> captures,
                            TraitDeclOp /*closureTrait*/, mlir::Location loc,
                            bool copyable, FnTypeGeneratorType signature,
                            llvm::ArrayRef<ParamDeclRefAttr> paramRefs) {
  auto nestedFn = nestedFnDecl.getOpAs<FnOp>();
  auto enclosingFn = nestedFn ? nestedFn->getParentOfType<FnOp>() : FnOp();
  if (!enclosingFn)
    llvm::report_fatal_error("expected the function to be a nested function");
  ASTDecl *parentDecl = nestedFnDecl.getParent();
  // The place, name and source location are read now, because the instance is inserted after
  // liftClosure has worked on the function.
  mlir::Block *block = nestedFn->getBlock();
  mlir::Operation *following = nestedFn->getNextNode();
  mlir::StringAttr sourceName = nestedFn.getSourceNameAttr();
  llvm::SMLoc srcLoc = nestedFnDecl.getLoc();
  TraitType anyType = shared.lookupBuiltinTraitType("AnyType", srcLoc);
  if (!anyType)
    return {};
  IREmitter emitter(*parentDecl, mlir::OpBuilder(nestedFn));

  // These lists run in parallel, one entry per capture in capture order. The constructor call at
  // the end relies on operand i belonging to field i.
  llvm::SmallVector<mlir::Value, 6> captureValues;
  llvm::SmallVector<CValue, 6> operands;
  llvm::SmallVector<CaptureConvention, 6> conventions;
  llvm::SmallVector<StructDefFieldAttr, 6> fields;
  llvm::SmallVector<mlir::Type, 6> deviceFieldTypes;
  llvm::DenseSet<mlir::StringAttr> originParams;
  InteriorCaptureParams interiors(context);
  llvm::DenseSet<mlir::StringAttr> interiorBases;
  // Starts from the most permissive answer and is lowered by the captures. A closure without
  // captures therefore stays trivially register-passable.
  TypeConvention convention = TypeConvention::register_passable_trivial;
  bool devicePassable = true;
  // Lets the loop go on after a capture with an unusable type, so that the later captures get
  // their reports too. The function gives up after lifting.
  bool failed = false;
  for (const Capture &capture : captures) {
    CValue value = capture.value.getIfCValue();
    mlir::Value ir = value ? value.getMlirValue() : mlir::Value();
    if (!ir) {
      shared.emitError(srcLoc, "'" + capture.name +
                                   "' does not name a capturable value");
      return {};
    }
    auto ref = llvm::dyn_cast<RefType>(ir.getType());
    captureValues.push_back(ir);
    // The body reads a moved value, or the copy made for the closure,
    // through an immutable view; the closure takes over the variable under
    // it, so that the copy is the only one made.
    bool takenOver = capture.convention == CaptureConvention::MovedVar ||
                     capture.convention == CaptureConvention::Var;
    // For a moved value, `ir` is an immutable view of a variable v; its operand v becomes the
    // owned value. If `ir` has no such view it is used itself.
    mlir::Value owned = ir;
    if (takenOver)
      if (auto view = ir.getDefiningOp<RefImmutOp>())
        owned = view.getRef();
    auto ownedRef = llvm::dyn_cast<RefType>(owned.getType());
    // A mutable variable is handed to the constructor as a value to take over. Something that
    // isn't mutable can't be emptied, so it stays the operand it was.
    operands.push_back(takenOver && ownedRef &&
                               ownedRef.getMutabilityClass() ==
                                   MutabilityClass::Mutable
                           ? CValue(MRValue(owned))
                           : value);
    conventions.push_back(capture.convention);

    mlir::StringAttr name = mlir::StringAttr::get(context, capture.name);
    mlir::Type element = ref ? ref.getElementType() : ir.getType();
    // The field first gets the type of the captured IR value, which for a reference capture is the
    // reference. By-value captures held in memory change it below to the element type, because the
    // closure stores the object itself.
    mlir::TypedAttr fieldType = TypeParamAttr::get(ir.getType(), anyType);
    std::optional<TypeConvention> contribution;
    if (capture.convention == CaptureConvention::TrivialCopy) {
      // A trivial copy is stored as it is.
    } else if (isReferenceCapture(capture.convention)) {
      contribution = ASTType(element).getRegisterPassability(srcLoc, shared);
    } else {
      // The origin belongs to the variable that the closure takes its value from. Since the
      // storage keeps the value and no reference to that variable, the origin is noted here and
      // left out of the struct's parameters below.
      if (ref)
        if (auto origin = llvm::dyn_cast_if_present<ParamDeclRefAttr>(
                OriginType::stripMutCastAndRebind(ref.getOrigin())))
          originParams.insert(origin.getName());
      if (ref)
        fieldType = TypeParamAttr::get(element, anyType);
      bool stop = false;
      contribution = getValueCaptureConvention(shared, element, capture.name,
                                               srcLoc, stop);
      if (stop)
        return {};
      failed |= contribution == TypeConvention::unspecified;
    }
    if (contribution)
      convention = combineConventions(convention, *contribution);
    // Runs for each field before the function is rewritten, since this is where the interiors that
    // count as captured are found.
    fieldType = interiors.replace(fieldType);
    fields.push_back(StructDefFieldAttr::get(context, name, fieldType));

    // After the first capture that rules out a device the list of device types stops growing. It
    // matches the fields one to one just when `devicePassable` is still true at the end.
    if (!devicePassable)
      continue;
    if (isReferenceCapture(capture.convention)) {
      // A reference points into the memory of the enclosing function, so a closure that holds one
      // is not passed to a device.
      devicePassable = false;
      continue;
    }
    mlir::FailureOr<mlir::Type> deviceType =
        getDeviceType(ASTType(element), *parentDecl, shared, srcLoc);
    if (mlir::failed(deviceType))
      return {};
    // A null type without failure means that the element has no device form. That is no error: the
    // closure is still built, just not as device-passable.
    if (!*deviceType) {
      devicePassable = false;
      continue;
    }
    mlir::Type fieldDeviceType = *deviceType;
    // For a struct with parameter values the device type is rebound to the captured type, so that
    // the field's device type fits this instance.
    if (auto structType =
            llvm::dyn_cast<LIT::StructType>(getCanonicalType(element)))
      if (!structType.getParamValues().empty())
        fieldDeviceType = getReboundCaptureDeviceFieldType(ASTType(element),
                                                           *deviceType, shared);
    deviceFieldTypes.push_back(
        interiors.replace(getCanonicalType(fieldDeviceType)));
  }

  // The trait is found from the signature alone, and its `__call__` becomes the first parent
  // below.
  ASTDecl *traitDecl = getClosureTraitFor(signature, srcLoc, fileModule);
  auto trait = traitDecl ? traitDecl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!trait)
    return {};

  llvm::SmallVector<ClosureParent, 8> parents;
  parents.emplace_back(trait, getFnOpNamed(trait, "__call__"),
                       ClosureMethod::call);
  parents.push_back(movableParent);
  parents.push_back(deinitableParent);
  parents.push_back(anyTypeParent);
  if (copyable) {
    parents.push_back(copyableParent);
    parents.push_back(implicitlyCopyableParent);
  }
  // A trivially passable closure also gets the plain register-passable parent, so that it can be
  // used where that weaker trait is asked for. Memory-only and unspecified closures get neither.
  if (convention == TypeConvention::register_passable) {
    parents.push_back(registerPassableParent);
  } else if (convention == TypeConvention::register_passable_trivial) {
    parents.push_back(trivialRegisterPassableParent);
    parents.push_back(registerPassableParent);
  }

  // Works on a copy of the signature with the capturing effect added; the function's own type is
  // not changed here. The parameters that this copy refers to become the external parameters, kept
  // in order of first appearance.
  FnTypeGeneratorType own = nestedFn.getFuncTypeGenerator();
  FuncType ownBody = own.getBody();
  FnTypeGeneratorType lifted(FuncTypeGeneratorType::get(
      own.getInputParamTypes(),
      ownBody.getWithFnEffects(ownBody.getFnEffects() | FnEffects::capturing),
      own.getParamListAttrs()));
  llvm::MapVector<mlir::StringAttr, mlir::Type> externalParams;
  for (ParamDeclRefAttr ref : createSelfContainedSignature(lifted).first)
    externalParams.try_emplace(ref.getName(), ref.getType());

  // What the captures reached only through an interior is no parameter
  // of its own.
  llvm::DenseSet<mlir::StringAttr> namedByFields;
  // The order matters: the fields already name the new parameters, so `namedByFields` holds what
  // the storage still mentions directly, while the interiors' values give the parameters that lie
  // behind them.
  if (!interiors.empty()) {
    interiors.replaceIn(nestedFn);
    for (StructDefFieldAttr field : fields)
      collectParamNames(field.getTypeValue(), namedByFields);
    for (mlir::TypedAttr value : interiors.values)
      collectParamNames(value, interiorBases);
  }
  llvm::SmallVector<ParamDeclAttr, 6> structParams;
  llvm::SmallVector<mlir::TypedAttr, 6> structValues;
  llvm::DenseSet<mlir::StringAttr> taken;
  // Keeps the parameters that the storage needs. Dropped are origins of by-value captures,
  // parameters reached through an interior and named by no field, and repeats. From references [a,
  // b, a] with b such an origin, just a is kept.
  for (ParamDeclRefAttr ref : paramRefs) {
    if (originParams.contains(ref.getName()) ||
        (interiorBases.contains(ref.getName()) &&
         !namedByFields.contains(ref.getName())) ||
        !taken.insert(ref.getName()).second)
      continue;
    structParams.push_back(ParamDeclAttr::get(ref.getName(), ref.getType()));
    structValues.push_back(ref);
  }
  // The interior parameters go last in both lists, which keeps each parameter at the same index as
  // its value.
  llvm::append_range(structParams, interiors.params);
  llvm::append_range(structValues, interiors.values);

  // A memory-only closure is not offered as device-passable, even when each of its captures has a
  // device type.
  Closure closure = liftClosure(
      fileModule, srcLoc, parents, getClosureParentSymbol(enclosingFn),
      externalParams, fields, captureValues, conventions, structParams,
      structValues, sourceName, convention, deviceFieldTypes,
      devicePassable && convention != TypeConvention::memory_only,
      nestedFnDecl);
  if (!closure.storageDecl || failed)
    return {};

  // The instance stands where the nested function stood.
  mlir::OpBuilder builder(context);
  // The node after the function marks its old place, if it is still in the same block. When there
  // was none, the function stood last and the end of the block is the place.
  if (following && following->getBlock() == block)
    builder.setInsertionPoint(following);
  else
    builder.setInsertionPointToEnd(block);
  // Lifting may have cast origin values to immutable: its type value is
  // the one to instantiate.
  mlir::Type closureType =
      llvm::cast<TypeParamAttr>(closure.typeValue).getTypeValue();
  IREmitter instanceEmitter(*parentDecl, builder);
  // The variable takes the function's source name, so the closure value goes by the name the user
  // wrote.
  VarDeclOp var = instanceEmitter.emitVarDecl(sourceName, closureType, loc,
                                              VarDeclKind::var);
  if (!var)
    return {};
  llvm::SmallVector<ASTExprAnd<AnyValue>, 6> positional;
  for (const CValue &operand : operands)
    positional.push_back(
        {AnyValue(operand), makeNode(shared, srcLoc, operand)});
  // The constructor writes straight into the variable, so no temporary instance has to be moved or
  // copied, and the variable's reference is what the caller gets back.
  ExprDest dest(LValue(MLValue(var.getResult())), EC_ReturnValue);
  CValue constructed = instanceEmitter.emitConstructorCall(
      ASTType(closureType),
      CallOperands(CallSyntax::kTypeCall, makeNode(shared, srcLoc, CValue()),
                   std::move(dest), positional));
  if (!constructed)
    return {};
  return MLValue(var.getResult());
}
