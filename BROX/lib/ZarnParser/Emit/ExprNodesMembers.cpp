//===- ExprNodesMembers.cpp - Member access in expressions ----------------===//
//
// A dot after an expression names a member of what the base denotes: a name
// in a module or package, a field, a method, an alias or a parameter of a
// struct, or the text of an MLIR escape. Aliases are resolved here for bare
// names too, since an alias of a struct or trait is read through its type.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/StabilityMarkers.h"
#include "BROX/ZarnParser/Emit/DLValues.h"
#include "BROX/ZarnParser/Emit/ExprEmitters.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/InlineMLIR.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Overloads/OverloadSet.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParamExpr.h"
#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITAttrs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;
using llvm::StringRef;
using Result = ExprNode::ELVIITResult;

namespace {

/// The inputs every step of one member access reads.
struct Access {
  // The node, destination and emitter are held by reference, so an Access lives on the stack of
  // one emit call and must not outlive it.
  const AttributeRefNode &node;
  ExprDest &dest;
  IREmitter &emitter;
  // For a type base this may be the refined type value rather than the one first emitted. It has
  // to agree with `type`, since trait aliases take their subject from one and their lookup from
  // the other.
  CValue base;
  /// Whether the base is a type value; `type` is then the type it denotes.
  bool baseIsType;
  // For a value base this is its rvalue type. Declaration lookup and the struct's parameter
  // bindings are both read from it.
  ASTType type;

  SharedState &state() const { return emitter.getSharedState(); }
  StringRef name() const { return node.attr.name; }
  SMLoc loc() const { return node.getLoc(); }
  Q::SourceRange range() const { return node.getRange(); }

