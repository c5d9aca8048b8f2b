//===- LinkOutput.cpp - Objects, executables and shared libraries ---------===//

#include "BuildOptionIDs.h"

#include "BROX/Support/ZarnConfig.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnDriver/Build.h"
#include "BROX/ZarnDriver/OutputFile.h"
#include "Support/FileUtils.h"
#include "Support/ProcessUtils.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Option/Arg.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Triple.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

#define DEBUG_TYPE "zarn-build"

using namespace Q;

std::string Q::defaultLinkOutputPath(OutputType kind,
                                     llvm::StringRef inputPath) {
  // Only the file name's own extension goes: a dot in a folder name, or an
  // earlier dot of the file name, stays part of the stem.
  std::string stem = llvm::sys::path::stem(inputPath).str();
  if (stem.empty())
    stem = llvm::sys::path::filename(inputPath).str();
  std::string name;
  switch (kind) {
  case OutputType::SharedLib:
    name = PlatformLibrary::getSharedLibraryName(stem);
    break;
  case OutputType::Object:
    name = stem + ".o";
    break;
  default:
    name = stem;
    break;
  }
  llvm::SmallString<256> path;
  if (llvm::sys::fs::current_path(path))
    return name;
  llvm::sys::path::append(path, name);
  return std::string(path);
}

std::string Q::getLinkOutputPath(OutputType kind,
                                 const llvm::opt::InputArgList &args) {
  if (const llvm::opt::Arg *output = args.getLastArg(buildopt::OPT_o))
    return output->getValue();
  return defaultLinkOutputPath(kind, buildopt::getInputPath(args));
}

/// The absolute, dot-free form of `path`; empty when it cannot be made.
static std::string absolutePath(llvm::StringRef path) {
  llvm::SmallString<256> absolute(path);
  if (llvm::sys::fs::make_absolute(absolute))
    return "";
  llvm::sys::path::remove_dots(absolute, /*remove_dot_dot=*/true);
  return std::string(absolute);
}

int Q::refuseOverwritingInput(const State &state, llvm::StringRef outputPath,
                              llvm::StringRef inputPath) {
  if (inputPath.empty() || outputPath.empty())
    return 0;
  // Links and other spellings of the same file count as well.
  bool same = false;
  if (llvm::sys::fs::equivalent(outputPath, inputPath, same) || !same)
    same = absolutePath(outputPath) == absolutePath(inputPath);
  if (!same)
    return 0;
  return state.reportError("output path '" + outputPath +
                           "' is the input file; choose another with -o");
}

int Q::refuseOverwritingSource(const State &state, llvm::StringRef outputPath,
                               const llvm::SourceMgr &sourceMgr) {
  if (outputPath.empty())
    return 0;
  // By identity: an imported module is read through the import path, so its
  // name rarely matches the spelling given to -o.
  for (unsigned id = 1, e = sourceMgr.getNumBuffers(); id <= e; ++id) {
    llvm::StringRef source =
        sourceMgr.getMemoryBuffer(id)->getBufferIdentifier();
    bool same = false;
    if (llvm::sys::fs::equivalent(outputPath, source, same) || !same)
      continue;
    if (id == sourceMgr.getMainFileID())
      return state.reportError("output path '" + outputPath +
                               "' is the input file; choose another with -o");
    return state.reportError("output path '" + outputPath +
                             "' is the imported module file '" + source +
                             "'; choose another with -o");
  }
  return 0;
}

std::vector<std::string>
Q::collectLinkerArguments(const llvm::opt::InputArgList &args) {
  return args.getAllArgValues(buildopt::OPT_Xlinker);
}

/// Whether the C library of `triple` provides the math functions itself.
static bool hasNoSeparateLibm(const llvm::Triple &triple) {
  return triple.isOSWindows() || triple.isOSDarwin();
}

std::vector<std::string>
Q::buildLinkArguments(OutputType kind, const LinkInputs &inputs,
                      const BROX::CompilationOptions &options,
                      BROX::ZarnConfig &config) {
  llvm::SmallVector<std::string, 32> args{inputs.driver};
  if (kind == OutputType::SharedLib) {
    args.append({"-shared", "-Wl,--whole-archive", inputs.archivePath,
                 "-Wl,--no-whole-archive", inputs.runtimePath, "-o",
                 inputs.outputPath});
  } else {
    args.append({inputs.archivePath, inputs.runtimePath});
  }
  config.appendSharedLibraryLinkArgs(args);
  args.append({"-o", inputs.outputPath});
  if ((options.sanitizers & Sanitizers::Address) != Sanitizers::None) {
    if (!options.externalLibasan.empty()) {
      args.push_back(options.externalLibasan);
    } else {
      args.push_back("-fsanitize=address");
      if (options.sharedLibasan)
        args.push_back("-shared-libasan");
    }
  }
  if ((options.sanitizers & Sanitizers::Thread) != Sanitizers::None)
    args.push_back("-fsanitize=thread");
  args.push_back("-Wl,--gc-sections");
  if (!hasNoSeparateLibm(llvm::Triple(options.targetTriple)))
    args.push_back("-lm");
  config.appendSystemLibraryLinkArgs(args);
  for (const std::string &value : inputs.linkerArgs)
    args.append({"-Xlinker", value});
  return std::vector<std::string>(args.begin(), args.end());
}

