//===- Resource.h - What a process's telemetry describes --------*- C++ -*-===//
//
// The attributes that every exported record of a process carries: the host,
// the product, the user. The default resource names the service and this
// telemetry layer; it never reads the environment.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRYSDK_RESOURCE_H
#define SUPPORT_TELEMETRYSDK_RESOURCE_H

#include "Support/TelemetrySDK/Attributes.h"

#include <string>

namespace Q::Telemetry {

class Resource {
public:
  /// `attributes` merged over the default resource: a key of both keeps the
  /// value of `attributes`.
  static Resource create(AttributeList attributes, std::string schemaURL);

  /// "service.name" ("unknown_service") and "telemetry.sdk.language",
  /// "telemetry.sdk.name" and "telemetry.sdk.version".
  static const Resource &getDefault();

  /// This resource's attributes, then those of `other` that it lacks; a key
  /// of both takes the value of `other`. The schema address of `other` wins
  /// when it is not empty.
  Resource merge(const Resource &other) const;

  const AttributeList &getAttributes() const { return attributes; }
  const std::string &getSchemaURL() const { return schemaURL; }

private:
  Resource(AttributeList attributes, std::string schemaURL)
      : attributes(std::move(attributes)), schemaURL(std::move(schemaURL)) {}

  AttributeList attributes;
  std::string schemaURL;
};

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRYSDK_RESOURCE_H
