//===- TargetListings.h - What `build` can target ---------------*- C++ -*-===//
//
// The listings of `build`'s "--print-" options: back-end targets,
// accelerator architectures, the CPUs clang knows for a triple, and the
// target that the other options select.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_TARGETLISTINGS_H
#define BROX_ZARNDRIVER_TARGETLISTINGS_H

#include "Dialect/Q/IR/QAttrs.h"

#include "clang/Basic/Diagnostic.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace Q {
namespace BROX {
class TargetTraits;
} // namespace BROX

/// The LLVM targets that have a back end; returns 0.
int printSupportedTargets();

/// The accelerator sections of the registered target traits; returns 0.
int printSupportedAccelerators();
/// The same for `traits`, in any order, on `os`.
void printSupportedAccelerators(
    llvm::raw_ostream &os, llvm::ArrayRef<const BROX::TargetTraits *> traits);

/// The CPUs clang knows for `triple`; 0, or 1 after errors on stderr.
int printSupportedCpus(llvm::StringRef triple);

/// The target as options that would select it again.
void printEffectiveTarget(TargetInfoAttr target);

/// Architecture, vendor and operating system, "unknown" where empty, and
/// the environment when there is one.
std::string normalizeTriple(llvm::StringRef triple);

/// Prints clang's errors as "error: <text>" on the standard error stream and
/// drops everything below an error.
class StderrDiagConsumer : public clang::DiagnosticConsumer {
public:
  void HandleDiagnostic(clang::DiagnosticsEngine::Level level,
                        const clang::Diagnostic &info) override;
};

} // namespace Q

#endif // BROX_ZARNDRIVER_TARGETLISTINGS_H
