//===- CrashReporting.cpp - Starting crash reporting ----------------------===//

#include "Support/CrashReporting/CrashReporting.h"

#include "Config/Version.h"
#include "Support/Config.h"
#include "Support/CrashReporting/CrashpadClient.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

using namespace Q;
namespace path = llvm::sys::path;

// Starts the crash handler for a program: it settles the database folder, finds the handler's
// executable, gathers the annotations and passes them all to Crashpad::startHandler.
// Detail::tryInitCrashpad returns an error from whichever step fails, and initCrashpadForProgram
// prints it and carries on. A null `config` is allowed throughout and means no configured handler
// path and no upload address.
static constexpr llvm::StringLiteral kHandlerName = "vantrel-crashpad-handler";

std::string Q::getCrashDatabasePath(llvm::StringRef dataFolder) {
  llvm::SmallString<256> database(dataFolder);
  path::append(database, "crashdb");
  return std::string(database);
}

ErrorOr<std::string>
Detail::getCrashpadHandlerPath(Config *config, llvm::StringRef programFolder) {
  if (config) {
    std::string configured =
        config->getValue("crash_reporting.handler_path").str();
    if (!configured.empty()) {
      // A configured path takes precedence, and a relative one is an error rather than a reason to
      // try the program's folder, so a mistaken setting does not go unnoticed.
      if (!path::is_absolute(configured))
        return Error("'crash_reporting.handler_path' is not an absolute path: "
                     "'" +
                     configured + "'; give the handler's full path");
      return configured;
    }
  }
  // With an empty folder the append would leave a bare relative name, which would be looked up in
  // the current folder.
  if (!programFolder.empty()) {
    llvm::SmallString<256> beside(programFolder);
    path::append(beside, kHandlerName);
    // Folders can carry the execute permission too, hence the second test.
    if (llvm::sys::fs::can_execute(beside) &&
        !llvm::sys::fs::is_directory(beside))
      return std::string(beside);
  }
  return Error("unable to locate crashpad handler executable");
}

ErrorOr<std::string> Q::getCrashpadHandlerPath(Config *config) {
  // Its address lies in this binary, which getMainExecutable uses on some platforms to find the
  // file it was loaded from.
  static int anchor;
  std::string program = llvm::sys::fs::getMainExecutable(nullptr, &anchor);
  return Detail::getCrashpadHandlerPath(config, path::parent_path(program));
}

ErrorOrSuccess Detail::tryInitCrashpad(llvm::StringRef programName,
                                       llvm::StringRef machineID,
                                       llvm::StringRef sessionID,
                                       Config *config) {
  // Asks for the folder to be created, because the database is to go inside it.
  ErrorOr<std::string> dataFolder = Config::getVantrelDataFolderPath(true);
  if (!dataFolder)
    return dataFolder.takeError();
  std::string database = getCrashDatabasePath(*dataFolder);

  ErrorOr<std::string> handler = Q::getCrashpadHandlerPath(config);
  if (!handler)
    return Error(llvm::Twine("while locating crashpad handler: ") +
                 handler.getError());

  // Without a configured address nothing is uploaded at all.
  std::string url;
  if (config) {
    llvm::StringRef base = config->getValue("crash_reporting.url");
    // The program name becomes the last part of the address, after a slash.
    if (!base.empty())
      url = (base + "/" + programName).str();
  }

  // The handler makes the database before it answers that it is ready. The
  // program writes no file here: a temporary file would put LLVM's signal
  // handlers beneath the crash handlers, hiding the program's own signal
  // dispositions from them.
  Crashpad::HandlerStart start;
  start.handlerPath = handler.takeValue();
  start.databasePath = database;
  // Metrics go to the same folder as the reports, so the path is copied twice instead of moved.
  start.metricsPath = database;
  start.url = std::move(url);
  start.annotations = {{"program", programName.str()},
                       {"version", getVantrelVersionString()},
                       {"machineid", machineID.str()},
                       {"sessionid", sessionID.str()}};
  if (ErrorOrSuccess started = Crashpad::startHandler(start); !started)
    return Error("crashpad failed to start handler");
  return SuccessType();
}

void Q::initCrashpadForProgram(llvm::StringRef programName,
                               llvm::StringRef machineID,
                               llvm::StringRef sessionID, Config *config) {
  ErrorOrSuccess started =
      Detail::tryInitCrashpad(programName, machineID, sessionID, config);
  // A failure ends in this message alone, as a program must be able to run without crash
  // reporting.
  if (!started)
    llvm::errs() << "Failed to initialize Crashpad.  Crash reporting will not "
                    "be available.  Cause: "
                 << started.getError() << "\n";
}
