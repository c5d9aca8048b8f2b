//===- CrashDatabase.cpp - The folder where crash reports are kept --------===//

#include "Support/CrashReporting/CrashDatabase.h"

#include "Support/FileUtils.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <system_error>

using namespace Q;
using namespace Q::Crashpad;
namespace fs = std::filesystem;
namespace json = llvm::json;

// Stores crash reports and upload settings as JSON files and converts both to and from their
// structs. A report is written to the new folder, renamed into the pending one, and moved by
// markCompleted to the completed one, so its folder tells its state. The parse functions take
// nothing on faith: they stop at the first bad field and name it. First creation of the settings
// and the claim of an upload run under a file lock, whereas readSettings takes none and relies on
// replaceFile swapping the file as a whole.
static constexpr llvm::StringLiteral kSettingsFormat = "vantrel-crash-settings";
static constexpr llvm::StringLiteral kReportFormat = "vantrel-crash-report";
// Settings and reports share this number, and parseDocument accepts no other, so raising it makes
// files already on disk unreadable to this code.
static constexpr int64_t kFormatVersion = 1;
/// More frames than a handler ever writes marks a damaged report.
static constexpr size_t kMaxReportFrames = 256;

//===----------------------------------------------------------------------===//
// Field readers: each names the field it rejects.
//===----------------------------------------------------------------------===//

namespace {

/// JSON holds UTF-8 only; a file name or annotation in another encoding is
/// written with replacement characters rather than refused.
std::string utf8(llvm::StringRef text) {
  return json::isUTF8(text) ? text.str() : json::fixUTF8(text);
}

// Written as text because many JSON readers hold numbers as doubles, which lose low digits above
// 2^53. 255 becomes "0xff" and 0 becomes "0x0", both of which parseHex reads back.
std::string hexText(uint64_t value) {
  return "0x" + llvm::utohexstr(value, true);
}

/// The parsed document, checked to be an object of `format` in the version
/// this code writes.
ErrorOr<json::Value> parseDocument(llvm::StringRef text, llvm::StringRef what,
                                   llvm::StringRef format) {
  llvm::Expected<json::Value> parsed = json::parse(text);
  if (!parsed)
    return Error("malformed " + what + ": " +
                 llvm::toString(parsed.takeError()));
  const json::Object *object = parsed->getAsObject();
  if (!object)
    return Error("malformed " + what + ": not a JSON object");
  std::optional<llvm::StringRef> found = object->getString("format");
  if (!found || *found != format)
    return Error("malformed " + what + ": 'format' is not '" + format + "'");
  std::optional<int64_t> version = object->getInteger("version");
  if (!version || *version != kFormatVersion)
    return Error("unsupported " + what + ": 'version' is not " +
                 llvm::Twine(kFormatVersion));
  // Hands over the whole document, because objects and texts taken from it point into its storage.
  return std::move(*parsed);
}

Error fieldError(llvm::StringRef what, llvm::StringRef field,
                 llvm::StringRef expected) {
  // `expected` has to read on after "is", as in "'id' is not 32 lower-case hexadecimal digits"; an
  // empty one yields "is missing".
  return Error("malformed " + what + ": '" + field + "' is " +
               (expected.empty() ? "missing" : expected));
}

ErrorOr<int64_t> getInteger(const json::Object &object, llvm::StringRef what,
                            llvm::StringRef field, int64_t minimum,
                            int64_t maximum) {
  // Both bounds are inclusive. A missing field, a value of another type and a number out of range
  // all end in the same error.
  std::optional<int64_t> value = object.getInteger(field);
  if (!value || *value < minimum || *value > maximum)
    return fieldError(what, field,
                      ("not an integer from " + llvm::Twine(minimum) + " to " +
                       llvm::Twine(maximum))
                          .str());
  return *value;
}

std::optional<uint64_t> parseHex(llvm::StringRef text) {
  // Sixteen digits fill 64 bits exactly, so the conversion below cannot overflow. "0x1f" gives 31,
  // while "1f" and a bare "0x" are refused.
  if (!text.consume_front("0x") || text.empty() || text.size() > 16)
    return std::nullopt;
  uint64_t value;
  // getAsInteger returns true on failure, hence the test without a negation.
  if (!llvm::all_of(text, llvm::isHexDigit) || text.getAsInteger(16, value))
    return std::nullopt;
  return value;
}

ErrorOr<uint64_t> getHex(const json::Object &object, llvm::StringRef what,
                         llvm::StringRef field) {
  std::optional<llvm::StringRef> text = object.getString(field);
  std::optional<uint64_t> value;
  if (text)
    value = parseHex(*text);
  if (!value)
    return fieldError(what, field, "not a hexadecimal text starting with '0x'");
  return *value;
}

// The id becomes a file name in storeReport, so this narrow alphabet also keeps separators and
// dots out of the path. Upper-case digits are refused, which leaves one spelling for each id.
bool isReportID(llvm::StringRef id) {
  return id.size() == 32 && llvm::all_of(id, [](char c) {
           return llvm::isDigit(c) || (c >= 'a' && c <= 'f');
         });
}

} // namespace

