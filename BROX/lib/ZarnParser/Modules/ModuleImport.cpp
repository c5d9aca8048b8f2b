//===- ModuleImport.cpp - From import paths to module states --------------===//
//
// An import walks its path one component at a time below a parent state:
// the module cache first, then the parent's body (which may register the
// child), the cache again, and only then the file system. A failure leaves
// an error state whose declaration is erroneous; the cache never answers
// with it, so every later import of the name searches and reports again
// until the module is found and takes the placeholder's place.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "State/SharedStateImpl.h"

#include "Support/FileUtils.h"
#include "Support/SourceFile.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <optional>
#include <string>
#include <vector>

using namespace Q::BROX::LIT;
using ImportPath = SharedState::ImportPath;
using ModuleSpec = SharedState::ModuleSpec;
using ModuleState = SharedState::ModuleState;

/// `loc` moved `offset` characters on; an absent location stays absent.
static llvm::SMLoc advance(llvm::SMLoc loc, size_t offset) {
  if (!loc.isValid())
    return loc;
  return llvm::SMLoc::getFromPointer(loc.getPointer() + offset);
}

static bool holdsPackage(const ASTDecl *decl) {
  return bool(decl->getOpAs<PackageOp>());
}

/// Why `name` was not found where `directories` were searched: the first
/// entry among them named as its package or source file that is no regular
/// file, described. Only the listings are read and entries only looked at,
/// so a pipe is never opened. Searched only once the import has failed.
static std::optional<std::string>
explainMissingModule(llvm::StringRef name,
                     llvm::ArrayRef<std::string> directories,
                     bool withPackages) {
  namespace fs = llvm::sys::fs;
  std::string packageName = (name + ".zarnc").str();
  std::string sourceName = (name + ".zarn").str();
  for (const std::string &directory : directories) {
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
      llvm::StringRef fileName = llvm::sys::path::filename(it->path());
      bool isPackage = fileName == packageName;
      if (!(isPackage && withPackages) && fileName != sourceName)
        continue;
      std::optional<llvm::StringRef> what =
          Q::describeNonRegularFile(it->path());
      if (!what)
        continue;
      return "'" + it->path() + "' is " + what->str() +
             "; replace it with the module's " +
             (isPackage ? "package file" : "source file") + " or remove it";
    }
  }
  return std::nullopt;
}

ASTDecl *SharedState::importModule(const ImportPath &path, PackageOp importer,
                                   llvm::SMLoc loc) {
  ModuleState *importerState =
      getPackageModuleState(importer ? importer.getOperation() : nullptr);
  if (!importerState)
    llvm::report_fatal_error(
        "moduleState && \"unexpected package without a module state\"");
  if (path.components.size() > 1 || path.relativeLevel != 0)
    return importRelativeModuleState(path, importerState->decl, loc).decl;
  if (path.components.empty())
    llvm::report_fatal_error(
        "!path.components.empty() && \"Importing empty path?\"");
  return importSubModuleStateImpl(path.components.front(), getTopLevelDecl(),
                                  loc, loc, /*emitErrors=*/true)
      ->decl;
}

ModuleState &SharedState::importRelativeModuleState(const ImportPath &path,
                                                    ASTDecl *importer,
                                                    llvm::SMLoc loc) {
  llvm::SMLoc nameLoc = loc.isValid() ? loc : importer->getLoc();
  mlir::StringAttr dotted =
      mlir::StringAttr::get(getContext(), path.toDottedString());
  auto fail = [&](const llvm::Twine &message) -> ModuleState & {
    return createErrorModuleState(nameLoc, dotted, importer, message,
                                  /*unlisted=*/true);
  };

  ASTDecl *current;
  size_t next;
  if (path.relativeLevel != 0) {
    nameLoc = advance(nameLoc, 1);
    current = importer->getNearestDeclOfType<PackageOp>();
    if (!current)
      return fail("cannot import relative to a top-level package");
    for (uint32_t level = 1; level < path.relativeLevel; ++level) {
      nameLoc = advance(nameLoc, 1);
      ASTDecl *parent = current->getParent();
      if (!parent || !holdsPackage(parent))
        return fail("attempted relative import with no known parent package");
      current = parent;
    }
    if (path.components.empty()) {
      ModuleState *reached = getModuleState(current);
      if (!reached)
        llvm::report_fatal_error(
            "parentState && \"parent decl must have a module state\"");
      return *reached;
    }
    next = 0;
  } else {
    if (path.components.empty())
      llvm::report_fatal_error(
          "!path.components.empty() && \"Importing empty path?\"");
    // The first name's diagnostics stand at the path's start.
    current = importSubModuleStateImpl(path.components.front(),
                                       getTopLevelDecl(), loc, loc,
                                       /*emitErrors=*/true)
                  ->decl;
    nameLoc = advance(nameLoc, path.components.front().size() + 1);
    next = 1;
  }

  size_t last = path.components.size() - 1;
  for (size_t i = next; i < last; ++i) {
    llvm::StringRef component = path.components[i];
    current = importSubModuleStateImpl(component, current, loc, nameLoc,
                                       /*emitErrors=*/true)
                  ->decl;
    if (holdsPackage(current)) {
      nameLoc = advance(nameLoc, component.size() + 1);
      continue;
    }
    if (current->getOpAs<FileModuleOp>())
      return fail("'" + component +
                  "' is a module, not a package; it has no nested module or "
                  "package '" +
                  path.components[i + 1] + "'");
    return fail("'" + component + "' does not refer to a nested package");
  }
  return *importSubModuleStateImpl(path.components[last], current, loc, nameLoc,
                                   /*emitErrors=*/true);
}

