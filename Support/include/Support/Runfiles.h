//===- Runfiles.h - Companion files of a development build ------*- C++ -*-===//
//
// A program run from a development build tree finds its companion tools and
// libraries (crash handler, linker, runtime library, ...) in the tree's
// runfiles: a manifest that maps locations to files, or a folder that mirrors
// them. The configuration asks here before it reads its file. An installed
// system has no runfiles and every answer is empty.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_RUNFILES_H
#define SUPPORT_RUNFILES_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <memory>
#include <optional>
#include <string>

namespace Q {

/// Where the artefact named by a configuration key lives in the build tree.
struct RunfileMapping {
  llvm::StringLiteral configKey;
  /// The repository; empty for the main one.
  llvm::StringLiteral workspace;
  llvm::StringLiteral path;
  bool isSharedLibrary;
  /// The library's base name, used when `isSharedLibrary` is set.
  llvm::StringLiteral libName;
  /// Also look in the build tree's execution root.
  bool searchExecroot;
};

/// The runfiles of one program: a manifest, a folder, or both. Only absolute
/// paths are ever used, so the current folder never takes part.
class Runfiles {
public:
  /// The runfiles of a test run, named by RUNFILES_MANIFEST_FILE and
  /// TEST_SRCDIR; none when neither leads to an existing manifest or folder.
  static std::unique_ptr<Runfiles> createForTest();

  /// The runfiles of the program at `executablePath`: RUNFILES_MANIFEST_FILE
  /// and RUNFILES_DIR when set, else the manifest or folder beside the
  /// executable; none when nothing exists.
  static std::unique_ptr<Runfiles> create(llvm::StringRef executablePath);

  /// The path of `location`, or the empty text when it cannot be resolved.
  std::string rlocation(llvm::StringRef location) const;

private:
  bool loadManifest(llvm::StringRef manifestPath);
  void parseManifest(llvm::StringRef text);

  llvm::StringMap<std::string> manifest;
  std::string directory;
};

/// The process's runfiles, opened on first use; null in an installed system.
const Runfiles *getRunfiles();

/// The path that the runfiles give for the configuration key `key` (any
/// case), or none.
std::optional<std::string> findConfigWithRunfiles(llvm::StringRef key);

namespace Detail {
/// The fixed table of keys answered through the runfiles.
llvm::ArrayRef<RunfileMapping> getRunfileMappings();

/// The lookup of `findConfigWithRunfiles` against the given runfiles (may be
/// null) and execution root (may be empty).
std::optional<std::string> findConfigWithRunfiles(llvm::StringRef key,
                                                  const Runfiles *runfiles,
                                                  llvm::StringRef execroot);

/// The execution root of the build tree that holds `executablePath`: the
/// folder that holds its "bazel-out" component; empty when there is none.
std::string getExecrootOf(llvm::StringRef executablePath);
} // namespace Detail

} // namespace Q

#endif // SUPPORT_RUNFILES_H