  // A null value becomes an empty result and never reaches the destination, so a caller can pass
  // on the outcome of a failed step without testing it first.
  Result deliver(CValue value) const {
    if (!value)
      return AnyValue();
    return emitter.emitResult(AnyValue(value), &node, dest);
  }
  Result deliver(mlir::TypedAttr value) const {
    return value ? deliver(CValue(PValue(value))) : Result(AnyValue());
  }
};

// The declaration is carried in the type, as its symbol reference; the attribute adds nothing to
// it.
mlir::TypedAttr moduleValue(const ASTDecl &decl) {
  return mlir::cast<mlir::TypedAttr>(
      ModuleAttr::get(ModuleType::get(decl.getSymbolRef())));
}

/// Several declarations met by one lookup that cannot stand together.
Result reportAmbiguous(const Access &access, llvm::ArrayRef<ASTDecl *> decls) {
  // One error is given at the access, with a note at each candidate, so the count of errors does
  // not grow with the count of declarations.
  auto diag = access.state().emitError(access.loc(), "ambiguous reference to '")
              << access.name() << "'" << access.range();
  for (ASTDecl *decl : decls)
    diag.attachNote(*decl) << "candidate '" << access.name()
                           << "' declared here";
  return AnyValue();
}

/// A name of a module reached through an import declaration.
Result emitModuleMember(const Access &access, ASTDecl &import) {
  SharedState &state = access.state();
  // The import's body is resolved before its scope is searched, so that submodule imports declared
  // inside it are there to be found.
  DeclResolver &resolver = state.getDeclResolver();
  (void)resolver.resolve(&import, DeclResolvedness::body, access.loc());
  // The dotted import of a submodule declares it in the import's scope.
  for (ASTDecl *inner : import.lookupInCurrentScope(access.name()))
    if (inner->getOpAs<ImportOp>())
      return access.deliver(moduleValue(*inner));

  // Nothing in the import's own scope matched, so the module named by its path is loaded and
  // searched instead.
  auto importOp = import.getOpAs<ImportOp>();
  ImportPathAttr path = importOp.getModulePath();
  ASTDecl *module = state.importModule(SharedState::ImportPath::fromAttr(path),
                                       PackageOp(), import.getLoc());
  // A module that is null or erroneous ends the access with an empty result and no message from
  // here.
  if (!module || module->isErroneous())
    return AnyValue();
  // Parents are left out of the search: a dotted name must be declared by the module itself, not
  // by something that encloses it.
  DeclLookupResult found =
      state.lookupAndResolveDecl(access.name(), access.loc(), module,
                                 /*lookInParents=*/false,
                                 /*resolveAllFound=*/true);
  // Just two kinds of finding are handled here, imports and submodules. Any other declaration, and
  // a name that was not found, falls through to the general lookup at the end, which emits or
  // diagnoses it.
  if (found.isFound()) {
    ASTDecl *first = found.getDecls().front();
    if (first->getOpAs<ImportOp>())
      return access.deliver(moduleValue(*first));
    if (first->getOpAs<PackageOp>() || first->getOpAs<FileModuleOp>()) {
      // A submodule not imported yet gets its import declaration once; the
      // next access finds it in the import's scope.
      llvm::SmallVector<mlir::StringAttr, 4> components(
          path.getComponents().begin(), path.getComponents().end());
      // The submodule's path is the import's path with the name added and the relative level kept.
      // For an import of `a.b`, the access `.c` turns the components [a, b] into [a, b, c].
      components.push_back(
          mlir::StringAttr::get(state.getContext(), access.name()));
      auto subPath = ImportPathAttr::get(state.getContext(),
                                         path.getRelativeLevel(), components);
      mlir::OpBuilder builder = import.getDeclEndBuilder();
      ASTDecl *created = resolver.createImportOp(
          &import, builder,
          mlir::StringAttr::get(state.getContext(), access.name()), subPath,
          importOp.getLoc());
      if (!created)
        return AnyValue();
      return access.deliver(moduleValue(*created));
    }
  }
  return DeclRefNode::emitUnqualLookup(access.name(), &access.node, *module,
                                       access.dest, access.emitter,
                                       /*speculative=*/false);
}

/// A member that an extension declares as its own parameter is not a
/// member of the type.
bool isExtensionParam(const ASTDecl &decl) {
  // Sugar is stripped first, as it could hide the reference. A declaration without a compiled
  // value does not count as a parameter.
  mlir::TypedAttr value = decl.getCompiledValue();
  return value && llvm::isa<ParamDeclRefAttr>(SugarAttr::strip(value));
}

// Wraps the value in sugar that records the type and the name it was read through. Code that tests
// the kind of an attribute must strip this, as `SugarAttr::strip` does elsewhere here. Names with
// a leading underscore keep the bare value, and null stays null so that `deliver` can turn it into
// an empty result.
mlir::TypedAttr wrapMemberAlias(const Access &access, mlir::TypedAttr value) {
  if (!value)
    return {};
  if (access.name().starts_with("_"))
    return value;
  return SugarAttr::getMemberAlias(
      access.type.getMlirType(),
      mlir::StringAttr::get(access.state().getContext(), access.name()), value);
}

/// The value of a struct parameter read through the struct type.
Result emitStructParam(const Access &access, ASTDecl &member, ASTDecl &owner) {
  SharedState &state = access.state();
  auto structOp = owner.getOpAs<StructDeclOp>();
  // The parameter is identified by the reference held in the member's compiled value, not by the
  // spelling of the access.
  mlir::TypedAttr held = member.getCompiledValue();
  auto ref = held ? llvm::dyn_cast<ParamDeclRefAttr>(SugarAttr::strip(held))
                  : ParamDeclRefAttr();
  llvm::ArrayRef<mlir::TypedAttr> values = access.type.getParamBindings();
  mlir::TypedAttr found;
  if (structOp && ref) {
    // Parameters and bindings run in parallel. With parameters [T, N] bound to [Int, 4], reading
    // `.N` skips the first pair and yields 4. `zip` stops at the shorter list, so a parameter with
    // no binding at all is left unfound and is reported below.
    llvm::ArrayRef<ParamDeclAttr> params = structOp.getParams();
    for (auto [param, value] : llvm::zip(params, values))
      if (param.getName() == ref.getName()) {
        found = value;
        break;
      }
  }
  // This is also where a member that is no parameter ends up, because `emitTypeMember` sends here
  // whatever it did not recognise.
  if (!found) {
    state.emitError(access.loc(), "reference to unknown member '")
        << access.name() << "'" << access.range();
    return AnyValue();
  }
  // An unbound parameter does have an entry in the bindings, a marker, so it passes the test above
  // and must be refused separately before it is delivered as a value.
  if (llvm::isa<UnboundAttr>(found)) {
    state.emitError(access.loc(), "'")
        << access.name() << "' refers to an unbound parameter in "
        << access.type;
    return AnyValue();
  }
  return access.deliver(found);
}

/// An associated alias of a trait read through a type that conforms to it:
/// the value the conforming type provides, its witness.
Result emitTraitAlias(const Access &access, ASTDecl &owner,
                      llvm::ArrayRef<ASTDecl *> aliases) {
  SharedState &state = access.state();
  // The witness is an attribute built from the base, so the base has to be a parameter value; one
  // known only at run time cannot serve as its subject.
  PValue base = access.base.getIfPValue();
  if (!base) {
    state.emitError(access.loc(), "can't access '")
        << access.name() << "' in non-parameter " << access.type
        << access.range();
    return AnyValue();
  }
  AliasDeclOp first = aliases.front()->getOpAs<AliasDeclOp>();
  mlir::Type aliasType = first.getType();
  // Several aliases of one name are accepted only when the owner is a trait composition. The
  // result is then typed by the union of their traits.
  if (aliases.size() > 1) {
    if (!llvm::isa_and_present<TraitType>(owner.getIfTypeValue()))
      llvm::report_fatal_error(
          "an alias declared by several traits needs a trait composition");
    // If one trait types the alias by P and another by P & Q, the symbols gathered are [P, P, Q],
    // and sorting with deduplication leaves [P, Q]. The order in which the aliases were found
    // therefore has no effect on the type.
    llvm::SmallVector<TraitSymbolAttr, 4> symbols;
    for (ASTDecl *decl : aliases) {
      auto trait = llvm::dyn_cast<TraitType>(
          getCanonicalType(decl->getOpAs<AliasDeclOp>().getType()));
      if (!trait)
        llvm::report_fatal_error(
            "an alias of a trait composition must be typed by a trait");
      symbols.append(trait.getSymbols().begin(), trait.getSymbols().end());
    }
    sortAndDeduplicateTraitSymbols(symbols);
    aliasType = TraitType::get(state.getContext(), symbols);
  }

  // When the type is itself a parameter, such as T, the witness is taken from that parameter
  // rather than from the base value.
  mlir::TypedAttr subject = base.get();
  if (auto param = llvm::dyn_cast<ParamType>(getCanonicalType(access.type)))
    subject = param.getParam();

  ASTDecl *traitDecl = aliases.front()->getParent();
  auto traitOp = traitDecl ? traitDecl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!traitOp)
    llvm::report_fatal_error("an associated alias belongs to a trait");
  // An inherited alias names the trait it came from, and the witness is keyed by that trait.
  // Otherwise the trait that encloses the declaration is used.
  TraitSymbolAttr traitSymbol =
      first.getInheritedFrom().value_or(TraitSymbolAttr());
  if (!traitSymbol)
    traitSymbol = TraitSymbolAttr::get(traitDecl->getSymbolRef());
  // The owner differs from the declaring trait when, for example, the alias was found through a
  // composition. The subject is then converted to the declaring trait, so that it has the type the
  // witness expects.
  if (traitDecl != &owner) {
    PValue converted = access.emitter.emitMetaTypeToTraitConversion(
        {CValue(PValue(subject)), access.node.base},
        traitOp.getCanonicalTrait());
    if (!converted)
      return AnyValue();
    subject = converted.get();
  }

