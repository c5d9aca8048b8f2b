//===- BuiltinLookups.cpp - Builtin declarations of the standard library --===//
//
// The language has no builtin types: `Bool`, `Int`, the basic traits and the
// helpers the parser calls are declarations of the package `std`, which
// every module imports implicitly. This file imports it and finds those
// declarations by name in their fixed modules, remembering what it found.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/AST/ASTType.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXSugar.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Dialect/LIT/IR/LITTypePredicates.h"
#include "Dialect/LIT/IR/LITTypes.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"

#include <initializer_list>
#include <string>

using namespace Q::BROX::LIT;
using ImportPath = SharedState::ImportPath;
using ModuleState = SharedState::ModuleState;

// Imports the package `std` for each module that needs it and finds the builtin types, traits and
// functions in its modules by name. The first call of importBuiltinModules loads `std` and its
// prelude and records them in the shared state; later calls only attach the imports to the module
// given. A lookup checks a cache, imports the module it names, searches there and caches a
// success. The recognition test at the end relies on that cache and on the recorded state of
// `std`.
static ImportPath builtinPath(std::initializer_list<llvm::StringRef> parts) {
  ImportPath path;
  path.components.assign(parts.begin(), parts.end());
  return path;
}

// Built on the first call and kept, so the reference stays good for the rest of the run.
static const ImportPath &stdPath() {
  static const ImportPath path = builtinPath({"std"});
  return path;
}
static const ImportPath &preludePath() {
  static const ImportPath path = builtinPath({"std", "prelude"});
  return path;
}

// MLIR uniques attributes within a context, so equal paths give equal attributes; the list of
// builtin modules is searched and compared on that basis.
static ImportPathAttr toAttr(mlir::MLIRContext *context,
                             const ImportPath &path) {
  return ImportPathAttr::get(context, path.relativeLevel, path.components);
}

/// One "." per relative level, each component and a ".", then the name.
static llvm::SmallString<64> makeBuiltinCacheKey(const ImportPath &path,
                                                 llvm::StringRef name) {
  // The absolute path std.prelude with the name Int gives "std.prelude.Int". The path is part of
  // the key, so equal names in two modules do not collide.
  llvm::SmallString<64> key;
  key.append(path.relativeLevel, '.');
  for (llvm::StringRef component : path.components) {
    key += component;
    key += '.';
  }
  key += name;
  return key;
}

/// The state of the module `path` names from the top level; an error state,
/// reported, when it cannot be imported.
static ModuleState &importBuiltinModuleState(SharedState &state,
                                             const ImportPath &path,
                                             llvm::SMLoc loc) {
  ASTDecl *top = state.getTopLevelDecl();
  // A single absolute name such as `std` is imported directly as a child of the top-level
  // declaration; longer paths such as std.prelude go through the general import, starting from the
  // same declaration.
  if (path.components.size() == 1 && path.relativeLevel == 0)
    return *state.importSubModuleStateImpl(path.components.front(), top, loc,
                                           loc, /*emitErrors=*/true);
  return state.importRelativeModuleState(path, top, loc);
}

static ASTDecl &importBuiltinModule(SharedState &state, const ImportPath &path,
                                    llvm::SMLoc loc) {
  return *importBuiltinModuleState(state, path, loc).decl;
}

