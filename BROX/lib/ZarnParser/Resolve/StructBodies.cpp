//===- StructBodies.cpp - Struct bodies and their synthesized members -----===//
//
// The body step of a `struct` reads its members, resolves its stored fields
// and completes what the struct's conformances call for: the life-cycle
// members it did not write and the aliases that tell whether they are
// trivial, the register-passability of its fields, the body decorators,
// and finally one `brox.conformance` per trait with the trait's default
// methods and associated aliases copied in for lookup to find.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Resolve/DeclResolver.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/ExprNodes.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserBase.h"
#include "BROX/ZarnParser/Resolve/ConformanceLists.h"
#include "BROX/ZarnParser/Resolve/StructEmitter.h"
#include "BROX/ZarnParser/Resolve/Traits.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "Parse/Decorators.h"
#include "Parse/ExplicitDestroy.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/BROX/IR/BROXParameters.h"
#include "Dialect/DebugInfo/IR/DebugInfoBuilder.h"
#include "Dialect/LIT/IR/LITBoundRefs.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITPropositions.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"
#include "Dialect/LIT/IR/LITTypes.h"
#include "IR/Diagnostics/MLIRUtils.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;
using llvm::SMLoc;

//===----------------------------------------------------------------------===//
// Body decorators
//===----------------------------------------------------------------------===//

namespace {
/// The decorators of a struct that need its members.
class StructBodyDecorators {
public:
  // Holds references, so the state and the declaration must outlive the object; resolveBody makes
  // it as a temporary for one applyBodyDecorators call, after the members are parsed and
  // completed.
  StructBodyDecorators(SharedState &state, ASTDecl &structDecl)
      : state(state), structDecl(structDecl) {}

  // Success means the decorator has been dealt with, even if an error about its arguments was
  // reported on the way. Failure is also the plain answer for a decorator this class does not
  // know, so it does not by itself mean that something was reported. resolveBody looks at the
  // struct's erroneous flag afterwards to tell whether to go on.
  mlir::LogicalResult operator()(ExprNode *decorator) {
    SMLoc loc = decorator->getRangeStart();
    if (isPlainName(decorator, "fieldwise_init")) {
      StructDecorators(state, structDecl)
          .processFieldwiseInitDecorator(loc, /*implicit=*/false);
      return mlir::success();
    }
    // The call form asks for an implicit initializer: `@fieldwise_init("implicit")` is the one
    // spelling accepted without an error. With other arguments the error is reported and the
    // initializer is still processed as implicit, so that later uses of it do not fail as well.
    if (const CallNode *call = asCallOf(decorator, "fieldwise_init")) {
      if (call->operands.size() != 1 ||
          !call->operands.front().isPositionalStringLiteral("implicit"))
        state.emitError(loc, "@fieldwise_init only allows an \"implicit\" "
                             "argument");
      StructDecorators(state, structDecl)
          .processFieldwiseInitDecorator(loc, /*implicit=*/true);
      return mlir::success();
    }
    // The signature step read the call's message already.
    if (asCallOf(decorator, "explicit_destroy"))
      return mlir::success();
    // Without parentheses there is no message to take, and the signature step, which looks for the
    // call form, passes this spelling by. Setting the erroneous flag makes resolveBody stop before
    // it adds conformances.
    if (isPlainName(decorator, "explicit_destroy")) {
      emitExplicitDestroyRequiresArgError(state, loc, structDecl);
      structDecl.setErroneous();
      return mlir::failure();
    }
    return mlir::failure();
  }

private:
  SharedState &state;
  ASTDecl &structDecl;
};
} // namespace

//===----------------------------------------------------------------------===//
// Special members
//===----------------------------------------------------------------------===//

