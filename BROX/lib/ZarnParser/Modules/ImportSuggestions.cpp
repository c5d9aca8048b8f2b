//===- ImportSuggestions.cpp - Where an unknown name could come from ------===//
//
// When a name is not found, the error may say which package of the
// precompiled standard library to import it from. The search reads package
// initializers and the sibling modules they wildcard-import straight from
// the package's operations, loading only those, and resolves nothing: a
// query changes nothing in the program and reports nothing.
//
//===----------------------------------------------------------------------===//

#include "Modules/ImportSuggestions.h"

#include "BROX/ZarnParser/Modules/ModuleSearch.h"
#include "BROX/ZarnParser/Modules/ModuleState.h"
#include "BROX/ZarnParser/Overloads/AsyncCalls.h"
#include "BROX/ZarnParser/Resolve/DeclResolver.h"
#include "BROX/ZarnParser/State/SharedState.h"
#include "State/SharedStateImpl.h"

#include "Dialect/LIT/IR/LITOps.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

#include <algorithm>

using namespace Q::BROX::LIT;

//===----------------------------------------------------------------------===//
// The precompiled standard library
//===----------------------------------------------------------------------===//

PackageOp SharedState::getPrecompiledStdlibPackage() const {
  // Null unless the standard library came from bytecode and its declaration is a package; without
  // it no suggestion is made.
  ModuleState *stdlib = impl->stdlibModuleState;
  if (!stdlib || !stdlib->bytecodeReader || !stdlib->decl)
    return nullptr;
  return llvm::dyn_cast_if_present<PackageOp>(stdlib->decl->getOp());
}

mlir::LogicalResult
SharedState::materializePrecompiledStdlibOp(mlir::Operation *op) {
  // Success also covers having nothing to load: a null operation, no reader, or an operation the
  // reader does not hold as materializable. The search can therefore call this before each read
  // without tracking what is loaded.
  ModuleState *stdlib = impl->stdlibModuleState;
  if (!op || !stdlib || !stdlib->bytecodeReader ||
      !stdlib->bytecodeReader->isMaterializable(op))
    return mlir::success();
  mlir::BytecodeReader &reader = *stdlib->bytecodeReader;
  // What a damaged package reports is the business of the import that
  // needs it; a query stays silent.
  mlir::ScopedDiagnosticHandler silence(
      getContext(), [](mlir::Diagnostic &) { return mlir::success(); });
  if (mlir::failed(materializeBody(reader, op)))
    return mlir::failure();
  // The check runs while the handler above is still in force, so its errors are as silent as those
  // of the read.
  return verifyMaterializedOp(reader, op);
}

//===----------------------------------------------------------------------===//
// Choosing among the candidates
//===----------------------------------------------------------------------===//

std::optional<std::string>
Q::BROX::LIT::uniqueImportPath(llvm::ArrayRef<std::string> declaring,
                               llvm::ArrayRef<std::string> reexporting) {
  // Packages that re-export the name count only when none declares it.
  llvm::ArrayRef<std::string> chosen =
      declaring.empty() ? reexporting : declaring;
  if (chosen.empty())
    return std::nullopt;
  llvm::SmallVector<llvm::StringRef, 4> paths(chosen.begin(), chosen.end());
  auto depth = [](llvm::StringRef path) { return path.count('.'); };
  // Sorting by depth puts an enclosing package ahead of what it contains, and the alphabetical
  // tie-break makes equal paths neighbours.
  llvm::sort(paths, [&](llvm::StringRef lhs, llvm::StringRef rhs) {
    size_t lhsDepth = depth(lhs), rhsDepth = depth(rhs);
    if (lhsDepth != rhsDepth)
      return lhsDepth < rhsDepth;
    return lhs < rhs;
  });
  // Each path must lie inside the one before it, or the answer is ambiguous. `std.a` and `std.a.b`
  // give `std.a`, while `std.a` and `std.b` give nothing. Neither do `std.a`, `std.a.b` and
  // `std.a.c`, as the last two are not nested. A single path passes without an iteration.
  for (auto [outer, inner] : llvm::zip(paths, llvm::drop_begin(paths))) {
    if (inner == outer)
      continue;
    // A shared prefix is not enough: `std.ab` starts with `std.a` but has `b` where the dot must
    // be. The index is in range because the paths differ, so an `inner` that starts with `outer`
    // is longer.
    if (!inner.starts_with(outer) || inner[outer.size()] != '.')
      return std::nullopt;
  }
  return paths.front().str();
}

//===----------------------------------------------------------------------===//
// The search
//===----------------------------------------------------------------------===//

