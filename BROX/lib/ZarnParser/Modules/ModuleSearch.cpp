//===- ModuleSearch.cpp - Module specifications and the import search -----===//
//
// Nothing here reports: an entry or directory that cannot be read
// contributes nothing and the search goes on. Names are only ever compared
// with what a directory listing produced, never joined onto a path.
//
//===----------------------------------------------------------------------===//

#include "BROX/ZarnParser/Modules/ModuleSearch.h"

#include "Support/FileUtils.h"

#include "Dialect/LIT/IR/LITAttrs.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FileSystem/UniqueID.h"
#include "llvm/Support/Path.h"

#include <filesystem>
#include <system_error>

using namespace Q::BROX::LIT;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;
using ModuleSpec = SharedState::ModuleSpec;

//===----------------------------------------------------------------------===//
// Specifications
//===----------------------------------------------------------------------===//

bool ModuleSpec::isLocatableName(llvm::StringRef name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(llvm::StringRef("/\0", 2)) == llvm::StringRef::npos;
}

std::optional<ModuleSpec> ModuleSpec::classify(llvm::StringRef entry,
                                               llvm::StringRef name) {
  llvm::StringRef fileName = path::filename(entry);
  std::filesystem::path entryPath(entry.str());
  if (name.empty() || name == fileName) {
    if (Q::Filesystem::isZarnSourcePackagePath(entryPath))
      return ModuleSpec{fileName.str(), entry.str(), Kind::SourcePackage, {}};
    fs::file_status status;
    if (!fs::status(entry, status, /*Follow=*/true) && fs::is_directory(status))
      return ModuleSpec{fileName.str(), entry.str(), Kind::Namespace, {}};
  }
  llvm::StringRef stem = path::stem(fileName);
  if (name.empty() || name == stem) {
    if (Q::Filesystem::isZarnBinaryPackagePath(entryPath))
      return ModuleSpec{stem.str(), entry.str(), Kind::BinaryPackage, {}};
    if (Q::Filesystem::isZarnSourceFile(entryPath))
      return ModuleSpec{stem.str(), entry.str(), Kind::SourceModule, {}};
  }
  return std::nullopt;
}

SharedState::ImportPath SharedState::ImportPath::fromAttr(ImportPathAttr attr) {
  ImportPath path;
  path.relativeLevel = attr.getRelativeLevel();
  for (mlir::StringAttr component : attr.getComponents())
    path.components.push_back(component.getValue());
  return path;
}

std::string SharedState::ImportPath::toDottedString() const {
  return std::string(relativeLevel, '.') + llvm::join(components, ".");
}

bool ModuleSpec::takesImportPrecedence(const ModuleSpec &other) const {
  if (kind != other.kind)
    return uint32_t(kind) < uint32_t(other.kind);
  return path::filename(path) < path::filename(other.path);
}

//===----------------------------------------------------------------------===//
// One directory
//===----------------------------------------------------------------------===//

std::optional<ModuleSpec>
SharedState::resolveModulePath(llvm::StringRef name, llvm::StringRef directory,
                               bool excludePrecompiled,
                               bool insideSourcePackage) const {
  // An empty name would classify every entry by what it is.
  if (!ModuleSpec::isLocatableName(name))
    return std::nullopt;
  std::optional<ModuleSpec> best;
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::optional<ModuleSpec> spec = ModuleSpec::classify(it->path(), name);
    if (!spec || (spec->kind == ModuleSpec::Kind::BinaryPackage &&
                  (excludePrecompiled || insideSourcePackage)))
      continue;
    if (!best || spec->takesImportPrecedence(*best))
      best = std::move(spec);
  }
  return best;
}

