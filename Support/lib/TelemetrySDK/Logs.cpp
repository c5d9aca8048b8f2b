//===- Logs.cpp - Log records, loggers, events and processors -------------===//

#include "Support/TelemetrySDK/Logs.h"

#include "llvm/ADT/STLExtras.h"

#include <algorithm>

using namespace Q;
using namespace Q::Telemetry;

// Carries log records from loggers through processors to exporters. A provider and its loggers
// share one LoggerContext, so a logger stays usable after the provider is gone. createLogRecord
// fills in the resource and scope, the caller adds the content, and emitLogRecord hands the record
// to the processors in turn. The simple processor exports each record at once on the calling
// thread. EventLogger builds on the same path and adds a domain and an event name. After shutdown
// the simple processor drops what still arrives.
const char *Telemetry::getSeverityText(Severity severity) {
  switch (severity) {
  case Severity::Trace:
    return "TRACE";
  case Severity::Debug:
    return "DEBUG";
  case Severity::Info:
    return "INFO";
  case Severity::Warn:
    return "WARN";
  case Severity::Error:
    return "ERROR";
  case Severity::Fatal:
    return "FATAL";
  }
  // Values outside the cases above still get a text, so callers never receive null.
  return "UNSPECIFIED";
}

//===----------------------------------------------------------------------===//
// SimpleLogRecordProcessor
//===----------------------------------------------------------------------===//

std::unique_ptr<LogRecord> SimpleLogRecordProcessor::makeRecordable() {
  return exporter->MakeRecordable();
}

void SimpleLogRecordProcessor::onEmit(std::unique_ptr<LogRecord> record) {
  // Held during the export as well, so this processor's exports run one at a time and shutdown
  // cannot set its flag in the middle of one.
  std::lock_guard<std::mutex> lock(mutex);
  if (isShutdown || !record)
    return;
  // Export takes a range of owning pointers; this array is a batch of one.
  std::unique_ptr<LogRecord> batch[] = {std::move(record)};
  (void)exporter->Export(batch);
}

bool SimpleLogRecordProcessor::forceFlush(std::chrono::microseconds timeout) {
  return exporter->ForceFlush(timeout);
}

bool SimpleLogRecordProcessor::shutdown(std::chrono::microseconds timeout) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (isShutdown)
      return true;
    // Set under the lock, so that later onEmit calls drop their records before the exporter is
    // shut down. The exporter's own Shutdown runs after the lock is released.
    isShutdown = true;
  }
  return exporter->Shutdown(timeout);
}

//===----------------------------------------------------------------------===//
// Loggers
//===----------------------------------------------------------------------===//

namespace Q::Telemetry::Detail {
// The processor list is const after construction and is therefore read without a lock; the mutex
// guards just isShutdown. Records share ownership of the resource, so it lives as long as the last
// record that refers to it.
struct LoggerContext {
  LoggerContext(std::vector<std::unique_ptr<LogRecordProcessor>> processors,
                Resource resource)
      : processors(std::move(processors)),
        resource(std::make_shared<const Resource>(std::move(resource))) {}
  const std::vector<std::unique_ptr<LogRecordProcessor>> processors;
  const std::shared_ptr<const Resource> resource;
  std::mutex mutex;
  bool isShutdown = false;
};
} // namespace Q::Telemetry::Detail

SdkLogger::SdkLogger(std::shared_ptr<Detail::LoggerContext> context,
                     std::string name, std::string version,
                     std::string schemaURL)
    : context(std::move(context)), name(std::move(name)),
      version(std::move(version)), schemaURL(std::move(schemaURL)) {}

// The first processor chooses the concrete record type through makeRecordable. Without processors
// a plain record is returned, so callers can fill it in without checking.
std::unique_ptr<LogRecord> SdkLogger::createLogRecord() const {
  std::unique_ptr<LogRecord> record =
      context->processors.empty()
          ? std::make_unique<LogRecord>()
          : context->processors.front()->makeRecordable();
  record->resource = context->resource;
  record->scopeName = name;
  record->scopeVersion = version;
  record->schemaURL = schemaURL;
  record->observedTimestamp = std::chrono::system_clock::now();
  return record;
}

