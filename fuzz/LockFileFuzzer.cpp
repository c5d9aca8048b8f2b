//===- LockFileFuzzer.cpp - The lock files of stored files ----------------===//
//
// The input is put, as a file, where the lock of one file goes, and the file
// is then written under its lock. An input that names an owner (a host and a
// process number) may name one that runs, which is waited for, so it is left
// out; any other lock is nobody's: the write must take it, succeed and leave
// no lock behind.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/FileUtils.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Q;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string target =
      (Fuzz::privateRoot() + "/locks/entry").str();
  llvm::StringRef text = Fuzz::asText(data, size);
  // Read as the lock's reader reads it.
  llvm::StringRef pidText = llvm::getToken(text, " ").second;
  pidText = pidText.substr(pidText.find_first_not_of(' '));
  int pid;
  if (!pidText.getAsInteger(10, pid))
    return 0;

  std::string lock = target + ".lock";
  if (!Fuzz::writeFile(lock, text))
    std::abort();
  ErrorOr<std::filesystem::path> written = writeFileUnderLock(
      target, [](llvm::raw_ostream &os) { os << "written"; });
  std::error_code error;
  if (!written ||
      std::filesystem::exists(std::filesystem::symlink_status(lock, error)))
    std::abort();
  return 0;
}
