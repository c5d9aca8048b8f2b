//===- EmissionOptions.h - Per-request settings of a nested compilation -*- C++
//-*-===//
//
// A request to compile a kernel carries an emission option string: items
// "name=value" separated by commas. `contract` items choose the
// floating-point contraction mode, `target-abi` the target ABI, and every
// other item sets one of LLVM's registered command-line options for the
// duration of the emission.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_EMISSIONOPTIONS_H
#define BROX_TOOLCOMMON_EMISSIONOPTIONS_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Support/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Q::BROX {

/// The items of `options`, without the empty ones.
llvm::SmallVector<llvm::StringRef, 4>
splitEmissionOptions(llvm::StringRef options);

/// Takes the `contract` items out of `options` into `fpMode` (the last one
/// wins) and joins the others with commas into `rest`. Returns the first
/// `contract` item whose value is neither "off" nor "fast", verbatim;
/// `fpMode` may then hold earlier items' settings and `rest` is unchanged.
std::optional<std::string> splitFpModeEmissionOptions(llvm::StringRef options,
                                                      FpMode &fpMode,
                                                      std::string &rest);

/// Assigns the value of each `target-abi` item, in order, to `targetAbi`.
void applyTargetABIEmissionOptions(llvm::ArrayRef<llvm::StringRef> items,
                                   std::string &targetAbi);

/// LLVM options set from emission option items while the object lives.
/// LLVM's options are process-wide: one process-wide lock is held until
/// every option is reset again, on every path, so that an option applied
/// for one request never reaches another compilation. The lock belongs to
/// one emission: a thread that holds it and, while waiting, would start a
/// second emission gets an error instead of applying the second's options
/// over the first's (nested emissions run on a thread of their own).
class ScopedEmissionOptions {
public:
  /// Gives each named LLVM option its item's value. On failure the options
  /// set so far are reset before the error returns.
  static ErrorOr<std::unique_ptr<ScopedEmissionOptions>>
  apply(llvm::ArrayRef<llvm::StringRef> items);

  ScopedEmissionOptions(const ScopedEmissionOptions &) = delete;
  ScopedEmissionOptions &operator=(const ScopedEmissionOptions &) = delete;
  /// Resets every option to its default.
  ~ScopedEmissionOptions();

private:
  ScopedEmissionOptions();

  std::unique_lock<std::mutex> lock;
  llvm::SmallVector<std::string, 4> applied;
};

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_EMISSIONOPTIONS_H
