//===- OTLPEncoding.cpp - OTLP requests as protobuf messages --------------===//
//
// The bodies that the OTLP/HTTP exporters post. They are the only code of
// the telemetry that uses protobuf, so a program may take them from a
// library of their own, opened when the first request is encoded.
//
//===----------------------------------------------------------------------===//

#include "Support/TelemetrySDK/OTLPHttp.h"

#include "Support/TelemetrySDK/otlp.pb.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/ConvertUTF.h"

using namespace Q;
using namespace Q::Telemetry;
namespace otlp = opentelemetry::proto;

namespace {

/// OTLP texts are protobuf strings, which must be UTF-8: receivers reject a
/// message with anything else. Each byte that does not start a well-formed
/// sequence becomes U+FFFD.
std::string utf8(llvm::StringRef text) {
  const auto *begin = reinterpret_cast<const llvm::UTF8 *>(text.begin());
  const auto *end = reinterpret_cast<const llvm::UTF8 *>(text.end());
  // The check advances the pointer it is given, so it works on a copy and begin stays usable for
  // the loop.
  const llvm::UTF8 *probe = begin;
  if (llvm::isLegalUTF8String(&probe, end))
    return text.str();
  std::string result;
  // Each replacement turns one byte into three, so the extra 8 bytes hold four of them before the
  // string has to grow.
  result.reserve(text.size() + 8);
  for (const llvm::UTF8 *at = begin; at < end;) {
    unsigned length = llvm::getNumBytesForUTF8(*at);
    // The length comes from the first byte alone and may reach past the end, so it is compared
    // with the rest of the text before the sequence is read. A text cut off after the first two
    // bytes of a three-byte character fails here, then fails again at the second byte, and yields
    // two replacement characters.
    if (length <= size_t(end - at) &&
        llvm::isLegalUTF8Sequence(at, at + length)) {
      result.append(reinterpret_cast<const char *>(at), length);
      at += length;
    } else {
      result += "\xEF\xBF\xBD";
      // Advancing by one byte, not by the announced length, keeps well-formed characters that
      // follow a bad byte: "a", 0xFF, "b" keeps both letters.
      ++at;
    }
  }
  return result;
}

// The order of the branches matters: bool, double and uint64_t are arithmetic types too and must
// be handled before the general integer case. An unsigned value of 2^64 - 1 is sent as -1. What
// remains after the scalars, texts and bytes are lists, whose elements go through this function
// one by one.
void encodeValue(const OwnedAttributeValue &value, otlp::AnyValue &out) {
  std::visit(
      [&](const auto &v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) {
          out.set_bool_value(v);
        } else if constexpr (std::is_same_v<T, double>) {
          out.set_double_value(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.set_string_value(utf8(v));
        } else if constexpr (std::is_same_v<T, Bytes>) {
          // Protobuf bytes may hold anything, so they are copied without the UTF-8 repair.
          out.set_bytes_value(std::string(v.data.begin(), v.data.end()));
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          // OTLP integers are signed 64-bit; larger values keep their bits.
          out.set_int_value(static_cast<int64_t>(v));
        } else if constexpr (std::is_arithmetic_v<T>) {
          out.set_int_value(v);
        } else {
          // Asking for the array selects it as the kind of value, so an empty list is sent as an
          // empty array and not as a missing value.
          otlp::ArrayValue *array = out.mutable_array_value();
          for (const auto &item : v) {
            using Item = std::decay_t<decltype(item)>;
            OwnedAttributeValue element;
            // Elements of a vector<bool> may be proxy objects; the cast makes sure the variant
            // receives a real bool.
            if constexpr (std::is_same_v<Item,
                                         std::vector<bool>::const_reference>)
              element = static_cast<bool>(item);
            else
              element = item;
            encodeValue(element, *array->add_values());
          }
        }
      },
      value);
}

void encodeAttributes(const AttributeList &attributes,
                      google::protobuf::RepeatedPtrField<otlp::KeyValue> &out) {
  out.Reserve(attributes.size());
  for (const auto &[key, value] : attributes) {
    otlp::KeyValue *pair = out.Add();
    pair->set_key(utf8(key));
    encodeValue(value, *pair->mutable_value());
  }
}

// system_clock counts from the Unix epoch, so no offset is needed; a default-constructed time
// point gives 0.
uint64_t toUnixNano(std::chrono::system_clock::time_point time) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             time.time_since_epoch())
      .count();
}

} // namespace