/// The type a struct or type alias declares; the type-check error type for
/// anything else or a failed resolution.
static ASTType typeForResolvedTypeDecl(SharedState &state, ASTDecl &decl,
                                       llvm::SMLoc loc) {
  if (auto structDecl = decl.getOpAs<StructDeclOp>()) {
    // Every literal asks for its library type, whose naming walks the
    // enclosing symbols; the answer stays while no declaration changes.
    if (mlir::Type kept = state.lookupDeclaredStructType(&decl))
      return ASTType(kept);
    // The reference is bound with no arguments and remembered under the declaration, so the next
    // request takes the early return above.
    mlir::Type type = structDecl.bindReference({});
    state.rememberDeclaredStructType(&decl, type);
    return ASTType(type);
  }
  if (auto alias = decl.getOpAs<AliasDeclOp>()) {
    // The alias's value is read only after its body is resolved. A value that is missing, or that
    // is no type expression, falls through to the error type.
    if (!state.getDeclResolver().resolve(&decl, DeclResolvedness::body, loc))
      return state.getTypeCheckErrorType();
    mlir::TypedAttr value = alias.getValueAttr();
    if (value && isTypeExpr(value))
      return ASTType(value);
  }
  return state.getTypeCheckErrorType();
}

//===----------------------------------------------------------------------===//
// The implicit import
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kMissingStdlibMessage =
    "'std' is required for all normal zarn compiles.\n"
    "If you see this either:\n"
    "- Your zarn installation is broken and needs to be reinstalled or\n"
    "- You are a 'std' developer and are intentionally avoiding a pre-built "
    "'std'";

/// Imports `path` for the builtins: an implicit import records no place.
static ModuleState &importImplicitly(SharedState &state, const ImportPath &path,
                                     llvm::SMLoc loc) {
  ModuleState &module = importBuiltinModuleState(state, path, loc);
  module.implicitImport = true;
  // Cleared after the import, which still needed `loc` for its own errors.
  module.importLoc = llvm::SMLoc();
  return module;
}

// The first part runs until `std` and its prelude have been loaded successfully; the rest runs for
// each module that gets that far. An early return leaves the module with neither the `std` import
// nor the prelude's names.
void SharedState::importBuiltinModules(ASTDecl &module) {
  Impl &state = *impl;
  llvm::SMLoc loc = module.getLoc();
  // Modules that the first import of `std` creates get the import of `std`
  // alone: importing it again from inside would never end.
  if (state.builtinModules.empty() && !state.importingStdlib) {
    state.importingStdlib = true;
    // Clears the flag on the early returns too; otherwise a failed import would stop later modules
    // from trying again.
    llvm::scope_exit done([&] { state.importingStdlib = false; });
    ModuleState &stdState = importImplicitly(*this, stdPath(), loc);
    // Recorded before anything is resolved, so code that runs while `std` is being resolved can
    // already see it.
    state.stdlibModuleState = &stdState;
    // Judged on this import's own state: the declaration made last may
    // belong to anything before it.
    if (stdState.decl->isErroneous() && !state.reportedMissingStdlib) {
      // A failed attempt leaves the list of builtin modules empty, so the next module tries again;
      // this flag keeps the long message to one appearance.
      state.reportedMissingStdlib = true;
      emitError(stdState.decl->getLoc(), kMissingStdlibMessage);
    }
    if (!declResolver->resolve(stdState.decl, DeclResolvedness::body, loc))
      return;
    ModuleState &preludeState = importImplicitly(*this, preludePath(), loc);
    if (!declResolver->resolve(preludeState.decl, DeclResolvedness::body, loc))
      return;
    // Set only once the prelude has resolved. Filling the list below is what marks the import as
    // done, since the test at the top looks for an empty list.
    state.stdlibPreludeDecl = preludeState.decl;
    ImportPathAttr preludeAttr = toAttr(getContext(), preludePath());
    if (!llvm::is_contained(state.builtinModules, preludeAttr))
      state.builtinModules.push_back(preludeAttr);
  }

  mlir::OpBuilder builder = module.getDeclEndBuilder();
  mlir::StringAttr alias = mlir::StringAttr::get(getContext(), "std");
  // Binds the name `std` in the module, at the end of its declarations.
  declResolver->createImportOp(&module, builder, alias,
                               toAttr(getContext(), stdPath()),
                               translateLocation(loc));

  // For modules created while `std` is still loading the list is empty, so they get the import
  // above and no wildcard import.
  for (ImportPathAttr path : state.builtinModules) {
    // The prelude does not import its own names.
    if (&module == state.stdlibPreludeDecl &&
        path == toAttr(getContext(), preludePath()))
      continue;
    module.addUnresolvedWildcardImport({path, loc, /*fullImport=*/false});
  }
}