//===----------------------------------------------------------------------===//
// Settings
//===----------------------------------------------------------------------===//

std::string Crashpad::printSettings(const Settings &settings) {
  json::Object object{{"format", kSettingsFormat},
                      {"version", kFormatVersion},
                      {"uploads_enabled", settings.uploadsEnabled},
                      {"last_upload_attempt", settings.lastUploadAttempt}};
  std::string text;
  llvm::raw_string_ostream os(text);
  os << llvm::formatv("{0:2}", json::Value(std::move(object))) << '\n';
  return text;
}

// Fills in no defaults: a missing field is an error just as a wrong one is, so a new field here
// makes older settings files fail to parse unless it is treated as optional.
ErrorOr<Settings> Crashpad::parseSettings(llvm::StringRef text) {
  static constexpr llvm::StringLiteral what = "crash database settings";
  ErrorOr<json::Value> document = parseDocument(text, what, kSettingsFormat);
  if (!document)
    return document.takeError();
  // parseDocument has already checked that this is an object. The reference points into
  // `document`, which must outlive it.
  const json::Object &object = *document->getAsObject();
  Settings settings;
  std::optional<bool> enabled = object.getBoolean("uploads_enabled");
  if (!enabled)
    return fieldError(what, "uploads_enabled", "not true or false");
  settings.uploadsEnabled = *enabled;
  ErrorOr<int64_t> last = getInteger(object, what, "last_upload_attempt", 0,
                                     std::numeric_limits<int64_t>::max());
  if (!last)
    return last.takeError();
  settings.lastUploadAttempt = *last;
  return settings;
}

//===----------------------------------------------------------------------===//
// Reports
//===----------------------------------------------------------------------===//

std::string Crashpad::getSignalName(int signal) {
  // The numbers come from the platform's headers and differ between systems: SIGBUS is 7 on most
  // Linux targets but 10 on macOS. parseCrashReport compares the stored name with this result, so
  // renaming a case, or adding one, makes reports written earlier with that signal fail to parse.
  switch (signal) {
  case SIGSEGV:
    return "SIGSEGV";
  case SIGBUS:
    return "SIGBUS";
  case SIGFPE:
    return "SIGFPE";
  case SIGILL:
    return "SIGILL";
  case SIGABRT:
    return "SIGABRT";
  case SIGTRAP:
    return "SIGTRAP";
  case SIGSYS:
    return "SIGSYS";
  default:
    // Gives other signals a stable text as well, such as "signal 15", so that the comparison on
    // reading works for them too.
    return "signal " + std::to_string(signal);
  }
}

