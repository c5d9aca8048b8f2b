//===- ModuleState.cpp - Module states and the module tree ----------------===//
//
// Creating a state appends its module's operation to the parent's body and
// makes an unlisted declaration for it; source modules of a package are
// only registered, and read when their bodies are first needed.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Lex/Lexer.h"
#include "BROX/ZarnParser/Parse/ParserListener.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "State/SharedStateImpl.h"

#include "Dialect/BROX/IR/BROXOps.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Support/SourceFile.h"

#include "mlir/IR/Verifier.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <map>
#include <set>

using namespace Q::BROX::LIT;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;
using ModuleSpec = SharedState::ModuleSpec;
using ModuleState = SharedState::ModuleState;

//===----------------------------------------------------------------------===//
// One state
//===----------------------------------------------------------------------===//

ModuleState::~ModuleState() {
  // What was never read stays unread: deleting a lazy operation is safe,
  // materialising it now would read bytes nobody asked for.
  if (bytecodeReader)
    (void)bytecodeReader->finalize([](mlir::Operation *) { return false; });
}

// The nestedModules list owns the state and the map only points at it, so the returned reference
// stays good as more children are added. A name that is already mapped keeps its first state: a
// second one is still owned here, but lookups by name do not find it.
ModuleState &
ModuleState::insertNestedModule(mlir::StringAttr name,
                                std::unique_ptr<ModuleState> state) {
  ModuleState &inserted = *nestedModules.emplace_back(std::move(state));
  nestedModuleMap.try_emplace(name, &inserted);
  return inserted;
}

// Error states carry no spec and so have no path. For a source package or a namespace the result
// is the path its spec holds, not the path of an __init__ file.
std::optional<std::string> ModuleState::sourcePath() const {
  if (!spec || spec->kind == ModuleSpec::Kind::BinaryPackage)
    return std::nullopt;
  return spec->path;
}

// Prints one line for each childless module and a bracketed block for the others. At depth 0, a
// package "p" holding "m" gives "p" [ on one line, "m", indented by two spaces on the next, and a
// closing ], at the left edge.
void ModuleState::dump(unsigned depth) const {
  for (auto &[name, child] : nestedModuleMap) {
    llvm::dbgs().indent(2 * depth) << mlir::Attribute(name);
    if (child->nestedModuleMap.empty()) {
      llvm::dbgs() << ",\n";
      continue;
    }
    llvm::dbgs() << " [\n";
    child->dump(depth + 1);
    llvm::dbgs().indent(2 * depth) << "],\n";
  }
}

//===----------------------------------------------------------------------===//
// Creating states
//===----------------------------------------------------------------------===//

ModuleState *SharedState::getRootModuleState() const {
  return impl->rootModuleState.get();
}

// Gives null for a declaration that no state was made for. Callers rely on that to tell modules
// from other declarations, so every function here that creates a state also enters it in
// moduleStates.
ModuleState *SharedState::getModuleState(const ASTDecl *decl) const {
  return impl->moduleStates.lookup(decl);
}

// Keyed by operation rather than declaration, and filled only for packages, source or precompiled.
// A file module is found through getModuleState alone.
ModuleState *
SharedState::getPackageModuleState(mlir::Operation *package) const {
  return impl->packageModuleStates.lookup(package);
}

static ModuleState &requireRoot(const SharedState &state) {
  ModuleState *root = state.getRootModuleState();
  if (!root)
    llvm::report_fatal_error(
        "impl->rootModuleState && \"the shared state is not initialized\"");
  return *root;
}

// The common part of loaded and deferred modules. The operation must exist before its declaration,
// and the declaration before the state that points to it. A deferred module passes empty cursors
// and an invalid declLoc, which materializeDeferredModule fills in later.
ModuleState &SharedState::createFileModuleState(
    mlir::StringAttr name, ModuleState &parent, mlir::Location location,
    llvm::SMLoc declLoc, const LexerCursor &begin, const LexerCursor &end,
    std::optional<ModuleSpec> spec) {
  mlir::OpBuilder builder = parent.decl->getDeclEndBuilder();
  auto op = FileModuleOp::create(builder, location, name);
  ASTDecl *decl = declResolver->createUnlistedDecl(op.getOperation(), declLoc,
                                                   parent.decl, begin, end, -1);
  declResolver->registerDeclSymbol(decl);
  ModuleState &state = parent.insertNestedModule(
      name, std::make_unique<ModuleState>(decl, std::move(spec)));
  impl->moduleStates[decl] = &state;
  return state;
}

