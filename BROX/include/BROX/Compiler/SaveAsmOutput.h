//===- SaveAsmOutput.h - Copies of compiler products on disk ----*- C++ -*-===//
//
// Save-temps files are named by a hash of their contents, so that equal
// contents share one file; offload outputs are collected during elaboration
// and written only once the whole pipeline has succeeded.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_COMPILER_SAVEASMOUTPUT_H
#define BROX_COMPILER_SAVEASMOUTPUT_H

#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinOps.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace Q::BROX {

/// The 32 hexadecimal digits of the XXH3-128 hash of `bytes`, high half
/// first.
std::string hashTextForTemp(llvm::StringRef bytes);

/// Writes `bytes` to prefix + "." + hash + suffix. True when written or when
/// `prefix` is empty (nothing is written then); false when the file cannot be
/// opened. Missing folders are not created.
bool writeBytesToTempWithHash(const std::string &prefix,
                              const std::string &suffix, llvm::StringRef bytes);

/// A base name for the output of kernel `name` with extension `extension`,
/// never handed out before through `counter` for that extension: `name`,
/// then `name`_1, `name`_2, ... `name` holds letters, digits and
/// underscores only.
std::string reserveOffloadOutputBaseName(mlir::StringAttr name,
                                         llvm::StringRef extension,
                                         llvm::StringMap<int> &counter);

/// Writes each entry of the module's "brox.offload_debug_files" to
/// prefix + "_" + entry name, then removes the attribute. Stops at the
/// first file that cannot be opened, leaving the attribute in place.
ErrorOrSuccess flushOffloadWrites(mlir::ModuleOp module,
                                  llvm::StringRef prefix);

} // namespace Q::BROX

#endif // BROX_COMPILER_SAVEASMOUTPUT_H
