//===- StabilityMarkers.cpp - Stable, deprecated and unavailable API ------===//

#include "BROX/ZarnParser/AST/StabilityMarkers.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Overloads/CallOperands.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

#include <string>

using namespace Q::BROX::LIT;
using llvm::SMLoc;
using llvm::StringRef;

// Answers whether a declaration is stable, and reports uses and declarations that conflict with
// stability, deprecation or unavailability markers. Stability has meaning only inside an opted-in
// package, found by walking up the parent scopes, while the other two markers count in any
// package. A use enters through checkDeclUsageWarnings, which runs the unavailability error, the
// deprecation warning and, if the options ask for it, the instability warning. The
// declaration-side checks compare a stable declaration with the types, traits and members it
// builds on. Nothing is kept between calls: all answers come from the declarations and the run's
// options.
bool Q::BROX::LIT::isPackageOptedIntoStabilityMarkers(StringRef packageName) {
  return packageName == "std" || packageName == "test_std_mock";
}

//===----------------------------------------------------------------------===//
// Marker queries
//===----------------------------------------------------------------------===//

PackageOp Q::BROX::LIT::getOptedInPackage(const ASTDecl &decl) {
  // The walk starts at the declaration itself, so a package counts as being inside itself. A
  // package that is not opted in does not end it: for a declaration in a package `inner` within
  // `std`, `inner` is passed over and `std` is returned.
  for (const ASTDecl *scope = &decl; scope; scope = scope->getParent())
    if (auto package = scope->getOpAs<PackageOp>())
      if (isPackageOptedIntoStabilityMarkers(package.getSymName()))
        return package;
  return {};
}

// Not the opposite of isOptedInStable: for a declaration outside the opted-in packages both are
// false.
bool Q::BROX::LIT::isUnstable(const ASTDecl &decl) {
  if (!getOptedInPackage(decl))
    return false;
  auto marked = decl.getOpAs<StabilityDecoratorInterface>();
  // An operation that cannot carry the marker counts as unstable, just like one that lacks it.
  return !marked || !marked.getHasStableDecorator();
}

bool Q::BROX::LIT::isOptedInStable(const ASTDecl &decl) {
  if (!getOptedInPackage(decl))
    return false;
  auto marked = decl.getOpAs<StabilityDecoratorInterface>();
  return marked && marked.getHasStableDecorator();
}

// Never returns null: a declaration that no route can name ends the process. Callers can use the
// result unchecked, but must not pass a declaration that may be nameless.
mlir::StringAttr Q::BROX::LIT::getDeclName(const ASTDecl &decl) {
  // An operation can offer the interface and still have no name; the search in the parent's table
  // then takes over.
  if (auto named = decl.getOpAs<ASTDeclInterface>())
    if (mlir::StringAttr name = named.getDeclName())
      return name;
  // Declarations that hold a value, such as a struct's parameters, are
  // known by the name their scope lists them under; member lookups from
  // user code reach them.
  if (ASTDecl *parent = decl.getParent())
    if (ASTDecl::NameTable *table = parent->getNameTable())
      for (const auto &[name, decls] : *table)
        if (llvm::is_contained(decls, &decl))
          return name;
  llvm::report_fatal_error("declaration should have a name");
}

static bool isTypeDecl(const ASTDecl &decl) {
  return decl.getOpAs<StructDeclOp>() || decl.getOpAs<TraitDeclOp>();
}

// Looks one level up only. A type is its own owner, a member belongs to the type or extension
// directly around it, and anything else, such as a declaration nested in a method, is returned
// unchanged.
ASTDecl &Q::BROX::LIT::getCanonicalOwnerTypeDecl(ASTDecl &decl) {
  if (isTypeDecl(decl))
    return decl;
  ASTDecl *parent = decl.getParent();
  if (!parent)
    return decl;
  if (isTypeDecl(*parent))
    return *parent;
  // Members of an extension belong to the struct it targets, so they share that struct's name in
  // ignore keys and its identity in the stability check.
  if (auto extension = parent->getOpAs<ExtensionDeclOp>())
    if (mlir::SymbolRefAttr target = extension.getTargetStructAttr())
      // A target that names no declaration (damaged package IR) leaves the
      // member its own owner rather than stopping the run.
      if (ASTDecl *owner =
              decl.getState().getDeclResolver().getDeclForTypeSymbolIfExists(
                  target))
        return *owner;
  return decl;
}

