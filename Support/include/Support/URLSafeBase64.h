//===- URLSafeBase64.h - Base64 that is a valid file name -------*- C++ -*-===//

#ifndef CACHE_BLOB_URLSAFEBASE64_H
#define CACHE_BLOB_URLSAFEBASE64_H

#include "llvm/ADT/StringRef.h"

#include <string>

namespace Q {

/// The base64url form of RFC 4648 (section 5) of `bytes`, without "="
/// padding: "-" and "_" stand for values 62 and 63, so the text is safe in
/// file names and URLs.
std::string encodeURLSafeBase64(llvm::StringRef bytes);

} // namespace Q

#endif // CACHE_BLOB_URLSAFEBASE64_H
