//===- ZarnParserContext.cpp - The front end as tools see it --------------===//

#include "BROX/ZarnTooling/ZarnParserContext.h"

#include "ParserContextImpl.h"

#include "BROX/ZarnParser/AST/ASTDecl.h"
#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Parse/DocStrings.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "Support/FileUtils.h"
#include "Support/SourceFile.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <deque>
#include <system_error>

using namespace Q;
using namespace Q::BROX;
using namespace Q::BROX::LIT;

namespace fs = std::filesystem;

// Sets up the front end's shared state over one source manager and turns paths on disk into
// resolved declarations. The constructor creates an unnamed module and its root declaration first,
// because the shared state is initialized with that root. parseFileOrPackageNonRecursive picks a
// builder by the kind of path; a path inside a source package is split into the outermost package
// and the components below it, then imported from that package. The two functions for the language
// server work on a resolver given to them and take declarations further, either down a tree or
// across all known ones.
ZarnParserContext::Impl::Impl(llvm::SourceMgr &sourceMgr, ParserConfig &config)
    : sourceMgr(sourceMgr), state(sourceMgr, config), replLocMapper(sourceMgr) {
  rootModule = mlir::ModuleOp::create(mlir::UnknownLoc::get(state.getContext()),
                                      /*name=*/std::nullopt);
  rootDecl = state.getDeclResolver().addDecl(
      rootModule->getOperation(), llvm::SMLoc(), mlir::StringAttr(),
      /*parent=*/nullptr, LexerCursor(), LexerCursor(), /*indentation=*/-1);
  state.initialize(rootDecl);
}

ZarnParserContext::ZarnParserContext(llvm::SourceMgr &sourceMgr,
                                     ParserConfig &config)
    : impl(std::make_unique<Impl>(sourceMgr, config)) {}

// The bytecode modules are finalized while the shared state still exists, so this must come before
// the reset. A destructor has no caller to hand a failure to, so the result is dropped.
ZarnParserContext::~ZarnParserContext() {
  (void)impl->state.finalizeImportedBytecodeModules();
  impl.reset();
}

llvm::SourceMgr &ZarnParserContext::getSourceMgr() const {
  return impl->sourceMgr;
}

SharedState &ZarnParserContext::getSharedState() const { return impl->state; }

const CompilationOptions &ZarnParserContext::getCompilationOptions() const {
  // The function returns a reference, which cannot express missing options, so a context
  // configured without them ends the process here.
  const CompilationOptions *options = impl->state.getOptions();
  if (!options)
    llvm::report_fatal_error(
        "the parser context was configured without compilation options");
  return *options;
}

ZarnASTDeclRef ZarnParserContext::getDecl(ZarnASTTypeRef type) const {
  return type.getDecl(impl->state);
}

std::vector<std::string>
ZarnParserContext::getModuleSearchDirectories(unsigned mainFile) const {
  std::vector<std::string> directories;
  impl->state.traverseImportDirectories(
      mainFile, [&](llvm::StringRef directory) {
        // A StringRef does not own its text, so each directory is copied. Returning advance()
        // keeps the traversal going, which makes the list complete and leaves it in search order.
        directories.push_back(directory.str());
        return mlir::WalkResult::advance();
      });
  return directories;
}

//===----------------------------------------------------------------------===//
// Declarations of paths
//===----------------------------------------------------------------------===//

std::string Q::detail::getNameForSourcePackage(const fs::path &path) {
  // "pkg/" names the same directory as "pkg".
  fs::path directory = path.has_filename() ? path : path.parent_path();
  // A package kept in a "src" folder takes the name of the folder around it: both "/work/geo/src"
  // and "/work/geo" give "geo".
  if (directory.filename() == "src")
    return directory.parent_path().filename().string();
  return directory.filename().string();
}

/// The component a module path takes from `path`: a directory's name, a
/// file's stem.
static std::string getComponentName(const fs::path &path) {
  // The error_code overload does not throw, and a path whose status cannot be read is treated as a
  // file. The distinction matters for dots: a directory "v1.2" keeps its full name, where stem()
  // would cut it to "v1", while "shapes.zarn" becomes "shapes".
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (!error && fs::is_directory(status))
    return path.filename().string();
  return path.stem().string();
}

Q::detail::NestedModulePath Q::detail::splitNestedModulePath(
    fs::path path, llvm::function_ref<bool(const fs::path &)> isPackage) {
  // A relative path has no parent to step out to beyond its first
  // component, and the root of the file system is its own parent.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (!error)
    path = absolute;
  // A trailing slash leaves an empty file name, which would otherwise become an empty component;
  // "/w/app/" continues as "/w/app".
  if (!path.has_filename())
    path = path.parent_path();

  // Climbs while the parent directory is a package. For "/w/app/ui/button.zarn", with "app" and
  // "ui" packages and "/w" none, it collects "button" and "ui" and stops at "/w/app"; reversing
  // gives "ui", "button" below the package "/w/app". If the direct parent is no package, the
  // components stay empty and the package is the path itself.
  NestedModulePath result;
  for (fs::path parent = path.parent_path();
       parent != path && isPackage(parent); parent = path.parent_path()) {
    result.components.push_back(getComponentName(path));
    path = parent;
  }
  std::reverse(result.components.begin(), result.components.end());
  result.package = std::move(path);
  return result;
}