/// What a module whose text became available gets: its builtin imports and
/// the listener's notice.
static void finishLoadedModule(SharedState &state, ASTDecl *decl) {
  // The imports go in before the notice, so a listener is told of a module that already has its
  // builtins. Both steps need the module's text in place, which is why deferred modules get here
  // only once their file is read.
  if (state.areBuiltinsEnabled())
    state.importBuiltinModules(*decl);
  if (ParserListener *listener = state.getListener())
    listener->onModuleDecl(decl, decl->getLoc());
}

/// The cursors of a whole buffer: at its first token, and past its end.
static std::pair<LexerCursor, LexerCursor>
getBufferCursors(SharedState &state, const llvm::MemoryBuffer *buffer) {
  Lexer lexer(state, buffer);
  LexerCursor end;
  // Only the position is set; the end cursor's token stays default-constructed and must not be
  // read as a real token.
  end.curPtr = buffer->getBufferEnd();
  return {lexer.getCursor(), end};
}

// For a module whose text is at hand: it is created with real cursors and finished in the same
// call, so materializeDeferredModule has nothing left to do for it.
ModuleState &SharedState::createModuleState(mlir::StringAttr name,
                                            const llvm::MemoryBuffer *buffer,
                                            ModuleState &parent,
                                            mlir::Location location,
                                            ModuleSpec spec) {
  auto [begin, end] = getBufferCursors(*this, buffer);
  ModuleState &state =
      createFileModuleState(name, parent, location, begin.token.getLoc(), begin,
                            end, std::move(spec));
  finishLoadedModule(*this, state.decl);
  return state;
}

ModuleState &SharedState::createPackageState(ModuleSpec spec,
                                             ModuleState &parent,
                                             llvm::SMLoc importLoc) {
  if (!spec.isSourcePackageLike())
    llvm::report_fatal_error(
        "moduleSpec.isSourcePackageLike() && \"Invalid package kind\"");
  llvm::SmallString<256> file(spec.path);
  if (spec.kind == ModuleSpec::Kind::SourcePackage)
    path::append(file, "__init__.zarn");
  mlir::Location location = createLocation(file, 1, 1);
  // Name and location are taken now because spec is moved into the state further down.
  mlir::StringAttr name = mlir::StringAttr::get(getContext(), spec.name);

  mlir::OpBuilder builder = parent.decl->getDeclEndBuilder();
  auto op = PackageOp::create(builder, location, name);
  // A package has no text of its own.
  const LexerCursor &cursor = parent.decl->getCursor();
  ASTDecl *decl = declResolver->createUnlistedDecl(
      op.getOperation(), llvm::SMLoc(), parent.decl, cursor, cursor, -1);
  declResolver->registerDeclSymbol(decl);
  ModuleState &state = parent.insertNestedModule(
      name, std::make_unique<ModuleState>(decl, std::move(spec)));
  // Kept for registerSourcePackageChildren, which uses it to find the importing buffer when it
  // collects the portions of a namespace.
  state.importLoc = importLoc;
  impl->moduleStates[decl] = &state;
  impl->packageModuleStates[op.getOperation()] = &state;
  return state;
}

// Opens no file. The module exists by name with empty cursors, and neither builtin imports nor the
// listener's notice happen until materializeDeferredModule has read its text.
ModuleState &SharedState::createDeferredModuleState(ModuleSpec spec,
                                                    ModuleState &parent) {
  if (!spec.isSourceModule())
    llvm::report_fatal_error(
        "moduleSpec.isSourceModule() && \"Invalid module state\"");
  mlir::StringAttr name = mlir::StringAttr::get(getContext(), spec.name);
  mlir::Location location = createLocation(spec.path, 1, 1);
  return createFileModuleState(name, parent, location, llvm::SMLoc(), {}, {},
                               std::move(spec));
}

// The buffer's identifier becomes the spec's path, so getModuleSourcePath later answers with that
// identifier. The module goes directly under the root, which must already exist.
ASTDecl *SharedState::createModule(llvm::StringRef name,
                                   const llvm::MemoryBuffer *buffer,
                                   mlir::Location location) {
  ModuleState &root = requireRoot(*this);
  ModuleSpec spec{name.str(),
                  buffer->getBufferIdentifier().str(),
                  ModuleSpec::Kind::SourceModule,
                  {}};
  return createModuleState(mlir::StringAttr::get(getContext(), name), buffer,
                           root, location, std::move(spec))
      .decl;
}