/// The note of a failed import of `name` from a top-level package `std`:
/// where modules that moved out of it live now.
static bool isMovedStdlibModule(const SharedState &state,
                                const ModuleState &parentState,
                                llvm::StringRef name) {
  return parentState.decl->getParent() == state.getTopLevelDecl() &&
         parentState.spec && parentState.spec->name == "std" &&
         (name == "runtime" || name == "gpu" || name == "algorithm");
}

ModuleState *SharedState::importSubModuleStateImpl(llvm::StringRef name,
                                                   ASTDecl *parent,
                                                   llvm::SMLoc importLoc,
                                                   llvm::SMLoc nameLoc,
                                                   bool emitErrors) {
  ModuleState *parentState = getModuleState(parent);
  if (!parentState)
    llvm::report_fatal_error(
        "parentState && \"parent decl must have a module state\"");
  // Everything below a failed import fails with it, silently.
  if (parent->isErroneous())
    return parentState;

  mlir::StringAttr nameAttr = mlir::StringAttr::get(getContext(), name);
  auto fail = [&](const llvm::Twine &message,
                  const llvm::Twine &note = "") -> ModuleState * {
    if (!emitErrors)
      return nullptr;
    return &createErrorModuleState(nameLoc, nameAttr, parent, message,
                                   /*unlisted=*/false, note);
  };

  if (ModuleState *cached = lookupModuleCache(name, parent, *parentState,
                                              importLoc, nameLoc, emitErrors))
    return cached;
  // A package's body imports its initializer and registers its children,
  // which may create the very state asked for.
  if (!declResolver->resolve(parent, DeclResolvedness::body, importLoc))
    return fail("failed to resolve parent package body");
  if (ModuleState *cached = lookupModuleCache(name, parent, *parentState,
                                              importLoc, nameLoc, emitErrors))
    return cached;

  std::optional<ModuleSpec> spec;
  if (parent == getTopLevelDecl()) {
    spec = resolveModulePath(name, importLoc);
  } else if (!parentState->spec) {
    // The root's children and error states have nothing to search.
  } else if (parentState->spec->isNamespace()) {
    unsigned bufferId = importLoc.isValid()
                            ? getSourceMgr().FindBufferContainingLoc(importLoc)
                            : 0;
    llvm::SmallVector<ModuleSpec, 1> found =
        resolveNamespaceSubModule(name, *parentState->spec, bufferId);
    if (found.size() > 1) {
      std::string message = ("ambiguous import '" + name + "': found ").str();
      llvm::interleave(
          found,
          [&](const ModuleSpec &candidate) {
            message += "'" + candidate.path + "'";
          },
          [&] { message += ", "; });
      return fail(message);
    }
    if (!found.empty())
      spec = std::move(found.front());
  } else if (parentState->spec->kind != ModuleSpec::Kind::BinaryPackage) {
    // A precompiled package's modules come only from its bytecode; a source
    // module's path is a file, below which nothing is found.
    spec = resolveModulePath(
        name, parentState->spec->path, shouldExcludePrecompiledPackages(),
        parentState->spec->kind == ModuleSpec::Kind::SourcePackage);
    if (spec && parentState->spec->isWithinSourcePackage() &&
        !spec->isPartOfPackageIn(parentState->spec->path))
      spec.reset();
  }

  if (!spec && emitErrors) {
    // The directories just searched, for the one thing in a module's place
    // that the search passed over without a word.
    std::vector<std::string> searched;
    bool withPackages = !shouldExcludePrecompiledPackages();
    if (parent == getTopLevelDecl()) {
      unsigned bufferId =
          importLoc.isValid()
              ? getSourceMgr().FindBufferContainingLoc(importLoc)
              : 0;
      traverseImportDirectories(bufferId, [&](llvm::StringRef directory) {
        if (!Q::Filesystem::isZarnSourcePackagePath(
                std::filesystem::path(directory.str())))
          searched.push_back(directory.str());
        return mlir::WalkResult::advance();
      });
    } else if (parentState->spec && parentState->spec->isNamespace()) {
      unsigned bufferId =
          importLoc.isValid()
              ? getSourceMgr().FindBufferContainingLoc(importLoc)
              : 0;
      searched = collectNamespacePortions(*parentState->spec, bufferId);
    } else if (parentState->spec &&
               parentState->spec->kind != ModuleSpec::Kind::BinaryPackage) {
      searched.push_back(parentState->spec->path);
      withPackages = withPackages &&
                     parentState->spec->kind != ModuleSpec::Kind::SourcePackage;
    }
    if (std::optional<std::string> why =
            explainMissingModule(name, searched, withPackages))
      return fail("unable to locate module '" + name + "': " + *why);
  }
  if (!spec) {
    if (isMovedStdlibModule(*this, *parentState, name))
      return fail("unable to locate module '" + name + "'",
                  "many stdlib items recently moved to the `qel` package, try "
                  "`from qel.<module>`");
    return fail("unable to locate module '" + name + "'");
  }

  // Found at last: an earlier failure's placeholder gives way.
  if (parentState->errorModules) {
    auto it = parentState->errorModules->find(nameAttr);
    if (it != parentState->errorModules->end()) {
      ASTDecl *placeholder = it->second->decl;
      // The placeholder leaves its name behind too: a second failure, or
      // the module's own declaration, takes that name afresh.
      if (ASTDecl::NameTable *table =
              placeholder->getParent()->getNameTable()) {
        auto found = table->find(nameAttr);
        if (found != table->end()) {
          placeholder->getState().noteDeclsChanged();
          llvm::erase(found->second, placeholder);
          if (found->second.empty())
            table->erase(found);
        }
      }
      placeholder->markDisabled();
      impl->moduleStates.erase(placeholder);
      parentState->errorModules->erase(it);
    }
  }

  switch (spec->kind) {
  case ModuleSpec::Kind::SourcePackage:
  case ModuleSpec::Kind::Namespace:
    return &createPackageState(std::move(*spec), *parentState, importLoc);
  case ModuleSpec::Kind::BinaryPackage:
    return &createBinaryPackageState(importLoc, *spec, *parentState);
  case ModuleSpec::Kind::SourceModule:
    break;
  }
  std::string path = spec->path;
  std::string reason;
  const llvm::MemoryBuffer *buffer = openModuleFile(
      path,
      parentState->importLoc.isValid() ? parentState->importLoc : importLoc,
      &reason);
  if (!buffer)
    return fail("unable to resolve imported module '" + path + "': " + reason);
  mlir::Location location = createLocation(buffer->getBufferIdentifier(), 1, 1);
  return &createModuleState(nameAttr, buffer, *parentState, location,
                            std::move(*spec));
}