void SdkLogger::emitLogRecord(std::unique_ptr<LogRecord> record) const {
  const auto &processors = context->processors;
  for (size_t i = 0; i < processors.size(); ++i) {
    // Ownership can go to one processor only, so the last gets the original and the others get
    // plain LogRecord copies. With three processors that makes two copies; with one, none. Copying
    // must come before the move, which leaves record null.
    if (i + 1 == processors.size())
      processors[i]->onEmit(std::move(record));
    else
      processors[i]->onEmit(std::make_unique<LogRecord>(*record));
  }
}

LoggerProvider::LoggerProvider(
    std::vector<std::unique_ptr<LogRecordProcessor>> processors,
    Resource resource)
    : context(std::make_shared<Detail::LoggerContext>(std::move(processors),
                                                      std::move(resource))) {}

LoggerProvider::~LoggerProvider() {
  shutdown(std::chrono::microseconds::max());
}

// The second argument is ignored. Each call makes a new logger, even for a name used before.
std::shared_ptr<SdkLogger>
LoggerProvider::getLogger(llvm::StringRef name, llvm::StringRef,
                          llvm::StringRef version, llvm::StringRef schemaURL) {
  return std::make_shared<SdkLogger>(context, name.str(), version.str(),
                                     schemaURL.str());
}

size_t LoggerProvider::getProcessorCount() const {
  return context->processors.size();
}

const Resource &LoggerProvider::getResource() const {
  return *context->resource;
}

bool LoggerProvider::forceFlush(std::chrono::microseconds timeout) {
  // The &= form does not short-circuit, so one failing processor does not keep the others from
  // being flushed. Each processor gets the full timeout, not a share of it.
  bool ok = true;
  for (const auto &processor : context->processors)
    ok &= processor->forceFlush(timeout);
  return ok;
}

bool LoggerProvider::shutdown(std::chrono::microseconds timeout) {
  {
    std::lock_guard<std::mutex> lock(context->mutex);
    // Later calls, such as the one from the destructor after an explicit shutdown, return true
    // whatever the first call returned.
    if (context->isShutdown)
      return true;
    context->isShutdown = true;
  }
  bool ok = true;
  for (const auto &processor : context->processors)
    ok &= processor->shutdown(timeout);
  return ok;
}

//===----------------------------------------------------------------------===//
// Events
//===----------------------------------------------------------------------===//

void EventLogger::emitEvent(
    llvm::StringRef name, Severity severity, llvm::StringRef body,
    const std::unordered_map<std::string, AttributeValue> &attributes) const {
  std::unique_ptr<LogRecord> record = delegate->createLogRecord();
  record->timestamp = std::chrono::system_clock::now();
  record->severity = severity;
  record->body = body.str();
  // Hash-map order is arbitrary; key order makes records comparable.
  std::vector<const std::pair<const std::string, AttributeValue> *> sorted;
  // Pointers to the map's entries are sorted, which avoids copying the values; the map outlives
  // them.
  sorted.reserve(attributes.size());
  for (const auto &entry : attributes)
    sorted.push_back(&entry);
  llvm::sort(sorted, [](auto *a, auto *b) { return a->first < b->first; });
  for (const auto *entry : sorted)
    record->attributes.set(entry->first, toOwned(entry->second));
  // Set after the caller's attributes, so the logger's domain and the event name win over entries
  // with the same keys.
  record->attributes.set("event.domain", domain);
  record->attributes.set("event.name", name.str());
  record->eventName = name.str();
  delegate->emitLogRecord(std::move(record));
}

std::shared_ptr<EventLogger>
EventLoggerProvider::createEventLogger(std::shared_ptr<SdkLogger> delegate,
                                       llvm::StringRef domain) const {
  return std::make_shared<EventLogger>(std::move(delegate), domain.str());
}
