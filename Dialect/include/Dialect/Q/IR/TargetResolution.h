//===- TargetResolution.h - Targets from command-line terms -----*- C++ -*-===//
//
// Turns what a user or a driver says about a target (a triple, a CPU, a
// feature string, or -march style options) into a complete `TargetInfoAttr`,
// asking LLVM for the data layout and relocation model. LLVM's targets must
// be initialized and the Q dialect loaded in the MLIR context.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_QDIALECT_TARGETRESOLUTION_H
#define SUPPORT_QDIALECT_TARGETRESOLUTION_H

#include "Dialect/Q/IR/QAttrs.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/CodeGen.h"

namespace Q {

/// The target for `triple` and `cpu`. With a CPU, the features are
/// `features` followed by every default feature of that CPU that `features`
/// neither enables nor disables.
ErrorOr<TargetInfoAttr>
getTargetInfoFor(mlir::MLIRContext *context, llvm::StringRef triple,
                 llvm::StringRef cpu, llvm::StringRef features,
                 llvm::StringRef tuneCpu, llvm::StringRef acceleratorArch,
                 llvm::Reloc::Model relocationModel, llvm::StringRef abi);

/// The target that -march, -mcpu and -mtune select for `triple`; a march of
/// "native" is the host.
ErrorOr<TargetInfoAttr>
getMArchFeatures(mlir::MLIRContext *context, llvm::StringRef triple,
                 llvm::StringRef march, llvm::StringRef mcpu,
                 llvm::StringRef mtune, llvm::StringRef acceleratorArch,
                 llvm::Reloc::Model relocationModel, llvm::StringRef abi);

/// Whether `feature` (without sign) exists on `triple` or on one of the
/// x86-64, AArch64 and RISC-V targets. When LLVM knows none of them, every
/// feature is taken as known.
bool isKnownTargetFeature(llvm::StringRef feature, llvm::StringRef triple);

} // namespace Q

#endif // SUPPORT_QDIALECT_TARGETRESOLUTION_H