  // The alias's type may name the trait's self parameter, the conforming
  // type here.
  llvm::ArrayRef<ParamDeclAttr> traitParams = traitOp.getParams();
  // Self is the last of the trait's parameters, and it alone is bound here. An alias typed
  // `Box[Self]` and read through T becomes typed `Box[T]`. The converted subject is used, so this
  // has to follow the conversion above.
  if (!traitParams.empty()) {
    ParameterEvaluator evaluator = state.getParameterEvaluator();
    evaluator.setDeclBinding(traitParams.back(), subject);
    aliasType = evaluator.replace(aliasType);
  }
  // Subject, trait, name and type together make up the witness, so every rewrite of the subject
  // and the alias type has to be finished by this point.
  mlir::TypedAttr witness =
      state.getEvaluationContext().getAndFold<GetWitnessAttr>(
          subject, traitSymbol,
          mlir::StringAttr::get(state.getContext(), access.name()), aliasType);
  return access.deliver(wrapMemberAlias(access, witness));
}

/// A name the type does not declare, read or written through the type's
/// dynamic attribute methods with the name as a string argument.
Result emitDynamicAttribute(const Access &access) {
  SharedState &state = access.state();
  SMLoc loc = access.loc();
  // The quotes make the spelling that of a string literal in source: the name `size` becomes
  // `"size"`. The joined string is a temporary that dies with this statement, hence the persistent
  // copy.
  StringRef spelling =
      state.getPersistentCopy(StringRef(("\"" + access.name() + "\"").str()));
  auto *name = state.allocPersistent<StringLiteralNode>(
      state.getPersistentCopy(llvm::ArrayRef<StringRef>(spelling)));
  // The nodes and the operand list are allocated persistently, so whatever the getter or setter
  // access keeps of them stays valid after this function returns.
  auto *paren = state.allocPersistent<ParenNode>(loc, name, loc);
  Operand operand(paren, loc, ArgUnpackStyle::kPositional);
  return emitGetterSetterAccess(
      &access.node, {access.base, access.node.base},
      state.getPersistentCopy(llvm::ArrayRef<Operand>(operand)), access.dest,
      access.emitter);
}

