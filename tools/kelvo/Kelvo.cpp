//===- Kelvo.cpp - The program kelvo --------------------------------------===//
//
// One program, three modes: the compiler subcommands `build` and
// `precompile`, the notebook kernel, and the line REPL. The session options
// come off the command line first, wherever they stand; the first argument
// left then picks the mode.
//
//===----------------------------------------------------------------------===//

#include "KelvoModules.h"

#include "BROX/Interactive/LineREPL.h"
#include "BROX/SPIRVTarget/SPIRVTarget.h"
#include "BROX/Session/SessionOptions.h"
#include "BROX/ToolCommon/OOMHandler.h"
#include "BROX/Transforms/MLIRCAnchor.h"
#include "BROX/ZarnDriver/Build.h"
#include "BROX/ZarnDriver/Precompile.h"
#include "Config/Version.h"
#include "IR/Driver/State.h"
#include "IR/Driver/SubcommandRegistry.h"
#include "Support/MArchTarget/TargetTraits.h"
#include "Support/ProcessUtils.h"
#include "Support/StandardOutput.h"
#include "Support/Threading/FixedStack.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <dlfcn.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

using namespace llvm;

namespace {

constexpr StringLiteral usage = "usage: kelvo [build|precompile|kernel] "
                                "[options]\n"
                                "       kelvo [-e CODE | FILE]\n";

} // namespace

namespace {

/// The canonical absolute form of the file that `variable` names; the
/// message of the failure otherwise.
std::optional<std::string> resolveConfiguredPath(StringRef value,
                                                 StringRef what) {
  SmallString<256> resolved;
  if (std::error_code error = sys::fs::real_path(value, resolved)) {
    errs() << "kelvo: cannot locate " << what << " '" << value
           << "': " << error.message() << "\n";
    return std::nullopt;
  }
  return std::string(resolved);
}

/// Sets `variable` to `value`, unless `folder` holds a comma: the variable
/// is read as a comma-separated list, so such a folder would be split.
bool setListVariable(const char *variable, StringRef folder,
                     const std::string &value) {
  return !folder.contains(',') && ::setenv(variable, value.c_str(), 1) == 0;
}

/// Whether `path` is a standard library the import of `std` finds beside it:
/// a source package `std` or a precompiled `std.zarnc`.
bool isStandardLibrary(StringRef path) {
  StringRef name = sys::path::filename(path);
  if (name == "std.zarnc")
    return sys::fs::is_regular_file(path);
  SmallString<256> init(path);
  sys::path::append(init, "__init__.zarn");
  return name == "std" && sys::fs::is_directory(path) &&
         sys::fs::is_regular_file(init);
}

/// `build` or `precompile`: the standard library and the runtime library
/// must be configured; the compiler finds the first through the import path
/// and links every output with a run path to the second.
int runCompilerCommand(StringRef command, int argc, char **argv) {
  const char *stdlibValue = std::getenv("KELVO_COMPILER_STDLIB_PATH");
  if (!stdlibValue) {
    errs() << "kelvo: KELVO_COMPILER_STDLIB_PATH is not configured\n";
    return 1;
  }
  const char *runtimeValue = std::getenv("VANTREL_ZARN_QEL_COMPILERRT_PATH");
  if (!runtimeValue) {
    errs() << "kelvo: VANTREL_ZARN_QEL_COMPILERRT_PATH is not configured\n";
    return 1;
  }
  std::optional<std::string> stdlib =
      resolveConfiguredPath(stdlibValue, "compiler stdlib");
  if (!stdlib)
    return 1;
  std::optional<std::string> runtime =
      resolveConfiguredPath(runtimeValue, "CompilerRT");
  if (!runtime)
    return 1;

  StringRef stdlibFolder = sys::path::parent_path(*stdlib);
  if (!setListVariable("VANTREL_ZARN_QEL_IMPORT_PATH", stdlibFolder,
                       stdlibFolder.str())) {
    errs() << "kelvo: cannot configure compiler import path\n";
    return 1;
  }
  StringRef runtimeFolder = sys::path::parent_path(*runtime);
  if (!setListVariable("VANTREL_ZARN_QEL_SHARED_LIBS", runtimeFolder,
                       "-Xlinker,-rpath,-Xlinker," + runtimeFolder.str())) {
    errs() << "kelvo: cannot configure CompilerRT loader path\n";
    return 1;
  }
  // Anything else would leave the import of `std` to whatever else lies in
  // the folder above.
  if (!isStandardLibrary(*stdlib)) {
    errs() << "kelvo: KELVO_COMPILER_STDLIB_PATH names '" << stdlibValue
           << "', which holds no standard library; name a folder 'std' with "
              "an '__init__.zarn', or a package 'std.zarnc'\n";
    return 1;
  }

  Q::BROX::forceLinkMLIRC();
  Q::BROX::forceLinkSPIRVTarget();
  Q::registerCommandFlags();
  InitLLVM initLLVM(argc, argv, /*InstallPipeSignalExitHandler=*/true);
  Q::BROX::installOOMHandler();

  Q::SubcommandRegistry registry;
  if (command == "build")
    Q::registerBuildSubcommand(registry);
  else
    Q::registerPrecompileSubcommand(registry);
  Q::ErrorOr<Q::SubcommandCallback> callback = registry.getCallback(command);
  if (!callback) {
    errs() << "kelvo: " << callback.getError() << "\n";
    return 1;
  }
  Q::State state(argv[0], argv[1], ArrayRef<const char *>(argv + 2, argc - 2));
  // The compiler recurses as deep as the program nests, within limits that
  // fit a stack of known size rather than the one `ulimit -s` gave.
  int status = 1;
  Q::runOnStackOf(Q::kCompilerStackBytes, [&] { status = (*callback)(state); });
  return status;
}

/// `kelvo kernel`, argv[1] being the word: runs the kernel of its module.
int runKernelModule(int argc, char **argv, kelvo::SessionOptions options) {
  std::string path = kelvo::getModulePath(KELVO_KERNEL_MODULE_NAME);
  void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char *reason = ::dlerror();
    errs() << "kelvo: cannot load the notebook kernel: "
           << (reason ? reason : path.c_str()) << "\n";
    return 1;
  }
  auto kernelMain =
      reinterpret_cast<KelvoKernelMain>(::dlsym(module, "kelvo_kernel_main"));
  if (!kernelMain) {
    errs() << "kelvo: the notebook kernel '" << path
           << "' has no entry point\n";
    return 1;
  }
  return kernelMain(argc - 1, argv + 1, &options);
}

