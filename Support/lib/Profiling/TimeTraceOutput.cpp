//===- TimeTraceOutput.cpp - Chrome trace and text table of a run ---------===//

#include "Support/Profiling/TimeTraceProfiler.h"

#include "Config/Version.h"

#include "llvm/ADT/Twine.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;
using namespace Q::ProfilingDetail;

namespace {

/// Recording is never compiled out: only direct entries exist.
constexpr unsigned kCompileTimeProfilingLevel = 0;

/// Recorded texts come from anywhere; LLVM's JSON values insist on UTF-8.
llvm::json::Value toJsonText(llvm::StringRef text) {
  // The check comes first so that valid text, the common case, is passed on without the repair
  // copy.
  if (LLVM_LIKELY(llvm::json::isUTF8(text)))
    return llvm::json::Value(text);
  // fixUTF8 substitutes replacement characters for invalid sequences, so a damaged name still
  // appears in the trace, slightly altered.
  return llvm::json::Value(llvm::json::fixUTF8(text));
}

// Keeps the fraction: 1500 ticks give 1.5. The divisor is right only while DurationType counts
// nanoseconds.
double toMicroseconds(DurationType duration) {
  return static_cast<double>(duration.count()) / 1000.0;
}

// Drops the fraction: 1999 ns give 1. The result is a long because the text table prints it with
// %ld, and llvm::format hands its arguments to a printf-style formatter that needs matching types.
long toWholeMicroseconds(DurationType duration) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(duration).count());
}

} // namespace

// Writes one Chrome trace event. A sample becomes a counter event ("C") whose number goes into
// args; anything else becomes a complete event ("X"), which carries its own duration and so needs
// no separate end event. Callers must leave out unfinished sections, because the duration is
// computed from end.
void CompletedEntry::print(llvm::json::OStream &json, int64_t pid,
                           TimePointType startTime) const {
  bool isSample = flavor == kSample;
  json.object([&] {
    json.attribute("pid", pid);
    json.attribute("tid", tid);
    json.attribute("ph", isSample ? "C" : "X");
    json.attribute("ts", toMicroseconds(start - startTime));
    json.attribute("dur", isSample ? 0.0 : toMicroseconds(end - start));
    json.attribute("name", toJsonText(name));
    if (isSample)
      json.attributeObject("args", [&] { json.attribute("value", value); });
    else if (!detail.empty())
      json.attributeObject(
          "args", [&] { json.attribute("detail", toJsonText(detail)); });
  });
}

void CompletedEntry::print(llvm::raw_ostream &os,
                           TimePointType startTime) const {
  // Indexed by flavor, so the tags must stand in the order of the enumerators. Each is five
  // characters wide to keep the columns aligned.
  static constexpr const char *kFlavorTags[] = {"BEG  ", "END  ", "SAM  ",
                                                "DBG  "};
  os << llvm::format("%6d  %10ld  ", static_cast<int>(tid),
                     toWholeMicroseconds(start - startTime))
     << kFlavorTags[flavor] << llvm::format("%10ld  ", toWholeMicroseconds(dur))
     << name;
  if (flavor == kSample)
    os << value;
  if (!detail.empty())
    os << '/' << detail;
  os << '\n';
}

