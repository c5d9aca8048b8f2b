//===- BitcodeLibraries.h - Linking declared bitcode libraries --*- C++ -*-===//
//
// A program may declare LLVM bitcode libraries: files named by path, or the
// bitcode of a precompiled package held in a resource. They are linked into
// every lowered module, usually taking only what the module needs; what is
// taken becomes internal to the module. A library is read only when the
// module declares something a library could define.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_BITCODELIBRARIES_H
#define BROX_COMPILER_BITCODELIBRARIES_H

#include "BROX/Compiler/TargetBackend.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <atomic>

namespace llvm {
class Module;
} // namespace llvm

namespace Q::BROX {

/// One declared library: a string attribute holding a path, or a dense
/// resource elements attribute holding package bitcode. `used` turns true
/// once the library was linked into some module; parallel links set it.
struct BitcodeLibrary {
  explicit BitcodeLibrary(mlir::Attribute library, bool used = false)
      : library(library), used(used) {}
  BitcodeLibrary(const BitcodeLibrary &other)
      : library(other.library), used(other.used.load()) {}
  BitcodeLibrary &operator=(const BitcodeLibrary &other) {
    library = other.library;
    used.store(other.used.load());
    return *this;
  }

  mlir::Attribute library;
  std::atomic<bool> used;
};

using BitcodeLibraryList = llvm::SmallVector<BitcodeLibrary, 3>;

/// Links the back end's runtime libraries, then `libraries` in order into
/// `module`; a library for another target triple is left out. The first
/// error ends the linking.
ErrorOrSuccess
linkBitcodeLibraries(mlir::Location location, llvm::Module &module,
                     const CompilationOptions &options,
                     llvm::MutableArrayRef<BitcodeLibrary> libraries,
                     const TargetBackend &backend);

} // namespace Q::BROX

#endif // BROX_COMPILER_BITCODELIBRARIES_H
