//===- KernelServer.cpp - The kernel's sockets and message dates ----------===//
//
// xeus 2.4 stamps a message when it builds it, and its stamp is not the
// protocol's (it can lag or lead the real time by up to a second). The
// server below replaces the date of each message just before xeus signs and
// sends it. The shell's thread and the control's each send through their
// own sockets, so the two never share one.
//
// Once bound, xeus reads each socket's endpoint back into a buffer of 32
// bytes to learn its port, and throws on a longer one: a local socket's
// path (`ipc://FOLDER/NAME-1`) or an IPv6 address seldom fits. A kernel
// started by a client binds the ports its connection file names, so the
// server only asks the sockets when the file left a port to the system.
//
// A message published outside every request (what a cell's task prints
// after the cell ended) leaves through the shell's socket from another
// thread: one lock makes every signing and sending one at a time, so the
// socket passes between threads whole, and it carries the kernel's session
// and user names, learnt from the messages xeus published before.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/KernelServer.h"

#include "llvm/ADT/StringRef.h"

#include "xeus/xmessage.hpp"
#include "xeus/xserver_shell_main.hpp"

#include "zmq.hpp"

#include <cstdio>
#include <ctime>
#include <exception>
#include <mutex>

using namespace kelvo;
using namespace kelvo::kernel;

std::string kernel::messageDate(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  auto since = time.time_since_epoch();
  auto wholeSeconds = floor<seconds>(since);
  long micros = static_cast<long>(
      duration_cast<microseconds>(since - wholeSeconds).count());
  std::time_t seconds = static_cast<std::time_t>(wholeSeconds.count());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                utc.tm_min, utc.tm_sec, micros);
  return text;
}

namespace {

/// Stamps `message` with the present time. The message is the server's own
/// by value; xeus only lends its header out as a constant.
template <typename Message> void stampNow(Message &message) {
  const_cast<nl::json &>(message.header())["date"] =
      messageDate(std::chrono::system_clock::now());
}

class KernelServer;

/// The server of the process, once built; guarded by `sending`.
KernelServer *runningServer = nullptr;
std::mutex sending;

class KernelServer final : public xeus::xserver_shell_main {
public:
  using xeus::xserver_shell_main::xserver_shell_main;

  ~KernelServer() override {
    std::lock_guard<std::mutex> guard(sending);
    if (runningServer == this)
      runningServer = nullptr;
  }

  /// Called with `sending` held. Before the first message nothing could
  /// have been printed outside a request; after the stop nothing may leave.
  void publishOutside(const std::string &type, nl::json content,
                      nl::json parent) {
    if (stopped || topicPrefix.empty())
      return;
    xeus::xpub_message message(topicPrefix + type,
                               xeus::make_header(type, userName, sessionId),
                               std::move(parent), nl::json::object(),
                               std::move(content), xeus::buffer_sequence());
    stampNow(message);
    try {
      xserver_shell_main::publish_impl(std::move(message),
                                       xeus::channel::SHELL);
    } catch (const std::exception &) {
      // A socket that cannot send any more: the kernel is ending.
    }
  }

private:
  void send_shell_impl(xeus::xmessage message) override {
    stampNow(message);
    std::lock_guard<std::mutex> guard(sending);
    xserver_shell_main::send_shell_impl(std::move(message));
  }
  void send_control_impl(xeus::xmessage message) override {
    stampNow(message);
    std::lock_guard<std::mutex> guard(sending);
    xserver_shell_main::send_control_impl(std::move(message));
  }
  void send_stdin_impl(xeus::xmessage message) override {
    stampNow(message);
    std::lock_guard<std::mutex> guard(sending);
    xserver_shell_main::send_stdin_impl(std::move(message));
  }
  void publish_impl(xeus::xpub_message message, xeus::channel c) override {
    stampNow(message);
    std::lock_guard<std::mutex> guard(sending);
    learnIdentity(message);
    xserver_shell_main::publish_impl(std::move(message), c);
  }
  // The loop runs inside; only the starting message is looked at.
  void start_impl(xeus::xpub_message message) override {
    {
      std::lock_guard<std::mutex> guard(sending);
      learnIdentity(message);
    }
    xserver_shell_main::start_impl(std::move(message));
  }
  void stop_impl() override {
    {
      std::lock_guard<std::mutex> guard(sending);
      stopped = true;
    }
    xserver_shell_main::stop_impl();
  }
  /// Called with `sending` held.
  void learnIdentity(const xeus::xpub_message &message) {
    if (!topicPrefix.empty())
      return;
    const nl::json &header = message.header();
    std::string type = header.value("msg_type", "");
    llvm::StringRef topic = message.topic();
    if (type.empty() || !topic.consume_back(type))
      return;
    userName = header.value("username", "");
    sessionId = header.value("session", "");
    topicPrefix = topic.str();
  }
  void update_config_impl(xeus::xconfiguration &config) const override {
    for (const std::string *port :
         {&config.m_control_port, &config.m_shell_port, &config.m_stdin_port,
          &config.m_iopub_port, &config.m_hb_port})
      if (port->empty() || *port == "0") {
        xserver_shell_main::update_config_impl(config);
        return;
      }
  }

  bool stopped = false;
  std::string topicPrefix, userName, sessionId;
};

} // namespace

std::unique_ptr<xeus::xserver>
kernel::makeKernelServer(xeus::xcontext &context,
                         const xeus::xconfiguration &configuration,
                         nl::json::error_handler_t errorHandler) {
  auto server = std::make_unique<KernelServer>(
      context.get_wrapped_context<zmq::context_t>(), configuration,
      errorHandler);
  std::lock_guard<std::mutex> guard(sending);
  runningServer = server.get();
  return server;
}

bool kernel::publishOutsideRequests(const std::string &type, nl::json content,
                                    nl::json parent) {
  std::lock_guard<std::mutex> guard(sending);
  if (!runningServer)
    return false;
  runningServer->publishOutside(type, std::move(content), std::move(parent));
  return true;
}