FnOp DeclResolver::lookupSpecialInit(ASTDecl &structDecl,
                                     SpecialFunctionKind kind) {
  // The lookup stays inside the struct, since an `__init__` of an enclosing scope says nothing
  // about this type. It does not resolve the whole overload set; the loop below resolves
  // candidates one by one and stops at the first match.
  DeclLookupResult found = state.lookupAndResolveDecl(
      "__init__", structDecl.getLoc(), &structDecl,
      /*lookInParents=*/false, /*resolveAllFound=*/false);
  // A null FnOp stands for "not written in the struct"; completeMoveOrCopyInit answers it by
  // synthesizing one.
  if (!found.isFound())
    return FnOp();
  for (ASTDecl *candidate : found.getDecls()) {
    // The special kind is read after the signature is resolved, because it takes the signature to
    // tell a move or copy initializer from an ordinary `__init__`. A candidate that is no function
    // or whose signature fails is passed over, so one broken overload does not hide a good one
    // behind it.
    auto fn = candidate->getOpAs<FnOp>();
    if (!fn ||
        !resolve(candidate, DeclResolvedness::signature, structDecl.getLoc()))
      continue;
    if (static_cast<SpecialFunctionKind>(fn.getSpecialFnKind()) == kind)
      return fn;
  }
  return FnOp();
}

/// The move or copy initializer the struct must have under `condition`:
/// its own, else one synthesized; with it the triviality alias `alias` and
/// the bound reference that the struct records.
static void completeMoveOrCopyInit(DeclResolver &resolver, SharedState &state,
                                   ASTDecl &decl, StructDeclOp op,
                                   ConstraintAttr condition, bool isMove) {
  SpecialFunctionKind kind =
      isMove ? SpecialFunctionKind::kMoveInit : SpecialFunctionKind::kCopyInit;
  // The struct's own initializer has priority. Synthesizing without this lookup would give the
  // struct a second initializer of the same kind.
  FnOp init = resolver.lookupSpecialInit(decl, kind);
  if (!init)
    init = StructEmitter(decl).synthesizeEmptyMoveOrCopyInit(isMove, condition);
  // With no initializer to describe, neither the triviality alias nor the bound reference is
  // entered.
  if (!init)
    return;
  llvm::StringRef alias =
      isMove ? "__move_ctor_is_trivial" : "__copy_ctor_is_trivial";
  // The alias is needed for a hand-written initializer as much as for a synthesized one, so this
  // test does not depend on where `init` came from. An alias the struct wrote itself is left
  // alone. The new one is entered unresolved, so its value is worked out later.
  if (!state.typeHasMember(&decl, alias, decl.getLoc()))
    StructEmitter(decl).synthesizeUnresolvedAlias(alias);
  // A signature that does not bind was reported where it was read.
  SymbolConstantAttr bound = getBoundSymbolRef(
      init, state.getEvaluationContext(), ParameterExprArrayAttr());
  if (!bound)
    return;
  // Recorded on the op so that later users can reach the initializer without another overload
  // search.
  if (isMove)
    op.setMoveInitAttr(bound);
  else
    op.setCopyInitAttr(bound);
}

/// The first stored field whose type passes less well in registers than
/// the struct's convention promises, reported once.
static void checkRegisterPassableFields(
    SharedState &state, ASTDecl &decl, StructDeclOp op,
    llvm::ArrayRef<std::pair<StructFieldOp, ASTDecl *>> fields) {
  // The convention was fixed by the signature step: memory_only to begin with, raised when the
  // struct conforms unconditionally to RegisterPassable or TrivialRegisterPassable. A struct left
  // at memory_only promises nothing about its fields and takes the default case below.
  TypeConvention convention = op.getConvention();
  unsigned needed;
  // `needed` is compared with the numeric value of a field's TypeConvention, so this check depends
  // on the order of that enum. In a register_passable_trivial struct `needed` is 2: a field whose
  // passability is 1 is reported, while the same field in a register_passable struct, where
  // `needed` is 1, is accepted.
  switch (convention) {
  case TypeConvention::register_passable:
    needed = 1;
    break;
  case TypeConvention::register_passable_trivial:
    needed = 2;
    break;
  default:
    return;
  }
  for (auto [field, fieldDecl] : fields) {
    ASTType type(field.getType());
    TypeConvention passability =
        type.getRegisterPassability(fieldDecl->getLoc(), state);
    // An unspecified passability is refused by name, whatever its numeric value, because it gives
    // no promise that the field can travel in registers.
    if (static_cast<unsigned>(passability) >= needed &&
        passability != TypeConvention::unspecified)
      continue;
    // The prefix completes the trait name in the message: "Trivial" gives
    // 'TrivialRegisterPassable', the empty one gives 'RegisterPassable'.
    llvm::StringRef prefix =
        convention == TypeConvention::register_passable_trivial ? "Trivial"
                                                                : "";
    // The error sits on the struct, and the note on the field; the field's name and type are
    // streamed into the note.
    state.emitError(op.getLoc(), "all members of '" + prefix +
                                     "RegisterPassable' struct must "
                                     "themselves be '" +
                                     prefix + "RegisterPassable'")
            .attachNote(fieldDecl->getLoc())
        << field.getName() << " declared with type " << field.getType();
    decl.setErroneous();
    return;
  }
}

