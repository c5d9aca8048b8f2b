//===- CrashDatabase.h - The folder where crash reports are kept -*- C++
//-*-===//
//
// A crash database is a folder:
//
//   new/            reports being written (a handler that dies leaves them)
//   pending/        complete reports, not uploaded
//   completed/      reports that were uploaded
//   settings.json   the user's upload choice and the upload rate limit
//
// The settings file is JSON, written by hand or by the handler:
//
//   {"format": "vantrel-crash-settings", "version": 1,
//    "uploads_enabled": false, "last_upload_attempt": 0}
//
// "uploads_enabled" is the user's choice and starts out false; no program of
// this system ever sets it. "last_upload_attempt" is the time of the last
// upload attempt in seconds since 1970: the handler makes at most one attempt
// per hour.
//
// A report is one JSON object per file, "<32 hexadecimal digits>.json":
//
//   {"format": "vantrel-crash-report", "version": 1, "id": "<hex id>",
//    "time": <seconds since 1970>, "pid": 1234, "tid": 1234,
//    "signal": 11, "signal_name": "SIGSEGV", "code": 1,
//    "fault_address": "0x0",
//    "annotations": {"program": "kelvo", "version": "...", ...},
//    "stack": [{"address": "0x55d0c3a1b2c4", "module": "/usr/bin/kelvo",
//               "offset": "0x1b2c4"}, ...]}
//
// Stack frames are innermost first; "module" and "offset" are left out for
// an address that lies in no mapped file.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CRASHREPORTING_CRASHDATABASE_H
#define SUPPORT_CRASHREPORTING_CRASHDATABASE_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace Q::Crashpad {

/// The shortest time between two upload attempts of one database.
inline constexpr std::chrono::seconds kUploadInterval{3600};

struct Settings {
  bool uploadsEnabled = false;
  int64_t lastUploadAttempt = 0;

  friend bool operator==(const Settings &, const Settings &) = default;
};

/// The settings file's text; `parseSettings` reads it back.
std::string printSettings(const Settings &settings);
ErrorOr<Settings> parseSettings(llvm::StringRef text);

struct StackFrame {
  uint64_t address = 0;
  /// The mapped file that holds the address; empty when none does.
  std::string module;
  /// The address's offset in that file.
  uint64_t offset = 0;

  friend bool operator==(const StackFrame &, const StackFrame &) = default;
};

struct CrashReport {
  /// 32 lower-case hexadecimal digits; also the file name.
  std::string id;
  int64_t time = 0;
  int64_t pid = 0;
  int64_t tid = 0;
  int32_t signal = 0;
  int32_t code = 0;
  uint64_t faultAddress = 0;
  std::map<std::string, std::string> annotations;
  std::vector<StackFrame> stack;

  friend bool operator==(const CrashReport &, const CrashReport &) = default;
};

/// The report file's text; `parseCrashReport` reads it back.
std::string printCrashReport(const CrashReport &report);
ErrorOr<CrashReport> parseCrashReport(llvm::StringRef text);

/// "SIGSEGV" for 11 and so on; "signal N" for a number without a name.
std::string getSignalName(int signal);

class CrashDatabase {
public:
  /// Opens the database at `root`, making its folders and, when it has none,
  /// a settings file with uploads disabled.
  static ErrorOr<CrashDatabase> open(const std::filesystem::path &root);

  const std::filesystem::path &getRoot() const { return root; }
  std::filesystem::path getNewFolder() const { return root / "new"; }
  std::filesystem::path getPendingFolder() const { return root / "pending"; }
  std::filesystem::path getCompletedFolder() const {
    return root / "completed";
  }
  std::filesystem::path getSettingsPath() const {
    return root / "settings.json";
  }

  ErrorOr<Settings> readSettings() const;

  /// True when uploads are enabled and the last attempt lies at least
  /// `kUploadInterval` before `now`; the attempt is then recorded, so that
  /// of several handlers at most one goes ahead. An unreadable settings file
  /// counts as uploads disabled and is left as it is.
  ErrorOr<bool> claimUploadAttempt(int64_t now) const;

  /// Writes `report` under new/ and moves it to pending/ once complete;
  /// returns its path in pending/.
  ErrorOr<std::filesystem::path> storeReport(const CrashReport &report) const;

  /// The reports in pending/, oldest file first.
  std::vector<std::filesystem::path> getPendingReports() const;

  /// Moves a report of pending/ to completed/.
  ErrorOrSuccess markCompleted(const std::filesystem::path &report) const;

private:
  explicit CrashDatabase(std::filesystem::path root) : root(std::move(root)) {}

  std::filesystem::path root;
};

} // namespace Q::Crashpad

#endif // SUPPORT_CRASHREPORTING_CRASHDATABASE_H