//===----------------------------------------------------------------------===//
// Reports
//===----------------------------------------------------------------------===//

namespace {

/// The operation's location, else the declaration's source position: where
/// notes at a declaration stand too.
mlir::Location locationOf(const ASTDecl &decl, SharedState &state) {
  if (mlir::Operation *op = decl.getOp())
    return op->getLoc();
  return state.translateLocation(decl.getLoc());
}

void addRangeIfGiven(ZarnInflightDiag &diag, const Q::SourceRange &range) {
  // An invalid start is how a caller without a range is recognized.
  if (range.getStart().isValid())
    diag << range;
}

/// The replacement of a marked declaration, offered where it is called.
void addReplacementFixIt(ZarnInflightDiag &diag, mlir::StringAttr replacement,
                         CallSyntax syntax, SMLoc loc, SMLoc nameLoc) {
  // Only the two call forms have a callee name that the replacement can stand in for; under any
  // other syntax the diagnostic goes out without a fix-it.
  if (!replacement ||
      (syntax != CallSyntax::kDirectCall && syntax != CallSyntax::kMethodCall))
    return;
  // The name's own position is preferred, since the fix-it replaces the token found there; the
  // diagnostic's position is the fallback.
  SMLoc at = nameLoc.isValid() ? nameLoc : loc;
  if (at.isValid())
    diag << Q::FixIt::replaceToken(at, replacement.getValue());
}

// Needs a declaration that getDeclName can name.
void attachDeclaredHere(ZarnInflightDiag &diag, const ASTDecl &decl) {
  diag.attachNote(decl) << "'" << getDeclName(decl).getValue()
                        << "' declared here";
}

/// The key under which `--ignore-deprecated` names a declaration: "name"
/// at the top level, "Owner.name" for a member.
std::string getIgnoreKey(ASTDecl &decl) {
  // A method `append` of struct `List` gives "List.append", also when it is declared in an
  // extension of `List`. The struct itself gives "List", and a top-level function `foo` gives
  // "foo".
  ASTDecl &owner = getCanonicalOwnerTypeDecl(decl);
  // Compared by address: the owner lookup hands back the very declaration it was given when there
  // is no separate owner.
  if (&owner == &decl)
    return getDeclName(decl).str();
  return (getDeclName(owner).getValue() + "." + getDeclName(decl).getValue())
      .str();
}

bool warnsOnUnstableAPIs(const SharedState &state) {
  // A run without options does not warn on unstable APIs.
  const Q::BROX::CompilationOptions *options = state.getOptions();
  return options && options->warnOnUnstableAPIs;
}

} // namespace

//===----------------------------------------------------------------------===//
// Use-site checks
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::checkDeclUsageWarnings(ASTDecl &referenced, SMLoc loc,
                                          ASTDecl &user, SharedState &state,
                                          Q::SourceRange range,
                                          CallSyntax syntax, SMLoc nameLoc) {
  // The checks are independent: a declaration marked both unavailable and deprecated gets the
  // error and the warning.
  checkUnavailableAndError(referenced, loc, state, range, syntax, nameLoc);
  checkDeprecationAndWarn(referenced, loc, state, range, syntax, nameLoc);
  // Only a run that warns on unstable APIs asks the user's scope; every name
  // a statement uses comes here.
  if (warnsOnUnstableAPIs(state) &&
      !user.hasRecursivelyStableType(&getCanonicalOwnerTypeDecl(referenced)))
    checkStabilityAndWarn(referenced, loc, user, state, range);
}