/// The members of the struct or trait `owner` named by the access.
Result emitTypeMember(const Access &access, ASTDecl &owner) {
  SharedState &state = access.state();
  IREmitter &emitter = access.emitter;
  llvm::SmallVector<ASTDecl *, 4> members;
  // Records that some body was skipped, so that a missing name is not blamed on the access when
  // the failed body might have declared it.
  bool partial = false;
  // Members are collected from the type and all its extensions before anything is decided, so
  // methods from several of them can join one overload set, and clashes between them are seen.
  for (ASTDecl *searched :
       emitter.getDecl().collectTypeAndExtensions(&owner, access.loc())) {
    // What a body that failed declared is not searched: its lookups fail.
    if (searched->isErroneous()) {
      partial = true;
      continue;
    }
    DeclLookupResult found = state.lookupAndResolveDecl(
        access.name(), access.loc(), searched, /*lookInParents=*/false,
        /*resolveAllFound=*/true);
    // A failed lookup is not the same as a name that was not found: it stops the whole access,
    // while an absent name lets the search go on.
    if (found.isFailed())
      return AnyValue();
    for (ASTDecl *decl : found.getDecls()) {
      if (!found.isFound())
        break;
      // The filter applies to extensions alone. The struct's own parameters stay in the list and
      // are served by `emitStructParam`.
      if (searched != &owner && isExtensionParam(*decl))
        continue;
      // A trait default that the struct overrides was disabled while the
      // lookup resolved it.
      if (std::holds_alternative<std::monostate>(decl->getValue()) &&
          !decl->isErroneous())
        continue;
      members.push_back(decl);
    }
  }
  // A body that failed may have declared the name: its error was reported.
  if (members.empty() && partial)
    return AnyValue();
  // A literal's type holds few members: a name it lacks is one of the type
  // its values become (an integer literal's 'Int', with that type's
  // extensions), as a call finds that type's methods, read from the value
  // converted to it.
  if (members.empty() && !access.baseIsType)
    if (mlir::Type target = access.type.getNonmaterializableTarget(state))
      if (ASTDecl *targetDecl = ASTType(target).getDecl(state);
          targetDecl && targetDecl != &owner &&
          targetDecl->getOpAs<StructDeclOp>()) {
        // For an integer literal, the value is converted to `Int` and the name is looked up again
        // there. If `Int` lacks it too and has no such target of its own, the nested call takes
        // the dynamic attribute path with the converted value as its base. The test that the
        // target is not the owner keeps the search from repeating on the same type.
        RValue converted =
            emitter.emitRValue({AnyValue(access.base), access.node.base},
                               EC_AttributeBase, ASTType(target));
        if (!converted)
          return AnyValue();
        Access onTarget{access.node,       access.dest, emitter,
                        CValue(converted), false,       ASTType(target)};
        return emitTypeMember(onTarget, *targetDecl);
      }
  if (members.empty())
    return emitDynamicAttribute(access);
  // Listeners are told before the checks below, so they see the reference even when the access is
  // then refused.
  state.notifyListenerOnRef(members, access.name(), &access.node);

  // A trait by itself has no conforming type to take a witness from. A type parameter bounded by
  // the trait is not stopped here, since its type is a `ParamType` and not a `TraitType`.
  if (access.baseIsType && llvm::isa<TraitType>(access.type.getMlirType())) {
    state.emitError(access.loc(),
                    "Direct access of trait members is not supported.");
    return AnyValue();
  }

  // Methods may share a name only with other methods. If a method comes later in the list than
  // something else, this branch is not taken and the size check further down reports the clash.
  if (members.front()->getOpAs<FnOp>()) {
    for (ASTDecl *member : members)
      if (!member->getOpAs<FnOp>())
        return reportAmbiguous(access, members);
    // A method read through a parametric type keeps the type's bindings.
    OverloadSet set(
        access.name(), members,
        ParamBindings::getForDeclaredType(emitter.getDecl(), access.type,
                                          &access.node, mlir::Type()),
        access.baseIsType ? CallSyntax::kDirectCall : CallSyntax::kMethodCall);
    // In `x.f(1)` the value x is stored as self and the call supplies the rest. In `T.f(x, 1)` no
    // self is stored and x is an ordinary operand, which is why the call syntax differs as well.
    if (!access.baseIsType)
      set.selfValue = {AnyValue(access.base), access.node.base};
    return emitter.emitResult(
        AnyValue(OverloadSetUValue::create(std::move(set))), &access.node,
        access.dest);
  }

  // Methods have already returned above as an overload set, so these usage checks run for aliases,
  // fields and parameters.
  for (ASTDecl *member : members)
    checkDeclUsageWarnings(
        *member, access.node.attr.getLoc(), emitter.getDecl(), state,
        Q::SourceRange(access.range().getStart(), access.node.attr.getLoc()),
        CallSyntax::kDirectCall, SMLoc());

  // The traits of a composition may each declare the alias; only those
  // aliases may share a name with anything but methods.
  bool allAliases = llvm::all_of(
      members, [](ASTDecl *member) { return member->getOpAs<AliasDeclOp>(); });
  ASTDecl &member = *members.front();
  // The members of a composition's record belong to its traits; only an
  // extension's members lie in a scope of their own.
  bool inExtension = member.getParent() && member.getParent() != &owner &&
                     member.getParent()->getOpAs<ExtensionDeclOp>();
  // An alias in a struct or an extension has a value of its own and is resolved below. One in a
  // trait or composition depends on the conforming type and needs a witness. This comes before the
  // size check, because several traits may declare the same alias.
  if (allAliases && !owner.getOpAs<StructDeclOp>() && !inExtension)
    return emitTraitAlias(access, owner, members);
  if (members.size() > 1)
    return reportAmbiguous(access, members);

  if (auto alias = member.getOpAs<AliasDeclOp>()) {
    // The alias's value is written in terms of the declaring type's parameters, so the bindings of
    // the type it was read through are passed along for substitution.
    PValue value = resolveAliasReference(alias, access.name(),
                                         access.type.getParamBindings(),
                                         access.loc(), emitter);
    return access.deliver(wrapMemberAlias(access, value.get()));
  }

  if (auto field = member.getOpAs<StructFieldOp>()) {
    if (access.baseIsType) {
      state.emitError(access.loc(), "cannot access instance field '")
          << access.name() << "' without an instance of " << access.type
          << access.range();
      return AnyValue();
    }
    // A deferred base is not loaded here. The field access is wrapped around it and stays
    // deferred, since `emitStoredFieldRef` asserts that it never receives such a base.
    if (DLValue deferred = access.base.getIfDLValue()) {
      auto structType = llvm::dyn_cast<LIT::StructType>(
          getCanonicalType(access.type.getMlirType()));
      // A field declared with type T has type `Int` when read through `S[Int]`. If the canonical
      // type is not a struct type, the declared field type is used unchanged.
      mlir::Type fieldType =
          structType
              ? field.getReboundType(structType, &state.getEvaluationContext())
              : field.getType();
      return access.deliver(CValue(DLValue(
          Q::RCRef<BaseDLValue>(Q::RCRef<StoredAttributeRefDLValue>::create(
              ASTExprAnd<DLValue>{deferred, access.node.base}, field,
              ASTType(fieldType), &access.node)))));
    }
    return AttributeRefNode::emitStoredFieldRef({access.base, access.node.base},
                                                field, &access.node,
                                                access.dest, emitter);
  }

  // What is left is taken to be a struct parameter; the callee reports an unknown member if it is
  // not.
  return emitStructParam(access, member, owner);
}