//===----------------------------------------------------------------------===//
// Conformances and trait defaults
//===----------------------------------------------------------------------===//

static mlir::StringAttr getLeafName(TraitSymbolAttr trait) {
  return trait.getSymbol().getLeafReference();
}

/// Copies the default methods and default associated aliases that the
/// trait `trait` declares itself into the struct's name table. Failure
/// after reporting an alias two traits both give a default for.
static mlir::LogicalResult copyTraitDefaults(DeclResolver &resolver,
                                             SharedState &state, ASTDecl &decl,
                                             ASTDecl &traitDecl,
                                             TraitSymbolAttr trait) {
  // A trait without a name table has no members, hence no defaults to copy.
  ASTDecl::NameTable *table = traitDecl.getNameTable();
  if (!table)
    return mlir::success();
  mlir::Operation *traitOp = traitDecl.getOp();
  // Default methods are entered as stubs by this call; the loop below deals with aliases alone.
  addDefaultTraitFnStubs(resolver, decl, traitDecl, trait);
  // Copying adds to the struct's table, never to the trait's.
  for (auto &[name, members] : *table) {
    for (ASTDecl *member : members) {
      mlir::Operation *memberOp = member->getOp();
      if (!memberOp)
        continue;
      auto alias = llvm::dyn_cast<AliasDeclOp>(memberOp);
      // Three kinds of alias are skipped: those without a default, those inherited from another
      // trait, and those whose op lies outside this trait. An inherited default is left to the
      // trait that declares it; taking it here too would make it look like a conflict with itself.
      if (!alias || !alias.getDefaultedAssociatedAlias() ||
          alias.getInheritedFrom() || alias->getParentOp() != traitOp)
        continue;
      llvm::ArrayRef<ASTDecl *> found = decl.lookupInCurrentScope(name);
      if (found.empty()) {
        // The new declaration belongs to the struct but points at the trait's own alias op; no op
        // is cloned. It starts unparsed, so that it is resolved afresh in the struct's scope and
        // not with what the trait's declaration had worked out.
        ASTDecl *copy = resolver.addDecl(memberOp, member->getLoc(), name,
                                         &decl, {}, {}, -1);
        copy->setResolvedness(DeclResolvedness::unparsed);
        continue;
      }
      // A name already present has two meanings. If it is not a defaulted associated alias, the
      // struct supplies the member itself and the trait's default gives way. If it is one, an
      // earlier trait put it there: with traits A and B both giving a default for `X`, A's is
      // copied first and B's then ends up in the error below.
      ASTDecl *existing = found.front();
      auto earlier = existing->getOpAs<AliasDeclOp>();
      if (!earlier || !earlier.getDefaultedAssociatedAlias())
        continue;
      // Since a copied alias still points at the op inside its trait, the parent of that op names
      // the trait it came from. The name stays null if there is no such parent, and the messages
      // then print nothing in its place.
      auto earlierTrait = earlier->getParentOfType<TraitDeclOp>();
      mlir::StringAttr earlierName =
          earlierTrait ? earlierTrait.getSymNameAttr() : mlir::StringAttr();
      ZarnInflightDiag diag = state.emitError(
          decl.getLoc(), "trait member '" + alias.getDeclName().getValue() +
                             "' has conflicting default implementations in " +
                             getLeafName(trait).getValue() + " and " +
                             (earlierName ? earlierName.getValue() : "") +
                             "; you must implement it manually");
      diag.attachNote(existing->getLoc())
          << "original default implementation from trait "
          << (earlierName ? earlierName.getValue() : "") << " here";
      diag.attachNote(alias.getLoc())
          << "conflicting implementation from trait "
          << getLeafName(trait).getValue() << " here";
      decl.setErroneous();
      return mlir::failure();
    }
  }
  return mlir::success();
}

