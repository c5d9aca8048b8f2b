//===- Build.h - The `build` subcommand -------------------------*- C++ -*-===//
//
// Compiles one source file into an executable, a shared library, an object,
// assembly, LLVM IR or bitcode; links with the system C compiler driver; and
// prints the target listings (TargetListings.h).
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_BUILD_H
#define BROX_ZARNDRIVER_BUILD_H

#include "BROX/ZarnDriver/CommonArgs.h"
#include "BROX/ZarnDriver/OutputFile.h"
#include "IR/Driver/State.h"
#include "IR/Driver/SubcommandRegistry.h"
#include "Support/Buffer.h"
#include "Support/RCRef.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Q {
namespace BROX {
class CompilationOptions;
class ZarnConfig;
} // namespace BROX

/// The option table of `build`.
class BuildOptTable : public llvm::opt::PrecomputedOptTable {
public:
  BuildOptTable();
};

/// The identifiers of `BuildOptTable` that the shared front reads.
const CommonOptionIDs &getBuildCommonOptionIDs();

/// The output kind chosen by "--emit".
enum class OutputType {
  Exe,
  SharedLib,
  Object,
  LLVM,
  LLVMBitcode,
  Asm,
};

/// The kind an "--emit" text names (exact, case-sensitive), if any.
std::optional<OutputType> parseOutputType(llvm::StringRef text);

/// Registers "build".
void registerBuildSubcommand(SubcommandRegistry &registry);

/// Runs `build`; returns the exit code, 0 or 1.
int build(const State &state);

/// The output of the kinds `build` writes itself: "-o" when given, else the
/// input with the extension of its file name replaced by `extension`,
/// beside the input.
std::string deriveOutputPath(const llvm::opt::InputArgList &args,
                             llvm::StringRef extension);

/// Opens `deriveOutputPath(args, extension)`, following its links; null
/// after an error was reported. A regular file is removed again unless the
/// caller keeps it; a node that is none is written through and stays.
std::unique_ptr<OutputStreamFile>
createOutputFile(const State &state, const llvm::opt::InputArgList &args,
                 llvm::StringRef extension);

/// The default output of the kinds the link step writes: the input's file
/// name without its extension, as an executable, a shared library
/// ("lib<name>.so") or an object ("<name>.o"), in the current folder.
std::string defaultLinkOutputPath(OutputType kind, llvm::StringRef inputPath);

/// The output path the link step writes for `kind`.
std::string getLinkOutputPath(OutputType kind,
                              const llvm::opt::InputArgList &args);

/// Reports, and returns 1, when `outputPath` names the input file: writing
/// it would destroy the source. Returns 0 otherwise.
int refuseOverwritingInput(const State &state, llvm::StringRef outputPath,
                           llvm::StringRef inputPath);

/// Reports, and returns 1, when `outputPath` is the same file as one of the
/// sources `sourceMgr` read, a module the input imports among them, or one
/// of the `imported` files, the precompiled packages among them. Returns 0
/// otherwise.
int refuseOverwritingSource(const State &state, llvm::StringRef outputPath,
                            const llvm::SourceMgr &sourceMgr,
                            llvm::ArrayRef<std::string> imported = {});

/// What the C compiler driver of one link is given.
struct LinkInputs {
  std::string driver;
  std::string archivePath;
  std::string runtimePath;
  std::string outputPath;
  /// The "-Xlinker" values, in command-line order.
  std::vector<std::string> linkerArgs;
};

/// The values of "-Xlinker" and "-Xlinker=", in command-line order.
std::vector<std::string>
collectLinkerArguments(const llvm::opt::InputArgList &args);

/// The driver's argument vector for an `exe` or `shared-lib` link; its first
/// element is the driver's path.
std::vector<std::string>
buildLinkArguments(OutputType kind, const LinkInputs &inputs,
                   const BROX::CompilationOptions &options,
                   BROX::ZarnConfig &config);

/// Writes an object, or links an executable or a shared library from the
/// machine code in `buffer`; returns the exit code.
int linkOutput(OutputType kind, const State &state,
               const llvm::opt::InputArgList &args,
               const BROX::CompilationOptions &options, RCRef<Buffer> &buffer);

/// Points the configuration's linker at LLD of the LLVM the compiler is
/// built with when neither the configuration, its environment override nor
/// "--lld-path" names one.
void useMatchingLLDWhenUnset();

} // namespace Q

#endif // BROX_ZARNDRIVER_BUILD_H
