//===- CrashHandler.h - The crash handler program's work --------*- C++ -*-===//
//
// `vantrel-crashpad-handler` (arguments in CrashpadClient.h) opens the crash
// database, tells its client that it is ready, and then waits. For each
// crash message it writes a report into the database: the signal, the
// annotations it was started with, the time, and the stack frames with the
// mapped file each lies in, as far as it can read the crashed process's
// mappings. It answers the client, and then uploads a pending report when
// the database's settings enable uploads, an address was given with "--url",
// and the last upload attempt lies an hour back. It ends when the client's
// socket closes.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CRASHREPORTING_CRASHHANDLER_H
#define SUPPORT_CRASHREPORTING_CRASHHANDLER_H

#include "Support/CrashReporting/CrashDatabase.h"
#include "Support/CrashReporting/CrashMessage.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace Q::Crashpad {

/// How long one upload may take.
inline constexpr std::chrono::seconds kUploadTimeout{30};

struct HandlerOptions {
  std::string database;
  std::string metricsFolder;
  /// Empty: never upload.
  std::string url;
  std::map<std::string, std::string> annotations;
  int clientDescriptor = -1;
};

/// Reads the handler's arguments, the program's own path left out.
ErrorOr<HandlerOptions>
parseHandlerArguments(llvm::ArrayRef<llvm::StringRef> arguments);

/// One file-backed mapping of a process.
struct MappedFile {
  uint64_t start = 0, end = 0, fileOffset = 0;
  std::string path;
};

/// The file-backed mappings of a "/proc/<pid>/maps" text; lines it cannot
/// read are skipped.
std::vector<MappedFile> parseProcessMaps(llvm::StringRef text);

/// The report of `message`, its frames placed in `mappings`.
CrashReport
makeCrashReport(const CrashMessage &message,
                const std::map<std::string, std::string> &annotations,
                llvm::ArrayRef<MappedFile> mappings, std::string id);

/// Sends a report's text to `url`; success only for a 2xx answer.
using ReportUploader = llvm::function_ref<ErrorOrSuccess(llvm::StringRef url,
                                                         llvm::StringRef body)>;

/// POSTs `body` as JSON to `url` with libcurl: HTTP or HTTPS only, TLS peer
/// and host always verified, no redirects followed.
ErrorOrSuccess uploadReport(llvm::StringRef url, llvm::StringRef body);

/// Uploads the oldest readable pending reports while the database's upload
/// choice and rate limit allow, moving each one sent to completed/. Returns
/// how many were sent.
unsigned uploadPendingReports(const CrashDatabase &database,
                              llvm::StringRef url, int64_t now,
                              ReportUploader upload);

/// Serves the client on `options.clientDescriptor` until it goes away;
/// returns the program's exit status.
int runHandler(const HandlerOptions &options);

} // namespace Q::Crashpad

#endif // SUPPORT_CRASHREPORTING_CRASHHANDLER_H
