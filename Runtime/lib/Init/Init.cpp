//===- Init.cpp - Creating the process context ----------------------------===//

#include "Runtime/Init/Init.h"

#include "Korvo/Runtime/CPUDevice.h"
#include "Korvo/Runtime/CPUDeviceCreation.h"
#include "Support/Config.h"
#include "Support/CrashReporting/CrashReporting.h"
#include "Support/GenericUniquePtr.h"
#include "Support/Globals/Globals.h"
#include "Support/Telemetry/LocalIDs.h"
#include "Support/Telemetry/TelemetryContext.h"

#include "llvm/Support/ErrorHandling.h"

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <utility>

using namespace Q;
using namespace Q::Init;

namespace {

/// Crash reporting starts and telemetry joins the context here.
/// Both run before the CPU device is created, so that a crash while the
/// workers start is reported, and telemetry is the first service of the
/// context and thus the last to die.
void startCrashReportingAndTelemetry(Context &context, Config &config,
                                     llvm::StringRef programName,
                                     const Options &options,
                                     llvm::StringRef subcommandName) {
  if (!options.disableCrashReporting &&
      Telemetry::isCrashReportingEnabled(config)) {
    const Telemetry::LocalIDs &ids = Telemetry::createLocalIDs();
    initCrashpadForProgram(programName, ids.machineID, ids.sessionID, &config);
  }
  context.emplace<Telemetry::TelemetryContext>(config, programName,
                                               subcommandName);
}

[[noreturn]] void reportDifferentOptions() {
  llvm::report_fatal_error(
      "Init::getOrCreateContext() requested an Q::Context with different"
      "Init::Options to those used to create the existing Q::Context, check"
      "the options that are being requested.");
}

} // namespace

ErrorOrSuccess Init::Detail::buildContext(Context &context,
                                          llvm::StringRef programName,
                                          const Options &options,
                                          llvm::StringRef subcommandName) {
  ErrorOr<Config> config = Config::open();
  if (!config)
    return config.takeError();

  startCrashReportingAndTelemetry(context, *config, programName, options,
                                  subcommandName);

  if (options.cpuDeviceOptions) {
    Korvo::CPUDeviceOptions deviceOptions = *options.cpuDeviceOptions;
    if (const char *profile = std::getenv("VANTREL_PROFILE_FILENAME");
        profile && *profile)
      deviceOptions.profileFilename = profile;
    GenericRCRef device = GenericRCRef::take(Korvo::getOrCreateCPUDevice(
        Korvo::CPUDeviceSource::QelContext, deviceOptions,
        /*allowUsingExistingOptions=*/false));
    context.swapPrimarySlot(device);
  }

  context.emplace<Config>(config.takeValue());
  context.emplace<Options>(options);
  return SuccessType();
}

// In both entry points the new context's handle is declared before the lock,
// so that a context given up on any path (an error or an exception) is
// dropped after the lock is released: its destructor takes the same mutex.

/// Makes, builds and publishes the process's context into `context`; the
/// caller holds the global context mutex and has found no current context.
static ErrorOr<RCRef<Context>> buildAndPublish(RCRef<Context> &context,
                                               llvm::StringRef programName,
                                               const Init::Options &options,
                                               llvm::StringRef subcommandName) {
  context = RCRef<Context>::create();
  if (ErrorOrSuccess built = Init::Detail::buildContext(
          *context, programName, options, subcommandName);
      !built)
    return built.takeError();
  setCurrentQelContextPointer(context.getPointer());
  return std::move(context);
}

ErrorOr<RCRef<Context>> Init::createContext(llvm::StringRef programName,
                                            const Options &options,
                                            llvm::StringRef subcommandName) {
  RCRef<Context> context;
  std::unique_lock<std::mutex> lock(getGlobalContextMutex());
  // A context whose last reference is gone is only waiting for this mutex
  // to unpublish itself; it no longer counts.
  if (RCRef<Context> existing = Context::getCurrent(lock))
    llvm::report_fatal_error(
        "Init::createContext() attempted to create a new Q::Context when one"
        "already exists, considering using Init::getContext() instead.");
  return buildAndPublish(context, programName, options, subcommandName);
}

ErrorOr<RCRef<Context>>
Init::getOrCreateContext(llvm::StringRef programName, const Options &options,
                         llvm::StringRef subcommandName) {
  RCRef<Context> context;
  std::unique_lock<std::mutex> lock(getGlobalContextMutex());
  if (RCRef<Context> existing = Context::getCurrent(lock)) {
    const Options *stored = existing->get<Options>();
    assert(stored && "a published context holds its options");
    if (*stored != options)
      reportDifferentOptions();
    return existing;
  }
  return buildAndPublish(context, programName, options, subcommandName);
}