/// The member of a type that has no declaration.
Result emitUndeclaredTypeMember(const Access &access) {
  SharedState &state = access.state();
  // The escape kind is judged on the canonical type, so that sugar around it makes no difference.
  mlir::Type stripped = getCanonicalType(access.type);
  // The error type ends the access silently, so an earlier mistake does not bring a second message
  // here.
  if (access.type.isTypeCheckErrorType())
    return AnyValue();
  switch (getMLIREscapeKind(stripped)) {
  case MLIREscapeKind::Attr:
  case MLIREscapeKind::DeferredAttr:
  case MLIREscapeKind::Type:
    return emitMLIREscapeMember(access.node, getMLIREscapeKind(stripped),
                                access.dest, access.emitter);
  // For an operation escape the member name is the text from which the operation is synthesized.
  case MLIREscapeKind::Op:
    return access.deliver(
        synthesizeMLIROpFromString(access.name(), access.emitter));
  // These kinds have no members of their own and go on to the errors below.
  case MLIREscapeKind::DeferredType:
  case MLIREscapeKind::None:
    break;
  }
  // This case has to come before the general error: a type that still waits for parameters gets a
  // message saying so, instead of being told that it has no attributes.
  if (auto param = llvm::dyn_cast<ParamType>(stripped))
    if (llvm::isa<GeneratorAttr>(param.getParam())) {
      state.emitError(access.loc(), "")
          << access.type
          << " needs more parameters bound before accessing attributes"
          << access.range();
      return AnyValue();
    }
  state.emitError(access.loc(), "")
      << access.type << " has no attributes" << access.range();
  return AnyValue();
}

} // namespace

// Evaluates the base, works out which type the member is looked up in, and then dispatches on that
// type's declaration. The unnamed last parameter has no effect here.
Result AttributeRefNode::emitLCVIR(ExprDest &dest, IREmitter &emitter,
                                   bool) const {
  CValue base = emitter.emitExprCValue(this->base, EC_AttributeBase);
  if (!base)
    return AnyValue();
  Access access{*this, dest, emitter, base, false, ASTType()};
  // A parameter value that holds a type is looked up as that type, not as a value of its metatype:
  // in `Int.x` the type searched is `Int`.
  if (PValue value = base.getIfPValue(); value && value.getIfTypeValue()) {
    access.baseIsType = true;
    mlir::Type denoted = value.getIfTypeValue();
    // Assumptions in scope may add traits to a type parameter. Refining it before the lookup makes
    // the members of those traits reachable.
    if (isTypeExpr(value.get())) {
      mlir::Type refined =
          maybeRefineTypeWithAssumptions(denoted, emitter.getDecl());
      if (refined != denoted) {
        // The base is replaced along with the type, because a trait alias takes its subject from
        // the base and would otherwise miss the added traits.
        access.base = CValue(PValue(refined));
        denoted = refined;
      }
    }
    access.type = denoted;
  } else {
    access.type = base.getRValueType();
  }

  SharedState &state = emitter.getSharedState();
  ASTDecl *decl = access.type.getDecl(state);
  if (!decl) {
    if (attr.name.empty())
      return AnyValue();
    return emitUndeclaredTypeMember(access);
  }
  // The listener is notified before the name is tested, so a dot with nothing after it still
  // reports the type being looked into; the access then ends without an error.
  state.notifyListenerOnMemberLookup(*decl, attr.getLoc(), false);
  if (attr.name.empty())
    return AnyValue();
  mlir::Operation *op = decl->getOp();
  if (llvm::isa_and_present<ImportOp>(op))
    return emitModuleMember(access, *decl);
  // A package or file module reached directly is searched as it stands; the import case above
  // first has to load its module.
  if (llvm::isa_and_present<PackageOp, FileModuleOp>(op))
    return DeclRefNode::emitUnqualLookup(attr.name, this, *decl, dest, emitter,
                                         /*speculative=*/false);
  // The declaration of a trait composition need not be a struct or trait operation, so it is
  // recognised by its type value.
  if (llvm::isa_and_present<StructDeclOp, TraitDeclOp>(op) ||
      llvm::isa_and_present<TraitType>(decl->getIfTypeValue()))
    return emitTypeMember(access, *decl);
  state.emitError(getLoc(), "cannot access attribute in type ")
      << base.getType() << getRange();
  return AnyValue();
}