// Streams the whole document straight to os. Entries must already carry their final names, as
// getCompletedEntries returns them; only thread names and input shapes are fetched here.
void GlobalProfilerContext::writeJsonTrace(
    llvm::raw_ostream &os, llvm::ArrayRef<CompletedEntry> entries) {
  struct ThreadInfo {
    uint64_t tid;
    std::string name;
  };
  // Both lists are copied under the lock and written after it is released, so slow output does not
  // hold up threads that want to register.
  std::vector<ThreadInfo> threads;
  std::vector<std::string> shapes;
  {
    // A thread that has not recorded yet may still register.
    std::lock_guard<std::mutex> guard(lock);
    threads.reserve(profilers.size());
    for (const auto &profiler : profilers)
      threads.push_back({profiler->tid, profiler->threadName});
    shapes = inputShapes;
  }

  // Metadata events ("M") record nothing that ran; they tell the trace viewer what to call a
  // process or a thread.
  auto writeMetadata = [&](llvm::json::OStream &json, uint64_t tid,
                           llvm::StringRef kind, llvm::StringRef name) {
    json.object([&] {
      json.attribute("cat", "");
      json.attribute("pid", pid);
      json.attribute("tid", tid);
      json.attribute("ts", 0);
      json.attribute("ph", "M");
      json.attribute("name", kind);
      json.attributeObject("args",
                           [&] { json.attribute("name", toJsonText(name)); });
    });
  };

  llvm::json::OStream json(os);
  json.object([&] {
    json.attributeArray("traceEvents", [&] {
      for (const CompletedEntry &entry : entries) {
        // A section that never ended has no duration: writing its end of 0
        // would give it a huge negative one.
        bool isWritten = entry.flavor == CompletedEntry::kSample ||
                         (entry.flavor == CompletedEntry::kBegin &&
                          !entry.isUnfinished() && entry.dur >= granularity);
        // End and debug entries never get here, since the "X" event of a begin already covers its
        // end. They show up only in the text table.
        if (isWritten)
          entry.print(json, pid, startTime);
      }
      writeMetadata(json, pid, "process_name", procName);
      for (const ThreadInfo &thread : threads)
        writeMetadata(json, thread.tid, "thread_name", thread.name);
    });
    // Event times are relative to startTime. This absolute value, in microseconds since the
    // clock's epoch, lets a reader place the run in time.
    json.attribute("beginningOfTime",
                   static_cast<int64_t>(
                       std::chrono::duration_cast<std::chrono::microseconds>(
                           beginningOfTime.time_since_epoch())
                           .count()));
    json.attributeObject("tensorInfo", [&] {
      json.attributeArray("inputShapes", [&] {
        for (const std::string &shape : shapes)
          json.value(toJsonText(shape));
      });
    });
    json.attributeObject("versionInfo", [&] {
      ProjectVersion version = getVantrelVersion();
      json.attribute("vantrel-git-sha",
                     toJsonText(version.revision ? version.revision : ""));
      json.attribute("vantrel-build-type",
                     toJsonText(version.buildType ? version.buildType : ""));
      std::string level;
      // The level is written in octal with a leading 0, so the constant 0 comes out as "00".
      llvm::raw_string_ostream(level)
          << llvm::format("0%o", kCompileTimeProfilingLevel);
      json.attribute("vantrel-profiling-level", level);
    });
  });
}

void GlobalProfilerContext::writeTextTrace(
    llvm::raw_ostream &os, llvm::ArrayRef<CompletedEntry> entries) const {
  // The header matches the widths in CompletedEntry::print: 6, 10, 3 and 10 characters with two
  // blanks after each, so names start after 37 characters. Change both together.
  os << "Thread   Start(us)  B/E     Dur(us)  Name/Detail\n"
     << "------  ----------  ---  ----------  ------------------------------\n";
  for (const CompletedEntry &entry : entries)
    entry.print(os, startTime);
}

// Collects the entries once and writes them twice, so the JSON and text outputs describe the same
// events. A profiling run must be active, which getContext asserts.
ErrorOrSuccess TimeTraceProfiler::write(llvm::StringRef fallbackFileName) {
  GlobalProfilerContext &run = getContext();
  llvm::dbgs() << "PROFILE: INFO: Preparing entries\n";
  std::vector<CompletedEntry> entries = run.getCompletedEntries();

  // Only a file name set on the profiler itself can choose standard output; a fallback of "-"
  // turns into "out". The choice is stored, so a later call reuses it and ignores its own
  // fallback.
  if (profileFilename.empty())
    profileFilename = fallbackFileName == "-" ? "out" : fallbackFileName.str();
  bool toStandardOutput = profileFilename == "-";

  // Writes one output file; the stream reports write errors when it closes.
  auto writeFile = [&](llvm::StringRef suffix, llvm::StringRef kind,
                       auto writeDocument) -> ErrorOrSuccess {
    // The suffix is added to the full name: "model" gives "model.time-trace" and
    // "model.time-events.txt". With "-", both documents go to standard output, one after the
    // other.
    std::string path =
        toStandardOutput ? std::string("-") : profileFilename + suffix.str();
    llvm::dbgs() << "PROFILE: INFO: Writing " << entries.size()
                 << " entries to " << kind << " " << path << "\n";
    std::error_code error;
    llvm::raw_fd_ostream os(path, error);
    if (error)
      return Error("could not open " + llvm::Twine(path) + "(" +
                   error.message() + ")");
    writeDocument(os);
    return SuccessType();
  };

  ErrorOrSuccess json = writeFile(".time-trace", "JSON", [&](auto &os) {
    run.writeJsonTrace(os, entries);
  });
  // If the JSON file cannot be opened, the text file is not attempted.
  if (json.isError())
    return json;
  return writeFile(".time-events.txt", "text",
                   [&](auto &os) { run.writeTextTrace(os, entries); });
}