ASTDecl *SharedState::tryImportSubModule(ASTDecl *package, llvm::StringRef name,
                                         llvm::SMLoc loc) {
  if (package == getTopLevelDecl() || !getModuleState(package))
    return nullptr;
  ModuleState *state = importSubModuleStateImpl(name, package, loc, loc,
                                                /*emitErrors=*/false);
  return state ? state->decl : nullptr;
}

ModuleState *
SharedState::lookupModuleCache(llvm::StringRef name, ASTDecl *parent,
                               ModuleState &parentState, llvm::SMLoc importLoc,
                               llvm::SMLoc nameLoc, bool emitErrors) {
  mlir::StringAttr nameAttr = mlir::StringAttr::get(getContext(), name);
  ModuleState *child = parentState.nestedModuleMap.lookup(nameAttr);
  if (!child)
    return nullptr;

  if (parent == getTopLevelDecl() && child->decl->getOpAs<FileModuleOp>()) {
    llvm::SourceMgr &sourceMgr = getSourceMgr();
    unsigned bufferId =
        importLoc.isValid() ? sourceMgr.FindBufferContainingLoc(importLoc) : 0;
    bool importsItself = false;
    if (bufferId != 0) {
      llvm::SMLoc childLoc = child->decl->getLoc();
      if (childLoc.isValid() &&
          sourceMgr.FindBufferContainingLoc(childLoc) == bufferId)
        importsItself = true;
      else if (std::optional<llvm::StringRef> wrapped =
                   getWrappedIdentifier(bufferId))
        importsItself = child->spec &&
                        child->spec->kind != ModuleSpec::Kind::BinaryPackage &&
                        *wrapped == child->spec->path;
    }
    if (importsItself) {
      if (!emitErrors)
        return child;
      return &createErrorModuleState(nameLoc, nameAttr, parentState.decl,
                                     "module '" + name +
                                         "' cannot import itself",
                                     /*unlisted=*/true);
    }
  }

  if (!child->importLoc.isValid() && !child->implicitImport)
    child->importLoc = importLoc;
  return child;
}
