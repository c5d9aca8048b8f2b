//===- CacheEntryRehash.cpp - Damage a cache entry behind its checksum ----===//
//
//   cache-entry-rehash FILE empty|cut|flip [PERMILLE]
//
// Takes the payload of the entry file FILE (all but its 16-byte trailer),
// empties it, cuts it to PERMILLE thousandths of its length, or flips the
// byte at PERMILLE thousandths of it, and writes it back followed by the
// checksum of what is left, so that the entry reads as intact.
//
//===----------------------------------------------------------------------===//

#include "Support/XXHash128.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
  if (argc < 3 || argc > 4) {
    llvm::errs() << "usage: cache-entry-rehash FILE empty|cut|flip "
                    "[PERMILLE]\n";
    return 2;
  }
  llvm::StringRef mode = argv[2];
  unsigned long long permille = 0;
  if (argc == 4 &&
      (llvm::getAsUnsignedInteger(argv[3], 10, permille) || permille > 1000)) {
    llvm::errs() << "cache-entry-rehash: '" << argv[3]
                 << "' is no count of thousandths\n";
    return 2;
  }
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> read =
      llvm::MemoryBuffer::getFile(argv[1], /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!read) {
    llvm::errs() << "cache-entry-rehash: " << argv[1] << ": "
                 << read.getError().message() << "\n";
    return 1;
  }
  llvm::StringRef file = (*read)->getBuffer();
  constexpr size_t kTrailer = sizeof(Q::XXH128Digest);
  if (file.size() < kTrailer) {
    llvm::errs() << "cache-entry-rehash: " << argv[1]
                 << ": shorter than a checksum\n";
    return 1;
  }
  std::string payload = file.drop_back(kTrailer).str();
  if (mode == "empty") {
    payload.clear();
  } else if (mode == "cut") {
    payload.resize(payload.size() * permille / 1000);
  } else if (mode == "flip" && !payload.empty()) {
    payload[payload.size() * permille / 1000 % payload.size()] ^= 0x5a;
  } else if (mode != "flip") {
    llvm::errs() << "cache-entry-rehash: unknown mode '" << mode << "'\n";
    return 2;
  }
  Q::XXH128Digest digest =
      Q::computeXXH128Digest(llvm::arrayRefFromStringRef(payload));
  std::error_code error;
  llvm::raw_fd_ostream out(argv[1], error);
  if (error) {
    llvm::errs() << "cache-entry-rehash: " << argv[1] << ": " << error.message()
                 << "\n";
    return 1;
  }
  out << payload
      << llvm::StringRef(reinterpret_cast<const char *>(digest.data()),
                         digest.size());
  return 0;
}