void Q::BROX::LIT::checkUnavailableAndError(ASTDecl &referenced, SMLoc loc,
                                            SharedState &state,
                                            Q::SourceRange range,
                                            CallSyntax syntax, SMLoc nameLoc) {
  auto marked = referenced.getOpAs<StabilityDecoratorInterface>();
  if (!marked)
    return;
  // No attribute means not marked, so the reason is read only after this test.
  UnavailableInfoAttr info = marked.getUnavailableInfoAttr();
  if (!info)
    return;
  ZarnInflightDiag diag = state.emitError(loc, info.getReason().getValue());
  addRangeIfGiven(diag, range);
  addReplacementFixIt(diag, info.getReplacement(), syntax, loc, nameLoc);
  attachDeclaredHere(diag, referenced);
}

void Q::BROX::LIT::checkDeprecationAndWarn(ASTDecl &referenced, SMLoc loc,
                                           SharedState &state,
                                           Q::SourceRange range,
                                           CallSyntax syntax, SMLoc nameLoc) {
  auto marked = referenced.getOpAs<StabilityDecoratorInterface>();
  if (!marked)
    return;
  DeprecationInfoAttr info = marked.getDeprecationInfoAttr();
  if (!info)
    return;
  // The key is built last because it takes a name lookup and a new string; with an empty ignore
  // list it is never formed. An entry has to match the whole key, so "append" does not silence
  // "List.append".
  if (const Q::BROX::CompilationOptions *options = state.getOptions();
      options && !options->ignoreDeprecated.empty() &&
      llvm::is_contained(options->ignoreDeprecated, getIgnoreKey(referenced)))
    return;
  ZarnInflightDiag diag = state.emitWarning(loc, info.getWarning().getValue());
  addRangeIfGiven(diag, range);
  addReplacementFixIt(diag, info.getReplacement(), syntax, loc, nameLoc);
  attachDeclaredHere(diag, referenced);
}

void Q::BROX::LIT::checkStabilityAndWarn(ASTDecl &referenced, SMLoc loc,
                                         ASTDecl &user, SharedState &state,
                                         Q::SourceRange range) {
  // The option is tested again because this check can also be called directly. Passing isUnstable
  // implies an opted-in package around the referenced declaration, which is why referencedPackage
  // is used below without a null test.
  if (!warnsOnUnstableAPIs(state) || !isUnstable(referenced))
    return;
  // A library may use its own unstable API.
  PackageOp referencedPackage = getOptedInPackage(referenced);
  // Null for a user outside the opted-in packages, so it is tested before its name is read.
  // Packages are compared by name: `std` using its own unstable API is silent, while
  // `test_std_mock` using that of `std` is warned.
  PackageOp userPackage = getOptedInPackage(user);
  if (userPackage && referencedPackage.getSymName() == userPackage.getSymName())
    return;
  ZarnInflightDiag diag = state.emitWarning(loc, "use of unstable API '");
  diag << getDeclName(referenced).getValue() << "'";
  addRangeIfGiven(diag, range);
  attachDeclaredHere(diag, referenced);
}

void Q::BROX::LIT::checkMagicFunctionAndWarn(StringRef name, SMLoc loc,
                                             ASTDecl &user, SharedState &state,
                                             Q::SourceRange range) {
  // Here any opted-in package exempts the user, not just a matching one, since only a name is
  // given and there is no declaration whose package could be compared. For the same reason no note
  // is attached.
  if (!warnsOnUnstableAPIs(state) || getOptedInPackage(user))
    return;
  ZarnInflightDiag diag = state.emitWarning(loc, "use of unstable function '");
  diag << name << "'";
  addRangeIfGiven(diag, range);
}

//===----------------------------------------------------------------------===//
// Declaration-side checks
//===----------------------------------------------------------------------===//

