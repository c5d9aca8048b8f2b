//===- Precompile.h - The `precompile` subcommand ---------------*- C++ -*-===//
//
// Turns a source package directory into one precompiled package file. The
// front end parses the package into a module that also holds what the parse
// pulled in; the package builder copies the package out of it, with the
// thunks and closure traits the front end placed at the top level, into a
// self-contained module that the subcommand writes.
//
//===----------------------------------------------------------------------===//

#ifndef BROX_ZARNDRIVER_PRECOMPILE_H
#define BROX_ZARNDRIVER_PRECOMPILE_H

#include "BROX/ToolCommon/CompilationOptions.h"
#include "Dialect/LIT/IR/LITOps.h"
#include "IR/Driver/SubcommandRegistry.h"
#include "Support/ErrorOr.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/StringRef.h"

#include <string>
#include <utility>

namespace Q {
namespace Korvo {
class CPUDevice;
} // namespace Korvo

/// The decisions of the `precompile` command line.
struct PrecompileArgs {
  /// The name the package gets in the file, under which programs import it:
  /// the output file's stem, else the input directory's name.
  std::string packageName;
  /// The last component of the input directory's canonical path; the front
  /// end names the parsed package after it.
  std::string directoryName;
  /// The input directory as given.
  std::string inputPath;
  /// The file to write, "-" for the standard output stream.
  std::string outputPath;
  BROX::CompilationOptions compilationOptions;
};

/// Copies `package` into a new module: the package, then the top-level
/// closure traits and then the top-level functions (thunks) of `parsed`,
/// both in reverse order. Imports directly in a package are left out, and
/// doc strings lose their locations. Answers the module and its package.
std::pair<mlir::OwningOpRef<mlir::ModuleOp>, BROX::LIT::PackageOp>
buildPackageModule(mlir::ModuleOp parsed, BROX::LIT::PackageOp package);

/// The self-contained package module of the parse result `parsed`: the
/// other packages it loaded become `package`'s link dependencies, the copy
/// is renamed to `args.packageName`, the bitcode libraries are embedded and
/// `parsed` passes the check pipeline. `device` is not used.
ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
buildPackage(const PrecompileArgs &args, mlir::ModuleOp parsed,
             BROX::LIT::PackageOp package, Korvo::CPUDevice &device);

/// Whether `path` names an existing directory; a path that does not exist
/// is none.
ErrorOr<bool> isExistingDirectory(llvm::StringRef path);

/// The subcommand; returns the process exit code.
int precompile(const State &state);

/// Registers "precompile" and its deprecated alias "package".
void registerPrecompileSubcommand(SubcommandRegistry &registry);

} // namespace Q

#endif // BROX_ZARNDRIVER_PRECOMPILE_H
