//===- PassManagerConfig.h - How pass managers are set up -------*- C++ -*-===//
//
// The options that decide how a pass manager of the compiler is configured:
// the command-line pass-manager options, timing, crash reproducers and IR
// printing. Every pass manager the compiler builds goes through
// `configurePassManager`.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_PASSMANAGERCONFIG_H
#define BROX_TOOLCOMMON_PASSMANAGERCONFIG_H

#include "Support/ErrorOr.h"

#include <string>

namespace mlir {
class PassManager;
class TimingScope;
} // namespace mlir

namespace Q::BROX {

struct PassManagerConfigOptions {
  /// Apply the pass-manager options given on the command line.
  bool applyCommandLineOptions = true;
  /// Time the passes: under `timingScope` when one is given, else with
  /// plain timing when `enableTiming` is set.
  mlir::TimingScope *timingScope = nullptr;
  bool enableTiming = false;
  /// Write a crash reproducer to `reproducerPath` + ".repro.mlir" when a
  /// pass fails or crashes; empty for none.
  std::string reproducerPath;
  bool localReproducer = false;
  /// Print the IR around the passes.
  bool printIRBefore = false;
  bool printIRAfter = false;
  bool printIRAfterChange = false;
  bool printIRModuleScope = false;

  /// Turns the verifier between passes off, then applies the options in
  /// the order above. Fails with the reason when the command-line options
  /// cannot be applied.
  ErrorOrSuccess configurePassManager(mlir::PassManager &pm) const;
};

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_PASSMANAGERCONFIG_H
