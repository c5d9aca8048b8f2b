//===- ModuleSearch.h - Where a module comes from ---------------*- C++ -*-===//
//
// A dotted import names a module by components; each component becomes one
// entry of a directory: a source file, a source package, a precompiled
// package or a plain directory. A `ModuleSpec` records which entry and what
// kind it is; the search over the import roots lives with the shared
// state.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNPARSER_MODULES_MODULESEARCH_H
#define BROX_ZARNPARSER_MODULES_MODULESEARCH_H

#include "BROX/ZarnParser/State/SharedState.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Q::BROX::LIT {

class ImportPathAttr;

struct SharedState::ModuleSpec {
  /// The order is the order of import precedence.
  enum class Kind : uint32_t {
    SourcePackage = 0,
    BinaryPackage = 1,
    SourceModule = 2,
    Namespace = 3,
  };

  /// The directory's file name, or the file's stem.
  std::string name;
  /// As the directory listing produced it.
  std::string path;
  Kind kind = Kind::SourceModule;
  /// The full dotted name of a namespace package; empty otherwise.
  llvm::SmallVector<std::string, 2> components;

  /// What `entry` provides under `name`; with an empty `name`, whatever it
  /// is. The entry must be a name a directory listing produced.
  static std::optional<ModuleSpec> classify(llvm::StringRef entry,
                                            llvm::StringRef name);
  /// Whether `name` can be the name of a directory entry at all: not empty,
  /// not "." or "..", without "/" or NUL. Anything else is looked for
  /// nowhere, so that no import reaches outside the directory it searches.
  static bool isLocatableName(llvm::StringRef name);

  /// Whether this specification wins over `other` in one directory.
  bool takesImportPrecedence(const ModuleSpec &other) const;

  bool isSourceModule() const { return kind == Kind::SourceModule; }
  bool isSourcePackageLike() const {
    return kind == Kind::SourcePackage || kind == Kind::Namespace;
  }
  bool isNamespace() const {
    return kind == Kind::Namespace && !components.empty();
  }
  /// A source package, or a plain directory found inside one.
  bool isWithinSourcePackage() const {
    return kind == Kind::SourcePackage ||
           (kind == Kind::Namespace && components.empty());
  }
  /// Whether this entry of the source package directory `directory` is a
  /// part of the package: a file, or a directory that lies below
  /// `directory`, which only a symbolic link can fail to do.
  bool isPartOfPackageIn(llvm::StringRef directory) const;
};

/// An import path: leading dots, then the dotted components.
struct SharedState::ImportPath {
  llvm::SmallVector<llvm::StringRef, 4> components;
  uint32_t relativeLevel = 0;

  static ImportPath fromAttr(ImportPathAttr attr);
  /// ".." then "a.b" for two dots and the components a and b.
  std::string toDottedString() const;
};

/// The folder whose modules a program in the file `path` imports by their
/// bare names: the file's own folder, above every source package holding
/// it; the current folder for a path without one. None when neither can be
/// made absolute.
std::optional<std::string> findProgramRoot(llvm::StringRef path);

} // namespace Q::BROX::LIT

#endif // BROX_ZARNPARSER_MODULES_MODULESEARCH_H
