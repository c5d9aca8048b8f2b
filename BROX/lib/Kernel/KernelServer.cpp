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
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/KernelServer.h"

#include "xeus/xmessage.hpp"
#include "xeus/xserver_shell_main.hpp"

#include "zmq.hpp"

#include <cstdio>
#include <ctime>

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

class KernelServer final : public xeus::xserver_shell_main {
public:
  using xeus::xserver_shell_main::xserver_shell_main;

private:
  void send_shell_impl(xeus::xmessage message) override {
    stampNow(message);
    xserver_shell_main::send_shell_impl(std::move(message));
  }
  void send_control_impl(xeus::xmessage message) override {
    stampNow(message);
    xserver_shell_main::send_control_impl(std::move(message));
  }
  void send_stdin_impl(xeus::xmessage message) override {
    stampNow(message);
    xserver_shell_main::send_stdin_impl(std::move(message));
  }
  void publish_impl(xeus::xpub_message message, xeus::channel c) override {
    stampNow(message);
    xserver_shell_main::publish_impl(std::move(message), c);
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
};

} // namespace

std::unique_ptr<xeus::xserver>
kernel::makeKernelServer(xeus::xcontext &context,
                         const xeus::xconfiguration &configuration,
                         nl::json::error_handler_t errorHandler) {
  return std::make_unique<KernelServer>(
      context.get_wrapped_context<zmq::context_t>(), configuration,
      errorHandler);
}
