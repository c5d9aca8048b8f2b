//===- LocalIDs.h - Machine and session identifiers -------------*- C++ -*-===//
//
// Telemetry records and crash reports carry a machine identifier, the same on
// every run of one machine without anything stored on disk, and a session
// identifier that is new in every process. Neither reveals the addresses it
// is derived from.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_TELEMETRY_LOCALIDS_H
#define SUPPORT_TELEMETRY_LOCALIDS_H

#include "llvm/ADT/ArrayRef.h"

#include <array>
#include <cstdint>
#include <string>

namespace Q {
class Config;

namespace Telemetry {

/// Both identifiers are 43 characters of the URL-safe base64 alphabet.
struct LocalIDs {
  std::string machineID;
  std::string sessionID;
};

/// The process's identifiers, made on the first call; every call returns the
/// same record.
const LocalIDs &createLocalIDs();

/// Whether crash reporting is on: "crash_reporting.enabled" when it holds a
/// boolean, else "telemetry.enabled", which is off unless the user turns it
/// on. Nothing is reported from a machine whose user did not ask for it.
bool isCrashReportingEnabled(Config &config);

namespace Detail {
/// The identifiers of a machine with the MAC texts `macs` (in any order) for
/// a session that drew `randomBytes`. Exposed for tests.
LocalIDs computeLocalIDs(llvm::ArrayRef<std::string> macs,
                         const std::array<uint8_t, 32> &randomBytes);
} // namespace Detail

} // namespace Telemetry
} // namespace Q

#endif // SUPPORT_TELEMETRY_LOCALIDS_H
