//===- GPUCompiler.h - GPU kernels of cells ---------------------*- C++ -*-===//
//
// Builds the GPU kernel a running cell asks for through the standalone
// compiler, and caches the result on disk.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_SESSION_GPUCOMPILER_H
#define BROX_SESSION_GPUCOMPILER_H

#include "Support/ErrorOr.h"

#include "llvm/ADT/StringRef.h"

#include <functional>
#include <string>

namespace kelvo {

/// One compiled kernel: the kernel function's name as the built library
/// reports it, and the GPU object.
struct GPUArtifact {
  std::string functionName;
  std::string objectData;
};

/// What a running cell's `kelvo_compile_gpu` calls: the kernel function's
/// name in, the artifact or the error out.
using GPUCompileCallback =
    std::function<Q::ErrorOr<GPUArtifact>(llvm::StringRef functionName)>;

} // namespace kelvo

#endif // BROX_SESSION_GPUCOMPILER_H