std::string Crashpad::printCrashReport(const CrashReport &report) {
  json::Object annotations;
  for (const auto &[name, value] : report.annotations)
    annotations[utf8(name)] = utf8(value);
  json::Array stack;
  for (const StackFrame &frame : report.stack) {
    json::Object entry{{"address", hexText(frame.address)}};
    // A frame with no known module gets its address alone. Module and offset are written together
    // or not at all, which is the pairing the parser insists on.
    if (!frame.module.empty()) {
      entry["module"] = utf8(frame.module);
      entry["offset"] = hexText(frame.offset);
    }
    stack.push_back(std::move(entry));
  }
  json::Object object{{"format", kReportFormat},
                      {"version", kFormatVersion},
                      {"id", utf8(report.id)},
                      {"time", report.time},
                      {"pid", report.pid},
                      {"tid", report.tid},
                      {"signal", report.signal},
                      {"signal_name", getSignalName(report.signal)},
                      {"code", report.code},
                      {"fault_address", hexText(report.faultAddress)},
                      {"annotations", std::move(annotations)},
                      {"stack", std::move(stack)}};
  std::string text;
  llvm::raw_string_ostream os(text);
  os << llvm::formatv("{0:2}", json::Value(std::move(object))) << '\n';
  return text;
}

// Reverses printCrashReport and returns either a complete report or the first error; a partly
// filled report is never handed out.
ErrorOr<CrashReport> Crashpad::parseCrashReport(llvm::StringRef text) {
  static constexpr llvm::StringLiteral what = "crash report";
  ErrorOr<json::Value> document = parseDocument(text, what, kReportFormat);
  if (!document)
    return document.takeError();
  const json::Object &object = *document->getAsObject();
  CrashReport report;

  std::optional<llvm::StringRef> id = object.getString("id");
  if (!id || !isReportID(*id))
    return fieldError(what, "id", "not 32 lower-case hexadecimal digits");
  report.id = id->str();

  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // One row for each integer field, with inclusive bounds and the place to store it, so that a
  // single loop does the range checks.
  struct IntegerField {
    llvm::StringLiteral name;
    int64_t minimum, maximum;
    int64_t *out;
  };
  // The table stores through int64_t pointers, so these two narrower fields pass through wide
  // locals first.
  int64_t signal = 0, code = 0;
  const IntegerField integers[] = {
      {"time", 0, kMax, &report.time},
      {"pid", 1, kMax, &report.pid},
      {"tid", 1, kMax, &report.tid},
      {"signal", 1, 64, &signal},
      {"code", std::numeric_limits<int32_t>::min(),
       std::numeric_limits<int32_t>::max(), &code},
  };
  for (const IntegerField &field : integers) {
    ErrorOr<int64_t> value =
        getInteger(object, what, field.name, field.minimum, field.maximum);
    if (!value)
      return value.takeError();
    *field.out = *value;
  }
  // The casts lose nothing, as the table has already held the signal to 1 to 64 and the code to
  // the int32_t range.
  report.signal = static_cast<int32_t>(signal);
  report.code = static_cast<int32_t>(code);

  // The name is written for readers; the number is what counts, and the two
  // must agree.
  std::optional<llvm::StringRef> signalName = object.getString("signal_name");
  if (!signalName || *signalName != getSignalName(report.signal))
    return fieldError(what, "signal_name", "not the name of 'signal'");

  ErrorOr<uint64_t> fault = getHex(object, what, "fault_address");
  if (!fault)
    return fault.takeError();
  report.faultAddress = *fault;

  const json::Object *annotations = object.getObject("annotations");
  if (!annotations)
    return fieldError(what, "annotations", "not an object");
  for (const auto &[name, value] : *annotations) {
    std::optional<llvm::StringRef> text = value.getAsString();
    if (!text)
      return fieldError(what, ("annotations." + name.str()), "not a text");
    report.annotations.emplace(name.str(), text->str());
  }

  const json::Array *stack = object.getArray("stack");
  // An overlong stack is refused rather than cut short, and before any frame is read.
  if (!stack || stack->size() > kMaxReportFrames)
    return fieldError(
        what, "stack",
        ("not an array of at most " + llvm::Twine(kMaxReportFrames) + " frames")
            .str());
  for (const json::Value &entry : *stack) {
    const json::Object *frameObject = entry.getAsObject();
    if (!frameObject)
      return fieldError(what, "stack", "holding a frame that is not an object");
    StackFrame frame;
    ErrorOr<uint64_t> address = getHex(*frameObject, what, "address");
    if (!address)
      return address.takeError();
    frame.address = *address;
    // Uses get rather than getString so that a module of the wrong type is reported instead of
    // being taken for an absent one.
    if (const json::Value *module = frameObject->get("module")) {
      std::optional<llvm::StringRef> path = module->getAsString();
      if (!path || path->empty())
        return fieldError(what, "module", "not a non-empty text");
      frame.module = path->str();
      ErrorOr<uint64_t> offset = getHex(*frameObject, what, "offset");
      if (!offset)
        return offset.takeError();
      frame.offset = *offset;
    } else if (frameObject->get("offset")) {
      // An offset is counted within a module, so without one it has no meaning.
      return fieldError(what, "offset", "given without a 'module'");
    }
    report.stack.push_back(std::move(frame));
  }
  return report;
}

