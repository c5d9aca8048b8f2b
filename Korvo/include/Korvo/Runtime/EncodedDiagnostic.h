//===- EncodedDiagnostic.h - Errors that travel between tasks ---*- C++ -*-===//
//
// The error payload of asynchronous values: a message and a source location
// the runtime can move between threads without knowing what produced it.
// The location is an opaque word whose meaning only its decoder knows; every
// location holds a counted reference to its own decoder.
//
//===----------------------------------------------------------------------===//

#ifndef KORVO_RUNTIME_ENCODEDDIAGNOSTIC_H
#define KORVO_RUNTIME_ENCODEDDIAGNOSTIC_H

#include "Support/ErrorOr.h"
#include "Support/RCRef.h"
#include "Support/ReferenceCounted.h"

#include <cstdint>
#include <string>

namespace Q::Korvo {

class EncodedLocation;

/// -1 in `line` and `column` means unknown.
struct DecodedLocation {
  std::string filename;
  int32_t line = -1;
  int32_t column = -1;
};

/// Turns the locations it made into file, line and column. Counted: it is
/// destroyed when its last location lets go of it.
class LocationDecoder {
public:
  /// `location` must have been made with this decoder.
  virtual DecodedLocation decode(const EncodedLocation &location) = 0;
  virtual void addRef() = 0;
  virtual void dropRef() = 0;
  virtual ~LocationDecoder();
  virtual void VtableAnchor();
};

/// A location: `data` means something only to `decoder`. Move-only; `copy`
/// shares the decoder.
class EncodedLocation {
public:
  EncodedLocation(intptr_t data, RCRef<LocationDecoder> decoder)
      : data(data), decoder(std::move(decoder)) {}
  EncodedLocation(EncodedLocation &&) = default;
  EncodedLocation &operator=(EncodedLocation &&) = default;
  EncodedLocation(const EncodedLocation &) = delete;
  EncodedLocation &operator=(const EncodedLocation &) = delete;

  DecodedLocation decode() const { return decoder->decode(*this); }

  EncodedLocation copy() const { return EncodedLocation(data, decoder); }

  intptr_t getData() const { return data; }

private:
  intptr_t data;
  RCRef<LocationDecoder> decoder;
};

/// An error message with the location it belongs to. Move-only; a
/// moved-from diagnostic is empty: its message text is null and its location
/// has no decoder.
class EncodedDiagnostic {
public:
  EncodedDiagnostic(Error &&message, EncodedLocation &&location)
      : message(std::move(message)), location(std::move(location)) {}

  EncodedDiagnostic(EncodedDiagnostic &&other) noexcept;
  EncodedDiagnostic &operator=(EncodedDiagnostic &&other) noexcept;
  EncodedDiagnostic(const EncodedDiagnostic &) = delete;
  EncodedDiagnostic &operator=(const EncodedDiagnostic &) = delete;

  const Error &getMessage() const { return message; }
  const EncodedLocation &getLocation() const { return location; }

  DecodedLocation decodeLocation() const { return location.decode(); }

private:
  Error message;
  EncodedLocation location;
};

namespace Detail {

/// Implements the decoder's count with `Q::ReferenceCounted` of `Derived`.
template <typename Derived>
class CountedLocationDecoder : public LocationDecoder,
                               public ReferenceCounted<Derived> {
  using Counted = ReferenceCounted<Derived>;

public:
  // The count's operations are open only to counted handles.
  void addRef() final { RCRef<Counted>::lowLevelAddRef(this); }
  void dropRef() final { RCRef<Counted>::lowLevelDropRef(this); }
};

} // namespace Detail

/// The decoder of errors that have no location.
class UnknownLocationDecoder final
    : public Detail::CountedLocationDecoder<UnknownLocationDecoder> {
public:
  /// Decodes every location to "<unknown>", line and column -1.
  DecodedLocation decode(const EncodedLocation &location) override;

  /// A diagnostic with `message`, data 0 and a new decoder.
  static EncodedDiagnostic getDiagnostic(Error &&message);
};

} // namespace Q::Korvo

#endif // KORVO_RUNTIME_ENCODEDDIAGNOSTIC_H