// Makes only the package itself. Its children appear when registerSourcePackageChildren is called
// on the returned declaration.
ASTDecl *SharedState::createPackage(llvm::StringRef path,
                                    llvm::StringRef name) {
  ModuleState &root = requireRoot(*this);
  ModuleSpec spec{name.str(), path.str(), ModuleSpec::Kind::SourcePackage, {}};
  return createPackageState(std::move(spec), root, llvm::SMLoc()).decl;
}

//===----------------------------------------------------------------------===//
// Error states
//===----------------------------------------------------------------------===//

ModuleState &SharedState::createErrorModuleState(
    llvm::SMLoc location, mlir::StringAttr name, ASTDecl *parentDecl,
    const llvm::Twine &message, bool unlisted, const llvm::Twine &note) {
  // A parent declaration that has no state of its own leaves the error with the root. The
  // erroneous declaration is still made under parentDecl.
  ModuleState *parent = getModuleState(parentDecl);
  if (!parent)
    parent = &requireRoot(*this);
  if (!parent->errorModules)
    parent->errorModules = std::make_unique<
        llvm::DenseMap<mlir::StringAttr, std::unique_ptr<ModuleState>>>();
  // One error state for each name and parent. Later failures of the same name reuse the
  // declaration instead of adding another, and errorModules is apart from nestedModuleMap, so a
  // failed module never counts as a nested one.
  std::unique_ptr<ModuleState> &slot = (*parent->errorModules)[name];
  if (!slot) {
    ASTDecl *decl = declResolver->addErroneousDecl(name.getValue(), location,
                                                   parentDecl, unlisted);
    slot = std::make_unique<ModuleState>(decl, std::nullopt);
    impl->moduleStates[decl] = slot.get();
  }
  ModuleState &state = *slot;
  if (!state.errorLocs)
    state.errorLocs = std::make_unique<llvm::SmallVector<llvm::SMLoc, 6>>();
  // One location reports once, whatever the message: the same failed import resolved twice gives
  // one error, while an import of that name elsewhere gives its own. Reports without a location
  // compare equal, so only the first of them is emitted.
  if (llvm::is_contained(*state.errorLocs, location))
    return state;
  state.errorLocs->push_back(location);
  ZarnInflightDiag diag = emitError(location, message);
  std::string noteText = note.str();
  if (!noteText.empty())
    diag.attachNote(location) << noteText;
  return state;
}

//===----------------------------------------------------------------------===//
// Package children and deferred modules
//===----------------------------------------------------------------------===//

