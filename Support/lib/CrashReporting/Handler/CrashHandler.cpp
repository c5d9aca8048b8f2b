//===- CrashHandler.cpp - The crash handler program's work ----------------===//

#include "Support/CrashReporting/CrashHandler.h"

#include "Support/ProcessUtils.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <sys/socket.h>

using namespace Q;
using namespace Q::Crashpad;

ErrorOr<HandlerOptions>
Crashpad::parseHandlerArguments(llvm::ArrayRef<llvm::StringRef> arguments) {
  HandlerOptions options;
  bool sawDatabase = false, sawMetrics = false, sawURL = false,
       sawDescriptor = false;
  for (llvm::StringRef argument : arguments) {
    auto [name, value] = argument.split('=');
    if (!argument.contains('='))
      return Error("unknown argument '" + argument +
                   "'; arguments have the form --name=value");
    auto once = [&](bool &seen) -> ErrorOrSuccess {
      if (seen)
        return Error("'" + name + "' is given twice");
      seen = true;
      return SuccessType();
    };
    if (name == "--database" || name == "--metrics-dir") {
      bool isDatabase = name == "--database";
      if (ErrorOrSuccess first = once(isDatabase ? sawDatabase : sawMetrics);
          !first)
        return first.takeError();
      if (value.empty())
        return Error("'" + name + "' names no folder");
      (isDatabase ? options.database : options.metricsFolder) = value.str();
    } else if (name == "--url") {
      if (ErrorOrSuccess first = once(sawURL); !first)
        return first.takeError();
      if (!value.starts_with("https://") && !value.starts_with("http://"))
        return Error("'--url' is not an HTTP or HTTPS address: '" + value +
                     "'");
      options.url = value.str();
    } else if (name == "--annotation") {
      auto [key, text] = value.split('=');
      if (key.empty() || !value.contains('='))
        return Error("'--annotation' needs the form name=value: '" + value +
                     "'");
      options.annotations[key.str()] = text.str();
    } else if (name == "--initial-client-fd") {
      if (ErrorOrSuccess first = once(sawDescriptor); !first)
        return first.takeError();
      unsigned descriptor;
      if (value.getAsInteger(10, descriptor) || descriptor > 1 << 20)
        return Error("'--initial-client-fd' is not a descriptor number: '" +
                     value + "'");
      options.clientDescriptor = static_cast<int>(descriptor);
    } else {
      // Among others "--no-rate-limit": uploads are always rate-limited.
      return Error("unknown argument '" + name + "'");
    }
  }
  if (!sawDatabase || !sawMetrics || !sawDescriptor)
    return Error("'--database', '--metrics-dir' and '--initial-client-fd' "
                 "are required");
  return options;
}

std::vector<MappedFile> Crashpad::parseProcessMaps(llvm::StringRef text) {
  std::vector<MappedFile> mappings;
  while (!text.empty()) {
    llvm::StringRef line;
    std::tie(line, text) = text.split('\n');
    // start-end perms offset dev inode path
    llvm::SmallVector<llvm::StringRef, 6> fields;
    line.split(fields, ' ', /*MaxSplit=*/5, /*KeepEmpty=*/false);
    if (fields.size() < 6)
      continue;
    llvm::StringRef path = fields[5].trim();
    auto [start, end] = fields[0].split('-');
    MappedFile file;
    if (!path.starts_with("/") || start.getAsInteger(16, file.start) ||
        end.getAsInteger(16, file.end) ||
        fields[2].getAsInteger(16, file.fileOffset) || file.end <= file.start)
      continue;
    file.path = path.str();
    mappings.push_back(std::move(file));
  }
  return mappings;
}

CrashReport
Crashpad::makeCrashReport(const CrashMessage &message,
                          const std::map<std::string, std::string> &annotations,
                          llvm::ArrayRef<MappedFile> mappings, std::string id) {
  CrashReport report;
  report.id = std::move(id);
  report.time = message.time;
  report.pid = message.pid;
  report.tid = message.tid;
  report.signal = message.signal;
  report.code = message.code;
  report.faultAddress = message.faultAddress;
  report.annotations = annotations;
  for (uint32_t i = 0; i < message.frameCount; ++i) {
    StackFrame frame;
    frame.address = message.frames[i];
    for (const MappedFile &file : mappings) {
      if (frame.address >= file.start && frame.address < file.end) {
        frame.module = file.path;
        frame.offset = frame.address - file.start + file.fileOffset;
        break;
      }
    }
    report.stack.push_back(std::move(frame));
  }
  return report;
}

