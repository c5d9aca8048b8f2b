//===- TelemetryContext.cpp - The process's usage telemetry ---------------===//

#include "Support/Telemetry/TelemetryContext.h"

#include "Config/Version.h"
#include "Support/Config.h"
#include "Support/MArchTarget/HostInfo.h"
#include "Support/SourceFile.h"
#include "Support/Telemetry/ExportWarning.h"
#include "Support/Telemetry/FileExporters.h"
#include "Support/Telemetry/LocalIDs.h"
#include "Support/Telemetry/Logger.h"
#include "Support/TelemetrySDK/OTLPHttp.h"
#include "Support/Threading/CPULimits.h"

#include "llvm/Support/Debug.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/TargetParser/Host.h"

#include <cstdlib>
#include <mutex>

// Sets up the process's usage telemetry and tears it down. The constructor gathers attributes
// about the host, version and user into one resource, then builds a meter provider and a logger
// provider on it. Readers and processors are attached only when telemetry is enabled and a file or
// endpoint is configured, so otherwise the same calls lead nowhere. The level picks which events
// pass and whether callers get the real meter or an idle one. The destructor flushes for a limited
// time before shutting both providers down.
#define DEBUG_TYPE "telemetry-context"

using namespace Q;
using namespace Q::Telemetry;

namespace {

/// Far more than an identifier takes.
constexpr uint64_t kMaxWebIDFileSize = 4096;

// Ten minutes between metric exports, so a short run depends on the flush in the destructor to
// send its metrics.
constexpr std::chrono::milliseconds kExportInterval{600000};
constexpr std::chrono::milliseconds kExportTimeout{1000};
constexpr std::chrono::milliseconds kRequestTimeout{3000};
// Half a second, given in microseconds unlike the constants above.
constexpr std::chrono::microseconds kDestructionFlushTimeout{500000};

/// The home folder, or nothing when HOME is unset or empty: an empty HOME
/// must not turn the identifier file into a path relative to the current
/// folder.
std::optional<std::string> getHomeFolder() {
  const char *home = std::getenv("HOME");
  if (!home || !*home)
    return std::nullopt;
  return std::string(home);
}

void setHostAttributes(AttributeList &attributes) {
  ErrorOr<HostMachineInfo> host = getHostMachineInfo();
  if (!host) {
    Error error = host.takeError();
    LLVM_DEBUG(llvm::dbgs() << "getHostMachineInfo() failed: " << error.get()
                            << "; falling back to getHostCPUName() for "
                               "cpu.arch\n");
    (void)error;
    // With no host details, `cpu.arch` is the only attribute set here; the other ones are left out
    // rather than sent empty.
    attributes.set("cpu.arch", llvm::sys::getHostCPUName().str());
    return;
  }
  attributes.set("cpu.description", host->cpuModelName);
  attributes.set("cpu.arch", host->cpuName);
  attributes.set("cpu.features", host->cpuFeatures);
  attributes.set("cpu.cores", uint64_t(host->numPhysicalCores));
  // Stays empty when the limits cannot be read, and getMaxCores then falls back to the physical
  // cores.
  std::optional<uint64_t> millicores;
  if (ErrorOr<CPULimits> limits = CPULimits::get())
    millicores = limits->millicores;
  else
    (void)limits.takeError();
  attributes.set("cpu.max_cores", Telemetry::Detail::getMaxCores(
                                      millicores, host->numPhysicalCores));
  attributes.set("cpu.model_name", host->cpuModelName);
  attributes.set("os.type", host->osName);
  attributes.set("os.version", host->osVersion);
}

void setVersionAttributes(AttributeList &attributes) {
  ProjectVersion version = getVantrelVersion();
  attributes.set("vantrel.version.major", version.major);
  attributes.set("vantrel.version.minor", version.minor);
  attributes.set("vantrel.version.patch", version.patch);
  attributes.set("vantrel.version.label", std::string(version.label));
  attributes.set("vantrel.version.revision", std::string(version.revision));
  attributes.set("vantrel.version.buildtype", std::string(version.buildType));
}

// A configured `web.id` wins over the file in the home folder, and the file is then not opened at
// all.
void setUserAttributes(AttributeList &attributes, Config &config) {
  std::optional<std::string> home = getHomeFolder();
  std::string webID = config.getValueOr("web.id", "").str();
  if (!webID.empty()) {
    attributes.set("web.user.id", webID);
  } else if (home) {
    llvm::SmallString<256> path(*home);
    llvm::sys::path::append(path, ".vantrel", "webUserId");
    // A pipe in its place is not waited on, nor a device read without end.
    if (ErrorOr<std::string> file = readRegularFile(path, kMaxWebIDFileSize)) {
      // Drops the line break that usually ends such a file: `abc` followed by a newline gives
      // `abc`. An empty first line sets no attribute.
      llvm::StringRef line = Telemetry::Detail::firstLineOf(*file);
      if (!line.empty())
        attributes.set("web.user.id", line.str());
    }
  }
  // Only the marker's presence counts, not its content. The attribute is set in every case, as
  // false without a home folder.
  bool employee = false;
  if (home) {
    llvm::SmallString<256> marker(*home);
    llvm::sys::path::append(marker, ".vantrel-internal");
    employee = llvm::sys::fs::exists(marker);
  }
  attributes.set("vantrel.employee", employee);
}

void applyInternalLogSetting(Config &config) {
  static std::once_flag once;
  // The internal log level belongs to the process, so the first context decides it and later ones
  // with another setting change nothing.
  std::call_once(once, [&] {
    llvm::StringRef text = config.getValueOr("telemetry.internal_log", "");
    InternalLogLevel level = Telemetry::Detail::parseInternalLogLevel(text);
    LLVM_DEBUG(if (level == InternalLogLevel::Silenced && !text.empty() &&
                   text != "off") llvm::dbgs()
               << "Unrecognized log level for telemetry.internal_log: " << text
               << "\n");
    setInternalLogLevel(level);
  });
}

PeriodicExportingMetricReaderOptions readerOptions() {
  return {kExportInterval, kExportTimeout};
}

} // namespace

