//===- CrashpadClient.h - Starting the crash handler ------------*- C++ -*-===//
//
// The crash handler is a separate program that outlives a crash of the
// process it watches. The client starts it with this argument list:
//
//   vantrel-crashpad-handler --database=<folder> --metrics-dir=<folder>
//       [--url=<upload address>] [--annotation=<name>=<value>]...
//       [<further arguments>] --initial-client-fd=<descriptor>
//
// The descriptor is the handler's end of a local sequenced-packet socket.
// The handler answers 'R' on it once it has opened the database, and the
// client waits for that answer before it goes on. From then on the process's
// crash signals are caught on the alternate signal stack: the signal
// handler sends the crash handler one message (see CrashMessage.h), waits
// until it answers 'D' (or a time-out passes), and hands the signal on to
// whatever handled it before, so the process ends as it would have without
// crash reporting. The crash handler ends when the socket closes, that is
// when every process that holds the client's end has ended. A handler that
// has died is not started again: later crashes then go unreported.
//
// No upload address is built in: without "--url" the handler never uploads.
//
//===----------------------------------------------------------------------===//

#ifndef SUPPORT_CRASHREPORTING_CRASHPADCLIENT_H
#define SUPPORT_CRASHREPORTING_CRASHPADCLIENT_H

#include "Support/ErrorOr.h"

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace Q::Crashpad {

/// How long the client waits for the handler's answer, at start and after a
/// crash.
inline constexpr std::chrono::seconds kHandlerAnswerWait{10};

struct HandlerStart {
  std::string handlerPath;
  std::string databasePath;
  std::string metricsPath;
  /// Empty: the handler never uploads.
  std::string url;
  std::map<std::string, std::string> annotations;
  std::vector<std::string> arguments;
};

/// The handler's argument list, its path first.
std::vector<std::string> getHandlerArguments(const HandlerStart &start,
                                             int clientDescriptor);

/// Starts the handler, waits for its ready answer and catches the crash
/// signals. Once a handler runs, later calls in the process (or a forked
/// child) change nothing and succeed.
ErrorOrSuccess startHandler(const HandlerStart &start);

/// Whether this process has a running handler.
bool isHandlerRunning();

} // namespace Q::Crashpad

#endif // SUPPORT_CRASHREPORTING_CRASHPADCLIENT_H