/// More than any report the handler writes: the annotations of its command
/// line and at most kMaxCrashFrames frames, each naming its module by a path.
static constexpr uint64_t kMaxReportSize = uint64_t(16) << 20;

unsigned Crashpad::uploadPendingReports(const CrashDatabase &database,
                                        llvm::StringRef url, int64_t now,
                                        ReportUploader upload) {
  if (url.empty())
    return 0;
  unsigned sent = 0;
  for (const std::filesystem::path &path : database.getPendingReports()) {
    ErrorOr<std::string> text = readRegularFile(path.string(), kMaxReportSize);
    // A damaged report stays where it is, for a person to look at.
    if (!text || !parseCrashReport(*text))
      continue;
    ErrorOr<bool> claimed = database.claimUploadAttempt(now);
    if (!claimed || !*claimed)
      break;
    if (ErrorOrSuccess done = upload(url, *text); !done) {
      llvm::errs() << "vantrel-crashpad-handler: warning: uploading '"
                   << path.string() << "' failed: " << done.getError() << "\n";
      break;
    }
    (void)database.markCompleted(path);
    ++sent;
  }
  return sent;
}

static std::string makeReportID() {
  std::array<uint8_t, 16> bytes;
  if (!SecureRandomBytesGenerator().getRandomBytes(bytes)) {
    // Unique enough for a file name when the kernel's source fails.
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix[2] = {static_cast<uint64_t>(now.tv_sec) ^ getpid(),
                       static_cast<uint64_t>(now.tv_nsec)};
    std::memcpy(bytes.data(), mix, sizeof(mix));
  }
  return llvm::toHex(bytes, /*LowerCase=*/true);
}

static void answer(int socket, char byte) {
  while (send(socket, &byte, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
}

static void handleCrash(const HandlerOptions &options,
                        const CrashDatabase &database,
                        llvm::ArrayRef<uint8_t> bytes) {
  ErrorOr<CrashMessage> message = decodeCrashMessage(bytes);
  if (!message) {
    llvm::errs() << "vantrel-crashpad-handler: error: " << message.getError()
                 << "\n";
    return;
  }
  // The crashed process waits for the answer, so its mappings can still be
  // read.
  std::vector<MappedFile> mappings;
  if (auto maps = llvm::MemoryBuffer::getFileAsStream(
          "/proc/" + llvm::Twine(message->pid) + "/maps"))
    mappings = parseProcessMaps((*maps)->getBuffer());
  CrashReport report =
      makeCrashReport(*message, options.annotations, mappings, makeReportID());
  if (ErrorOr<std::filesystem::path> stored = database.storeReport(report);
      !stored)
    llvm::errs() << "vantrel-crashpad-handler: error: " << stored.getError()
                 << "\n";
}

int Crashpad::runHandler(const HandlerOptions &options) {
  ErrorOr<CrashDatabase> database = CrashDatabase::open(options.database);
  if (!database) {
    llvm::errs() << "vantrel-crashpad-handler: error: " << database.getError()
                 << "\n";
    return 1;
  }
  int socket = options.clientDescriptor;
  answer(socket, kHandlerReady);

  // One byte more than the largest message, so that a longer one shows.
  uint8_t buffer[kMaxCrashMessageSize + 1];
  while (true) {
    ssize_t received = recv(socket, buffer, sizeof(buffer), 0);
    if (received < 0 && errno == EINTR)
      continue;
    if (received <= 0)
      return 0; // every client has gone
    handleCrash(options, *database,
                llvm::ArrayRef<uint8_t>(buffer, static_cast<size_t>(received)));
    answer(socket, kCrashHandled);
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    uploadPendingReports(*database, options.url, now.tv_sec, uploadReport);
  }
}
