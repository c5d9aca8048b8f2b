//===- Resource.cpp - What a process's telemetry describes ----------------===//

#include "Support/TelemetrySDK/Resource.h"

#include "Config/Version.h"

using namespace Q;
using namespace Q::Telemetry;

Resource Resource::create(AttributeList attributes, std::string schemaURL) {
  return getDefault().merge(
      Resource(std::move(attributes), std::move(schemaURL)));
}

const Resource &Resource::getDefault() {
  static const Resource defaultResource = [] {
    AttributeList attributes;
    attributes.set("service.name", std::string("unknown_service"));
    attributes.set("telemetry.sdk.language", std::string("cpp"));
    attributes.set("telemetry.sdk.name", std::string("vantrel-telemetry"));
    attributes.set("telemetry.sdk.version",
                   std::string(getVantrelVersionString()));
    return Resource(std::move(attributes), "");
  }();
  return defaultResource;
}

Resource Resource::merge(const Resource &other) const {
  AttributeList merged = attributes;
  for (const auto &[key, value] : other.attributes)
    merged.set(key, value);
  return Resource(std::move(merged),
                  other.schemaURL.empty() ? schemaURL : other.schemaURL);
}
