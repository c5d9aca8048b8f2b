//===- TextRenderer.cpp - Telemetry records as lines of text --------------===//

#include "Support/TelemetrySDK/TextRenderer.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/Format.h"

#include <cmath>

using namespace Q;
using namespace Q::Telemetry;

namespace {

void renderText(llvm::raw_ostream &os, llvm::StringRef text) {
  os << '"';
  for (unsigned char c : text) {
    switch (c) {
    case '"':
      os << "\\\"";
      break;
    case '\\':
      os << "\\\\";
      break;
    case '\n':
      os << "\\n";
      break;
    case '\r':
      os << "\\r";
      break;
    case '\t':
      os << "\\t";
      break;
    default:
      if (c < 0x20 || c == 0x7f)
        os << "\\x" << llvm::hexdigit(c >> 4, true)
           << llvm::hexdigit(c & 15, true);
      else
        os << c;
    }
  }
  os << '"';
}

void renderNumber(llvm::raw_ostream &os, double value) {
  // Whole numbers print without a fraction; others with full precision.
  if (std::abs(value) < 9.0e15 &&
      value == static_cast<double>(static_cast<int64_t>(value)))
    os << static_cast<int64_t>(value);
  else
    os << llvm::format("%.17g", value);
}

/// Keys are written bare when they are plain names, else quoted.
void renderKey(llvm::raw_ostream &os, llvm::StringRef key) {
  bool plain = !key.empty() && llvm::all_of(key, [](char c) {
    return llvm::isAlnum(c) || c == '.' || c == '_' || c == '-';
  });
  if (plain)
    os << key;
  else
    renderText(os, key);
}

template <typename T>
void renderList(llvm::raw_ostream &os, const std::vector<T> &items) {
  os << '[';
  llvm::interleave(
      items, os,
      [&](const T &item) {
        if constexpr (std::is_same_v<T, std::string>)
          renderText(os, item);
        else if constexpr (std::is_same_v<T, bool>)
          os << (item ? "true" : "false");
        else if constexpr (std::is_same_v<T, double>)
          renderNumber(os, item);
        else
          os << item;
      },
      ", ");
  os << ']';
}

void renderAttributes(llvm::raw_ostream &os, const AttributeList &attributes) {
  os << '{';
  llvm::interleave(
      attributes, os,
      [&](const AttributeList::Entry &entry) {
        renderKey(os, entry.first);
        os << '=';
        renderAttributeValue(os, entry.second);
      },
      ", ");
  os << '}';
}

uint64_t toUnixNano(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             time.time_since_epoch())
      .count();
}

} // namespace

void Telemetry::renderAttributeValue(llvm::raw_ostream &os,
                                     const OwnedAttributeValue &value) {
  std::visit(
      [&](const auto &v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>)
          os << (v ? "true" : "false");
        else if constexpr (std::is_same_v<T, std::string>)
          renderText(os, v);
        else if constexpr (std::is_same_v<T, double>)
          renderNumber(os, v);
        else if constexpr (std::is_same_v<T, Bytes>)
          os << "bytes:" << llvm::toHex(llvm::ArrayRef<uint8_t>(v.data), true);
        else if constexpr (std::is_arithmetic_v<T>)
          os << v;
        else
          renderList(os, v);
      },
      value);
}

void Telemetry::renderLogRecord(llvm::raw_ostream &os,
                                const LogRecord &record) {
  os << "log time=" << toUnixNano(record.timestamp)
     << " observed=" << toUnixNano(record.observedTimestamp)
     << " severity=" << getSeverityText(record.severity) << '('
     << static_cast<unsigned>(record.severity) << ") scope=";
  renderText(os, record.scopeName);
  if (!record.eventName.empty()) {
    os << " event=";
    renderText(os, record.eventName);
  }
  os << " body=";
  renderText(os, record.body);
  os << " attributes=";
  renderAttributes(os, record.attributes);
  os << " resource=";
  renderAttributes(os, record.resource ? record.resource->getAttributes()
                                       : AttributeList());
  os << '\n';
}

void Telemetry::renderMetrics(llvm::raw_ostream &os,
                              const ResourceMetrics &data) {
  for (const ScopeMetrics &scope : data.scopeMetrics) {
    for (const MetricData &metric : scope.metrics) {
      for (const HistogramPointData &point : metric.points) {
        os << "metric name=";
        renderText(os, metric.name);
        os << " description=";
        renderText(os, metric.description);
        os << " unit=";
        renderText(os, metric.unit);
        os << " kind=histogram temporality="
           << (metric.temporality == AggregationTemporality::Delta
                   ? "delta"
                   : "cumulative")
           << " start=" << metric.startTimeUnixNano
           << " time=" << metric.timeUnixNano << " scope=";
        renderText(os, scope.name);
        os << " attributes=";
        renderAttributes(os, point.attributes);
        os << " count=" << point.count << " sum=";
        renderNumber(os, point.sum);
        if (point.recordMinMax) {
          os << " min=";
          renderNumber(os, point.min);
          os << " max=";
          renderNumber(os, point.max);
        }
        os << " bounds=";
        renderList(os, point.boundaries);
        os << " counts=";
        renderList(os, point.counts);
        os << " resource=";
        renderAttributes(os, data.resource ? data.resource->getAttributes()
                                           : AttributeList());
        os << '\n';
      }
    }
  }
}

ExportResult
OStreamMetricExporter::Export(const ResourceMetrics &data) noexcept {
  if (isShutdown)
    return ExportResult::Failure;
  renderMetrics(os, data);
  return ExportResult::Success;
}

bool OStreamMetricExporter::ForceFlush(std::chrono::microseconds) noexcept {
  os.flush();
  return true;
}

bool OStreamMetricExporter::Shutdown(std::chrono::microseconds) noexcept {
  isShutdown = true;
  return true;
}

ExportResult OStreamLogRecordExporter::Export(
    std::span<std::unique_ptr<LogRecord>> records) noexcept {
  if (isShutdown)
    return ExportResult::Failure;
  for (const auto &record : records)
    if (record)
      renderLogRecord(os, *record);
  return ExportResult::Success;
}

bool OStreamLogRecordExporter::ForceFlush(std::chrono::microseconds) noexcept {
  os.flush();
  return true;
}

bool OStreamLogRecordExporter::Shutdown(std::chrono::microseconds) noexcept {
  isShutdown = true;
  return true;
}