/// Ctrl-\ asks the program to quit, which is no crash: LLVM's handler would
/// print a stack dump asking for a bug report. What a signal removes goes
/// (temporary files, the output being written), then the signal's default
/// action ends the process, with a core dump where the system makes one.
/// A session's handler, installed later, removes its folder and calls this.
void onQuit(int signal) {
  int savedErrno = errno;
  sys::RunInterruptHandlers();
  // Unblocked, so the default action is taken here.
  Q::takeDefaultSignalAction(signal);
  errno = savedErrno;
}

/// LLVM's signal handlers, once installed, take every fatal signal. They are
/// installed here, before anything else would, and two of them given back:
/// a write past the file-size limit must fail with "File too large" and be
/// reported as any failed write is, naming its file, not end as a crash; and
/// SIGQUIT is the user's, see above. A process started with SIGQUIT ignored
/// keeps it so. Real crashes (SIGSEGV and the rest) stay LLVM's.
void installSignalHandling() {
  struct sigaction initialQuit;
  bool quitIgnored = ::sigaction(SIGQUIT, nullptr, &initialQuit) == 0 &&
                     !(initialQuit.sa_flags & SA_SIGINFO) &&
                     initialQuit.sa_handler == SIG_IGN;
  sys::AddSignalHandler([](void *) {}, nullptr);
  ::signal(SIGXFSZ, SIG_IGN);
  struct sigaction quit;
  std::memset(&quit, 0, sizeof(quit));
  quit.sa_handler = quitIgnored ? SIG_IGN : onQuit;
  quit.sa_flags = SA_NODEFER;
  ::sigemptyset(&quit.sa_mask);
  ::sigaction(SIGQUIT, &quit, nullptr);
}

/// Writes out what both streams of the standard output hold; `status`, or 1
/// when a write to it failed, which is said once. LLVM's stream would
/// otherwise end the process on its way out with a message of its own.
int finishStandardOutput(int status) {
  raw_fd_ostream &out = outs();
  out.flush();
  int error = out.has_error() ? out.error().value() : 0;
  out.clear_error();
  if (int failure = Q::flushStandardOutput(); !error)
    error = failure;
  if (!error)
    return status;
  Q::reportStandardOutputFailure("kelvo: ", error);
  return 1;
}

} // namespace

/// Runs the command line; its status, before its output is checked.
static int run(int argc, char **argv) {
  kelvo::SessionOptions options;
  if (std::optional<std::string> error =
          kelvo::extractSessionOptions(argc, argv, options)) {
    errs() << "kelvo: " << *error << "\n";
    return 2;
  }
  if (argc == 1)
    return kelvo::runREPL(1, argv, std::move(options));

  StringRef first = argv[1];
  // These answers need nothing of the libraries: the process ends without
  // running their static destructors, which take longer than the answer.
  if (first == "--help" || first == "--version") {
    if (first == "--help")
      outs() << usage;
    else
      outs() << "kelvo " << Q::getProgramVersionString() << "\n";
    std::_Exit(finishStandardOutput(0));
  }
  if (first == "kernel")
    return runKernelModule(argc, argv, std::move(options));
  if (first == "build" || first == "precompile") {
    if (!options.targetAccelerator.empty()) {
      errs() << "kelvo: --target-accelerator is only supported by "
                "interactive sessions\n";
      return 2;
    }
    return runCompilerCommand(first, argc, argv);
  }
  if (first == "-e" || !first.starts_with("-"))
    return kelvo::runREPL(argc, argv, std::move(options));
  errs() << "kelvo: unknown option '" << first << "'\n";
  outs() << usage;
  return 2;
}

int main(int argc, char **argv) {
  installSignalHandling();
  // Before anything is opened that could take a closed descriptor's number.
  Q::holdClosedStandardDescriptors();
  int status = finishStandardOutput(run(argc, argv));
  // A diagnostic that could not be written has nowhere else to go: the
  // status stays the run's, where LLVM's stream would end the process on
  // its way out with "IO failure on output stream" and the status 1.
  errs().clear_error();
  return status;
}
