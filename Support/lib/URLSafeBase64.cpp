//===- URLSafeBase64.cpp - Base64 that is a valid file name ---------------===//

#include "Support/URLSafeBase64.h"

#include "llvm/Support/Base64.h"

#include <algorithm>

std::string Q::encodeURLSafeBase64(llvm::StringRef bytes) {
  std::string text = llvm::encodeBase64(bytes);
  // Padding only ever ends the text.
  text.erase(text.find_last_not_of('=') + 1);
  std::replace(text.begin(), text.end(), '+', '-');
  std::replace(text.begin(), text.end(), '/', '_');
  return text;
}
