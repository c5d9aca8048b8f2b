//===- Attributes.cpp - Attribute values of telemetry records -------------===//

#include "Support/TelemetrySDK/Attributes.h"

#include "llvm/ADT/STLExtras.h"

using namespace Q;
using namespace Q::Telemetry;

namespace {
// Converts attribute values between a borrowed form, whose strings and arrays point into the
// caller's memory, and an owned form that can outlive the call, and keeps owned values in a list
// of key and value pairs. toOwned copies what the views refer to. toView goes back without
// copying, so its result is good just as long as the owned value stays alive and unchanged. The
// list finds keys by linear search.
template <typename T> std::vector<T> copyOf(std::span<const T> items) {
  return std::vector<T>(items.begin(), items.end());
}
template <typename T> std::span<const T> viewOf(const std::vector<T> &items) {
  return std::span<const T>(items.data(), items.size());
}
} // namespace

OwnedAttributeValue Telemetry::toOwned(const AttributeValue &value) {
  return std::visit(
      [](const auto &v) -> OwnedAttributeValue {
        using T = std::decay_t<decltype(v)>;
        // Strings, bytes, string lists and bool lists are tested before the generic branch,
        // because string_view and the spans have data() too and would otherwise end up in copyOf.
        // A null C string becomes an empty one, since building a std::string from null is
        // undefined.
        if constexpr (std::is_same_v<T, const char *>)
          return std::string(v ? v : "");
        else if constexpr (std::is_same_v<T, std::string_view>)
          return std::string(v);
        else if constexpr (std::is_same_v<T, std::span<const uint8_t>>)
          return Bytes{copyOf(v)};
        else if constexpr (std::is_same_v<T, std::span<const std::string_view>>)
          return std::vector<std::string>(v.begin(), v.end());
        else if constexpr (std::is_same_v<T, std::span<const bool>>)
          return std::vector<bool>(v.begin(), v.end());
        else if constexpr (requires { v.data(); })
          return copyOf(v);
        else
          return v;
      },
      value);
}

AttributeValue Telemetry::toView(const OwnedAttributeValue &value) {
  return std::visit(
      [](const auto &v) -> AttributeValue {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>)
          return std::string_view(v);
        else if constexpr (std::is_same_v<T, Bytes>)
          return viewOf(v.data);
        else if constexpr (std::is_same_v<T, std::vector<std::string>> ||
                           std::is_same_v<T, std::vector<bool>>)
          // Neither has contiguous storage of the viewed element type; the
          // renderers and encoders work on owned values, so no caller needs
          // these views.
          return std::span<const std::string_view>();
        else if constexpr (requires { v.data(); })
          return viewOf(v);
        else
          return v;
      },
      value);
}

// A key that is already present keeps its place and takes the new value: setting a, b, a leaves
// two entries, a then b.
void AttributeList::set(llvm::StringRef key, OwnedAttributeValue value) {
  for (Entry &entry : list) {
    if (entry.first == key) {
      entry.second = std::move(value);
      return;
    }
  }
  list.emplace_back(key.str(), std::move(value));
}

const OwnedAttributeValue *AttributeList::find(llvm::StringRef key) const {
  for (const Entry &entry : list)
    if (entry.first == key)
      return &entry.second;
  // Null means the key is absent. A pointer returned above refers into the list, so a later set
  // may invalidate it.
  return nullptr;
}