// Unset and empty both mean L1; anything else must be a whole decimal number from 0 to 2, and `1x`
// or `3` is an error.
ErrorOr<Level>
Telemetry::Detail::parseTelemetryLevel(std::optional<llvm::StringRef> text) {
  if (!text || text->empty())
    return Level::L1;
  int32_t value;
  // getAsInteger returns true on failure. The range test must precede the cast below, which would
  // accept a number that has no level.
  if (text->getAsInteger(10, value) || value < 0 || value > 2)
    return Error("invalid telemetry level '" + *text +
                 "'; use 0, 1 or 2 for 'telemetry.level'");
  return static_cast<Level>(value);
}

// A limit is rounded down to whole cores: 2500 millicores give 2. Without a limit the result is
// `cores`.
uint64_t Telemetry::Detail::getMaxCores(std::optional<uint64_t> millicores,
                                        uint64_t cores) {
  return millicores ? *millicores / 1000 : cores;
}

// Returns a view into `text`, so the text must outlive it. Without a line break the whole text is
// returned.
llvm::StringRef Telemetry::Detail::firstLineOf(llvm::StringRef text) {
  return text.take_until(
      [](char c) { return c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

InternalLogLevel
Telemetry::Detail::parseInternalLogLevel(llvm::StringRef text) {
  if (text == "error")
    return InternalLogLevel::Error;
  // Matches by prefix, so `warn` and `warning` both work. The other names must match exactly, case
  // included, and whatever is left over silences the log.
  if (text.starts_with("warn"))
    return InternalLogLevel::Warning;
  if (text == "debug")
    return InternalLogLevel::Debug;
  if (text == "info")
    return InternalLogLevel::Info;
  return InternalLogLevel::Silenced;
}

TelemetryContext::TelemetryContext(Config &config, llvm::StringRef programName,
                                   llvm::StringRef subcommandName) {
  std::string program = programName.str();
  // The event attribute at the end of the constructor only views this string, so it has to live
  // until that event is emitted.
  std::string subcommand = subcommandName.str();

  AttributeList attributes;
  setHostAttributes(attributes);
  // A fact that cannot be found out leaves its attribute unset; it does not stop the setup. The
  // container check below works the same way.
  if (ErrorOr<std::string> memory = getHostTotalMemoryKB())
    attributes.set("memory", memory.takeValue());
  else
    (void)memory.takeError();
  if (ErrorOr<bool> inContainer = getHostIsInContainer())
    attributes.set("system.in.container", *inContainer);
  else
    (void)inContainer.takeError();
  setVersionAttributes(attributes);
  const LocalIDs &ids = createLocalIDs();
  attributes.set("machineid", ids.machineID);
  attributes.set("sessionid", ids.sessionID);
  setUserAttributes(attributes, config);

  // Off unless the user turned it on: nothing leaves the machine by default.
  bool enabled = config.getValueAsBool("telemetry.enabled", false);

  ErrorOr<Level> parsedLevel = Telemetry::Detail::parseTelemetryLevel(
      config.maybeGetValue("telemetry.level"));
  if (parsedLevel) {
    level = *parsedLevel;
  } else {
    // Telemetry never stops the program: a bad level falls back to 1.
    Error error = parsedLevel.takeError();
    LLVM_DEBUG(llvm::dbgs() << error.get() << "\n");
    (void)error;
  }

  applyInternalLogSetting(config);

  attributes.set("enduser.id", config.getValueOr("user.id", "").str());
  if (!program.empty())
    attributes.set("program.name", program);
  // The attributes are moved away here and both providers take the resulting resource, so a new
  // attribute has to be set above this line.
  Resource resource =
      Resource::create(std::move(attributes), "").merge(Resource::getDefault());

  meterProvider = std::make_unique<MeterProvider>(resource);
  // Applies to histograms in `ms` whose name ends in `.time`. A value of 120 falls between the
  // bounds 100 and 250, and one above 50000 lands in the last, open bucket.
  meterProvider->addView(
      InstrumentSelector{InstrumentType::Histogram, ".*\\.time$", "ms"},
      MeterSelector{},
      View{"", "",
           ExplicitBucketHistogramAggregation{
               {0, 50, 100, 250, 500, 750, 1000, 2500, 5000, 7500, 10000, 12500,
                15000, 17500, 20000, 25000, 30000, 40000, 50000},
               /*recordMinMax=*/true}});

  // One flag for metrics and logs together: if both endpoints are down, the user still sees a
  // single warning.
  auto alreadyWarned = std::make_shared<std::atomic<bool>>(false);

  std::string metricsEndpoint =
      config.getValueOr("telemetry.exporters.metrics.http_endpoint", "").str();
  std::string metricsFile =
      config.getValueOr("telemetry.exporters.metrics.file_path", "").str();
  // File and endpoint are independent, and with both set each gets its own reader.
  if (enabled) {
    if (!metricsFile.empty())
      meterProvider->addMetricReader(
          std::make_unique<PeriodicExportingMetricReader>(
              std::make_unique<Exporter::FileMetricExporter>(
                  metricsFile, AggregationTemporality::Cumulative),
              readerOptions()));
    // The setting is the base address; `/v1/metrics` is added for the request, while the warning
    // names the base as the user wrote it.
    if (!metricsEndpoint.empty())
      meterProvider->addMetricReader(
          std::make_unique<PeriodicExportingMetricReader>(
              std::make_unique<WarningMetricExporter>(
                  std::make_unique<OtlpHttpMetricExporter>(
                      OtlpHttpExporterOptions{metricsEndpoint + "/v1/metrics",
                                              kRequestTimeout}),
                  metricsEndpoint, alreadyWarned),
              readerOptions()));
  }

  meter = meterProvider->getMeter("vantrel");
  // Stands in for the real meter below L2, so callers can record without testing the level.
  noopMeterProvider = std::make_unique<NoopMeterProvider>();
  noopMeter = noopMeterProvider->getMeter("vantrel");

  // No built-in collector: logs go over HTTP only to a configured endpoint.
  std::string logsEndpoint =
      config.getValueOr("telemetry.exporters.logs.http_endpoint", "").str();
  std::string logsFile =
      config.getValueOr("telemetry.exporters.logs.file_path", "").str();
  std::vector<std::unique_ptr<LogRecordProcessor>> processors;
  if (enabled) {
    if (!logsFile.empty())
      processors.push_back(std::make_unique<SimpleLogRecordProcessor>(
          std::make_unique<Exporter::FileLogExporter>(logsFile)));
    // The nesting order matters. The outer exporter only queues, so the warning has to sit inside
    // it, on the worker thread, where the result of the request is known. Outside, it would see no
    // more than whether the batch was queued.
    if (!logsEndpoint.empty())
      processors.push_back(std::make_unique<SimpleLogRecordProcessor>(
          std::make_unique<FireAndForgetLogRecordExporter>(
              std::make_unique<WarningLogRecordExporter>(
                  std::make_unique<OtlpHttpLogRecordExporter>(
                      OtlpHttpExporterOptions{logsEndpoint + "/v1/logs",
                                              kRequestTimeout}),
                  logsEndpoint, alreadyWarned))));
  }
  // Built even with no processors, because getLogger and flush use the provider without a null
  // check.
  loggerProvider =
      std::make_shared<LoggerProvider>(std::move(processors), resource);
  eventLoggerProvider = std::make_shared<EventLoggerProvider>();

  // Comes last because getLogger needs `level` and both logger providers.
  if (!program.empty() && enabled) {
    Logs::EventAttributes eventAttributes;
    eventAttributes["crash_reporting.enabled"] =
        isCrashReportingEnabled(config);
    if (!subcommand.empty())
      eventAttributes["program.sub_command"] = std::string_view(subcommand);
    getLogger("program")->emitL0Event("program.initialized", eventAttributes);
  }
}

TelemetryContext::~TelemetryContext() {
  // Flushing first gives pending data its half second; the stored time is also what the background
  // log exporter later drains with.
  flush(kDestructionFlushTimeout);
  meterProvider->shutdown(std::chrono::microseconds::max());
  loggerProvider->shutdown(std::chrono::microseconds::max());
}

// Each call makes a new logger with the context's level at that time. All of them share the SDK
// logger name, and `name` goes to the event logger.
std::shared_ptr<Logs::Logger>
TelemetryContext::getLogger(llvm::StringRef name) {
  std::shared_ptr<SdkLogger> delegate =
      loggerProvider->getLogger("vantrel_logger", "", "", "");
  return std::make_shared<Logs::Logger>(
      eventLoggerProvider->createEventLogger(std::move(delegate), name), level);
}

std::shared_ptr<Meter> TelemetryContext::getMeter() {
  // Metrics are recorded at L2 only; at L0 and L1 the caller gets the idle meter.
  return level == Level::L2 ? meter : noopMeter;
}

// Each provider gets the full timeout, one after the other, so the whole call may take longer than
// `timeout`. Failures are dropped.
void TelemetryContext::flush(std::chrono::microseconds timeout) {
  (void)meterProvider->forceFlush(timeout);
  (void)loggerProvider->forceFlush(timeout);
}
