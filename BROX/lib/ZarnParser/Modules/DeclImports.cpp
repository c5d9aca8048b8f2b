//===- DeclImports.cpp - Imports of names and the aliasing that binds them
//-===//
//
// A single-name import waits as a placeholder, and a wildcard import on its
// scope, until a lookup or the driver needs it. Carrying one out finds the
// module, runs a package's initializer, looks the name up there and lists
// what it found in the importing scope beside what the scope already holds,
// or binds a sub-module as a `lit.import`; the module's extensions come
// along. Aliasing lists existing declarations in another scope without
// moving them, under the rules of which declarations may share a name.
//
//===----------------------------------------------------------------------===//

#include "AST/ASTDeclLookups.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "Dialect/BROX/IR/BROXTypes.h"
#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"

using namespace Q::BROX::LIT;
using detail::canMergeSingleNamespaceDecls;
using ImportPath = SharedState::ImportPath;

/// What `scope` lists under `name`, whatever its level.
static ASTDecl::DeclList *findListed(ASTDecl *scope, mlir::StringAttr name) {
  // The result points into the scope's own table, so it must not be kept across a call that may
  // add names there. A missing table, a null name and an unlisted name all give null, but an entry
  // with an empty list does not.
  ASTDecl::NameTable *table = scope->getNameTable();
  if (!table || !name)
    return nullptr;
  auto it = table->find(name);
  return it == table->end() ? nullptr : &it->second;
}

// The name compared is the one looked up in the module, not the one it is bound to: for `from m
// import a as b` that is `a`, while the placeholder is listed under `b`. Callers therefore pick
// the list by the bound name first.
static bool isPlaceholderFor(const ASTDecl *decl, ImportPathAttr path,
                             mlir::StringAttr declName) {
  auto import = decl->getOpAs<UnresolvedImportOp>();
  return import && import.getModulePath() == path &&
         import.getDeclNameAttr() == declName;
}

// Membership goes by pointer, and each addition is checked against the growing list, so a
// declaration repeated in `decls` is added once. `decls` must not view `list` itself, since a push
// may move its storage.
static void appendMissing(ASTDecl::DeclList &list,
                          llvm::ArrayRef<ASTDecl *> decls) {
  for (ASTDecl *decl : decls)
    if (!llvm::is_contained(list, decl))
      list.push_back(decl);
}

//===----------------------------------------------------------------------===//
// Aliasing
//===----------------------------------------------------------------------===//

mlir::LogicalResult DeclResolver::aliasDecls(llvm::ArrayRef<ASTDecl *> decls,
                                             mlir::StringAttr name,
                                             llvm::SMLoc loc, ASTDecl *scope) {
  return aliasDeclsImpl(decls, name, loc, scope, /*report=*/true, {}, {},
                        /*mergeSingleNamespace=*/false);
}

mlir::LogicalResult DeclResolver::tryAliasDecls(llvm::ArrayRef<ASTDecl *> decls,
                                                mlir::StringAttr name,
                                                llvm::SMLoc loc,
                                                ASTDecl *scope) {
  // A clash ends in plain failure here, with no redefinition error and without marking the listed
  // declarations erroneous, so a caller can try a name and go on.
  return aliasDeclsImpl(decls, name, loc, scope, /*report=*/false, {}, {},
                        /*mergeSingleNamespace=*/false);
}

