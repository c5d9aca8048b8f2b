//===- TelemetrySettingsFuzzer.cpp - Telemetry's outside input ------------===//
//
// The telemetry settings ("telemetry.level", "telemetry.internal_log"), the
// web identifier file's first line, and the user texts that end up in the
// telemetry file and the OTLP messages. A rendered record must stay on one
// line, and an encoded one must decode to what went in.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/Telemetry/TelemetryContext.h"
#include "Support/TelemetrySDK/OTLPHttp.h"
#include "Support/TelemetrySDK/TextRenderer.h"
#include "Support/TelemetrySDK/otlp.pb.h"

#include "llvm/ADT/StringExtras.h"

#include <cstdlib>

using namespace Q;
using namespace Q::Telemetry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  (void)Fuzz::privateRoot();
  llvm::StringRef text = Fuzz::asText(data, size);

  if (ErrorOr<Level> level = Telemetry::Detail::parseTelemetryLevel(text))
    (void)*level;
  else
    (void)level.takeError();
  (void)Telemetry::Detail::parseInternalLogLevel(text);
  llvm::StringRef line = Telemetry::Detail::firstLineOf(text);
  if (line.find_first_of("\n\r\f\v") != llvm::StringRef::npos)
    std::abort();

  auto [key, value] = text.split('=');
  auto record = std::make_unique<LogRecord>();
  record->body = text.str();
  record->eventName = key.str();
  record->attributes.set(key, value.str());
  std::string rendered;
  llvm::raw_string_ostream os(rendered);
  renderLogRecord(os, *record);
  if (llvm::count(rendered, '\n') != 1 || rendered.back() != '\n')
    std::abort();

  std::unique_ptr<LogRecord> batch[] = {std::move(record)};
  opentelemetry::proto::ExportLogsServiceRequest decoded;
  if (!decoded.ParseFromString(encodeLogsRequest(batch)) ||
      decoded.resource_logs(0).scope_logs(0).log_records(0).body()
              .string_value() != text)
    std::abort();
  return 0;
}
