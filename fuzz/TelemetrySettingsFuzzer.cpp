//===- TelemetrySettingsFuzzer.cpp - Telemetry's outside input ------------===//
//
// The telemetry settings ("telemetry.level", "telemetry.internal_log"), the
// web identifier file's first line, and the user texts that end up in the
// telemetry file and the OTLP messages. A rendered record must stay on one
// line, and an encoded one must decode as valid UTF-8, to what went in
// when that was UTF-8.
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "Support/Telemetry/TelemetryContext.h"
#include "Support/TelemetrySDK/OTLPHttp.h"
#include "Support/TelemetrySDK/TextRenderer.h"
#include "Support/TelemetrySDK/otlp.pb.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ConvertUTF.h"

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

  // Texts reach the message as UTF-8, unchanged when they were UTF-8.
  std::unique_ptr<LogRecord> batch[] = {std::move(record)};
  opentelemetry::proto::ExportLogsServiceRequest decoded;
  if (!decoded.ParseFromString(encodeLogsRequest(batch)))
    std::abort();
  const std::string &body = decoded.resource_logs(0)
                                .scope_logs(0)
                                .log_records(0)
                                .body()
                                .string_value();
  const auto *begin = reinterpret_cast<const llvm::UTF8 *>(body.data());
  if (!llvm::isLegalUTF8String(&begin, begin + body.size()))
    std::abort();
  const auto *input = reinterpret_cast<const llvm::UTF8 *>(text.data());
  if (llvm::isLegalUTF8String(&input, input + text.size()) && body != text)
    std::abort();
  return 0;
}