/// One `brox.conformance` per trait the struct conforms to, except those
/// whose condition the struct's own constraints rule out.
static mlir::LogicalResult addConformances(DeclResolver &resolver,
                                           SharedState &state, ASTDecl &decl,
                                           StructDeclOp op) {
  TraitType canonical = op.getCanonicalTrait();
  if (!canonical)
    return mlir::success();
  llvm::ArrayRef<TraitSymbolAttr> symbols = canonical.getSymbols();
  llvm::ArrayRef<ConstraintAttr> constraints = canonical.getConstraints();
  // What the struct's own constraints guarantee, taken from its signature. Captured closure
  // constraints are among them, because the signature step added them before it built the
  // signature.
  llvm::SmallVector<mlir::TypedAttr, 4> assumptions;
  if (TypeSignatureType signature = op.getSignature())
    if (PogListAttr params = signature.getParamListAttrs())
      for (ConstraintAttr body : params.getBodyConstraints())
        assumptions.push_back(body.getProposition());
  // The signature's propositions refer to parameters by position, while a conformance condition
  // still names the declarations. Conditions are remapped below so that both sides can be
  // compared.
  ParamDeclRemapper remapper(op.getParams(), 0);
  mlir::MLIRContext *context = op.getContext();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(op.getBody());

  for (auto [index, trait] : llvm::enumerate(symbols)) {
    // An empty constraint list means that no trait has a condition. Otherwise the list runs
    // parallel to `symbols`, one entry for each trait.
    ConstraintAttr constraint =
        constraints.empty() ? ConstraintAttr() : constraints[index];
    // The conformance is dropped if the assumptions prove the negation of its condition: a struct
    // that requires `not C` can never meet a conformance given under `C`. An undecided answer
    // keeps the conformance, with its condition attached, and without assumptions there is nothing
    // to prove from.
    if (constraint && !assumptions.empty()) {
      mlir::TypedAttr indexed = remapper.replace(constraint.getProposition());
      if (indexed && isPropositionImplied(ParamOperatorAttr::getNot(indexed),
                                          assumptions) == TriState::Yes)
        continue;
    }
    ASTDecl *traitDecl = resolver.getDeclForTypeSymbol(trait.getSymbol());
    auto traitOp = traitDecl->getOpAs<TraitDeclOp>();
    if (!traitOp)
      llvm::report_fatal_error("a struct conforms to something that is no "
                               "trait");
    auto conformance =
        ConformanceOp::create(builder, op.getLoc(), trait,
                              traitOp.getImmediateParentsAttr(), constraint);
    conformance.getBody().emplaceBlock();
    // The record is entered in the struct under the trait's flattened symbol name, which keeps
    // traits with the same leaf name in different modules apart.
    ASTDecl *record = resolver.addDecl(
        conformance.getOperation(), decl.getLoc(),
        mlir::StringAttr::get(context,
                              Q::getFlattenedSymbolName(trait.getSymbol())),
        &decl, {}, {}, -1);
    record->setResolvedness(DeclResolvedness::signature);

    // Defaults are read from the trait's name table, so its body has to be resolved before copying
    // starts. On failure the conformances already created stay in place, and the erroneous flag
    // marks the struct as incomplete.
    if (!resolver.resolve(traitDecl, DeclResolvedness::body, decl.getLoc())) {
      decl.setErroneous();
      return mlir::failure();
    }
    if (mlir::failed(
            copyTraitDefaults(resolver, state, decl, *traitDecl, trait)))
      return mlir::failure();
  }
  return mlir::success();
}