// Answers true whenever the signatures cannot be told apart, which includes a non-function on
// either side and a signature that is missing or does not resolve. The caller takes true as "not
// an overload", so doubt leads to a clash. `listed` is resolved to its signature here; `added` is
// read as it stands.
bool DeclResolver::haveSameSignature(ASTDecl *added, ASTDecl *listed,
                                     llvm::SMLoc loc) {
  auto addedFn = added->getOpAs<FnOp>();
  auto listedFn = listed->getOpAs<FnOp>();
  if (!addedFn || !listedFn ||
      !resolve(listed, DeclResolvedness::signature, loc))
    return true;
  FnTypeGeneratorType addedSig = addedFn.getFullSignature();
  FnTypeGeneratorType listedSig = listedFn.getFullSignature();
  if (!addedSig || !listedSig)
    return true;
  // Drops the trailing arguments that stand for a memory-only result and for throwing. With three
  // argument types and both properties, 3 - 2 leaves one to compare. The `min` keeps `drop_back`
  // within range for a shorter list.
  auto writtenArguments = [](Q::BROX::FuncType type) {
    llvm::ArrayRef<mlir::Type> arguments = type.getArguments();
    size_t implicit = 0;
    if (type.hasMemoryOnlyResult())
      ++implicit;
    if ((type.getFnEffects() & Q::BROX::FnEffects::throws) ==
        Q::BROX::FnEffects::throws)
      ++implicit;
    return arguments.drop_back(std::min(implicit, arguments.size()));
  };
  // Effects are not compared, so two functions that differ only in whether they throw have the
  // same signature. Different input parameter types keep them apart even when the arguments are
  // equal.
  return writtenArguments(addedSig.getBody()) ==
             writtenArguments(listedSig.getBody()) &&
         addedSig.getInputParamTypes() == listedSig.getInputParamTypes();
}

// Works in two modes. Without `importPath`, the declarations must be listed already, merge or
// extend an overload set, or they clash. With it, they replace the placeholder that the path and
// `importDeclName` identify; with no such placeholder, an occupied name stays as it is unless
// merging is allowed, and the call still succeeds. In both modes a name not listed before is bound
// without any check.
mlir::LogicalResult DeclResolver::aliasDeclsImpl(
    llvm::ArrayRef<ASTDecl *> declsIn, mlir::StringAttr name, llvm::SMLoc loc,
    ASTDecl *scope, bool report, ImportPathAttr importPath,
    mlir::StringAttr importDeclName, bool mergeSingleNamespace) {
  if (declsIn.empty())
    llvm::report_fatal_error("!decls.empty() && \"nothing to alias\"");
  // The declarations may be a list of the very table that grows here.
  llvm::SmallVector<ASTDecl *, 4> decls(declsIn);
  ASTDecl *first = decls.front();

  // An import not carried out yet becomes one of this scope, which binds
  // here once it is.
  if (first->getOpAs<UnresolvedImportOp>()) {
    // A name that is already taken keeps its meaning: the unresolved import is dropped and the
    // call still succeeds.
    if (ASTDecl::DeclList *listed = findListed(scope, name);
        listed && !listed->empty())
      return mlir::success();
    // The copy shares the operation but has `scope` as its parent, and the parent is where
    // `resolveSignature` binds what the import finds. Listing `first` itself would bind the result
    // in the scope it came from.
    ASTDecl *copy =
        createUnlistedDecl(first->getOp(), first->getLoc(), scope,
                           first->getCursor(), first->getCursor(), -1);
    if (name)
      attachDeclToParentNameTable(copy, name);
    return mlir::success(!copy->isErroneous());
  }

  ASTDecl::NameTable &table = scope->getOrCreateNameTable();
  auto [it, inserted] =
      table.insert({name, ASTDecl::DeclList(decls.begin(), decls.end())});
  if (inserted)
    return mlir::success();
  ASTDecl::DeclList &listed = it->second;

  if (!importPath) {
    // What the scope lists already is there; a struct aliased twice would
    // otherwise count as two.
    llvm::erase_if(
        decls, [&](ASTDecl *decl) { return llvm::is_contained(listed, decl); });
    if (decls.empty())
      return mlir::success();
    first = decls.front();
    if (canMergeSingleNamespaceDecls(decls, listed)) {
      appendMissing(listed, decls);
      return mlir::success();
    }
    // Testing one end of each list is enough, because `haveSameSignature` answers true for any
    // pair with a non-function and so fails the `all_of`. Adding `f(Float)` to a list of `f(Int)`
    // and `f(String)` compares two pairs, finds no match and makes a set of three.
    bool overloads = first->getOpAs<FnOp>() && !listed.empty() &&
                     listed.back()->getOpAs<FnOp>() &&
                     llvm::all_of(decls, [&](ASTDecl *n) {
                       return llvm::none_of(listed, [&](ASTDecl *e) {
                         return haveSameSignature(n, e, loc);
                       });
                     });
    if (overloads) {
      listed.append(decls.begin(), decls.end());
      return mlir::success();
    }
    if (!report || listed.empty())
      return mlir::failure();
    state.emitError(loc, "invalid redefinition of '" + name.getValue() + "'")
            .attachNote(*listed.back())
        << "previous definition here";
    // Every listed declaration becomes erroneous, not just the one the note points to; the
    // rejected ones are neither marked nor listed.
    for (ASTDecl *entry : listed)
      entry->setErroneous();
    return mlir::failure();
  }

  // Resolving an import: its placeholder gives way to what it found.
  bool replaced = false;
  // Going from the back, an erase shifts only entries already visited. With three entries and the
  // placeholder at index 1, removing it moves index 2 down and the loop goes on at 0.
  for (size_t index = listed.size(); index-- > 0;) {
    if (!isPlaceholderFor(listed[index], importPath, importDeclName))
      continue;
    listed[index]->setResolvedness(DeclResolvedness::body);
    listed.erase(listed.begin() + index);
    replaced = true;
  }
  if (replaced) {
    llvm::SmallVector<ASTDecl *, 4> remaining(listed.begin(), listed.end());
    // The placeholders are gone by now, so `remaining` is what the name means by other routes. On
    // a conflict the list keeps those entries and gains nothing.
    if (!checkImportNamingConflict(decls, remaining, name, loc, report))
      return mlir::failure();
    appendMissing(listed, decls);
    return mlir::success();
  }
  // A name the scope declares by other means shadows what a wildcard
  // import brings.
  if (mergeSingleNamespace && canMergeSingleNamespaceDecls(decls, listed))
    appendMissing(listed, decls);
  return mlir::success();
}