void SharedState::registerSourcePackageChildren(ASTDecl *packageDecl) {
  // An unknown declaration, an error state and a precompiled package all have no directory to
  // list, so the call does nothing for them.
  ModuleState *state = getModuleState(packageDecl);
  if (!state || !state->spec ||
      state->spec->kind == ModuleSpec::Kind::BinaryPackage)
    return;
  const ModuleSpec &packageSpec = *state->spec;

  std::vector<std::string> directories;
  if (packageSpec.isNamespace()) {
    // Source manager buffers are numbered from 1, so 0 stands for no importing buffer.
    unsigned bufferId =
        state->importLoc.isValid()
            ? getSourceMgr().FindBufferContainingLoc(state->importLoc)
            : 0;
    directories = collectNamespacePortions(packageSpec, bufferId);
  } else {
    directories.push_back(packageSpec.path);
  }
  // Even when precompiled packages are kept, they get no state below. They still compete for their
  // name, so one that wins it keeps a source module of that name from being registered here.
  bool dropPrecompiled = shouldExcludePrecompiledPackages() ||
                         packageSpec.kind == ModuleSpec::Kind::SourcePackage;
  bool withinSourcePackage = packageSpec.isWithinSourcePackage();

  // Ordered by name, so that children are made in a fixed order.
  std::map<std::string, ModuleSpec> candidates;
  // Conflicts are noted and erased only after all directories are merged. If three portions each
  // offer "util", erasing it at the second would let the third enter it again as if it were the
  // only one.
  std::set<std::string> conflicting;
  for (const std::string &directory : directories) {
    if (!fs::is_directory(directory))
      continue;
    std::map<std::string, ModuleSpec> inDirectory;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
      std::optional<ModuleSpec> spec = ModuleSpec::classify(it->path(), "");
      if (!spec ||
          (dropPrecompiled && spec->kind == ModuleSpec::Kind::BinaryPackage))
        continue;
      if (withinSourcePackage && !spec->isPartOfPackageIn(directory))
        continue;
      // The order in which a directory lists its entries is not fixed, so a later entry of the
      // same name displaces the earlier one only when it takes import precedence.
      auto [slot, inserted] = inDirectory.try_emplace(spec->name, *spec);
      if (!inserted && spec->takesImportPrecedence(slot->second))
        slot->second = std::move(*spec);
    }
    for (auto &[name, spec] : inDirectory) {
      auto [slot, inserted] = candidates.try_emplace(name, spec);
      if (inserted)
        continue;
      // Anything real beats a namespace in either order. If one portion has "geo" as a namespace
      // and the next as a module, the module replaces it; the other way round the module stays.
      // Two real ones conflict, and two namespaces leave the first entry standing.
      bool presentIsNamespace =
          slot->second.kind == ModuleSpec::Kind::Namespace;
      bool newIsNamespace = spec.kind == ModuleSpec::Kind::Namespace;
      if (presentIsNamespace && !newIsNamespace)
        slot->second = std::move(spec);
      else if (!presentIsNamespace && !newIsNamespace)
        conflicting.insert(name);
    }
  }
  // Two portions offering one name: the import reports the ambiguity.
  for (const std::string &name : conflicting)
    candidates.erase(name);

  for (auto &[name, spec] : candidates) {
    // Names already nested are passed over, so calling this again, or after some children were
    // made another way, adds no second state for them.
    if (name == "__init__" || state->nestedModuleMap.contains(
                                  mlir::StringAttr::get(getContext(), name)))
      continue;
    switch (spec.kind) {
    case ModuleSpec::Kind::SourcePackage:
    case ModuleSpec::Kind::Namespace:
      // A namespace inside a namespace carries the whole chain of names: under a parent with
      // components {"a"}, the child "b" gets {"a", "b"}.
      if (packageSpec.isNamespace() &&
          spec.kind == ModuleSpec::Kind::Namespace) {
        spec.components = packageSpec.components;
        spec.components.push_back(name);
      }
      // Only this level is made. The new package's own children wait for a call of their own.
      createPackageState(std::move(spec), *state, llvm::SMLoc());
      break;
    case ModuleSpec::Kind::SourceModule:
      createDeferredModuleState(std::move(spec), *state);
      break;
    case ModuleSpec::Kind::BinaryPackage:
      // Loaded when imported.
      break;
    }
  }
}

// Reads a deferred module's file on first need. Success also covers having nothing to do, as for a
// package or a module that already has its text. A failed open records nothing on the declaration,
// so the next call tries the file again.
mlir::LogicalResult
SharedState::materializeDeferredModule(ASTDecl *decl, llvm::SMLoc location) {
  ModuleState *state = getModuleState(decl);
  // Only a source module has a file to read; a package's path is a
  // directory.
  if (!state || decl->hasSourceText() || !state->spec ||
      !state->spec->isSourceModule())
    return mlir::success();
  std::string reason;
  const llvm::MemoryBuffer *buffer =
      openModuleFile(state->spec->path, location, &reason);
  if (!buffer) {
    std::string message =
        "unable to open module file '" + state->spec->path + "': " + reason;
    // Said where the module is used; a deferred module has no source
    // position of its own, and its operation's location names the file.
    if (location.isValid())
      emitError(location, message);
    else
      emitError(decl->getOp()->getLoc(), message);
    return mlir::failure();
  }
  auto [begin, end] = getBufferCursors(*this, buffer);
  // The text must be set before the module is finished, since the listener is handed the
  // declaration's location.
  decl->setSourceText(begin.token.getLoc(), begin, end);
  finishLoadedModule(*this, decl);
  return mlir::success();
}