int Q::linkOutput(OutputType kind, const State &state,
                  const llvm::opt::InputArgList &args,
                  const BROX::CompilationOptions &options,
                  RCRef<Buffer> &buffer) {
  ErrorOr<BROX::ZarnConfig> config = BROX::ZarnConfig::open();
  if (!config)
    return state.reportError(llvm::Twine("failed to parse 'vantrel.cfg': ") +
                             config.getError());

  llvm::StringRef input = buildopt::getInputPath(args);
  LinkInputs inputs;
  inputs.outputPath = getLinkOutputPath(kind, args);
  inputs.linkerArgs = collectLinkerArguments(args);
  state.assertNoUnusedArguments(args);
  if (refuseOverwritingInput(state, inputs.outputPath, input))
    return 1;

  ErrorOr<OutputDestination> destination =
      resolveOutputDestination(inputs.outputPath);
  if (!destination)
    return state.reportError(destination.getError());
  if (!destination->writeThrough) {
    std::string parent =
        llvm::sys::path::parent_path(absolutePath(destination->path)).str();
    if (!llvm::sys::fs::is_directory(parent))
      return state.reportError(llvm::formatv(
          "unable to write file. The path '{0}' does not exist.", parent));
    // Said here, once, rather than by the linker after the work is done.
    if (::access(parent.c_str(), W_OK) != 0)
      return state.reportError("cannot write '" + inputs.outputPath +
                               "': " + std::strerror(errno));
  }

  inputs.driver = config->getLinkerDriver();
  if (inputs.driver.empty()) {
    llvm::ErrorOr<std::string> cc = llvm::sys::findProgramByName("cc");
    if (!cc)
      return state.reportError(
          "unable to find suitable c compiler for linking");
    inputs.driver = *cc;
  }

  if (kind == OutputType::Object) {
    if (ErrorOrSuccess written =
            writeOutputBytes(*destination, buffer->getBuffer());
        !written)
      return state.reportError(llvm::Twine("unable to write object file: ") +
                               written.getError());
    return 0;
  }

  // The driver replaces what it writes: a node gets the linked file's bytes
  // once the link is done.
  std::optional<TempFile> linked;
  if (destination->writeThrough) {
    ErrorOr<TempFile> made = writeTempFile("zarn_output-%%%%%%%", "");
    if (!made)
      return state.reportError(
          llvm::Twine("unable to write temporary files for linking: ") +
          made.getError());
    linked.emplace(made.takeValue());
    inputs.outputPath = linked->getPath().string();
  } else {
    inputs.outputPath = destination->path;
  }

  // Deleted with its handle on every path out of here.
  ErrorOr<TempFile> archive =
      writeTempFile("zarn_archive-%%%%%%%.a", buffer->getBuffer());
  if (!archive)
    return state.reportError(
        llvm::Twine("unable to write temporary files for linking: ") +
        archive.getError());
  inputs.archivePath = archive->getPath().string();

  inputs.runtimePath = config->getCompilerRTPath();
  if (!llvm::sys::fs::exists(inputs.runtimePath))
    return state.reportError("unable to locate Zarn CompilerRT library");

  std::vector<std::string> argv =
      buildLinkArguments(kind, inputs, options, *config);
  LLVM_DEBUG({
    for (const std::string &arg : argv)
      llvm::errs() << arg << " ";
    llvm::errs() << "\n";
  });

  llvm::SmallVector<llvm::StringRef, 32> argRefs(argv.begin(), argv.end());
  std::string message;
  int result = llvm::sys::ExecuteAndWait(inputs.driver, argRefs,
                                         /*Env=*/std::nullopt,
                                         /*Redirects=*/{}, /*SecondsToWait=*/0,
                                         /*MemoryLimit=*/0, &message);
  if (result != 0) {
    llvm::StringRef what = kind == OutputType::Exe
                               ? "failed to link executable"
                               : "failed to produce dynamic library";
    if (message.empty())
      return state.reportError(what);
    return state.reportError(what + llvm::Twine(": ") + message);
  }
  if (linked) {
    if (ErrorOrSuccess copied = copyThrough(inputs.outputPath, *destination);
        !copied)
      return state.reportError(copied.getError());
  }
  return 0;
}