// Returns true when the new and the existing declarations can share the name. Each side is reduced
// to one function and one non-function, and the clashing pair is kept for the notes. `report`
// decides on the diagnostic, not on the answer.
bool DeclResolver::checkImportNamingConflict(llvm::ArrayRef<ASTDecl *> newDecls,
                                             llvm::ArrayRef<ASTDecl *> existing,
                                             mlir::StringAttr name,
                                             llvm::SMLoc loc, bool report) {
  auto classify = [](llvm::ArrayRef<ASTDecl *> decls, ASTDecl *ignored,
                     ASTDecl *&fn, ASTDecl *&other) {
    for (ASTDecl *decl : decls) {
      // A placeholder has no kind to compare until it is carried out. `ignored` lets the same
      // declaration arrive by two imports without clashing with itself.
      if (decl->getOpAs<UnresolvedImportOp>() || decl == ignored)
        continue;
      if (decl->getOpAs<FnOp>()) {
        if (!fn)
          fn = decl;
      } else {
        other = decl;
      }
    }
  };
  if (existing.empty())
    return true;
  ASTDecl *newFn = nullptr, *newOther = nullptr;
  classify(newDecls, nullptr, newFn, newOther);
  ASTDecl *oldFn = nullptr, *oldOther = nullptr;
  classify(existing, newOther, oldFn, oldOther);

  ASTDecl *earlier = nullptr, *later = nullptr;
  // A function on one side and a non-function on the other clash: importing a function `S` where a
  // struct `S` is listed makes the struct `earlier` and the function `later`. Two non-functions
  // may still merge, and two overload sets pass when their first functions are the same
  // declaration.
  if (newOther && oldFn) {
    earlier = oldFn;
    later = newOther;
  } else if (newFn && oldOther) {
    earlier = oldOther;
    later = newFn;
  } else if (newOther && oldOther) {
    if (!canMergeSingleNamespaceDecls(newOther, oldOther)) {
      earlier = oldOther;
      later = newOther;
    }
  } else if (newFn && oldFn && newFn != oldFn) {
    // Two overload sets of one name from different places are not merged.
    earlier = oldFn;
    later = newFn;
  }
  if (!earlier)
    return true;
  if (report) {
    std::string quoted = ("'" + name.getValue() + "'").str();
    ZarnInflightDiag diag =
        state.emitError(loc, "import of " + quoted + " is ambiguous");
    diag.attachNote(*earlier) << quoted << " declared here";
    diag.attachNote(*later) << quoted << " also declared here";
  }
  return false;
}

