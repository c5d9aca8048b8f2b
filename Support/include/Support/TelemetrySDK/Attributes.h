//===- Attributes.h - Attribute values of telemetry records -----*- C++ -*-===//
//
// The value kinds that telemetry attributes may take, in two forms: views,
// which callers hand in and which must outlive the call they are passed to,
// and owned values, which records and resources keep.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRYSDK_ATTRIBUTES_H
#define SUPPORT_TELEMETRYSDK_ATTRIBUTES_H

#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Q::Telemetry {

/// An attribute value as a caller passes it; nothing is copied.
using AttributeValue =
    std::variant<bool, int32_t, int64_t, uint32_t, uint64_t, double,
                 const char *, std::string_view, std::span<const bool>,
                 std::span<const int32_t>, std::span<const int64_t>,
                 std::span<const uint32_t>, std::span<const uint64_t>,
                 std::span<const double>, std::span<const std::string_view>,
                 std::span<const uint8_t>>;

/// An attribute value that owns its data. Byte arrays keep their own kind:
/// they are sent as bytes, not as a list of numbers.
struct Bytes {
  std::vector<uint8_t> data;
  bool operator==(const Bytes &) const = default;
  bool operator<(const Bytes &other) const { return data < other.data; }
};
using OwnedAttributeValue =
    std::variant<bool, int32_t, int64_t, uint32_t, uint64_t, double,
                 std::string, std::vector<bool>, std::vector<int32_t>,
                 std::vector<int64_t>, std::vector<uint32_t>,
                 std::vector<uint64_t>, std::vector<double>,
                 std::vector<std::string>, Bytes>;

/// Copies what `value` views.
OwnedAttributeValue toOwned(const AttributeValue &value);

/// A view of an owned value, valid while `value` lives unchanged.
AttributeValue toView(const OwnedAttributeValue &value);

/// Attributes in the order they were first set; setting a key again
/// replaces its value in place, so keys never repeat.
class AttributeList {
public:
  using Entry = std::pair<std::string, OwnedAttributeValue>;

  void set(llvm::StringRef key, OwnedAttributeValue value);
  const OwnedAttributeValue *find(llvm::StringRef key) const;

  const std::vector<Entry> &entries() const { return list; }
  bool empty() const { return list.empty(); }
  size_t size() const { return list.size(); }
  auto begin() const { return list.begin(); }
  auto end() const { return list.end(); }
  bool operator==(const AttributeList &) const = default;

private:
  std::vector<Entry> list;
};

} // namespace Q::Telemetry

#endif // SUPPORT_TELEMETRYSDK_ATTRIBUTES_H
