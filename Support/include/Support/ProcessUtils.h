//===- ProcessUtils.h - Small process utilities -----------------*- C++ -*-===//
//
// Leaf helpers that several parts of the system share: aligned allocation,
// shared-library file names, the process's resident memory, secure random
// bytes, substring replacement and boolean switches.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_PROCESSUTILS_H
#define SUPPORT_PROCESSUTILS_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace Q {

/// Allocates `size` bytes aligned to `alignment` (a power of two). The memory
/// is released with `free`. A failure calls the new handler, as operator new
/// does, until it gives memory; null when the process has no handler.
void *alignedAlloc(uint64_t alignment, uint64_t size);

struct PlatformLibrary {
  /// The file name of the shared library `name` on this platform.
  static std::string getSharedLibraryName(llvm::StringRef name);
};

/// Resident memory of the process in bytes, 0 when it cannot be determined.
uint64_t getProcessPhysicalMemUsage();

/// Cryptographically secure random bytes from the kernel.
class SecureRandomBytesGenerator {
public:
  ErrorOrSuccess getRandomBytes(llvm::MutableArrayRef<uint8_t> bytes);
};

/// Replaces every occurrence of `oldText` in `text` by `newText`. Text produced
/// by a replacement is never searched again.
void replaceAll(std::string &text, llvm::StringRef oldText,
                llvm::StringRef newText);

/// True for "1" and for "on" and "true" in any case; false otherwise.
bool isTrueLike(llvm::StringRef text);

/// Ends the process by `signal`'s default action, from a handler of it that
/// runs with the signal unblocked; returns only where that action is to
/// ignore it. Safe in a signal handler.
void takeDefaultSignalAction(int signal);

namespace Detail {
/// The resident-memory reading of a statm file at `statmPath`. Exposed so that
/// tests can run it on fixtures; callers use getProcessPhysicalMemUsage.
uint64_t getPhysicalMemUsageFromStatm(const llvm::Twine &statmPath);

/// Fills `bytes` from `read`, which behaves like `getrandom` with flags 0.
/// Exposed so that tests can supply short reads and interruptions.
ErrorOrSuccess
fillRandomBytes(llvm::MutableArrayRef<uint8_t> bytes,
                llvm::function_ref<ssize_t(void *, size_t)> read);
} // namespace Detail

} // namespace Q

#endif // SUPPORT_PROCESSUTILS_H