//===----------------------------------------------------------------------===//
// Imports
//===----------------------------------------------------------------------===//

ImportPathAttr DeclResolver::getAbsoluteModuleName(ASTDecl *module) const {
  // A symbol `@a::@b::@c` becomes the level-0 path `a.b.c`. Null, for a module without a symbol,
  // makes `importDeclFromModule` alias the module directly instead of creating a `lit.import`.
  mlir::SymbolRefAttr symbol = module->getSymbolRef();
  if (!symbol)
    return {};
  llvm::SmallVector<mlir::StringAttr, 4> components{symbol.getRootReference()};
  for (mlir::FlatSymbolRefAttr nested : symbol.getNestedReferences())
    components.push_back(nested.getAttr());
  return ImportPathAttr::get(state.getContext(), 0, components);
}

// Without an alias the symbol takes the last path component, `b` for `a.b`, and the declaration is
// not put in the name table. With one, it is attached with no conflict check here.
ASTDecl *DeclResolver::createImportOp(ASTDecl *parent, mlir::OpBuilder &builder,
                                      mlir::StringAttr alias,
                                      ImportPathAttr path,
                                      mlir::Location location) {
  mlir::StringAttr symName = alias;
  if (!symName) {
    llvm::ArrayRef<mlir::StringAttr> components = path.getComponents();
    symName =
        components.empty() ? builder.getStringAttr("") : components.back();
  }
  auto op = ImportOp::create(builder, location, symName, path);
  ASTDecl *decl = createUnlistedDecl(
      op.getOperation(), state.convertLocToSMLoc(location), parent, {}, {}, -1);
  if (alias)
    attachDeclToParentNameTable(decl, alias);
  decl->setResolvedness(DeclResolvedness::body);
  return decl;
}

// Gives the initializer once its body is resolved, failure when resolving it fails, and null when
// there is none to use, in which case callers fall back to the module itself. An initializer that
// is erroneous or still being resolved also gives null; not entering the latter again is what ends
// an import cycle.
mlir::FailureOr<ASTDecl *>
DeclResolver::bodyResolvePackageInit(ASTDecl *module, llvm::SMLoc loc) {
  auto package = module->getOpAs<PackageOp>();
  if (!package || !state.hasNestedModule(package, "__init__"))
    return nullptr;
  ImportPath initPath;
  initPath.relativeLevel = 1;
  initPath.components.push_back("__init__");
  ASTDecl *init = state.importModule(initPath, package, loc);
  if (init->isErroneous())
    return nullptr;
  // An initializer that imports from its own package sees the package
  // without it.
  if (isAlreadyProcessing(init))
    return nullptr;
  if (!resolve(init, DeclResolvedness::body, loc))
    return mlir::failure();
  return init;
}

mlir::LogicalResult DeclResolver::resolveSignature(ASTDecl *decl,
                                                   bool resolveAllFound) {
  auto import = decl->getOpAs<UnresolvedImportOp>();
  if (!import)
    llvm::report_fatal_error("only an import placeholder resolves by import");
  if (!import.getDeclNameAttr())
    llvm::report_fatal_error(
        "op.getDeclName() && \"an import placeholder names no declaration\"");
  auto package = import->getParentOfType<PackageOp>();
  // A location that is missing or does not convert falls back to the placeholder's own, so an
  // error still points at the import.
  auto convert = [&](mlir::LocationAttr loc) {
    llvm::SMLoc converted = loc ? state.convertLocToSMLoc(loc) : llvm::SMLoc();
    return converted.isValid() ? converted : decl->getLoc();
  };
  return importDeclFromModule(
      decl->getParent(), package, import.getModulePath(),
      import.getDeclNameAttr(), import.getImportNameAttr(), decl->getLoc(),
      convert(import.getDeclNameLocAttr()),
      convert(import.getImportNameLocAttr()), resolveAllFound);
}

