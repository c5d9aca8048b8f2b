//===- LocalIDs.cpp - Machine and session identifiers ---------------------===//

#include "Support/Telemetry/LocalIDs.h"

#include "Support/Config.h"
#include "Support/LocalMACs.h"
#include "Support/ProcessUtils.h"
#include "Support/URLSafeBase64.h"

#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/BLAKE3.h"
#include "llvm/Support/ErrorHandling.h"

#include <algorithm>
#include <vector>

using namespace Q;
using namespace Q::Telemetry;

// Derives a machine and a session identifier from BLAKE3 hashes, written as URL-safe Base64, and
// decides whether crash reporting is on. The machine identifier depends on the network addresses
// alone, so it repeats between runs, while the session identifier also takes in 32 random bytes.
// Both are computed once and shared by the whole process.
static std::string encodeDigest(const std::array<uint8_t, 32> &digest) {
  return encodeURLSafeBase64(llvm::StringRef(
      reinterpret_cast<const char *>(digest.data()), digest.size()));
}

LocalIDs
Telemetry::Detail::computeLocalIDs(llvm::ArrayRef<std::string> macs,
                                   const std::array<uint8_t, 32> &randomBytes) {
  // Sorted so that the order in which the system lists its interfaces does not change the
  // identifiers. The views point into `macs`.
  std::vector<llvm::StringRef> sorted(macs.begin(), macs.end());
  std::sort(sorted.begin(), sorted.end());
  llvm::BLAKE3 hasher;
  for (llvm::StringRef mac : sorted)
    hasher.update(mac);
  LocalIDs ids;
  // Finalising leaves the hasher as it was, so the session identifier is the
  // hash of the same addresses followed by the random bytes.
  ids.machineID = encodeDigest(hasher.final<32>());
  hasher.update(randomBytes);
  ids.sessionID = encodeDigest(hasher.final<32>());
  return ids;
}

// Without random bytes the process ends, since sessions on one machine would otherwise share an
// identifier.
const LocalIDs &Telemetry::createLocalIDs() {
  static const LocalIDs ids = [] {
    std::array<uint8_t, 32> randomBytes;
    if (ErrorOrSuccess drawn =
            SecureRandomBytesGenerator().getRandomBytes(randomBytes);
        !drawn)
      llvm::report_fatal_error(
          llvm::Twine("unable to draw the session identifier's random "
                      "bytes: ") +
          drawn.getError());
    return Detail::computeLocalIDs(localMACs(), randomBytes);
  }();
  return ids;
}

bool Telemetry::isCrashReportingEnabled(Config &config) {
  // Crash reporting follows the telemetry setting unless it has its own.
  bool telemetryEnabled =
      config.getValueAsBool("telemetry.enabled", /*defaultValue=*/false);
  return config.getValueAsBool("crash_reporting.enabled", telemetryEnabled);
}