// Tries three forms in turn: an extract attribute for a parameter value, an extract operation for
// a trivial value in a register, and otherwise a reference into memory. The first form comes ahead
// of the builder check because it creates no operation.
CValue AttributeRefNode::emitStoredFieldRef(ASTExprAnd<CValue> base,
                                            StructFieldOp field,
                                            const ExprNode *expr,
                                            ExprDest &dest,
                                            IREmitter &emitter) {
  assert(!base.ir.getIfDLValue() &&
         "Dynamic lvalues should already be handled");
  SharedState &state = emitter.getSharedState();
  mlir::Location loc = state.translateLocation(expr->getLoc());

  if (PValue value = base.ir.getIfPValue()) {
    mlir::TypedAttr attr = value.get();
    // The extract needs a value whose type is visibly the struct. When the canonical type differs,
    // the attribute is rebound to it first.
    mlir::Type stripped = getCanonicalType(attr.getType());
    if (stripped != attr.getType())
      attr = ParamOperatorAttr::get(POC::rebind, {attr}, stripped);
    mlir::Type fieldType = field.getType();
    if (auto structType = llvm::dyn_cast<LIT::StructType>(stripped))
      fieldType =
          field.getReboundType(structType, &state.getEvaluationContext());
    return emitter.emitCResult(CValue(PValue(StructExtractAttr::get(
                                   attr, field.getNameAttr(), fieldType))),
                               expr, dest);
  }

  // Everything below creates operations. Without a builder the base is a run-time value in a
  // parameter context, which is an error.
  if (!emitter.hasBuilder()) {
    emitter.emitErrorForDynamicValueInParameter(expr);
    return {};
  }
  mlir::OpBuilder &builder = emitter.getBuilder();

  // Only a trivial type is read straight out of a register. Other types go through memory below,
  // where the field is referred to in place.
  if ((base.ir.getIfSRValue() || base.ir.getIfSBValue()) &&
      base.ir.getRValueType().isTrivial(expr->getLoc(), state)) {
    mlir::Value reg = base.ir.getSValueRegister();
    // Rebinding to the canonical type is what lets the cast to a struct type on the next step
    // succeed.
    reg = emitter.emitRebindOpIfNeeded(reg, getCanonicalType(reg.getType()),
                                       expr->getLoc());
    auto structType = llvm::cast<LIT::StructType>(reg.getType());
    mlir::Type fieldType =
        field.getReboundType(structType, &state.getEvaluationContext());
    auto extract =
        StructExtractOp::create(builder, loc, fieldType, field.getName(), reg);
    return emitter.emitCResult(CValue(SBValue(extract.getResult())), expr,
                               dest);
  }

  // A base given up with `^` ends here: the field is read from its value,
  // moved into a temporary.
  if (givesUpPlace({AnyValue(base.ir), base.expr})) {
    // After the move the base is an `MRValue` over the temporary. The kind checks at the end then
    // match neither an `MLValue` nor an `MBPValue`, so the field is delivered as an `MBValue`.
    MLValue temp = moveGivenUpPlace({AnyValue(base.ir), base.expr},
                                    dest.getContext(), emitter);
    if (!temp)
      return {};
    base.ir = MRValue(temp.get());
  }
  // This supplies just the address. `base.ir` keeps its original kind, which decides at the end
  // what kind of value the field becomes.
  MBValue memory =
      emitter.emitMBValue({AnyValue(base.ir), base.expr}, dest.getContext());
  if (!memory)
    return {};
  mlir::Value ref = memory.get();
  auto refType = llvm::cast<RefType>(ref.getType());
  // The element type may be sugar or some other form of the struct type, so the reference is
  // rebound to the canonical element before the field address is taken.
  if (!llvm::isa<LIT::StructType>(refType.getElementType())) {
    ref = emitter.emitRebindOpIfNeeded(
        ref, refType.getWithElement(getCanonicalType(refType.getElementType())),
        expr->getLoc());
    refType = llvm::cast<RefType>(ref.getType());
  }
  RefType fieldType = RefStructGEROp::getFieldType(
      refType, field, &state.getEvaluationContext());
  mlir::Value result =
      RefStructGEROp::create(builder, loc, fieldType, field.getNameAttr(), ref)
          .getResult();
  // The field's own type may be a parameter about which the scope knows more. A rebind is emitted
  // only when the refined type really differs.
  mlir::Type refined =
      maybeRefineTypeWithAssumptions(result.getType(), emitter.getDecl());
  if (refined != result.getType())
    result = RebindOp::create(builder, loc, refined, result).getResult();
  // The field takes over the base's kind: a field of an `MLValue` is again an `MLValue`, so `x.a`
  // can be assigned to when x can. Any base that is neither of these two kinds gives an `MBValue`.
  if (base.ir.getIfMLValue())
    return emitter.emitCResult(CValue(MLValue(result)), expr, dest);
  if (base.ir.getIfMBPValue())
    return emitter.emitCResult(CValue(MBPValue(result)), expr, dest);
  return emitter.emitCResult(CValue(MBValue(result)), expr, dest);
}

