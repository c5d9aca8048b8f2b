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
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FileSystem/UniqueID.h"
#include "llvm/Support/Path.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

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

/// Whether the directory `entry`, listed in a directory that lies inside
/// the real path `top`, lies inside it too (strictly below it, when
/// `strictly`). Only a symbolic link can lead elsewhere.
static bool staysInside(llvm::StringRef entry, llvm::StringRef top,
                        bool strictly) {
  fs::file_status own;
  if (fs::status(entry, own, /*Follow=*/false))
    return false;
  if (!fs::is_symlink_file(own))
    return true;
  llvm::SmallString<256> target;
  if (top.empty() || fs::real_path(entry, target))
    return false;
  llvm::StringRef rest = target;
  if (!rest.consume_front(top))
    return false;
  if (rest.empty())
    return !strictly;
  return path::is_separator(rest.front()) || path::is_separator(top.back());
}

bool ModuleSpec::isPartOfPackageIn(llvm::StringRef directory) const {
  // A source package is what lies in its folder. Of the links to
  // directories in it, only those leading further down are followed: a link
  // up (to "." or "..") would make the package hold itself without end, one
  // out of it would take in whatever it names, and two links across to each
  // other's folders would hold each other. A link down names a part of the
  // package a second time, as its author chose.
  if (!isSourcePackageLike())
    return true;
  llvm::SmallString<256> top;
  if (fs::real_path(directory, top))
    top.clear();
  return staysInside(path, top, /*strictly=*/true);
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

  /// The directories below `root`, depth first, each directory's entries in
  /// name order: which of two subdirectories offering one name comes first
  /// must not depend on the file system. A source package is not visited,
  /// but the walk enters it. A link is followed only to a directory inside
  /// `root`: one leading out of it would search whatever it names (a
  /// checkout, /usr), and one leading back up is a directory seen before.
  void walkBelow(llvm::StringRef root) {
    llvm::SmallString<256> top;
    if (fs::real_path(root, top))
      return;
    // Each level holds the entries still to walk, the next one last.
    llvm::SmallVector<std::vector<std::string>, 8> stack;
    stack.push_back(listInReverseNameOrder(root));
    while (!stack.empty() && !stopped) {
      std::vector<std::string> &level = stack.back();
      if (level.empty()) {
        stack.pop_back();
        continue;
      }
      std::string entry = std::move(level.back());
      level.pop_back();
      fs::file_status status;
      if (fs::status(entry, status, /*Follow=*/true) ||
          !fs::is_directory(status) ||
          !staysInside(entry, top, /*strictly=*/false) ||
          !seen.insert(status.getUniqueID()).second)
        continue;
      if (!Q::Filesystem::isZarnSourcePackagePath(std::filesystem::path(entry)))
        stopped = visitor(entry).wasInterrupted();
      if (stopped)
        return;
      stack.push_back(listInReverseNameOrder(entry));
    }
  }

private:
  /// The entries of `directory` that can be listed.
  static std::vector<std::string>
  listInReverseNameOrder(llvm::StringRef directory) {
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec))
      entries.push_back(it->path());
    llvm::sort(entries, [](const std::string &a, const std::string &b) {
      return path::filename(a) > path::filename(b);
    });
    return entries;
  }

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
  // A library may keep its modules in plain subdirectories, so the walk
  // goes below each library folder. A folder the compilation adds of its
  // own, such as the folder of a program run from its file, is searched
  // only itself, as a build searches the folder of its main file.
  size_t libraries = getLibraryPaths().size();
  for (auto [index, importPath] : llvm::enumerate(getImportPaths())) {
    bool fresh = visits.visit(importPath);
    if (visits.interrupted())
      return;
    if (fresh && index < libraries)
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