// Null until the first import of `std` has returned, and possibly an erroneous state after that.
SharedState::ModuleState *SharedState::getStdlibModuleState() const {
  return impl->stdlibModuleState;
}

//===----------------------------------------------------------------------===//
// Types and traits
//===----------------------------------------------------------------------===//

ASTDecl *SharedState::lookupNamedTypeDecl(llvm::StringRef name, ASTDecl &scope,
                                          llvm::SMLoc loc) {
  DeclLookupResult result =
      lookupAndResolveDecl(name, loc, &scope, /*lookInParents=*/true,
                           /*resolveAllFound=*/true);
  // A failed lookup returns null with no message from here; only a name that was not found is
  // reported.
  if (result.isFailed())
    return nullptr;
  if (result.isNotFound()) {
    emitError(loc, "could not find an '" + name + "' type");
    return nullptr;
  }
  // Only the first declaration found is judged. It counts as a type when it is a struct, or an
  // alias whose declared type is a metatype; anything else is reported with a note at its
  // declaration.
  ASTDecl *decl = result.getDecls().front();
  if (decl->getOpAs<StructDeclOp>())
    return decl;
  if (auto alias = decl->getOpAs<AliasDeclOp>())
    if (isMetaType(alias.getParamDecl().getType()))
      return decl;
  emitError(loc, "'" + name + "' doesn't resolve to a type")
          .attachNote(decl->getLoc())
      << "'" << name << "' declared here";
  return nullptr;
}

// Only successes are cached, so a missing type is searched for, and reported, on each request. The
// module is imported only when the cache has no answer.
ASTDecl *SharedState::getCachedBuiltinTypeDecl(const ImportPath &module,
                                               llvm::StringRef name,
                                               llvm::SMLoc loc) {
  llvm::SmallString<64> key = makeBuiltinCacheKey(module, name);
  if (ASTDecl *cached = impl->builtinTypeDeclCache.lookup(key))
    return cached;
  ASTDecl &moduleDecl = importBuiltinModule(*this, module, loc);
  ASTDecl *decl = lookupNamedTypeDecl(name, moduleDecl, loc);
  if (decl)
    impl->builtinTypeDeclCache.try_emplace(key, decl);
  return decl;
}

ASTType SharedState::lookupBuiltinType(llvm::StringRef name, ASTDecl &scope,
                                       llvm::SMLoc loc) {
  ASTDecl *decl = nullptr;
  // With builtins enabled the name is taken from the prelude and `scope` plays no part; without
  // them `scope` and its parents are searched.
  if (enableBuiltins) {
    // A failed lookup is asked again, and reports again, as before.
    ASTDecl *&kept = impl->preludeTypeDecls[name];
    if (!kept)
      kept = getCachedBuiltinTypeDecl(preludePath(), name, loc);
    decl = kept;
  } else {
    decl = lookupNamedTypeDecl(name, scope, loc);
  }
  if (!decl)
    return getTypeCheckErrorType();
  return typeForResolvedTypeDecl(*this, *decl, loc);
}

