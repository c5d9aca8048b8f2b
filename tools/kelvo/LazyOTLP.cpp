//===- LazyOTLP.cpp - The OTLP encoder, loaded on its first use -----------===//
//
// kelvo defines the telemetry's two OTLP encoders itself, so that neither
// they nor protobuf are linked into the program: the first request opens
// the module that holds them (OTLPModule.cpp) and every request goes on to
// the module's encoder. When the module cannot be opened, the telemetry's
// own log says why and the request is empty, as one with nothing to report
// is; the program goes on.
//
//===----------------------------------------------------------------------===//

#include "KelvoModules.h"

#include "Support/TelemetrySDK/InternalLog.h"

#include <dlfcn.h>

using namespace Q::Telemetry;

namespace {

/// The module's encoders, or nothing when it cannot be had.
const KelvoOTLPEncoders *encoders() {
  static const KelvoOTLPEncoders *loaded = []() -> const KelvoOTLPEncoders * {
    std::string path = kelvo::getModulePath(KELVO_OTLP_MODULE_NAME);
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char *reason = ::dlerror();
      internalLog(InternalLogLevel::Error,
                  std::string("cannot load the OTLP encoder: ") +
                      (reason ? reason : path.c_str()));
      return nullptr;
    }
    const auto *table = static_cast<const KelvoOTLPEncoders *>(
        ::dlsym(module, "kelvo_otlp_encoders"));
    if (!table)
      internalLog(InternalLogLevel::Error,
                  "the OTLP encoder '" + path + "' has no encoders");
    return table;
  }();
  return loaded;
}

} // namespace

std::string Q::Telemetry::encodeMetricsRequest(const ResourceMetrics &data) {
  const KelvoOTLPEncoders *table = encoders();
  return table ? table->encodeMetrics(data) : std::string();
}

std::string Q::Telemetry::encodeLogsRequest(
    std::span<const std::unique_ptr<LogRecord>> records) {
  const KelvoOTLPEncoders *table = encoders();
  return table ? table->encodeLogs(records) : std::string();
}
