//===- AutoFixItHandler.h - Applying and exporting fix-its ------*- C++ -*-===//
//
// Collects the fix-its of every diagnostic emitted during a run and at its end
// either rewrites the source files in place or writes all of them to a YAML
// replacements file that `clang-apply-replacements` reads.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_COMPILER_AUTOFIXITHANDLER_H
#define SUPPORT_COMPILER_AUTOFIXITHANDLER_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <optional>
#include <string>

namespace Q {

class AutoFixItHandler {
public:
  /// Apply mode: `applyFixIts` rewrites the files.
  AutoFixItHandler() = default;
  /// Export mode: `exportFixIts` writes the replacements to `exportPath`.
  explicit AutoFixItHandler(llvm::StringRef exportPath)
      : exportPath(exportPath.str()) {}

  /// Keeps `fixIt` for `buffer` unless an identical one is already kept.
  void registerFixIt(const llvm::MemoryBuffer *buffer,
                     const llvm::SMFixIt &fixIt);

  bool isApplyMode() const { return !exportPath; }
  bool hasFixIts() const { return !fixItsByBuffer.empty(); }

  /// Rewrites every file that has fix-its. A file whose fix-its overlap or
  /// leave its bounds, or that changed since it was read, is left untouched
  /// and reported on the standard error stream, as is a file that cannot be
  /// written; the other files are still written. Fails, naming every file
  /// left untouched, unless all of them were written.
  ErrorOrSuccess applyFixIts();

  ErrorOrSuccess exportFixIts();

private:
  llvm::MapVector<const llvm::MemoryBuffer *,
                  llvm::SmallVector<llvm::SMFixIt, 4>>
      fixItsByBuffer;
  std::optional<std::string> exportPath;
};

} // namespace Q

#endif // SUPPORT_COMPILER_AUTOFIXITHANDLER_H
