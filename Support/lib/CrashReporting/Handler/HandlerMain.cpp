//===- HandlerMain.cpp - vantrel-crashpad-handler -------------------------===//

#include "Support/CrashReporting/CrashHandler.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/raw_ostream.h"

#include <csignal>
#include <curl/curl.h>

int main(int argc, char **argv) {
  llvm::SmallVector<llvm::StringRef, 16> arguments(argv + 1, argv + argc);
  Q::ErrorOr<Q::Crashpad::HandlerOptions> options =
      Q::Crashpad::parseHandlerArguments(arguments);
  if (!options) {
    llvm::errs() << "vantrel-crashpad-handler: error: " << options.getError()
                 << "\n";
    return 2;
  }
  // The handler must outlive its client's crash; signals meant for the
  // program's terminal or a closed socket are not its business.
  for (int signal : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTSTP})
    std::signal(signal, SIG_IGN);
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    llvm::errs() << "vantrel-crashpad-handler: error: unable to set up "
                    "uploads\n";
    return 1;
  }
  int status = Q::Crashpad::runHandler(*options);
  curl_global_cleanup();
  return status;
}
