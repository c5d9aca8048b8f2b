//===- KelvoModules.h - The modules kelvo opens on demand -------*- C++ -*-===//
//
// Code that needs large libraries which most runs never use lives in
// modules beside kelvo's other libraries, in `../lib` from the program's
// folder: the notebook kernel, opened in kernel mode, the encoder of the
// telemetry's OTLP requests, opened when the first one is encoded, and the
// questions only clang's target information answers, opened when the first
// one is asked. Each module finds everything else it calls in kelvo.
//
//===----------------------------------------------------------------------===//

#ifndef KELVO_KELVOMODULES_H
#define KELVO_KELVOMODULES_H

#include "Support/TelemetrySDK/OTLPHttp.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <string>

namespace kelvo {
struct SessionOptions;

/// The path of the module `name` beside the running program's libraries.
inline std::string getModulePath(llvm::StringRef name) {
  static int anchor;
  llvm::SmallString<256> path(
      llvm::sys::fs::getMainExecutable(nullptr, &anchor));
  llvm::sys::path::remove_filename(path);
  llvm::sys::path::remove_filename(path);
  llvm::sys::path::append(path, "lib", name);
  return std::string(path);
}

} // namespace kelvo

#define KELVO_KERNEL_MODULE_NAME "libkelvokernel.so"
#define KELVO_OTLP_MODULE_NAME "libkelvootlp.so"
#define KELVO_CLANG_MODULE_NAME "libkelvoclang.so"

/// `kelvo::runKernel` with the options moved out of `options`; argv[0] is
/// the word "kernel".
extern "C" int kelvo_kernel_main(int argc, char **argv,
                                 kelvo::SessionOptions *options);
using KelvoKernelMain = decltype(&kelvo_kernel_main);

/// The OTLP module's own encoders, which kelvo's functions of the same
/// names pass every request on to.
struct KelvoOTLPEncoders {
  decltype(&Q::Telemetry::encodeMetricsRequest) encodeMetrics;
  decltype(&Q::Telemetry::encodeLogsRequest) encodeLogs;
};

#endif // KELVO_KELVOMODULES_H