// The source manager owns the returned buffer; callers must not free it. Null means the file could
// not be read, and reason, if given, then holds the cause.
const llvm::MemoryBuffer *SharedState::openModuleFile(llvm::StringRef path,
                                                      llvm::SMLoc includeLoc,
                                                      std::string *reason) {
  llvm::SourceMgr &sourceMgr = getSourceMgr();
  // A file already loaded under this identifier is shared, not read again, and is not listed a
  // second time in includedFiles.
  if (unsigned id = getBufferIdForIdentifier(path))
    return sourceMgr.getMemoryBuffer(id);
  std::string fullPath;
  unsigned id = Q::addSourceFile(sourceMgr, path, includeLoc, fullPath);
  if (id == 0) {
    // The search found `path` itself, so its own failure is the one to say.
    if (reason) {
      // addSourceFile reports failure only as id 0, so the file is read once more to learn why.
      // That second read may succeed, and then a text of our own fills the reason.
      Q::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> again =
          Q::readSourceFile(path);
      *reason = again ? "it changed while it was read" : again.getError();
    }
    return nullptr;
  }
  impl->includedFiles.push_back(std::move(fullPath));
  return sourceMgr.getMemoryBuffer(id);
}

void SharedState::registerWrapperBuffer(unsigned bufferId,
                                        llvm::StringRef identifier) {
  impl->wrapperBuffers[bufferId] = identifier.str();
}

std::optional<llvm::StringRef>
SharedState::getWrappedIdentifier(unsigned bufferId) const {
  auto it = impl->wrapperBuffers.find(bufferId);
  if (it == impl->wrapperBuffers.end())
    return std::nullopt;
  // The result views the string held in the map, so it must not outlive that entry.
  return llvm::StringRef(it->second);
}

//===----------------------------------------------------------------------===//
// Queries
//===----------------------------------------------------------------------===//

std::optional<std::string>
SharedState::getModuleSourcePath(const ASTDecl *decl) const {
  ModuleState *state = getModuleState(decl);
  return state ? state->sourcePath() : std::nullopt;
}

// Looks at direct children only. Deferred modules count without being read.
bool SharedState::hasNestedModule(PackageOp package,
                                  llvm::StringRef name) const {
  ModuleState *state = getPackageModuleState(package.getOperation());
  return state && state->nestedModuleMap.contains(
                      mlir::StringAttr::get(getContext(), name));
}

llvm::SmallVector<ASTDecl *, 6>
SharedState::getNestedModuleDecls(PackageOp package) const {
  llvm::SmallVector<std::pair<llvm::StringRef, ASTDecl *>, 6> children;
  if (ModuleState *state = getPackageModuleState(package.getOperation()))
    for (auto &[name, child] : state->nestedModuleMap)
      children.emplace_back(name.getValue(), child->decl);
  // Sorting keeps the result independent of the map's order. Names are unique keys, so there are
  // no ties.
  llvm::sort(children, llvm::less_first());
  llvm::SmallVector<ASTDecl *, 6> decls;
  for (auto &[name, decl] : children)
    decls.push_back(decl);
  return decls;
}

// Searches depth first for target and builds its dotted name on the way back: with "a" under from
// and target "b" under "a", the inner call returns "b" and the outer "a.b". An empty string means
// not found, which is also the answer when target is from itself.
std::string SharedState::moduleMountPath(const ModuleState &from,
                                         const ModuleState &target) const {
  for (auto &[name, child] : from.nestedModuleMap) {
    if (child == &target)
      return name.str();
    std::string below = moduleMountPath(*child, target);
    if (!below.empty())
      return (name.getValue() + "." + below).str();
  }
  return "";
}

// The callback says which nested lazy operations to read along with op. Those listed stay shells
// until they are materialised in their own turn; the rest come in at once.
mlir::LogicalResult Q::BROX::LIT::materializeBody(mlir::BytecodeReader &reader,
                                                  mlir::Operation *op) {
  return reader.materialize(op, [](mlir::Operation *nested) {
    return !llvm::isa<mlir::ModuleOp, FileModuleOp, PackageOp, FnOp, ImportOp,
                      StructDeclOp, TraitDeclOp, ExtensionDeclOp,
                      Q::BROX::ConformanceOp>(nested);
  });
}

// Verifies from the inside out, skipping children that are still shells. Each operation is checked
// without recursion, because a recursive verify would walk into the shells, whose bodies are not
// read yet.
mlir::LogicalResult
Q::BROX::LIT::verifyMaterializedOp(mlir::BytecodeReader &reader,
                                   mlir::Operation *op) {
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::Operation &nested : block)
        if (!reader.isMaterializable(&nested) &&
            mlir::failed(verifyMaterializedOp(reader, &nested)))
          return mlir::failure();
  return mlir::verify(op, /*verifyRecursively=*/false);
}