// The order matters. The package initializer runs before the lookup, which may depend on names it
// binds, and the pending wildcards and the extensions follow once the name itself is bound. An
// early return skips these last steps.
mlir::LogicalResult DeclResolver::importDeclFromModule(
    ASTDecl *scope, PackageOp package, ImportPathAttr modulePath,
    mlir::StringAttr declName, mlir::StringAttr importName, llvm::SMLoc pathLoc,
    llvm::SMLoc declNameLoc, llvm::SMLoc importNameLoc, bool resolveAllFound) {
  ImportPath path = ImportPath::fromAttr(modulePath);
  ASTDecl *module = state.importModule(path, package, pathLoc);
  state.notifyListenerOnModuleImport(*module, path, pathLoc);
  // A failure here is not returned; the lookup goes ahead and decides whether the name can be
  // found.
  mlir::FailureOr<ASTDecl *> init = bodyResolvePackageInit(module, pathLoc);

  // Inside the package's own initializer, a name it is importing right now
  // can only be one of the package's modules.
  bool importingItself = false;
  if (mlir::succeeded(init) && *init == scope)
    if (ASTDecl::DeclList *listed = findListed(scope, declName))
      importingItself = llvm::any_of(
          *listed, [&](ASTDecl *decl) { return isAlreadyProcessing(decl); });

  llvm::SmallVector<ASTDecl *, 2> results;
  // Skipping the lookup leaves `results` empty, so the sub-module search answers, as for `from .
  // import sub` inside `__init__`.
  if (!importingItself) {
    DeclLookupResult found =
        state.lookupAndResolveDecl(declName.getValue(), declNameLoc, module,
                                   /*lookInParents=*/false, resolveAllFound);
    // A failed lookup ends the import without a further error, while a name that is merely not
    // found goes on to the sub-modules.
    if (found.isFailed())
      return mlir::failure();
    if (found.isFound())
      results.append(found.getDecls().begin(), found.getDecls().end());
  }
  if (results.empty()) {
    ASTDecl *subModule =
        state.tryImportSubModule(module, declName.getValue(), declNameLoc);
    if (!subModule) {
      mlir::Operation *moduleOp = module->getOp();
      mlir::StringAttr moduleName =
          moduleOp ? mlir::SymbolTable::getSymbolName(moduleOp)
                   : mlir::StringAttr();
      state.emitError(
          declNameLoc,
          llvm::Twine(module->getOpAs<PackageOp>() ? "package" : "module") +
              " '" + (moduleName ? moduleName.getValue() : "") +
              "' does not contain '" + declName.getValue() + "'");
      return mlir::failure();
    }
    results.push_back(subModule);
  }
  state.notifyListenerOnRef(results, declName.getValue(), declNameLoc);
  state.notifyListenerOnRef(results, importName.getValue(), importNameLoc);

  ImportPathAttr absolute;
  if (results.size() == 1 &&
      llvm::isa_and_present<PackageOp, FileModuleOp>(results[0]->getOp())) {
    // A relative path does not say where it starts, so the full name comes from the symbol of the
    // module found. An absolute one is extended instead: `from a.b import c` gives `a.b.c`.
    if (modulePath.getRelativeLevel() != 0) {
      absolute = getAbsoluteModuleName(results[0]);
    } else {
      llvm::SmallVector<mlir::StringAttr, 4> components(
          modulePath.getComponents());
      components.push_back(declName);
      absolute = ImportPathAttr::get(state.getContext(), 0, components);
    }
  }
  if (absolute) {
    // A module binds as a `lit.import`, in place of its placeholder when
    // the placeholder is what is being resolved.
    mlir::Location location = state.translateLocation(importNameLoc);
    ASTDecl::DeclList *listed = findListed(scope, importName);
    ASTDecl **placeholder =
        listed ? llvm::find_if(*listed,
                               [&](ASTDecl *decl) {
                                 return isPlaceholderFor(decl, modulePath,
                                                         declName);
                               })
               : nullptr;
    if (listed && placeholder != listed->end()) {
      // The declaration keeps its identity and its place in the list while its operation is
      // swapped, so existing pointers to it now lead to the finished import. The old operation is
      // queued for erasure instead of being destroyed here.
      ASTDecl *decl = *placeholder;
      mlir::Operation *old = decl->getOp();
      mlir::OpBuilder builder(old);
      auto op = ImportOp::create(builder, location, importName, absolute);
      decl->replaceValue(op.getOperation());
      decl->setResolvedness(DeclResolvedness::body);
      registerDeclSymbol(decl);
      if (old != op.getOperation())
        opsToErase.insert(old);
    } else {
      mlir::OpBuilder builder = scope->getDeclEndBuilder();
      createImportOp(scope, builder, importName, absolute, location);
    }
  } else if (mlir::failed(aliasDeclsImpl(
                 results, importName, importNameLoc, scope, /*report=*/true,
                 modulePath, declName, /*mergeSingleNamespace=*/false))) {
    return mlir::failure();
  }

  // Wildcards wait on the initializer when there is one to use, and on the module otherwise. If
  // the initializer fails, they stay pending and the binding made above stands.
  mlir::FailureOr<ASTDecl *> source =
      bodyResolvePackageInit(module, declNameLoc);
  if (mlir::succeeded(source))
    importPendingWildcards(*source ? *source : module);
  return importExtensions(module, scope, modulePath, declNameLoc,
                          importNameLoc);
}