void Q::BROX::LIT::checkStableFunctionReturnType(ASTDecl &function,
                                                 ASTType resultType,
                                                 SharedState &state) {
  // The result type may be null, and then there is nothing to check.
  if (!resultType || !isOptedInStable(function))
    return;
  ASTDecl *typeDecl = resultType.getDecl(state);
  // Types with no declaration pass, and so do types from packages that are not opted in, as
  // isUnstable is false for them.
  if (!typeDecl || !isUnstable(*typeDecl))
    return;
  StringRef typeName = getDeclName(*typeDecl).getValue();
  ZarnInflightDiag diag =
      state.emitWarning(locationOf(function, state), "stable function '");
  diag << getDeclName(function).getValue() << "' returns unstable type '"
       << typeName << "'";
  diag.attachNote(*typeDecl)
      << "type '" << typeName << "' is not marked @stable";
}

void Q::BROX::LIT::checkStableTraitInheritance(ASTDecl &trait,
                                               ASTDecl &parentTrait,
                                               ASTDecl &scope,
                                               SharedState &state) {
  // The scope decides whether the rule applies, so the trait's marker is read directly below
  // instead of through isOptedInStable.
  if (!getOptedInPackage(scope))
    return;
  auto marked = trait.getOpAs<StabilityDecoratorInterface>();
  if (!marked || !marked.getHasStableDecorator() || !isUnstable(parentTrait))
    return;
  StringRef parentName = getDeclName(parentTrait).getValue();
  ZarnInflightDiag diag =
      state.emitWarning(locationOf(trait, state), "stable trait '");
  diag << getDeclName(trait).getValue()
       << "' cannot inherit from unstable trait '" << parentName << "'";
  diag.attachNote(parentTrait)
      << "trait '" << parentName << "' is not marked @stable";
}

// Returns true exactly when it has warned, so the caller can tell whether the member was reported.
bool Q::BROX::LIT::checkStableMemberInUnstableParent(ASTDecl &member, SMLoc loc,
                                                     SharedState &state) {
  ASTDecl *parent = member.getParent();
  // An unmarked module in an opted-in package passes this test as unstable too, but is neither
  // struct nor trait, so its stable members are not reported.
  if (!parent || !isUnstable(*parent))
    return false;
  if (parent->getOpAs<StructDeclOp>()) {
    state.emitWarning(
        loc, "@stable member cannot be declared in an unstable struct");
    return true;
  }
  if (parent->getOpAs<TraitDeclOp>()) {
    state.emitWarning(loc,
                      "@stable member cannot be declared in an unstable trait");
    return true;
  }
  return false;
}

void Q::BROX::LIT::checkStableTraitMemberImplementation(ASTDecl &structDecl,
                                                        ASTDecl &traitDecl,
                                                        ASTDecl &implementation,
                                                        ASTDecl &traitMember,
                                                        SharedState &state) {
  // The rule binds only if struct, trait and trait member are all stable; if one of them is not,
  // the implementation may be unstable.
  if (!isOptedInStable(structDecl) || !isOptedInStable(traitDecl) ||
      !isOptedInStable(traitMember))
    return;
  // Only the marker counts here; the package of the implementation is not looked at.
  if (auto marked = implementation.getOpAs<StabilityDecoratorInterface>();
      marked && marked.getHasStableDecorator())
    return;
  // Synthesized members, such as default-method wrappers, are as stable as
  // what they were made from.
  if (auto fn = implementation.getOpAs<FnOp>(); fn && fn.isSynthetic())
    return;
  // Every member that is not an alias is called a method in the texts below.
  StringRef kind = traitMember.getOpAs<AliasDeclOp>() ? "alias" : "method";
  StringRef memberName = getDeclName(traitMember).getValue();
  ZarnInflightDiag diag =
      state.emitWarning(locationOf(implementation, state), "stable struct '");
  diag << getDeclName(structDecl).getValue() << "' implements stable trait "
       << kind << " '" << memberName << "' with unstable implementation";
  diag.attachNote(traitMember)
      << "trait " << kind << " '" << memberName << "' in '"
      << getDeclName(traitDecl).getValue() << "' is marked @stable";
}