//===----------------------------------------------------------------------===//
// Aliases and refinement
//===----------------------------------------------------------------------===//

/// `value` with the parameters of `params` bound to `values`.
static mlir::TypedAttr bindParams(mlir::TypedAttr value,
                                  llvm::ArrayRef<ParamDeclAttr> params,
                                  llvm::ArrayRef<mlir::TypedAttr> values,
                                  SharedState &state) {
  // Parameters and values pair up by position. The value `N * 2` with [N] bound to [4] becomes `4
  // * 2`.
  ParameterEvaluator evaluator = state.getParameterEvaluator(params, values);
  return evaluator.replace(value);
}

PValue
Q::BROX::LIT::resolveAliasReference(AliasDeclOp alias, StringRef name,
                                    llvm::ArrayRef<mlir::TypedAttr> values,
                                    SMLoc loc, IREmitter &emitter) {
  SharedState &state = emitter.getSharedState();
  // Walks outwards to the nearest parent that decides how the alias is read, passing over
  // operations of other kinds. The loop has no condition of its own; running out of parents ends
  // it in the first test.
  for (mlir::Operation *parent = alias->getParentOp();;
       parent = parent->getParentOp()) {
    // The null test has to come first, as the `isa` checks need an operation. At module or
    // function level there are no type parameters to bind, so the value is returned as written and
    // `values` is ignored.
    if (!parent || llvm::isa<FileModuleOp, FnOp>(parent))
      return PValue(alias.getValueAttr());

    if (llvm::isa<TraitDeclOp>(parent)) {
      // A trait member is read through Self.
      SimpleLiteralNode self(ExprNode::kSelfLiteral, loc);
      // Builds the expression `Self.name` and emits it, which leads back through `emitLCVIR` to
      // the witness of Self. `values` plays no part. The nodes live on the stack and serve this
      // one emission.
      AttributeRefNode member(Identifier{StringRef(name.data(), name.size())},
                              &self, loc);
      return emitter.emitExprPValue(&member, EC_AttributeBase);
    }

    if (auto structOp = llvm::dyn_cast<StructDeclOp>(parent)) {
      mlir::TypedAttr value = alias.getValueAttr();
      assert(value && "Struct's alias should have value");
      llvm::ArrayRef<ParamDeclAttr> params = structOp.getParams();
      assert(params.size() == values.size() &&
             "incorrect number of type parameters for struct");
      // Maps a parameter's name to its position, since the references met in the walk carry names
      // while the bindings are positional.
      llvm::DenseMap<mlir::StringAttr, size_t> positions;
      for (auto [index, param] : llvm::enumerate(params))
        positions.try_emplace(param.getName(), index);
      bool unbound = false;
      // Only parameters that the alias actually uses have to be bound. With parameters [T, N] and
      // N unbound, an alias that mentions T alone resolves normally. The walk also reaches
      // references nested deep inside the value.
      value.walk([&](mlir::Attribute attr) {
        auto ref = llvm::dyn_cast<ParamDeclRefAttr>(attr);
        if (!ref)
          return mlir::WalkResult::advance();
        auto it = positions.find(ref.getName());
        // References to names that are not parameters of this struct are passed over.
        if (it == positions.end() ||
            !llvm::isa<UnboundAttr>(values[it->second]))
          return mlir::WalkResult::advance();
        // A bare struct name binds nothing, not even the defaults.
        state.emitError(loc, "cannot access comptime member '")
            << name << "' with unbound parameter '" << structOp.getSymName()
            << "." << ref.getName().getValue() << "'; write '"
            << structOp.getSymName() << "[...]." << name
            << "' with its parameters, or '" << structOp.getSymName() << "[]."
            << name << "' for their defaults";
        unbound = true;
        // Stopping at the first unbound reference gives one error per access, even if the alias
        // uses several.
        return mlir::WalkResult::interrupt();
      });
      if (unbound)
        return {};
      return PValue(bindParams(value, params, values, state));
    }

    if (auto extension = llvm::dyn_cast<ExtensionDeclOp>(parent)) {
      mlir::SymbolRefAttr target = extension.getTargetStructAttr();
      assert(target && "Extension target struct not resolved somehow");
      mlir::TypedAttr value = alias.getValueAttr();
      assert(value && "Extension's alias should have value");
      // An extension's alias is written in terms of the parameters of the struct it extends, so
      // that struct's parameter list is the one bound.
      ASTDecl *targetDecl =
          state.getDeclResolver().getDeclForTypeSymbol(target);
      auto structOp = targetDecl->getOpAs<StructDeclOp>();
      return PValue(bindParams(value, structOp.getParams(), values, state));
    }
  }
}