namespace {

/// The package's direct children that a sibling wildcard import can name,
/// and its initializer.
struct PackageChildren {
  // Keyed by the child's own name without the package path, the form in which `from .leaf import
  // *` gives it. The initializer is kept out of this map, and `init` is null for a package without
  // one.
  llvm::StringMap<mlir::Operation *> byLeaf;
  FileModuleOp init;
};

/// The operations of a body; none for a body without its block, which
/// only damage leaves.
llvm::iterator_range<mlir::Block::iterator> bodyOps(mlir::Region &region) {
  if (region.empty())
    return {mlir::Block::iterator(), mlir::Block::iterator()};
  return {region.front().begin(), region.front().end()};
}

/// Whether `attr` holds exactly `name`; a missing name matches nothing.
bool isNamed(mlir::StringAttr attr, llvm::StringRef name) {
  return attr && attr.getValue() == name;
}

// One object serves one name and one run: the two path lists fill up across all packages and are
// judged together at the end.
class StdlibImportSearch {
public:
  using Worklist = llvm::SmallVector<std::pair<PackageOp, std::string>, 1>;

  StdlibImportSearch(SharedState &state, llvm::StringRef name)
      : state(state), name(name.str()),
        initName(mlir::StringAttr::get(state.getContext(), "__init__")) {}

  std::optional<std::string> run(PackageOp stdlib);

  PackageChildren indexChildren(PackageOp package, llvm::StringRef path,
                                Worklist &worklist);
  bool moduleExposesName(FileModuleOp module);
  std::optional<std::string> uniqueImportPath() const {
    return Q::BROX::LIT::uniqueImportPath(declaring, reexporting);
  }

private:
  /// Loads `op`'s operations; false when they cannot be read.
  bool load(mlir::Operation *op) {
    return mlir::succeeded(state.materializePrecompiledStdlibOp(op));
  }
  /// Whether `op` declares the name or imports it under that name.
  bool bindsName(mlir::Operation &op);
  /// Whether the sibling that a wildcard import of the initializer names
  /// makes the name available.
  bool siblingExposesName(const PackageChildren &children,
                          UnresolvedWildcardImportOp wildcard);
  void scanInitializer(const PackageChildren &children, llvm::StringRef path);

  SharedState &state;
  std::string name;
  mlir::StringAttr initName;
  // Paths of packages whose initializer provides the name from within, by a declaration, a
  // relative import, a sibling or an absolute import of the package's own modules.
  llvm::SmallVector<std::string, 1> declaring;
  // Paths of packages whose initializer merely passes on a name imported from elsewhere.
  llvm::SmallVector<std::string, 1> reexporting;
};

} // namespace

// Imports match by the name they bind, so `from m import x as y` answers to `y` and not to `x`. A
// wildcard import gives false here; `scanInitializer` handles it separately.
bool StdlibImportSearch::bindsName(mlir::Operation &op) {
  if (auto import = llvm::dyn_cast<ImportOp>(op))
    return isNamed(import.getSymNameAttr(), name);
  if (auto import = llvm::dyn_cast<UnresolvedImportOp>(op))
    return isNamed(import.getImportNameAttr(), name);
  if (llvm::isa<FnOp, StructDeclOp, TraitDeclOp, AliasDeclOp>(op))
    return isNamed(llvm::cast<ASTDeclInterface>(op).getDeclName(), name);
  return false;
}

PackageChildren StdlibImportSearch::indexChildren(PackageOp package,
                                                  llvm::StringRef path,
                                                  Worklist &worklist) {
  PackageChildren children;
  for (mlir::Operation &op : bodyOps(package.getBodyRegion())) {
    mlir::StringAttr childName = op.getAttrOfType<mlir::StringAttr>(
        mlir::SymbolTable::getSymbolAttrName());
    if (!childName)
      continue;
    if (auto module = llvm::dyn_cast<FileModuleOp>(op)) {
      if (childName == initName) {
        if (!children.init)
          children.init = module;
        continue;
      }
      // A second child of one name is damage the search steps over.
      children.byLeaf.try_emplace(childName.getValue(), &op);
    } else if (auto nested = llvm::dyn_cast<PackageOp>(op)) {
      // A nested package is queued only if its name was still free, so no two children are
      // searched under one path. `math` inside `std` is queued as `std.math`.
      if (children.byLeaf.try_emplace(childName.getValue(), &op).second)
        worklist.emplace_back(nested,
                              (path + "." + childName.getValue()).str());
    }
  }
  return children;
}

