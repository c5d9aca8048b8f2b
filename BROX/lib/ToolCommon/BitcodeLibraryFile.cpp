//===- BitcodeLibraryFile.cpp - What a bitcode library file may be --------===//

#include "BROX/ToolCommon/BitcodeLibraryFile.h"

#include "Support/SourceFile.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/FileSystem.h"

using namespace Q;
using namespace Q::BROX;

// Explains in words why a path cannot serve as a bitcode library, being no regular file or too
// large; no value means no objection was found.
std::string Q::BROX::describeOversizedBitcodeLibrary(uint64_t size) {
  return ("it holds " + llvm::Twine(size) + " bytes, more than the " +
          llvm::Twine(kMaxBitcodeLibrarySize >> 30) +
          " GiB a bitcode library may hold")
      .str();
}

std::optional<std::string>
Q::BROX::describeUnfitBitcodeLibrary(llvm::StringRef path) {
  if (std::optional<llvm::StringRef> what = describeNonRegularFile(path))
    return ("it is " + *what + "; name a file of LLVM bitcode").str();
  uint64_t size = 0;
  // `file_size` returns an error code that is true on failure, so an unreadable size raises no
  // objection here.
  if (!llvm::sys::fs::file_size(path, size) && size > kMaxBitcodeLibrarySize)
    return describeOversizedBitcodeLibrary(size);
  return std::nullopt;
}