//===----------------------------------------------------------------------===//
// The database folder
//===----------------------------------------------------------------------===//

static Error fileError(const llvm::Twine &action, const fs::path &path,
                       std::error_code ec) {
  return Error("unable to " + action + " '" + path.string() +
               "': " + ec.message());
}

/// Replaces `path` with `text` through a temporary file, so that a reader
/// never sees half of it.
static ErrorOrSuccess replaceFile(const fs::path &path, llvm::StringRef text) {
  // writeToOutput puts its temporary file beside the target and renames it over the target once
  // the callback has succeeded, so a failed write leaves the previous contents in place.
  if (llvm::Error error = llvm::writeToOutput(
          path.string(), [&](llvm::raw_ostream &os) -> llvm::Error {
            os << text;
            return llvm::Error::success();
          }))
    return Error("unable to write '" + path.string() +
                 "': " + llvm::toString(std::move(error)));
  return SuccessType();
}

/// Far more than the settings take.
constexpr uint64_t kMaxSettingsSize = uint64_t(64) << 10;

/// The settings file's text. A pipe in its place is not waited on, nor a
/// device read without end: either counts as damaged settings.
static ErrorOr<std::string> readSettingsFile(const fs::path &path) {
  ErrorOr<std::string> text = readRegularFile(path.string(), kMaxSettingsSize);
  if (!text)
    return Error("unable to read '" + path.string() + "': " + text.getError());
  return text;
}

// Makes the folders and default settings where they are absent, and can be repeated on an existing
// database without resetting its settings.
ErrorOr<CrashDatabase> CrashDatabase::open(const fs::path &root) {
  CrashDatabase database(root);
  for (const fs::path &folder :
       {database.getNewFolder(), database.getPendingFolder(),
        database.getCompletedFolder()}) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Only the error code counts: create_directories also returns false, with no error, for a
    // folder that already exists.
    if (ec)
      return fileError("create the folder", folder, ec);
  }
  fs::path settings = database.getSettingsPath();
  // The check and the write need one lock. Otherwise two openers could both find no file, and the
  // slower would put defaults over settings the other had already changed.
  ErrorOrSuccess made = Detail::doLockedFileOperation(
      settings,
      [&]() -> ErrorOrSuccess {
        std::error_code ec;
        // If the status cannot be determined the file is left alone, since it may exist and hold a
        // user's choice.
        if (fs::exists(settings, ec) || ec)
          return SuccessType();
        return replaceFile(settings, printSettings(Settings()));
      },
      Detail::kLockWait);
  if (!made)
    return made.takeError();
  return database;
}

