//===- OwnershipQueries.cpp - Copy, move, triviality and passability ------===//
//
// Nothing about passing, copying or destroying values is stored on a type:
// it follows from the type's conformances to a handful of traits of the
// standard library, and for triviality from a compile-time member of the
// conformance, folded in the run's evaluation context. When the library
// is absent (while it is being compiled) each rule says what it answers.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Emit/IREmitter.h"
#include "BROX/ZarnParser/Emit/ParserEvaluationContext.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITSymbolRefs.h"

#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX;
using namespace Q::BROX::LIT;

/// Whether values of `meta` are definitely seen as the trait `trait`; a
/// missing trait, an open or missing answer count as not.
static bool upcastsTo(SharedState &state, mlir::Location loc, mlir::Type meta,
                      TraitType trait, ASTDecl *decl) {
  if (!trait)
    return false;
  return IREmitter::canMetaTypeUpCastTo(state, loc, meta, trait, decl) ==
         TriState::Yes;
}

/// The passability of `type` as the rules below find it, asked anew.
static TypeConvention findRegisterPassability(ASTType type, llvm::SMLoc loc,
                                              SharedState &state,
                                              TypeConvention fallback);

TypeConvention ASTType::getRegisterPassability(ASTType type, llvm::SMLoc loc,
                                               SharedState &state,
                                               TypeConvention fallback) {
  if (!type)
    llvm::report_fatal_error(
        "getRegisterPassability called with null mlirType");
  // Each call and operand asks this of its types, and the answer takes
  // conformance queries; while no declaration changes it stays the same.
  // An answer found while something was reported or a declaration changed
  // is not kept, nor any while a listener follows the queries.
  if (state.getListener())
    return findRegisterPassability(type, loc, state, fallback);
  if (std::optional<TypeConvention> known =
          state.lookupRegisterPassability(type.getMlirType(), fallback))
    return *known;
  SharedState::AnswerMark mark = state.markAnswer();
  TypeConvention found = findRegisterPassability(type, loc, state, fallback);
  if (state.answerHolds(mark))
    state.rememberRegisterPassability(type.getMlirType(), fallback, found);
  return found;
}

static TypeConvention findRegisterPassability(ASTType type, llvm::SMLoc loc,
                                              SharedState &state,
                                              TypeConvention fallback) {
  mlir::Type meta = type.extractMetaType();
  ASTDecl *decl = type.getDecl(state);
  TraitType trivialTrait =
      state.lookupBuiltinTraitType("TrivialRegisterPassable", loc);
  TraitType registerTrait =
      state.lookupBuiltinTraitType("RegisterPassable", loc);
  mlir::Location location = state.translateLocation(loc);

  // A type value seen through a trait bound: the bound, or what it bounds.
  if (auto param =
          llvm::dyn_cast<ParamType>(SugarAttr::strip(type.getMlirType())))
    if (auto downcast = llvm::dyn_cast<DowncastAttr>(param.getParam())) {
      bool trivial = trivialTrait
                         ? upcastsTo(state, location, meta, trivialTrait, decl)
                         : !decl;
      bool registered =
          !trivial &&
          (registerTrait ? upcastsTo(state, location, meta, registerTrait, decl)
                         : !decl);
      TypeConvention inner = ASTType::getRegisterPassability(
          ASTType(DowncastAttr::strip(downcast)), loc, state, fallback);
      if (trivial || inner == TypeConvention::register_passable_trivial)
        return TypeConvention::register_passable_trivial;
      if (registered)
        return TypeConvention::register_passable;
      return inner;
    }

  if (decl &&
      llvm::isa_and_present<FileModuleOp, PackageOp, ImportOp>(decl->getOp()))
    return TypeConvention::memory_only;

  if (trivialTrait ? upcastsTo(state, location, meta, trivialTrait, decl)
                   : !decl)
    return TypeConvention::register_passable_trivial;

  if (!registerTrait) {
    if (!decl)
      return TypeConvention::register_passable;
  } else {
    std::optional<TriState> answer = IREmitter::canMetaTypeUpCastTo(
        state, location, meta, registerTrait, decl);
    if (answer == TriState::Yes)
      return TypeConvention::register_passable;
    if (!decl)
      return TypeConvention::memory_only;
  }

  // Not decided here: a parameter bounded only by a trait, or a struct
  // whose conformance to "RegisterPassable" has an open condition.
  if (llvm::isa<TraitType>(meta))
    return fallback;
  if (auto structDecl = decl->getOpAs<StructDeclOp>())
    if (structDecl.getRegisterPassableConstraintAttr())
      return fallback;
  return TypeConvention::memory_only;
}

