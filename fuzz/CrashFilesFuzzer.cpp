//===- CrashFilesFuzzer.cpp - The crash database's and handler's readers --===//
//
// The first byte chooses the reader: the database settings, a crash report,
// a crash message, a process's mappings, or the handler's arguments (split at
// NUL bytes). What a reader accepts must survive writing and reading again.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/CrashReporting/CrashDatabase.h"
#include "Support/CrashReporting/CrashHandler.h"
#include "Support/CrashReporting/CrashMessage.h"

#include "llvm/ADT/SmallVector.h"

#include <cstring>

using namespace Q;
using namespace Q::Crashpad;

// Compares parsed values, not text, so input that prints differently from how it was written still
// passes as long as its settings are equal after the second read.
static void checkSettings(llvm::StringRef text) {
  ErrorOr<Settings> settings = parseSettings(text);
  if (!settings)
    return;
  ErrorOr<Settings> again = parseSettings(printSettings(*settings));
  if (!again || !(*again == *settings))
    __builtin_trap();
}

static void checkReport(llvm::StringRef text) {
  ErrorOr<CrashReport> report = parseCrashReport(text);
  if (!report)
    return;
  ErrorOr<CrashReport> again = parseCrashReport(printCrashReport(*report));
  if (!again || !(*again == *report))
    __builtin_trap();
}

// Stricter than the text checks: an accepted message must encode to exactly the bytes it was
// decoded from, so no two inputs may decode to the same message.
static void checkMessage(const uint8_t *data, size_t size) {
  ErrorOr<CrashMessage> message =
      decodeCrashMessage(llvm::ArrayRef<uint8_t>(data, size));
  if (!message)
    return;
  uint8_t buffer[kMaxCrashMessageSize];
  size_t written = encodeCrashMessage(*message, buffer);
  // The length is compared first, so memcmp runs only when the encoder has written all `size`
  // bytes of the buffer.
  if (written != size || std::memcmp(buffer, data, size) != 0)
    __builtin_trap();
  CrashReport report = makeCrashReport(*message, {{"program", "fuzz"}}, {},
                                       std::string(32, '0'));
  checkReport(printCrashReport(report));
}

// Uses each mapping's start address as a frame, so the report is built from addresses that lie
// inside the listed files.
static void checkMaps(llvm::StringRef text) {
  std::vector<MappedFile> files = parseProcessMaps(text);
  CrashMessage message;
  message.signal = 11;
  message.pid = message.tid = 1;
  message.frameCount = 0;
  for (const MappedFile &file : files) {
    // The emptiness test must precede path[0]. A mapping whose start and end are equal traps too.
    if (file.end <= file.start || file.path.empty() || file.path[0] != '/')
      __builtin_trap();
    // Files past the frame capacity are still checked but add no frame.
    if (message.frameCount < kMaxCrashFrames)
      message.frames[message.frameCount++] = file.start;
  }
  CrashReport report =
      makeCrashReport(message, {}, files, std::string(32, '0'));
  checkReport(printCrashReport(report));
}

static void checkArguments(llvm::StringRef text) {
  // Empty pieces are kept: "a", NUL, NUL, "b" gives three arguments, and empty text gives one
  // empty argument.
  llvm::SmallVector<llvm::StringRef, 8> arguments;
  text.split(arguments, '\0');
  (void)parseHandlerArguments(arguments);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Without a selector byte, size - 1 would wrap around.
  if (size == 0)
    return 0;
  llvm::StringRef text = Fuzz::asText(data + 1, size - 1);
  // Every byte value selects a reader; 7, for example, gives 2, the crash message.
  switch (data[0] % 5) {
  case 0:
    checkSettings(text);
    break;
  case 1:
    checkReport(text);
    break;
  case 2:
    checkMessage(data + 1, size - 1);
    break;
  case 3:
    checkMaps(text);
    break;
  default:
    checkArguments(text);
    break;
  }
  return 0;
}