// The first wildcard that fails ends the loop with the rest still pending, and the caller is not
// told.
void DeclResolver::importPendingWildcards(ASTDecl *source) {
  while (std::optional<UnresolvedWildcardImport> import =
             source->popLatestUnresolvedWildcardImport(""))
    if (mlir::failed(importWildcardDeclsFromModule(source, *import)))
      return;
}

// Binds an extension under the shared extension name and, if it has a target struct, also under
// that name followed by the struct's. A lookup for one struct can then go straight to its own
// extensions.
mlir::LogicalResult DeclResolver::importExtensions(ASTDecl *module,
                                                   ASTDecl *scope,
                                                   ImportPathAttr modulePath,
                                                   llvm::SMLoc lookupLoc,
                                                   llvm::SMLoc loc) {
  mlir::StringAttr extensionName = state.getExtensionName();
  DeclLookupResult found = state.lookupAndResolveDecl(
      extensionName.getValue(), lookupLoc, module, /*lookInParents=*/false,
      /*resolveAllFound=*/false);
  // Any result other than found, a failed lookup included, counts as the module having no
  // extensions.
  if (!found.isFound())
    return mlir::success();
  // The loop below still runs after the first aliasing has changed the scope's table, so it needs
  // a list of its own.
  llvm::SmallVector<ASTDecl *, 4> extensions(found.getDecls());
  state.notifyListenerOnRef(extensions, extensionName.getValue(), lookupLoc);
  // Wildcard imports pass one location for both, which would otherwise notify the listener twice.
  if (loc != lookupLoc)
    state.notifyListenerOnRef(extensions, extensionName.getValue(), loc);
  std::string dotted = ImportPath::fromAttr(modulePath).toDottedString();
  // Merging is allowed here, so extensions from several modules can gather under one name, where
  // an ordinary import would leave the occupied name alone.
  if (mlir::failed(aliasDeclsImpl(extensions, extensionName, loc, scope,
                                  /*report=*/true, modulePath, extensionName,
                                  /*mergeSingleNamespace=*/true))) {
    state.emitError(loc,
                    "failed to import extensions from module '" + dotted + "'");
    return mlir::failure();
  }
  for (ASTDecl *extension : extensions) {
    auto op = extension->getOpAs<ExtensionDeclOp>();
    std::optional<llvm::StringRef> target =
        op ? op.getTargetStructName() : std::nullopt;
    if (!target)
      continue;
    auto name = mlir::StringAttr::get(state.getContext(),
                                      extensionName.getValue() + *target);
    if (mlir::failed(aliasDeclsImpl(extension, name, loc, scope,
                                    /*report=*/true, modulePath, extensionName,
                                    /*mergeSingleNamespace=*/true))) {
      state.emitError(loc, "failed to import extension for '" + *target +
                               "' from module '" + dotted + "'");
      return mlir::failure();
    }
  }
  return mlir::success();
}

