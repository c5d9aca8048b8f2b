//===- EncodedDiagnostic.cpp - Errors that travel between tasks -----------===//

#include "Korvo/Runtime/EncodedDiagnostic.h"

using namespace Q;
using namespace Q::Korvo;

LocationDecoder::~LocationDecoder() = default;

void LocationDecoder::VtableAnchor() {}

/// A moved-from `Q::Error` keeps its text pointer, which its new owner may
/// free; only move assignment clears the source. Moving into this placeholder
/// by assignment leaves `other` with a null text.
static Error takeMessage(Error &other) {
  Error message = Error::getStaticString("empty diagnostic");
  message = std::move(other);
  return message;
}

EncodedDiagnostic::EncodedDiagnostic(EncodedDiagnostic &&other) noexcept
    : message(takeMessage(other.message)), location(std::move(other.location)) {
}

EncodedDiagnostic &
EncodedDiagnostic::operator=(EncodedDiagnostic &&other) noexcept {
  if (this != &other) {
    message = std::move(other.message);
    location = std::move(other.location);
  }
  return *this;
}

DecodedLocation UnknownLocationDecoder::decode(const EncodedLocation &) {
  return {"<unknown>", -1, -1};
}

EncodedDiagnostic UnknownLocationDecoder::getDiagnostic(Error &&message) {
  return EncodedDiagnostic(
      std::move(message),
      EncodedLocation(
          0, RCRef<LocationDecoder>::take(new UnknownLocationDecoder())));
}