// Builds a request with one resource, below it the scopes, their metrics and the points of each
// metric. The resource is read through the pointer in data, so the context it was collected from
// must still be alive.
std::string Telemetry::encodeMetricsRequest(const ResourceMetrics &data) {
  otlp::ExportMetricsServiceRequest request;
  otlp::ResourceMetrics *resourceMetrics = request.add_resource_metrics();
  // Without a resource the entry is still written, just with no attributes or schema URL of its
  // own.
  if (data.resource) {
    encodeAttributes(
        data.resource->getAttributes(),
        *resourceMetrics->mutable_resource()->mutable_attributes());
    resourceMetrics->set_schema_url(utf8(data.resource->getSchemaURL()));
  }
  for (const ScopeMetrics &scope : data.scopeMetrics) {
    otlp::ScopeMetrics *scopeOut = resourceMetrics->add_scope_metrics();
    scopeOut->mutable_scope()->set_name(utf8(scope.name));
    scopeOut->mutable_scope()->set_version(utf8(scope.version));
    scopeOut->set_schema_url(utf8(scope.schemaURL));
    for (const MetricData &metric : scope.metrics) {
      otlp::Metric *metricOut = scopeOut->add_metrics();
      metricOut->set_name(utf8(metric.name));
      metricOut->set_description(utf8(metric.description));
      metricOut->set_unit(utf8(metric.unit));
      otlp::Histogram *histogram = metricOut->mutable_histogram();
      histogram->set_aggregation_temporality(
          metric.temporality == AggregationTemporality::Delta
              ? otlp::AGGREGATION_TEMPORALITY_DELTA
              : otlp::AGGREGATION_TEMPORALITY_CUMULATIVE);
      for (const HistogramPointData &point : metric.points) {
        otlp::HistogramDataPoint *pointOut = histogram->add_data_points();
        // The times belong to the metric as a whole and are repeated in each of its points.
        pointOut->set_start_time_unix_nano(metric.startTimeUnixNano);
        pointOut->set_time_unix_nano(metric.timeUnixNano);
        pointOut->set_count(point.count);
        pointOut->set_sum(point.sum);
        // Fields left unset tell the receiver that no minimum and maximum were recorded, which a 0
        // would not.
        if (point.recordMinMax) {
          pointOut->set_min(point.min);
          pointOut->set_max(point.max);
        }
        // There is one count more than there are boundaries, the last being for values above them
        // all: the 15 default boundaries go with 16 counts.
        pointOut->mutable_bucket_counts()->Add(point.counts.begin(),
                                               point.counts.end());
        pointOut->mutable_explicit_bounds()->Add(point.boundaries.begin(),
                                                 point.boundaries.end());
        encodeAttributes(point.attributes, *pointOut->mutable_attributes());
      }
    }
  }
  return request.SerializeAsString();
}

std::string Telemetry::encodeLogsRequest(
    std::span<const std::unique_ptr<LogRecord>> records) {
  otlp::ExportLogsServiceRequest request;
  // Groups in order of first appearance; batches are small (the system
  // exports one record at a time), so the searches stay short.
  std::vector<std::pair<const Resource *, otlp::ResourceLogs *>> resources;
  for (const auto &record : records) {
    // Null records are skipped, before they can open a group.
    if (!record)
      continue;
    const Resource *resource = record->resource.get();
    // Resources are compared by address, not by content. Records made by one provider's loggers
    // share a single resource and so form one group, while equal resources at two addresses form
    // two. Records without a resource are grouped together under null.
    auto found = llvm::find_if(
        resources, [&](const auto &entry) { return entry.first == resource; });
    otlp::ResourceLogs *resourceLogs;
    if (found != resources.end()) {
      resourceLogs = found->second;
    } else {
      resourceLogs = request.add_resource_logs();
      if (resource) {
        encodeAttributes(
            resource->getAttributes(),
            *resourceLogs->mutable_resource()->mutable_attributes());
        resourceLogs->set_schema_url(utf8(resource->getSchemaURL()));
      }
      // The stored pointer stays valid while more groups are added, because a repeated message
      // field allocates its elements separately and does not move them as it grows.
      resources.emplace_back(resource, resourceLogs);
    }
    otlp::ScopeLogs *scopeLogs = nullptr;
    // The stored texts have been through utf8, so the record's must be repaired before comparing;
    // otherwise a name with bad bytes would never match and each record would open a new scope.
    // Going on after a match does no harm, since a scope is added only when none matches.
    for (otlp::ScopeLogs &candidate : *resourceLogs->mutable_scope_logs())
      if (candidate.scope().name() == utf8(record->scopeName) &&
          candidate.scope().version() == utf8(record->scopeVersion) &&
          candidate.schema_url() == utf8(record->schemaURL))
        scopeLogs = &candidate;
    if (!scopeLogs) {
      scopeLogs = resourceLogs->add_scope_logs();
      scopeLogs->mutable_scope()->set_name(utf8(record->scopeName));
      scopeLogs->mutable_scope()->set_version(utf8(record->scopeVersion));
      scopeLogs->set_schema_url(utf8(record->schemaURL));
    }
    otlp::LogRecord *out = scopeLogs->add_log_records();
    out->set_time_unix_nano(toUnixNano(record->timestamp));
    out->set_observed_time_unix_nano(toUnixNano(record->observedTimestamp));
    // The enum's value is sent as it stands, so its enumerators must carry OTLP's severity
    // numbers.
    out->set_severity_number(static_cast<int32_t>(record->severity));
    out->set_severity_text(getSeverityText(record->severity));
    out->mutable_body()->set_string_value(utf8(record->body));
    encodeAttributes(record->attributes, *out->mutable_attributes());
    out->set_event_name(utf8(record->eventName));
  }
  return request.SerializeAsString();
}