// Returns the very type it was given when the assumptions add nothing, and callers rely on this by
// comparing the result with their input to decide whether a rebind is needed.
mlir::Type Q::BROX::LIT::maybeRefineTypeWithAssumptions(mlir::Type type,
                                                        ASTDecl &scope) {
  if (!type)
    return type;
  mlir::Type stripped = scope.getState().getCanonicalType(type);
  if (auto ref = llvm::dyn_cast<RefType>(stripped)) {
    mlir::Type element = ref.getElementType();
    mlir::Type refined = maybeRefineTypeWithAssumptions(element, scope);
    // The original type is returned when nothing changed, not the canonical form, so sugar
    // survives and the callers' comparison still holds.
    return refined == element ? type : ref.getWithElement(refined);
  }
  auto paramType = llvm::dyn_cast<ParamType>(stripped);
  if (!paramType)
    return type;
  // Three views of one parameter: p as it stands, q without an outer downcast, and r as the bare
  // declaration reference if there is one. Assumptions are looked up for r, while the current
  // traits and the result are based on p.
  mlir::TypedAttr p = paramType.getParam();
  mlir::TypedAttr q = p;
  if (auto downcast = llvm::dyn_cast<DowncastAttr>(p))
    q = downcast.getInputTypeValue();
  mlir::TypedAttr r = q;
  if (ParamDeclRefAttr ref = extractParamDeclRef(q))
    r = ref;

  llvm::SmallVector<ConstraintAttr, 6> assumptions;
  scope.getKnownAssumptionsIncludingParents(assumptions);
  if (assumptions.empty())
    return type;
  SharedState &state = scope.getState();
  TraitType bound = getTraitBoundFromAssumptions(r, state, assumptions);
  if (!bound)
    return type;

  // The traits already known come from the type of p. That is either a trait type directly, or a
  // parameter whose own type is an `AnyTraitType` that supplies the trait. In any other case the
  // type is left alone.
  TraitType current;
  mlir::Type pType = getCanonicalType(p.getType());
  if (auto trait = llvm::dyn_cast<TraitType>(pType)) {
    current = trait;
  } else if (auto inner = llvm::dyn_cast<ParamType>(pType)) {
    if (auto meta = llvm::dyn_cast<AnyTraitType>(
            getCanonicalType(inner.getParam().getType())))
      current = meta.getType();
  }
  if (!current)
    return type;

  // If the current traits are {A} and the assumptions give {B}, the union has two symbols against
  // one, and a downcast to A & B is built. If they give {A} again, the union stays at one and the
  // type is returned unchanged. This also keeps a type that already carries the assumed traits
  // from being wrapped again.
  llvm::SmallVector<TraitSymbolAttr, 4> symbols(current.getSymbols());
  symbols.append(bound.getSymbols().begin(), bound.getSymbols().end());
  sortAndDeduplicateTraitSymbols(symbols);
  if (symbols.size() <= current.getSymbols().size())
    return type;
  auto composed = TraitType::get(type.getContext(), symbols);
  return ParamType::get(DowncastAttr::get(composed, p));
}

mlir::Value Q::BROX::LIT::maybeEmitRefinementRebind(mlir::Value value,
                                                    ASTDecl &scope,
                                                    mlir::OpBuilder &builder,
                                                    mlir::Location loc) {
  // Null is passed through, and a value whose type gains nothing comes back without a new
  // operation, so this can be called on any value.
  if (!value)
    return value;
  mlir::Type refined = maybeRefineTypeWithAssumptions(value.getType(), scope);
  if (refined == value.getType())
    return value;
  return RebindOp::create(builder, loc, refined, value).getResult();
}

CValue Q::BROX::LIT::maybeEmitRefinementRebind(ASTExprAnd<CValue> value,
                                               IREmitter &emitter) {
  static constexpr IRValueKindSet kRebindable =
      irValueKindSetOf<MLValue, MRValue, MBValue, MBPValue, SBValue, SRValue>();
  // Kinds outside the set are returned before `getMlirValue` is asked for, and so is every value
  // when there is no builder to create the rebind with.
  if (!emitter.hasBuilder() || !value.ir.isKindIn(kRebindable))
    return value.ir;
  mlir::Type type = value.ir.getMlirValue().getType();
  mlir::Type refined = maybeRefineTypeWithAssumptions(type, emitter.getDecl());
  if (refined == type)
    return value.ir;
  return emitter.rebindValue(value, refined);
}
