//===- LinkOutput.cpp - Objects, executables and shared libraries ---------===//

#include "BuildOptionIDs.h"

#include "BROX/Support/ZarnConfig.h"
#include "BROX/ToolCommon/CompilationOptions.h"
#include "BROX/ZarnDriver/Build.h"
#include "BROX/ZarnDriver/OutputFile.h"
#include "Support/FileUtils.h"
#include "Support/ProcessUtils.h"
#include "Support/SourceFile.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/BinaryFormat/Magic.h"
#include "llvm/Object/ELF.h"
#include "llvm/Option/Arg.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Triple.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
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
                               const llvm::SourceMgr &sourceMgr,
                               llvm::ArrayRef<std::string> imported) {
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
  // A precompiled package is read whole and holds no source buffer.
  for (const std::string &file : imported) {
    bool same = false;
    if (llvm::sys::fs::equivalent(outputPath, file, same) || !same)
      continue;
    return state.reportError("output path '" + outputPath +
                             "' is the imported package file '" + file +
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

/// Where the last byte placed by the headers of an ELF file of type `ELFT`
/// ends; 0 when `bytes` do not even hold the file header.
template <class ELFT> static uint64_t getELFEnd(llvm::StringRef bytes) {
  llvm::Expected<llvm::object::ELFFile<ELFT>> file =
      llvm::object::ELFFile<ELFT>::create(bytes);
  if (!file) {
    llvm::consumeError(file.takeError());
    return 0;
  }
  const typename ELFT::Ehdr &header = file->getHeader();
  uint64_t end = std::max<uint64_t>(
      header.e_shoff + uint64_t(header.e_shnum) * header.e_shentsize,
      header.e_phoff + uint64_t(header.e_phnum) * header.e_phentsize);
  auto sections = file->sections();
  if (!sections) {
    llvm::consumeError(sections.takeError());
    return end;
  }
  for (const typename ELFT::Shdr &section : *sections)
    if (section.sh_type != llvm::ELF::SHT_NOBITS)
      end = std::max<uint64_t>(end, section.sh_offset + section.sh_size);
  return end;
}

/// Fails when the linked file at `path` lacks bytes that its own headers
/// place: a linker may stop short at a full disk or at the limit of a file's
/// size and still succeed. A format not known here is taken as it is.
static ErrorOrSuccess checkLinkedComplete(llvm::StringRef path,
                                          llvm::StringRef bytes,
                                          llvm::StringRef outputPath) {
  uint64_t end = 0;
  llvm::file_magic magic = llvm::identify_magic(bytes);
  if (magic == llvm::file_magic::elf_executable ||
      magic == llvm::file_magic::elf_shared_object) {
    bool is64 = bytes[llvm::ELF::EI_CLASS] == llvm::ELF::ELFCLASS64;
    bool little = bytes[llvm::ELF::EI_DATA] == llvm::ELF::ELFDATA2LSB;
    end = is64 ? (little ? getELFEnd<llvm::object::ELF64LE>(bytes)
                         : getELFEnd<llvm::object::ELF64BE>(bytes))
               : (little ? getELFEnd<llvm::object::ELF32LE>(bytes)
                         : getELFEnd<llvm::object::ELF32BE>(bytes));
  }
  if (end <= bytes.size())
    return SuccessType();
  // The system's reason is the one the linker met: writing the last byte
  // again meets it too, unless it is gone by now.
  std::string reason = "the linker stopped before the end of its output";
  int fd = ::open(path.str().c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    char zero = 0;
    if (::pwrite(fd, &zero, 1, off_t(end - 1)) < 0)
      reason = std::strerror(errno);
    ::close(fd);
  }
  return Error("cannot write '" + outputPath + "': " + reason);
}

/// The system's reason for a write that failed for want of room, when the
/// linker's words `text` give one.
static std::optional<llvm::StringRef> findWriteFailure(llvm::StringRef text) {
  for (int error : {ENOSPC, EFBIG, EDQUOT}) {
    llvm::StringRef reason = std::strerror(error);
    if (text.contains(reason))
      return reason;
  }
  return std::nullopt;
}

namespace {

/// While it lives, a signal that ends the process (SIGINT, SIGTERM, SIGHUP,
/// SIGQUIT, a crash) removes the file: the link step's files lie in the
/// shared temporary folder, where nothing else ever would. Made after its
/// file's handle and so gone before it.
class RemovedOnSignal {
public:
  explicit RemovedOnSignal(const TempFile &file)
      : path(file.getPath().string()) {
    llvm::sys::RemoveFileOnSignal(path);
  }
  RemovedOnSignal(const RemovedOnSignal &) = delete;
  RemovedOnSignal &operator=(const RemovedOnSignal &) = delete;
  ~RemovedOnSignal() { llvm::sys::DontRemoveFileOnSignal(path); }

private:
  std::string path;
};

} // namespace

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
      return state.reportError(written.getError());
    return 0;
  }

  // The linker writes a private file, never the output itself: a linker may
  // stop short on a full disk and still succeed, and a node must not become
  // a file. Its bytes are then written to the output with every step checked.
  ErrorOr<TempFile> linked = writeTempFile("zarn_output-%%%%%%%", "");
  if (!linked)
    return state.reportError(
        llvm::Twine("unable to write temporary files for linking: ") +
        linked.getError());
  RemovedOnSignal linkedOnSignal(*linked);
  inputs.outputPath = linked->getPath().string();

  // Deleted with its handle on every path out of here.
  ErrorOr<TempFile> archive =
      writeTempFile("zarn_archive-%%%%%%%.a", buffer->getBuffer());
  if (!archive)
    return state.reportError(
        llvm::Twine("unable to write temporary files for linking: ") +
        archive.getError());
  RemovedOnSignal archiveOnSignal(*archive);
  inputs.archivePath = archive->getPath().string();

  inputs.runtimePath = config->getCompilerRTPath();
  if (!llvm::sys::fs::exists(inputs.runtimePath))
    return state.reportError("unable to locate Zarn CompilerRT library");
  // The linker reads what it is given whole: a pipe would keep it waiting
  // for a writer, and the build with it.
  if (std::optional<llvm::StringRef> what =
          describeNonRegularFile(inputs.runtimePath))
    return state.reportError("unable to locate Zarn CompilerRT library: '" +
                             inputs.runtimePath + "' is " + *what +
                             "; point VANTREL_ZARN_QEL_COMPILERRT_PATH at "
                             "the runtime library");
  if (!options.externalLibasan.empty())
    if (std::optional<llvm::StringRef> what =
            describeNonRegularFile(options.externalLibasan))
      return state.reportError("cannot link --external-libasan '" +
                               options.externalLibasan + "': it is " + *what +
                               "; name the library file");

  std::vector<std::string> argv =
      buildLinkArguments(kind, inputs, options, *config);
  LLVM_DEBUG({
    for (const std::string &arg : argv)
      llvm::errs() << arg << " ";
    llvm::errs() << "\n";
  });

  // What the linker says is held back: a full disk is said once, in this
  // program's words, and anything else is passed on as the linker wrote it.
  ErrorOr<TempFile> said = writeTempFile("zarn_link-%%%%%%%.txt", "");
  if (!said)
    return state.reportError(
        llvm::Twine("unable to write temporary files for linking: ") +
        said.getError());
  RemovedOnSignal saidOnSignal(*said);
  std::string saidPath = said->getPath().string();
  std::optional<llvm::StringRef> redirects[] = {std::nullopt, std::nullopt,
                                                llvm::StringRef(saidPath)};
  llvm::SmallVector<llvm::StringRef, 32> argRefs(argv.begin(), argv.end());
  std::string message;
  int result = llvm::sys::ExecuteAndWait(inputs.driver, argRefs,
                                         /*Env=*/std::nullopt, redirects,
                                         /*SecondsToWait=*/0,
                                         /*MemoryLimit=*/0, &message);
  std::string text;
  if (llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> read =
          llvm::MemoryBuffer::getFile(saidPath, /*IsText=*/true))
    text = (*read)->getBuffer().str();
  if (result != 0) {
    if (std::optional<llvm::StringRef> reason = findWriteFailure(text))
      return state.reportError("cannot write '" + destination->path +
                               "': " + *reason);
    llvm::errs() << text;
    llvm::StringRef what = kind == OutputType::Exe
                               ? "failed to link executable"
                               : "failed to produce dynamic library";
    if (message.empty())
      return state.reportError(what);
    return state.reportError(what + llvm::Twine(": ") + message);
  }
  llvm::errs() << text;
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> bytes =
      llvm::MemoryBuffer::getFile(inputs.outputPath, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!bytes)
    return state.reportError("cannot read the linked output '" +
                             inputs.outputPath +
                             "': " + bytes.getError().message());
  if (ErrorOrSuccess complete = checkLinkedComplete(
          inputs.outputPath, (*bytes)->getBuffer(), destination->path);
      !complete)
    return state.reportError(complete.getError());
  if (ErrorOrSuccess written =
          writeOutputBytes(*destination, (*bytes)->getBuffer(),
                           /*executable=*/true);
      !written)
    return state.reportError(written.getError());
  return 0;
}