/// The directory entry of `directory` named exactly `name`, from its
/// listing.
static std::optional<std::string> findEntry(llvm::StringRef directory,
                                            llvm::StringRef name) {
  std::error_code ec;
  for (fs::directory_iterator it(directory, ec), end; !ec && it != end;
       it.increment(ec))
    if (path::filename(it->path()) == name)
      return it->path();
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// The import roots
//===----------------------------------------------------------------------===//

namespace {
/// Visits directories, each physical one once: a symbolic link back up the
/// tree, or two roots reaching one directory, must not repeat the walk.
class DirectoryVisits {
public:
  explicit DirectoryVisits(SharedState::ImportDirectoryVisitor visitor)
      : visitor(visitor) {}

  bool interrupted() const { return stopped; }

  /// Visits `directory` unless it was seen; false when it was.
  bool visit(llvm::StringRef directory) {
    if (!markSeen(directory))
      return false;
    stopped = visitor(directory).wasInterrupted();
    return true;
  }

  /// The directories below `root`, depth first in listing order. A source
  /// package is not visited, but the walk enters it.
  void walkBelow(llvm::StringRef root) {
    struct Level {
      fs::directory_iterator it;
    };
    llvm::SmallVector<Level, 8> stack;
    std::error_code ec;
    stack.push_back({fs::directory_iterator(root, ec, /*follow=*/true)});
    if (ec)
      return;
    while (!stack.empty() && !stopped) {
      fs::directory_iterator &it = stack.back().it;
      if (it == fs::directory_iterator()) {
        stack.pop_back();
        continue;
      }
      std::string entry = it->path();
      it.increment(ec);
      if (ec) {
        // The rest of this listing cannot be read.
        it = fs::directory_iterator();
        ec.clear();
      }
      fs::file_status status;
      if (fs::status(entry, status, /*Follow=*/true) ||
          !fs::is_directory(status) ||
          !seen.insert(status.getUniqueID()).second)
        continue;
      if (!Q::Filesystem::isZarnSourcePackagePath(std::filesystem::path(entry)))
        stopped = visitor(entry).wasInterrupted();
      if (stopped)
        return;
      std::error_code listError;
      fs::directory_iterator children(entry, listError, /*follow=*/true);
      if (!listError)
        stack.push_back({std::move(children)});
    }
  }

private:
  /// A directory whose identity cannot be read is not deduplicated.
  bool markSeen(llvm::StringRef directory) {
    fs::UniqueID id;
    if (fs::getUniqueID(directory, id))
      return true;
    return seen.insert(id).second;
  }

  SharedState::ImportDirectoryVisitor visitor;
  llvm::DenseSet<fs::UniqueID> seen;
  bool stopped = false;
};
} // namespace

std::optional<std::string>
Q::BROX::LIT::findProgramRoot(llvm::StringRef identifier) {
  llvm::SmallString<256> directory;
  llvm::StringRef parent = path::parent_path(identifier);
  if (!parent.empty() && fs::is_directory(parent)) {
    directory = identifier;
    if (fs::make_absolute(directory))
      return std::nullopt;
    path::remove_filename(directory);
  } else if (fs::current_path(directory)) {
    return std::nullopt;
  }
  while (Q::Filesystem::isZarnSourcePackagePath(
      std::filesystem::path(directory.str().str()))) {
    llvm::StringRef up = path::parent_path(directory);
    if (up.empty() || up == directory)
      break;
    directory = llvm::SmallString<256>(up);
  }
  return std::string(directory);
}

/// The directory of the main file, above every source package holding it.
static std::optional<std::string> mainFileRoot(llvm::SourceMgr &sourceMgr) {
  if (sourceMgr.getNumBuffers() == 0)
    return std::nullopt;
  return findProgramRoot(sourceMgr.getMemoryBuffer(1)->getBufferIdentifier());
}

void SharedState::traverseImportDirectories(
    unsigned bufferId, ImportDirectoryVisitor visitor) const {
  DirectoryVisits visits(visitor);
  for (const std::string &importPath : getImportPaths()) {
    bool fresh = visits.visit(importPath);
    if (visits.interrupted())
      return;
    if (fresh)
      visits.walkBelow(importPath);
    if (visits.interrupted())
      return;
  }
  if (bufferId != 0)
    if (std::optional<std::string> root = mainFileRoot(getSourceMgr())) {
      visits.visit(*root);
      if (visits.interrupted())
        return;
    }
  for (const std::string &include : getSourceMgr().getIncludeDirs()) {
    visits.visit(include);
    if (visits.interrupted())
      return;
  }
}

static bool isSourcePackage(llvm::StringRef directory) {
  return Q::Filesystem::isZarnSourcePackagePath(
      std::filesystem::path(directory.str()));
}

std::optional<ModuleSpec> SharedState::resolveModulePath(llvm::StringRef name,
                                                         llvm::SMLoc loc) {
  if (!ModuleSpec::isLocatableName(name))
    return std::nullopt;
  unsigned bufferId =
      loc.isValid() ? getSourceMgr().FindBufferContainingLoc(loc) : 0;
  std::optional<ModuleSpec> result, namespaceHit;
  traverseImportDirectories(bufferId, [&](llvm::StringRef directory) {
    if (isSourcePackage(directory))
      return mlir::WalkResult::advance();
    std::optional<ModuleSpec> candidate = resolveModulePath(
        name, directory, shouldExcludePrecompiledPackages(), false);
    if (!candidate)
      return mlir::WalkResult::advance();
    if (candidate->kind == ModuleSpec::Kind::Namespace) {
      if (!namespaceHit) {
        namespaceHit = std::move(candidate);
        namespaceHit->components.assign(1, name.str());
      }
      return mlir::WalkResult::advance();
    }
    result = std::move(candidate);
    return mlir::WalkResult::interrupt();
  });
  return result ? result : namespaceHit;
}

//===----------------------------------------------------------------------===//
// Namespace packages
//===----------------------------------------------------------------------===//

/// The key under which a portion is listed once.
static std::string portionKey(llvm::StringRef directory) {
  std::error_code ec;
  std::filesystem::path dir(directory.str());
  std::filesystem::path key = std::filesystem::weakly_canonical(dir, ec);
  if (ec)
    key = dir.lexically_normal();
  return key.string();
}

std::vector<std::string>
SharedState::collectNamespacePortions(const ModuleSpec &spec,
                                      unsigned bufferId) {
  if (!spec.isNamespace())
    llvm::report_fatal_error(
        "parentSpec.isNamespace() && \"expected a namespace spec\"");
  std::vector<std::string> portions;
  llvm::StringSet<> keys;
  traverseImportDirectories(bufferId, [&](llvm::StringRef root) {
    if (isSourcePackage(root))
      return mlir::WalkResult::advance();
    std::string current = root.str();
    for (const std::string &component : spec.components) {
      std::optional<std::string> entry;
      if (ModuleSpec::isLocatableName(component))
        entry = findEntry(current, component);
      std::optional<ModuleSpec> found;
      if (entry)
        found = ModuleSpec::classify(*entry, component);
      if (!found || found->kind != ModuleSpec::Kind::Namespace)
        return mlir::WalkResult::advance();
      current = std::move(*entry);
    }
    if (keys.insert(portionKey(current)).second)
      portions.push_back(std::move(current));
    return mlir::WalkResult::advance();
  });
  return portions;
}

llvm::SmallVector<ModuleSpec, 1> SharedState::resolveNamespaceSubModule(
    llvm::StringRef name, const ModuleSpec &spec, unsigned bufferId) {
  llvm::SmallVector<ModuleSpec, 1> result;
  std::optional<ModuleSpec> namespaceCandidate;
  for (const std::string &portion : collectNamespacePortions(spec, bufferId)) {
    std::optional<ModuleSpec> candidate = resolveModulePath(
        name, portion, shouldExcludePrecompiledPackages(), false);
    if (!candidate)
      continue;
    if (candidate->kind != ModuleSpec::Kind::Namespace)
      result.push_back(std::move(*candidate));
    else if (!namespaceCandidate)
      namespaceCandidate = std::move(candidate);
  }
  if (result.empty() && namespaceCandidate) {
    namespaceCandidate->components = spec.components;
    namespaceCandidate->components.push_back(name.str());
    result.push_back(std::move(*namespaceCandidate));
  }
  return result;
}