/// The declaration of a module or package nested in source packages, as
/// imported from the outermost package.
static ASTDecl *buildNestedModuleDecl(fs::path path, SharedState &state) {
  Q::detail::NestedModulePath nested = Q::detail::splitNestedModulePath(
      std::move(path), [](const fs::path &dir) {
        return Filesystem::isZarnSourcePackagePath(dir);
      });
  ASTDecl *packageDecl =
      state.createPackage(nested.package.string(),
                          Q::detail::getNameForSourcePackage(nested.package));
  // A null declaration and one that holds another operation both end up as a null PackageOp, so a
  // single check covers them.
  auto package = packageDecl ? packageDecl->getOpAs<PackageOp>() : PackageOp();
  if (!package)
    llvm::report_fatal_error(
        "the declaration of a source package holds no lit.package");
  if (nested.components.empty())
    return packageDecl;

  // The path is relative by one level and is handed over with the outermost package, so the
  // components are looked up from that package.
  SharedState::ImportPath importPath;
  importPath.relativeLevel = 1;
  for (const std::string &component : nested.components)
    importPath.components.push_back(component);
  return state.importModule(importPath, package, llvm::SMLoc());
}

/// Whether the directory around `path`, made absolute, is a source package.
static bool isInsideSourcePackage(const fs::path &path) {
  // Made absolute because a bare "button.zarn" has an empty parent path, which would hide the
  // package in the current directory.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error)
    absolute = path;
  if (!absolute.has_filename())
    absolute = absolute.parent_path();
  fs::path parent = absolute.parent_path();
  return parent != absolute && Filesystem::isZarnSourcePackagePath(parent);
}

/// The module of one source file: a module of the package around it, or a
/// free-standing module named after the file.
static ASTDecl *buildModuleDecl(const fs::path &path,
                                const llvm::MemoryBuffer *buffer,
                                SharedState &state) {
  // The package's import finds the module by its path, so `buffer` is used only for a
  // free-standing module.
  if (isInsideSourcePackage(path))
    return buildNestedModuleDecl(path, state);
  return state.createModule(
      path.stem().string(), buffer,
      mlir::FileLineColLoc::get(state.getContext(), path.string(), 1, 1));
}

static ASTDecl *buildModuleOrPackageDecl(const fs::path &path,
                                         SharedState &state) {
  llvm::SourceMgr &sourceMgr = state.getSourceMgr();
  if (path.extension() == ".zarn") {
    std::string included;
    // Source manager buffers are numbered from 1, so 0 means the file could not be added.
    // `included` only receives the path that was opened and is not read again.
    unsigned bufferId =
        Q::addSourceFile(sourceMgr, path.string(), llvm::SMLoc(), included);
    if (bufferId == 0)
      return nullptr;
    return buildModuleDecl(path, sourceMgr.getMemoryBuffer(bufferId), state);
  }
  if (Filesystem::isZarnBinaryPackagePath(path))
    return state.createBinaryPackage(path.string(), path.stem().string());
  // A package directory can itself lie inside another package. It is then imported from the
  // outermost one, so that it is declared under its full module path and not as a package of its
  // own.
  if (Filesystem::isZarnSourcePackagePath(path)) {
    if (isInsideSourcePackage(path))
      return buildNestedModuleDecl(path, state);
    return state.createPackage(path.string(),
                               Q::detail::getNameForSourcePackage(path));
  }
  return nullptr;
}

// Returns null when the path is neither a Zarn file nor a package, or when the file cannot be
// added to the source manager. Only the returned declaration is asked to resolve its body; its
// children are not walked here.
ASTDecl *
ZarnParserContext::parseFileOrPackageNonRecursive(const fs::path &path) {
  ASTDecl *decl = buildModuleOrPackageDecl(path, impl->state);
  if (!decl)
    return nullptr;
  impl->state.getDeclResolver().resolve(decl, DeclResolvedness::body,
                                        llvm::SMLoc());
  return decl;
}

//===----------------------------------------------------------------------===//
// Resolution for language-server use
//===----------------------------------------------------------------------===//

void Q::resolveForLSP(DeclResolver &resolver, ASTDecl &root) {
  // Walks breadth first. Each declaration is resolved before its name table is read, because
  // resolving may be what fills the table.
  std::deque<ASTDecl *> queue{&root};
  while (!queue.empty()) {
    ASTDecl *decl = queue.front();
    queue.pop_front();
    resolver.resolve(decl, DeclResolvedness::body, decl->getLoc());
    validateDocString(*decl);
    const ASTDecl::NameTable *table = decl->getNameTable();
    if (!table)
      continue;
    for (const auto &entry : *table)
      for (ASTDecl *child : entry.second)
        if (child->getParent() == decl)
          queue.push_back(child);
  }
}

void Q::resolveSignaturesForLSP(DeclResolver &resolver) {
  // Resolution adds declarations; they are walked too.
  for (size_t index = 0; index < resolver.getAllDecls().size(); ++index) {
    ASTDecl *decl = resolver.getAllDecls()[index];
    // Imports nobody has needed so far stay unparsed, so this pass does not pull in the modules
    // they name.
    if (decl->getResolvedness() == DeclResolvedness::unparsed &&
        decl->getOpAs<UnresolvedImportOp>())
      continue;
    DeclResolvedness level = DeclResolvedness::signature;
    // Declarations loaded from bytecode are resolved to their bodies, except functions, which stop
    // at the signature like declarations from source.
    if (decl->isFromBytecode() && !decl->getOpAs<FnOp>())
      level = DeclResolvedness::body;
    resolver.resolve(decl, level, decl->getLoc());
  }
}