TypeConvention ASTType::getRegisterPassability(llvm::SMLoc loc,
                                               SharedState &state) const {
  return getRegisterPassability(*this, loc, state, TypeConvention::memory_only);
}

bool ASTType::isTrivial(llvm::SMLoc loc, SharedState &state) const {
  return getRegisterPassability(loc, state) ==
         TypeConvention::register_passable_trivial;
}

bool ASTType::isTrivialRegisterType(llvm::SMLoc loc, SharedState &state) const {
  return isTrivial(loc, state);
}

bool ASTType::isRegisterPassable(llvm::SMLoc loc, SharedState &state) const {
  return getRegisterPassability(loc, state) != TypeConvention::memory_only;
}

bool ASTType::mightBeRegisterPassable(llvm::SMLoc loc,
                                      SharedState &state) const {
  return getRegisterPassability(*this, loc, state,
                                TypeConvention::register_passable) !=
         TypeConvention::memory_only;
}

std::pair<TriState, ASTDecl *> ASTType::conformsToBuiltinTrait(
    llvm::StringRef name, llvm::SMLoc loc, SharedState &state,
    llvm::ArrayRef<ConstraintAttr> assumptions) const {
  ASTDecl *traitDecl = state.lookupBuiltinTrait(name, loc);
  auto traitOp = traitDecl ? traitDecl->getOpAs<TraitDeclOp>() : TraitDeclOp();
  if (!traitOp)
    return {TriState::No, nullptr};
  TraitType trait =
      TraitType::get(TraitSymbolAttr::get(getFullyResolvedSymbolRef(
          llvm::cast<mlir::SymbolOpInterface>(traitOp.getOperation()))));
  ASTDecl *decl = getDecl(state);
  if (!decl)
    return {TriState::No, traitDecl};
  return {decl->doesNominalTypeConformTo(trait, *this, assumptions), traitDecl};
}

TriState ASTType::doesConformTo(TraitType trait, SharedState &state,
                                llvm::ArrayRef<ConstraintAttr> assumptions,
                                ConstraintFailure *failure) const {
  ASTDecl *decl = getDecl(state);
  // A parameter bounded by the empty composition conforms through that
  // composition's own record, which provides nothing.
  if (!decl)
    if (auto composition =
            llvm::dyn_cast_if_present<TraitType>(getDeclDefineType(mlirType));
        composition && composition.getSymbols().empty())
      decl = state.getDeclResolver().getTraitDecl(
          state.getDeclResolver().getCanonicalTrait(composition));
  if (!decl)
    return TriState::No;
  return decl->doesNominalTypeConformTo(trait, *this, assumptions, failure);
}

bool ASTType::isCopyable(llvm::SMLoc loc, SharedState &state, bool implicit,
                         const ASTDecl *scope) const {
  ASTDecl *decl = getDecl(state);
  if (!decl || isTrivial(loc, state))
    return true;
  return conformsToBuiltinTrait(implicit ? "ImplicitlyCopyable" : "Copyable",
                                decl->getLoc(), state,
                                ASTDecl::getAssumptionsFromScope(scope))
             .first == TriState::Yes;
}

bool ASTType::isImplicitlyCopyable(llvm::SMLoc loc, SharedState &state,
                                   const ASTDecl *scope) const {
  return isCopyable(loc, state, /*implicit=*/true, scope);
}