ErrorOr<Settings> CrashDatabase::readSettings() const {
  ErrorOr<std::string> text = readSettingsFile(getSettingsPath());
  if (!text)
    return text.takeError();
  return parseSettings(*text);
}

// Decides whether the caller may upload now, and records the attempt if so. Reading, checking and
// writing happen under one lock, so two callers cannot both claim the same interval. `now` must be
// in the unit of kUploadInterval.
ErrorOr<bool> CrashDatabase::claimUploadAttempt(int64_t now) const {
  bool claimed = false;
  fs::path path = getSettingsPath();
  ErrorOrSuccess done = Detail::doLockedFileOperation(
      path,
      [&]() -> ErrorOrSuccess {
        // readSettings does not take the lock itself, which is what lets it be called while the
        // lock is held.
        ErrorOr<Settings> settings = readSettings();
        // Unreadable settings give no claim rather than an error: without a clear yes, nothing is
        // uploaded.
        if (!settings || !settings->uploadsEnabled)
          return SuccessType();
        // A clock set back is no reason to stop uploading for good.
        int64_t last = settings->lastUploadAttempt;
        // With last = 5000 and now = 3000 the first test fails and the claim goes ahead. Otherwise
        // last is between 0 and now, so the subtraction cannot overflow.
        if (last <= now && now - last < kUploadInterval.count())
          return SuccessType();
        settings->lastUploadAttempt = now;
        if (ErrorOrSuccess written =
                replaceFile(path, printSettings(*settings));
            !written)
          return written;
        // Set only after the new time is on disk. The time marks the attempt and not its success,
        // so an upload that fails later also waits out the interval.
        claimed = true;
        return SuccessType();
      },
      Detail::kLockWait);
  if (!done)
    return done.takeError();
  return claimed;
}

ErrorOr<fs::path> CrashDatabase::storeReport(const CrashReport &report) const {
  // getPendingReports skips names that are not valid ids, so a report stored under another name
  // would never be listed.
  assert(isReportID(report.id) && "a report is stored under its id");
  std::string name = report.id + ".json";
  fs::path fresh = getNewFolder() / name;
  if (ErrorOrSuccess written = replaceFile(fresh, printCrashReport(report));
      !written)
    return written.takeError();
  fs::path pending = getPendingFolder() / name;
  std::error_code ec;
  // The report is complete before it gets its pending name, so getPendingReports cannot pick up
  // one that is still being written.
  fs::rename(fresh, pending, ec);
  if (ec)
    return fileError("move the report", fresh, ec);
  return pending;
}

// Lists the reports waiting in the pending folder, oldest first. It takes no lock, so a listed
// file may be gone by the time the caller opens it.
std::vector<fs::path> CrashDatabase::getPendingReports() const {
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  std::error_code ec;
  for (const fs::directory_entry &entry :
       fs::directory_iterator(getPendingFolder(), ec)) {
    const fs::path &path = entry.path();
    std::error_code statusError;
    // Passes over stray files and subfolders; a status that cannot be read counts as not a regular
    // file.
    if (path.extension() != ".json" || !isReportID(path.stem().string()) ||
        !entry.is_regular_file(statusError))
      continue;
    // On failure this yields the smallest possible time, so the entry stays in the list and sorts
    // to the front.
    fs::file_time_type time = entry.last_write_time(statusError);
    found.emplace_back(time, path);
  }
  // Pairs compare by time and then by path, which gives reports with equal times a fixed order.
  std::sort(found.begin(), found.end());
  std::vector<fs::path> paths;
  paths.reserve(found.size());
  for (auto &[time, path] : found)
    paths.push_back(std::move(path));
  return paths;
}

ErrorOrSuccess CrashDatabase::markCompleted(const fs::path &report) const {
  // Keeps the file name, and with it the id, so a report can be followed from folder to folder.
  fs::path completed = getCompletedFolder() / report.filename();
  std::error_code ec;
  fs::rename(report, completed, ec);
  if (ec)
    return fileError("move the report", report, ec);
  return SuccessType();
}