// Returns null without a message of its own when builtins are disabled, when the name is not found
// or when none of the declarations found is a trait. Callers must handle null.
ASTDecl *SharedState::lookupBuiltinTrait(llvm::StringRef name,
                                         llvm::SMLoc loc) {
  if (!enableBuiltins)
    return nullptr;
  llvm::SmallString<64> key = makeBuiltinCacheKey(preludePath(), name);
  if (ASTDecl *cached = impl->builtinTraitCache.lookup(key))
    return cached;
  ASTDecl &prelude = importBuiltinModule(*this, preludePath(), loc);
  DeclLookupResult result =
      lookupAndResolveDecl(name, loc, &prelude, /*lookInParents=*/true,
                           /*resolveAllFound=*/false);
  if (!result.isFound())
    return nullptr;
  // Takes the first trait among the declarations found and passes over others of the same name.
  auto trait = llvm::find_if(result.getDecls(), [](ASTDecl *decl) {
    return bool(decl->getOpAs<TraitDeclOp>());
  });
  if (trait == result.getDecls().end())
    return nullptr;
  impl->builtinTraitCache.try_emplace(key, *trait);
  return *trait;
}

TraitType SharedState::lookupBuiltinTraitType(llvm::StringRef name,
                                              llvm::SMLoc loc) {
  ASTDecl *decl = lookupBuiltinTrait(name, loc);
  if (!decl)
    return {};
  auto trait = decl->getOpAs<TraitDeclOp>();
  // The lookup above did not ask for what it found to be resolved, so the signature is resolved
  // here before the canonical trait is read.
  if (!trait || !declResolver->resolve(decl, DeclResolvedness::signature, loc))
    return {};
  return trait.getCanonicalTrait();
}

// Cached under "std.builtin._coroutine.Coroutine"; the raising variant shares the module and
// differs only in the last part of the key.
ASTDecl *SharedState::getBuiltinCoroutineType(llvm::SMLoc loc) {
  return getCachedBuiltinTypeDecl(builtinPath({"std", "builtin", "_coroutine"}),
                                  "Coroutine", loc);
}

ASTDecl *SharedState::getBuiltinRaisingCoroutineType(llvm::SMLoc loc) {
  return getCachedBuiltinTypeDecl(builtinPath({"std", "builtin", "_coroutine"}),
                                  "RaisingCoroutine", loc);
}

// Does its own lookup because lookupNamedTypeDecl accepts only structs and metatype aliases. The
// result is the first declaration found, or null after a failure.
ASTDecl *SharedState::getBuiltinDevicePassableTrait(llvm::SMLoc loc) {
  ASTDecl &module = importBuiltinModule(
      *this, builtinPath({"std", "builtin", "device_passable"}), loc);
  DeclLookupResult result =
      lookupAndResolveDecl("DevicePassable", loc, &module,
                           /*lookInParents=*/true, /*resolveAllFound=*/true);
  if (result.isFailed())
    return nullptr;
  if (result.isNotFound()) {
    emitError(loc, "could not find a 'DevicePassable' type");
    return nullptr;
  }
  return result.getDecls().front();
}

/// The type `name` of the builtin module `path`, or the type-check error
/// type.
static ASTType getBuiltinModuleType(SharedState &state, const ImportPath &path,
                                    llvm::StringRef name, llvm::SMLoc loc) {
  ASTDecl *decl = state.getCachedBuiltinTypeDecl(path, name, loc);
  // Turns a null declaration, whose lookup has already failed, into the error type, so the callers
  // below need no null test.
  if (!decl)
    return state.getTypeCheckErrorType();
  return typeForResolvedTypeDecl(state, *decl, loc);
}

ASTType SharedState::getStandardCollectionType(llvm::SMLoc loc,
                                               llvm::StringRef name) {
  return getBuiltinModuleType(*this, builtinPath({"std", "collections"}), name,
                              loc);
}

ASTType SharedState::getBuiltinSliceType(llvm::SMLoc loc,
                                         llvm::StringRef name) {
  return getBuiltinModuleType(
      *this, builtinPath({"std", "builtin", "builtin_slice"}), name, loc);
}

ASTType SharedState::getBuiltinStubsMLIRType(llvm::SMLoc loc) {
  return getBuiltinModuleType(*this, builtinPath({"std", "builtin", "_stubs"}),
                              "__MLIRType", loc);
}

//===----------------------------------------------------------------------===//
// Functions
//===----------------------------------------------------------------------===//

