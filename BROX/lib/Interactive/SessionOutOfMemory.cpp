//===- SessionOutOfMemory.cpp - Out of memory in a session ----------------===//

#include "BROX/Interactive/SessionOutOfMemory.h"

#include "Korvo/Globals/KorvoGlobals.h"

#include "llvm/Support/ErrorHandling.h"
#include "llvm/Support/raw_ostream.h"

#include <mutex>
#include <new>
#include <system_error>

using namespace kelvo;

namespace {

using Q::Korvo::TCMallocGlobals::exitOutOfMemory;
using Q::Korvo::TCMallocGlobals::setOutOfMemoryLine;

constexpr char kCompilingLine[] = "out of memory while compiling";

/// Guards the count and the line it sets; never taken on the way out.
std::mutex compilingMutex;
// Scopes on several threads may overlap, so only the change from 0 to 1 sets the line and only the
// change back to 0 restores it. With two scopes open, ending either leaves the count at 1 and the
// compiling line in place.
unsigned compilingScopes = 0;
const char *lineBeforeCompiling = nullptr;

// A new-handler that returned normally would make operator new try the same allocation again.
void onFailedNew() { exitOutOfMemory(); }

void onFailedAllocation(void *, const char *, bool) { exitOutOfMemory(); }

} // namespace

void kelvo::installSessionOutOfMemoryHandlers() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    std::set_new_handler(onFailedNew);
    llvm::install_bad_alloc_error_handler(onFailedAllocation, nullptr);
  });
}

// One error may join several. handleErrors visits each: those meaning "not enough memory" are
// swallowed and noted in `exhausted`, the others are handed back and collected in `rest`.
void kelvo::reportJITError(llvm::Error error) {
  bool exhausted = false;
  llvm::Error rest = llvm::handleErrors(
      std::move(error),
      [&](std::unique_ptr<llvm::ErrorInfoBase> info) -> llvm::Error {
        if (info->convertToErrorCode() != std::errc::not_enough_memory)
          return llvm::Error(std::move(info));
        exhausted = true;
        return llvm::Error::success();
      });
  if (exhausted) {
    // An llvm::Error must be consumed before it is destroyed, even when out of memory outranks
    // what it says.
    llvm::consumeError(std::move(rest));
    // The JIT maps memory only to load what was just compiled.
    setOutOfMemoryLine(kCompilingLine);
    exitOutOfMemory();
  }
  llvm::logAllUnhandledErrors(std::move(rest), llvm::errs(),
                              "JIT session error: ");
}

CompilingScope::CompilingScope() {
  std::lock_guard<std::mutex> lock(compilingMutex);
  // A nested scope must not save the line, since it would save the compiling line itself and the
  // last scope would then restore that.
  if (compilingScopes++ == 0)
    lineBeforeCompiling = setOutOfMemoryLine(kCompilingLine);
}

CompilingScope::~CompilingScope() {
  std::lock_guard<std::mutex> lock(compilingMutex);
  if (--compilingScopes == 0)
    setOutOfMemoryLine(lineBeforeCompiling);
}
