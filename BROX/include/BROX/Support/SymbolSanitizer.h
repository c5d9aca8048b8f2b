//===- SymbolSanitizer.h - Safe names from IR symbols -----------*- C++ -*-===//
//
// Symbol names of the IR may hold any byte; object files, file names and
// C-like identifiers may not. These functions map names onto "_", ASCII
// letters and digits, shortening long names with a hash so that distinct
// names stay distinct.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SUPPORT_SYMBOLSANITIZER_H
#define BROX_SUPPORT_SYMBOLSANITIZER_H

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/StringRef.h"

#include <cstddef>
#include <string>

namespace Q::BROX {

/// Replaces every run of invalid bytes that is followed by a valid character
/// with one "_"; a run at the end is dropped. With `escapeInvalid`, two
/// characters per invalid byte, in order, are appended to tell such names
/// apart.
std::string replaceInvalidCharacter(llvm::StringRef text, bool escapeInvalid);

/// Names longer than `maxLength` bytes keep their first `maxLength` bytes,
/// then "_" and the XXH3-64 hash of the whole name in 16 hexadecimal digits.
/// A result that would start with a digit gets a leading "_".
mlir::StringAttr sanitizeSymbolImpl(mlir::StringAttr symbol, size_t maxLength,
                                    bool escapeInvalid);

/// Distinct names give distinct results: invalid bytes are also encoded at
/// the end.
mlir::StringAttr sanitizeSymbolToAlnum(mlir::StringAttr symbol,
                                       size_t maxLength);

/// Invalid bytes are only replaced; "a.b" and "a-b" give the same result.
mlir::StringAttr sanitizeSymbolToUnderscores(mlir::StringAttr symbol,
                                             size_t maxLength);

/// The symbol, "_" and the low 32 bits of the XXH3-64 hash of `first`
/// followed by `second`, in 8 hexadecimal digits.
mlir::StringAttr appendAutoMangledSuffix(mlir::StringAttr symbol,
                                         llvm::StringRef first,
                                         llvm::StringRef second);

} // namespace Q::BROX

#endif // BROX_SUPPORT_SYMBOLSANITIZER_H