// Each import leaves the scope's pending list before it is carried out. When modules
// wildcard-import each other, the recursion that comes back to this scope finds that entry gone
// and so ends. A failure leaves the rest pending.
mlir::LogicalResult DeclResolver::resolveAllWildcardImports(ASTDecl *scope) {
  while (std::optional<UnresolvedWildcardImport> import =
             scope->popLatestUnresolvedWildcardImport(""))
    if (mlir::failed(importWildcardDeclsFromModule(scope, *import)))
      return mlir::failure();
  return mlir::success();
}

/// Compiler-made closure structs belong to the function that made them.
static bool isClosureStruct(const ASTDecl *decl) {
  auto op = decl->getOpAs<StructDeclOp>();
  return op && op.isSynthetic() && op.getDefinesClosure();
}

mlir::LogicalResult DeclResolver::importWildcardDeclsFromModule(
    ASTDecl *scope, const UnresolvedWildcardImport &import) {
  ImportPath path = ImportPath::fromAttr(import.path);
  // A scope that is itself a package is the base for its relative paths. Other scopes use the
  // package around them, and one without an operation has none.
  PackageOp package;
  if (mlir::Operation *op = scope->getOp())
    package = llvm::isa<PackageOp>(op) ? llvm::cast<PackageOp>(op)
                                       : op->getParentOfType<PackageOp>();
  ASTDecl *module = state.importModule(path, package, import.loc);
  if (!resolve(module, DeclResolvedness::body, import.loc))
    return mlir::failure();
  mlir::FailureOr<ASTDecl *> init = bodyResolvePackageInit(module, import.loc);
  if (mlir::failed(init))
    return mlir::failure();
  // For a package, the wildcard brings the names of its initializer; the module's own table is
  // used when there is no initializer to use.
  ASTDecl *source = *init ? *init : module;
  // Wildcard imports are transitive.
  if (mlir::failed(resolveAllWildcardImports(source)))
    return mlir::failure();

  // A name that clashes does not keep the others from being bound. The failure is remembered and
  // returned after the extensions have been imported too.
  bool failedAny = false;
  if (ASTDecl::NameTable *table = source->getNameTable()) {
    // The table may be the scope's own, which grows as names bind.
    for (size_t index = 0; index < table->size(); ++index) {
      // Both names refer into the table. `left` and `bound` are copied out before the aliasing,
      // which may change that same table.
      auto &[name, listed] = *(table->begin() + index);
      if (!import.fullImport && isInternalName(name.getValue()))
        continue;
      llvm::SmallVector<ASTDecl *, 4> left;
      for (ASTDecl *decl : listed)
        if (!isClosureStruct(decl))
          left.push_back(decl);
      if (left.empty())
        continue;
      mlir::StringAttr bound = name;
      if (mlir::failed(aliasDeclsImpl(left, bound, import.loc, scope,
                                      /*report=*/true, import.path, bound,
                                      /*mergeSingleNamespace=*/false)))
        failedAny = true;
    }
  }
  if (mlir::failed(
          importExtensions(module, scope, import.path, import.loc, import.loc)))
    return mlir::failure();
  return mlir::success(!failedAny);
}