// Looks at the module's top-level operations alone. A wildcard import inside it is not followed,
// so the search cannot run in circles.
bool StdlibImportSearch::moduleExposesName(FileModuleOp module) {
  if (!load(module))
    return false;
  for (mlir::Operation &op : bodyOps(module.getBodyRegion()))
    if (bindsName(op))
      return true;
  return false;
}

bool StdlibImportSearch::siblingExposesName(
    const PackageChildren &children, UnresolvedWildcardImportOp wildcard) {
  ImportPathAttr path = wildcard.getModulePath();
  // Just one dot and one component qualify, as in `from .leaf import *`. A path such as `.a.b`
  // leads to a child of another package, which `byLeaf` does not hold.
  if (!path || path.getRelativeLevel() != 1 || path.getComponents().size() != 1)
    return false;
  llvm::StringRef leaf = path.getComponents().front().getValue();
  if (leaf.empty())
    return false;
  mlir::Operation *sibling = children.byLeaf.lookup(leaf);
  if (auto module = llvm::dyn_cast_if_present<FileModuleOp>(sibling))
    return moduleExposesName(module);
  auto package = llvm::dyn_cast_if_present<PackageOp>(sibling);
  // A sibling package exposes what its own initializer binds, so that module is looked for in its
  // body once the body is loaded.
  if (!package || !load(package))
    return false;
  for (mlir::Operation &op : bodyOps(package.getBodyRegion())) {
    auto module = llvm::dyn_cast<FileModuleOp>(op);
    if (module && module.getSymNameAttr() == initName)
      return moduleExposesName(module);
  }
  return false;
}

// Records the package at most once. The first operation that provides the name from within ends
// the scan, and an import from outside counts only if the scan reaches the end without such a hit.
// `children.init` must be set.
void StdlibImportSearch::scanInitializer(const PackageChildren &children,
                                         llvm::StringRef path) {
  if (!load(children.init))
    return;
  bool reexportedFromOutside = false;
  FileModuleOp init = children.init;
  for (mlir::Operation &op : bodyOps(init.getBodyRegion())) {
    bool hit = false;
    if (auto wildcard = llvm::dyn_cast<UnresolvedWildcardImportOp>(op)) {
      hit = siblingExposesName(children, wildcard);
    } else if (llvm::isa<ImportOp, UnresolvedImportOp>(op)) {
      if (!bindsName(op))
        continue;
      ImportPathAttr from =
          llvm::isa<ImportOp>(op)
              ? llvm::cast<ImportOp>(op).getModulePath()
              : llvm::cast<UnresolvedImportOp>(op).getModulePath();
      if (!from)
        continue;
      // A relative import counts as the package's own, without a look at where it leads.
      if (from.getRelativeLevel() != 0) {
        hit = true;
      } else {
        std::string dotted =
            SharedState::ImportPath::fromAttr(from).toDottedString();
        llvm::StringRef text(dotted);
        // For the package `std.a`, imports from `std.a` and `std.a.b` are its own. One from
        // `std.ab` is not, because no dot follows the prefix. The size test must come before the
        // index.
        hit = text == path ||
              (text.starts_with(path) && text.size() > path.size() &&
               text[path.size()] == '.');
        reexportedFromOutside |= !hit;
      }
    } else {
      hit = bindsName(op);
    }
    if (hit) {
      declaring.push_back(path.str());
      return;
    }
  }
  if (reexportedFromOutside)
    reexporting.push_back(path.str());
}

std::optional<std::string> StdlibImportSearch::run(PackageOp stdlib) {
  mlir::StringAttr rootName = stdlib.getSymNameAttr();
  if (!rootName)
    return std::nullopt;
  Worklist worklist;
  worklist.emplace_back(stdlib, rootName.getValue().str());
  while (!worklist.empty()) {
    auto [package, path] = worklist.pop_back_val();
    // Loading comes first because the children are read from the body. A package that cannot be
    // read is skipped together with those nested in it.
    if (!load(package))
      continue;
    PackageChildren children = indexChildren(package, path, worklist);
    if (children.init)
      scanInitializer(children, path);
  }
  return uniqueImportPath();
}

std::optional<std::string>
DeclResolver::findUniqueStdlibImportFor(llvm::StringRef name) {
  // Empty and internal names get no suggestion, and the library is not touched for them.
  if (name.empty() || isInternalName(name))
    return std::nullopt;
  PackageOp stdlib = state.getPrecompiledStdlibPackage();
  if (!stdlib)
    return std::nullopt;
  return StdlibImportSearch(state, name).run(stdlib);
}
