//===- ProcessUtils.cpp - Small process utilities -------------------------===//

#include "Support/ProcessUtils.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/random.h>

using namespace Q;

void *Q::alignedAlloc(uint64_t alignment, uint64_t size) {
  assert(llvm::isPowerOf2_64(alignment) && "non-power-of-2 alignment!");
  // As operator new does: the process's new handler decides what running
  // out means (a session ends with its own message and removes its folder),
  // and only a process without one sees the failure.
  while (true) {
    // malloc already guarantees this much; aligned_alloc needs a size that
    // is a multiple of the alignment.
    void *memory =
        alignment <= 8
            ? std::malloc(size)
            : std::aligned_alloc(alignment, llvm::alignTo(size, alignment));
    if (memory)
      return memory;
    std::new_handler handler = std::get_new_handler();
    if (!handler)
      return nullptr;
    handler();
  }
}

std::string PlatformLibrary::getSharedLibraryName(llvm::StringRef name) {
  return ("lib" + name + ".so").str();
}

uint64_t Detail::getPhysicalMemUsageFromStatm(const llvm::Twine &statmPath) {
  // Files under /proc report a size of 0, so they are read as streams.
  auto file = llvm::MemoryBuffer::getFileAsStream(statmPath);
  if (!file)
    return 0;
  llvm::SmallVector<llvm::StringRef, 8> pieces;
  (*file)->getBuffer().split(pieces, ' ', /*MaxSplit=*/-1,
                             /*KeepEmpty=*/true);
  if (pieces.size() != 7)
    return 0;
  uint64_t residentPages;
  if (pieces[1].getAsInteger(10, residentPages))
    return 0;
  uint64_t pageSize = 4096;
  if (llvm::Expected<unsigned> size = llvm::sys::Process::getPageSize())
    pageSize = *size;
  else
    llvm::consumeError(size.takeError());
  return residentPages * pageSize;
}

uint64_t Q::getProcessPhysicalMemUsage() {
  return Detail::getPhysicalMemUsageFromStatm("/proc/self/statm");
}

ErrorOrSuccess
Detail::fillRandomBytes(llvm::MutableArrayRef<uint8_t> bytes,
                        llvm::function_ref<ssize_t(void *, size_t)> read) {
  size_t filled = 0;
  while (filled < bytes.size()) {
    errno = 0;
    ssize_t count = read(bytes.data() + filled, bytes.size() - filled);
    if (count < 0) {
      // A signal that arrives while the kernel waits for entropy is no
      // failure of the source.
      if (errno == EINTR)
        continue;
      return Error("random read failed with " + llvm::Twine(count));
    }
    filled += static_cast<size_t>(count);
  }
  return SuccessType();
}

ErrorOrSuccess SecureRandomBytesGenerator::getRandomBytes(
    llvm::MutableArrayRef<uint8_t> bytes) {
  return Detail::fillRandomBytes(bytes, [](void *buffer, size_t size) {
    return getrandom(buffer, size, 0);
  });
}

void Q::replaceAll(std::string &text, llvm::StringRef oldText,
                   llvm::StringRef newText) {
  if (oldText.empty())
    return;
  size_t match = text.find(oldText.data(), 0, oldText.size());
  if (match == std::string::npos)
    return;
  // Replacing in place would move the tail once per match; one pass into a
  // new string keeps the work linear.
  std::string result;
  result.reserve(text.size());
  size_t copiedUpTo = 0;
  while (match != std::string::npos) {
    result.append(text, copiedUpTo, match - copiedUpTo);
    result.append(newText.data(), newText.size());
    copiedUpTo = match + oldText.size();
    match = text.find(oldText.data(), copiedUpTo, oldText.size());
  }
  result.append(text, copiedUpTo, std::string::npos);
  text = std::move(result);
}

bool Q::isTrueLike(llvm::StringRef text) {
  return text == "1" || text.equals_insensitive("on") ||
         text.equals_insensitive("true");
}

void Q::takeDefaultSignalAction(int signal) {
  struct sigaction fallback;
  std::memset(&fallback, 0, sizeof(fallback));
  fallback.sa_handler = SIG_DFL;
  ::sigemptyset(&fallback.sa_mask);
  ::sigaction(signal, &fallback, nullptr);
  ::raise(signal);
}
