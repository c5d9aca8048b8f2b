//===- PassManagerConfig.h - How pass managers are set up -------*- C++ -*-===//
//
// The options that decide how a pass manager of the compiler is configured:
// the command-line pass-manager options, timing, crash reproducers and IR
// printing. Every pass manager the compiler builds goes through
// `configurePassManager`; a default record only turns the verifier between
// passes off.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_TOOLCOMMON_PASSMANAGERCONFIG_H
#define BROX_TOOLCOMMON_PASSMANAGERCONFIG_H

#include "Support/ErrorOr.h"

#include "mlir/IR/OperationSupport.h"

#include <optional>
#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace mlir {
class PassManager;
class TimingScope;
} // namespace mlir

namespace Q::BROX {

struct PassManagerConfigOptions {
  /// Write a crash reproducer to `reproducerPathPrefix` + ".repro.mlir" when
  /// a pass fails or crashes, local to the failing pass when asked.
  bool enableCrashReproducer = false;
  bool localReproducer = false;
  std::string reproducerPathPrefix;
  /// Time the passes: under `timingScope` when one is given, else with the
  /// pass manager's own timing when `enableTiming` is set.
  bool enableTiming = false;
  mlir::TimingScope *timingScope = nullptr;
  /// Print the IR before each pass whose name is `printBeforePassName` and,
  /// when asked, after every pass, to `irPrintingStream`.
  bool enableIRPrinting = false;
  std::string printBeforePassName;
  bool printAfterAllPasses = false;
  bool printModuleScope = false;
  bool printAfterOnlyOnChange = false;
  bool printAfterOnlyOnFailure = false;
  /// Must be set when `enableIRPrinting` is.
  llvm::raw_ostream *irPrintingStream = nullptr;
  mlir::OpPrintingFlags opPrintingFlags;
  /// Apply the pass-manager options registered on the command line.
  bool applyCLOptions = false;
  /// The operation users anchor their pass manager on; "any" when absent.
  std::optional<std::string> anchorOpName;

  /// Turns the verifier between passes off, then applies the options in
  /// the order above, the command-line ones first. Fails with the reason
  /// when the command-line options cannot be applied.
  ErrorOrSuccess configurePassManager(mlir::PassManager &pm) const;
};

} // namespace Q::BROX

#endif // BROX_TOOLCOMMON_PASSMANAGERCONFIG_H