bool ASTType::isExplicitlyCopyable(llvm::SMLoc loc, SharedState &state,
                                   const ASTDecl *scope) const {
  return isCopyable(loc, state, /*implicit=*/false, scope);
}

bool ASTType::isProvablyImplicitlyTriviallyCopyable(
    llvm::SMLoc loc, SharedState &state, const ASTDecl *scope) const {
  return isImplicitlyCopyable(loc, state, scope) &&
         isSpecialFunctionTrivial(loc, SpecialFunctionKind::kCopyInit, state) ==
             TriState::Yes;
}

bool ASTType::isMovable(llvm::SMLoc loc, SharedState &state,
                        const ASTDecl *scope) const {
  ASTDecl *decl = getDecl(state);
  if (!decl ||
      getRegisterPassability(loc, state) != TypeConvention::memory_only)
    return true;
  return conformsToBuiltinTrait("Movable", decl->getLoc(), state,
                                ASTDecl::getAssumptionsFromScope(scope))
             .first == TriState::Yes;
}

/// The Boolean a folded witness holds: a value of the builtin `Bool` whose
/// one field "_mlir_value" is a scalar boolean constant. Anything else has
/// not folded as far, or is not what the library promises, and decides
/// nothing.
static std::optional<bool> getFoldedBool(mlir::TypedAttr value,
                                         mlir::Type boolType) {
  auto structValue = llvm::dyn_cast_if_present<LITStructAttr>(value);
  if (!structValue || structValue.getType() != boolType)
    return std::nullopt;
  llvm::ArrayRef<StructFieldValue> fields = structValue.getValues();
  if (fields.size() != 1 || fields.front().first.getValue() != "_mlir_value")
    return std::nullopt;
  auto flag = llvm::dyn_cast_if_present<SIMDAttr>(
      SugarAttr::strip(fields.front().second));
  if (!flag || !isScalarOf<(unsigned char)1>(flag.getType()))
    return std::nullopt;
  return flag.getAsBool();
}

TriState ASTType::isSpecialFunctionTrivial(llvm::SMLoc loc,
                                           SpecialFunctionKind kind,
                                           SharedState &state) const {
  if (isTrivial(loc, state))
    return TriState::Yes;
  llvm::StringRef traitName, memberName;
  switch (kind) {
  case SpecialFunctionKind::kCopyInit:
    traitName = "Copyable";
    memberName = "__copy_ctor_is_trivial";
    break;
  case SpecialFunctionKind::kMoveInit:
    traitName = "Movable";
    memberName = "__move_ctor_is_trivial";
    break;
  case SpecialFunctionKind::kDeinit:
    traitName = "Deinitable";
    memberName = "__del__is_trivial";
    break;
  default:
    llvm::report_fatal_error("Invalid special function kind");
  }
  // A type without a declaration (an MLIR type, a function literal) has no
  // life-cycle members to run: copying, moving or destroying it does
  // nothing, whatever a library stub claims for it.
  ASTDecl *decl = getDecl(state);
  if (!decl)
    return TriState::Yes;
  auto [conforms, traitDecl] =
      conformsToBuiltinTrait(traitName, loc, state, {});
  if (conforms == TriState::No)
    return TriState::No;
  if (!decl->getParent())
    return TriState::Inconclusive;

  ASTType boolType = state.lookupBuiltinType("Bool", *decl->getParent(), loc);
  if (boolType.isTypeCheckErrorType())
    return TriState::Inconclusive;
  mlir::TypedAttr witness =
      state.getEvaluationContext().getAndFold<GetWitnessAttr>(
          getPValue(), TraitSymbolAttr::get(traitDecl->getSymbolRef()),
          mlir::StringAttr::get(state.getContext(), memberName),
          boolType.getMlirType());
  std::optional<bool> trivial = getFoldedBool(witness, boolType);
  if (!trivial)
    return TriState::Inconclusive;
  return *trivial ? TriState::Yes : TriState::No;
}