llvm::SmallVector<ASTDecl *, 2>
SharedState::getBuiltinFunction(ASTDecl &module, llvm::StringRef name,
                                llvm::SMLoc loc) {
  // A missing function is an internal error on this route, and the result is then empty.
  return lookUpBuiltinFunction(module, name, loc, /*required=*/true);
}

// Returns every declaration found under the name, so overloads stay together. `required` governs
// only the message for a name that is not found; a name that belongs to something other than a
// function is reported either way.
llvm::SmallVector<ASTDecl *, 2>
SharedState::lookUpBuiltinFunction(ASTDecl &module, llvm::StringRef name,
                                   llvm::SMLoc loc, bool required) {
  // Parents are not searched, so a function of the same name in an enclosing scope is not taken
  // for the one in `module`.
  DeclLookupResult result =
      lookupAndResolveDecl(name, loc, &module, /*lookInParents=*/false,
                           /*resolveAllFound=*/true);
  if (!result.isFound()) {
    if (required)
      emitError(loc, "internal error: could not find builtin function '" +
                         name + "'");
    return {};
  }
  if (!result.getDecls().front()->getOpAs<FnOp>()) {
    emitError(loc, "internal error: builtin '" + name +
                       "' does not refer to a function");
    return {};
  }
  return llvm::SmallVector<ASTDecl *, 2>(result.getDecls());
}

llvm::SmallVector<ASTDecl *, 2>
SharedState::getBuiltinFunction(ASTDecl &asking, const ImportPath &module,
                                llvm::StringRef name, llvm::SMLoc loc) {
  // Lives until the return, so it covers both the import and the lookup.
  DeclResolver::DiagnosticDeclContextChanger context(&asking);
  return getBuiltinFunction(importBuiltinModule(*this, module, loc), name, loc);
}

// Differs from getBuiltinFunction in that a missing function gives an empty list without an error,
// which lets the caller go on without it.
llvm::SmallVector<ASTDecl *, 2> SharedState::findOptionalBuiltinFunction(
    ASTDecl &asking, const ImportPath &module, llvm::StringRef name,
    llvm::SMLoc loc) {
  DeclResolver::DiagnosticDeclContextChanger context(&asking);
  return lookUpBuiltinFunction(importBuiltinModule(*this, module, loc), name,
                               loc, /*required=*/false);
}

//===----------------------------------------------------------------------===//
// Recognising builtins
//===----------------------------------------------------------------------===//

bool SharedState::isBuiltinStructDecl(const ASTDecl &decl,
                                      llvm::StringRef name) const {
  auto structDecl = decl.getOpAs<StructDeclOp>();
  // The name is compared first, so most structs are turned away before a key is built or a scope
  // is walked.
  if (!structDecl || structDecl.getDeclName() != name)
    return false;
  // A hit settles the matter without a walk. A missing entry gives null, which can never equal the
  // address of `decl`.
  if (impl->builtinTypeDeclCache.lookup(
          makeBuiltinCacheKey(preludePath(), name)) == &decl)
    return true;
  // Without builtins there is no `std` to tell the builtin apart, and a
  // user's struct taken for one would be decoded by the builtin's shape.
  ModuleState *stdState = impl->stdlibModuleState;
  if (!stdState || stdState->decl->isErroneous())
    return false;
  // Declared at the top of a module of `std`.
  ASTDecl *module = decl.getParent();
  // The direct parent must be a file module, so a struct nested in another struct is refused even
  // inside `std`.
  if (!module || !module->getOpAs<FileModuleOp>())
    return false;
  // Starts at the module itself, so a struct declared directly in the file of `std` counts too. A
  // user's struct of the same name reaches the top without meeting `std` and gives false.
  for (ASTDecl *scope = module; scope; scope = scope->getParent())
    if (scope == stdState->decl)
      return true;
  return false;
}