//===----------------------------------------------------------------------===//
// The body step
//===----------------------------------------------------------------------===//

mlir::LogicalResult DeclResolver::resolveBody(StructDeclOp op, Lexer &lexer,
                                              ASTDecl &decl) {
  // Declared outside the `if` so that the debug scope lasts until the function returns; without a
  // debug info builder it stays empty.
  Q::DebugInfo::DIBuilder::ScopeGuard debugScope;
  if (Q::DebugInfo::DIBuilder *debugInfo = state.getDebugInfoBuilder())
    debugScope =
        Q::DebugInfo::DIBuilder::ScopeGuard(*debugInfo, op.getLocScope());

  ParserBase parser(state, lexer);
  if (!parser.parseSuite(&decl))
    return mlir::failure();
  // The level is raised before the fields are resolved and the missing members are synthesized, so
  // code reached from the steps below can meet a struct that counts as resolved but is not yet
  // complete.
  decl.setResolvedness(DeclResolvedness::body);

  // Resolving a field may enter further members; the fields are those
  // parsed.
  llvm::SmallVector<ASTDecl *, 8> fieldDecls;
  if (ASTDecl::NameTable *table = decl.getNameTable())
    for (auto &entry : *table)
      for (ASTDecl *member : entry.second)
        if (member->getOpAs<StructFieldOp>())
          fieldDecls.push_back(member);
  llvm::SmallVector<std::pair<StructFieldOp, ASTDecl *>, 8> fields;
  bool fieldFailed = false;
  // A field that fails does not end the loop, so errors in several fields come out in one run.
  // `fields` keeps the good ones, whose types can be read further down.
  for (ASTDecl *fieldDecl : fieldDecls) {
    if (resolve(fieldDecl, DeclResolvedness::signature, fieldDecl->getLoc()))
      fields.push_back({fieldDecl->getOpAs<StructFieldOp>(), fieldDecl});
    else
      fieldFailed = true;
  }

  // An empty optional means no conformance at all; a value is the condition under which it holds,
  // and it is passed on so that the synthesized member is bound by the same condition.
  if (std::optional<ConstraintAttr> deinitable =
          getConformanceCondition(decl, "Deinitable")) {
    if (!state.typeHasMember(&decl, "__deinit__", decl.getLoc()))
      (void)StructEmitter(decl).synthesizeEmptyDtor(*deinitable);
    if (!state.typeHasMember(&decl, "__del__is_trivial", decl.getLoc()))
      (void)StructEmitter(decl).synthesizeUnresolvedAlias("__del__is_trivial");
  }
  if (std::optional<ConstraintAttr> movable =
          getConformanceCondition(decl, "Movable"))
    completeMoveOrCopyInit(*this, state, decl, op, *movable, /*isMove=*/true);
  if (std::optional<ConstraintAttr> copyable =
          getConformanceCondition(decl, "Copyable"))
    completeMoveOrCopyInit(*this, state, decl, op, *copyable,
                           /*isMove=*/false);

  // Runs on the fields that resolved, since a failed field has no type to judge.
  checkRegisterPassableFields(state, decl, op, fields);

  // With body decorators to apply, a struct whose fields failed would only
  // produce follow-on errors.
  if (fieldFailed && !decl.getBodyDecorators().empty()) {
    decl.setErroneous();
    return mlir::failure();
  }
  // Comes after the life-cycle members are in place. Decorators that the handler does not take are
  // not reported here.
  Decorators(state, decl, /*reportUnconsumed=*/false)
      .applyBodyDecorators(StructBodyDecorators(state, decl));
  // The errors are already out, so the step itself counts as done; leaving here keeps conformances
  // and trait defaults from being added to a broken struct.
  if (decl.isErroneous())
    return mlir::success();
  return addConformances(*this, state, decl, op);
}
