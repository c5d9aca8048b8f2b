//===- Error.cpp - Errors and conversions from LLVM errors ----------------===//

#include "Support/ErrorOr.h"

#include "llvm/ADT/SmallString.h"

using namespace Q;

Error::Error(const llvm::Twine &message) : Error() {
  llvm::SmallString<128> buffer;
  // The text may lie in the local buffer or in storage the message refers to, neither owned by
  // this object, hence the heap copy.
  llvm::StringRef text = message.toStringRef(buffer);
  assert(!text.empty() && "empty error strings are not allowed");
  // The extra byte holds the terminator: "abc" takes four.
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (!copy)
    llvm::report_bad_alloc_error("out of memory copying an error message");
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  value = copy;
  storageMode = kMallocError;
}

Error Q::toVantrelError(llvm::Error error) {
  assert(error && "converting an llvm::Error that holds success");
  if (!error)
    llvm::report_fatal_error("toVantrelError called with a success value");
  return Error(llvm::toString(std::move(error)));
}

ErrorOrSuccess Q::toVantrelErrorOr(llvm::Error error) {
  // Testing a success value also marks it checked, which LLVM's checking builds require before its
  // destructor runs.
  if (!error)
    return SuccessType();
  return toVantrelError(std::move(error));
}
