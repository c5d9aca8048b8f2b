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
// xeus reads a request off its socket and hands it on in one function of
// its own; a request whose parts it cannot parse (a byte that is not
// UTF-8, text that is not JSON) it only logs, and one whose fields it
// cannot read (a text where a number belongs) it takes to its busy and
// idle statuses without a reply, so the client waits for ever. That
// function is defined again below, ahead of xeus's for everything the
// kernel's module loads (as `zmq_socket` is): it notes each request that
// reaches the handlers and answers each signed one that cannot, and the
// server answers, before the idle status, any noted request that got no
// reply, saying what is wrong with it, or that the kernel does not serve
// its kind (xeus logs those too, and its debugger that is none answers
// nothing).
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/KernelServer.h"

#include "BROX/Kernel/KernelMessages.h"

#include "llvm/ADT/StringRef.h"

#include "xeus/xauthentication.hpp"
#include "xeus/xmessage.hpp"
#include "xeus/xserver_shell_main.hpp"

#include "zmq.hpp"
#include "zmq_addon.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <dlfcn.h>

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

/// The request the calling thread (the shell's or the control's) handles,
/// each of which handles one at a time: what its reply needs, and whether
/// one was sent.
struct HandledRequest {
  xeus::xmessage::guid_list identities;
  nl::json header;
  std::string id, type;
  /// What the protocol would not take in its content, if anything.
  std::optional<std::string> problem;
  bool answered = false;
};
thread_local std::optional<HandledRequest> handledRequest;

/// Whether `header` names a request that the protocol answers, and so
/// whether a reply can be addressed to it.
bool answerable(const nl::json &header) {
  if (!header.is_object())
    return false;
  auto id = header.find("msg_id");
  auto type = header.find("msg_type");
  return id != header.end() && id->is_string() && type != header.end() &&
         type->is_string() &&
         llvm::StringRef(type->get_ref<const std::string &>())
             .ends_with("_request");
}

/// The request `header` names, to be answered at `identities`; the header
/// must be answerable.
HandledRequest noteHandled(xeus::xmessage::guid_list identities,
                           const nl::json &header) {
  HandledRequest noted;
  noted.identities = std::move(identities);
  noted.header = header;
  noted.id = header.at("msg_id").get<std::string>();
  noted.type = header.at("msg_type").get<std::string>();
  return noted;
}

llvm::StringRef frameText(const zmq::message_t &frame) {
  return llvm::StringRef(static_cast<const char *>(frame.data()), frame.size());
}

xeus::xraw_buffer rawFrame(const zmq::message_t &frame) {
  return xeus::xraw_buffer(static_cast<const unsigned char *>(frame.data()),
                           frame.size());
}

class KernelServer final : public xeus::xserver_shell_main {
public:
  KernelServer(zmq::context_t &context,
               const xeus::xconfiguration &configuration,
               nl::json::error_handler_t errorHandler)
      : xeus::xserver_shell_main(context, configuration, errorHandler),
        authentication(xeus::make_xauthentication(
            configuration.m_signature_scheme, configuration.m_key)) {}

  /// Called on the thread that read `request` off its socket, once xeus
  /// could read it: it is noted, to be answered if its handler does not.
  void noteRequest(const xeus::xmessage &request) const {
    handledRequest.reset();
    const nl::json &header = request.header();
    if (!answerable(header))
      return;
    HandledRequest noted = noteHandled(request.identities(), header);
    noted.problem = kernel::requestFieldProblem(noted.type, request.content());
    handledRequest = std::move(noted);
  }

  /// Called on the thread that read `wire` off its socket when xeus could
  /// not read it. A request whose signature holds and whose header names it
  /// gets its statuses and an error reply saying which part is wrong; any
  /// other message is dropped as xeus drops it. Returns the text to log.
  std::string answerUnreadable(const zmq::multipart_t &wire,
                               const std::string &failure) const {
    handledRequest.reset();
    size_t delimiter = 0;
    while (delimiter < wire.size() &&
           frameText(*wire.peek(delimiter)) != "<IDS|MSG>")
      ++delimiter;
    // The signature, the header, the parent's, the metadata, the content.
    if (delimiter + 5 >= wire.size())
      return failure;
    const zmq::message_t &signature = *wire.peek(delimiter + 1);
    const zmq::message_t *parts[4] = {
        wire.peek(delimiter + 2), wire.peek(delimiter + 3),
        wire.peek(delimiter + 4), wire.peek(delimiter + 5)};
    if (!authentication->verify(rawFrame(signature), rawFrame(*parts[0]),
                                rawFrame(*parts[1]), rawFrame(*parts[2]),
                                rawFrame(*parts[3])) ||
        kernel::jsonObjectProblem(frameText(*parts[0])))
      return failure;
    nl::json header = nl::json::parse(frameText(*parts[0]).begin(),
                                      frameText(*parts[0]).end());
    if (!answerable(header))
      return failure;
    xeus::xmessage::guid_list identities;
    for (size_t i = 0; i < delimiter; ++i)
      identities.push_back(frameText(*wire.peek(i)).str());
    HandledRequest noted = noteHandled(std::move(identities), header);
    static const char *const partNames[3] = {"parent header", "metadata",
                                             "content"};
    for (int i = 0; i < 3 && !noted.problem; ++i)
      if (std::optional<std::string> problem =
              kernel::jsonObjectProblem(frameText(*parts[i + 1])))
        noted.problem = "its " + std::string(partNames[i]) + " " + *problem;
    std::string why = noted.problem.value_or("it cannot be read");
    std::string type = noted.type;
    handledRequest = std::move(noted);
    auto self = const_cast<KernelServer *>(this);
    xeus::channel channel = std::this_thread::get_id() == shellThread
                                ? xeus::channel::SHELL
                                : xeus::channel::CONTROL;
    // The idle status sends the reply before it.
    self->publishStatus("busy", header, channel);
    self->publishStatus("idle", header, channel);
    handledRequest.reset();
    return "cannot read the '" + type + "' message: " + why;
  }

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
  /// Publishes a status as the answer to the request `parent`.
  void publishStatus(const std::string &state, const nl::json &parent,
                     xeus::channel channel) {
    std::string prefix;
    std::string user, session;
    {
      std::lock_guard<std::mutex> guard(sending);
      prefix = topicPrefix;
      user = userName;
      session = sessionId;
    }
    publish_impl(xeus::xpub_message(prefix + "status",
                                    xeus::make_header("status", user, session),
                                    parent, nl::json::object(),
                                    {{"execution_state", state}},
                                    xeus::buffer_sequence()),
                 channel);
  }

  /// Notes a reply to the request the calling thread handles.
  static void noteReply(const xeus::xmessage &message) {
    if (!handledRequest)
      return;
    const nl::json &parent = message.parent_header();
    if (parent.is_object() && parent.value("msg_id", "") == handledRequest->id)
      handledRequest->answered = true;
  }

  /// Called with `sending` held, on the thread that handles the request
  /// `message` (a status) answers: a request going idle without a reply
  /// gets its error reply first.
  void answerBeforeIdle(const xeus::xpub_message &message,
                        xeus::channel channel) {
    if (!handledRequest || handledRequest->answered)
      return;
    const nl::json &header = message.header();
    const nl::json &parent = message.parent_header();
    if (header.value("msg_type", "") != "status" ||
        message.content().value("execution_state", "") != "idle" ||
        !parent.is_object() || parent.value("msg_id", "") != handledRequest->id)
      return;
    HandledRequest request = std::move(*handledRequest);
    handledRequest.reset();
    llvm::StringRef type = request.type;
    std::string replyType = (type.drop_back(strlen("request")) + "reply").str();
    nl::json content =
        request.problem || kernel::servedRequest(type)
            ? kernel::unreadableRequestReply(
                  type, request.problem.value_or("it cannot be read"))
            : kernel::unservedRequestReply(type);
    xeus::xmessage reply(request.identities,
                         xeus::make_header(replyType, userName, sessionId),
                         request.header, nl::json::object(), std::move(content),
                         xeus::buffer_sequence());
    stampNow(reply);
    try {
      if (channel == xeus::channel::SHELL)
        xserver_shell_main::send_shell_impl(std::move(reply));
      else
        xserver_shell_main::send_control_impl(std::move(reply));
    } catch (const std::exception &) {
      // A socket that cannot send any more: the kernel is ending.
    }
  }

  void send_shell_impl(xeus::xmessage message) override {
    stampNow(message);
    noteReply(message);
    std::lock_guard<std::mutex> guard(sending);
    xserver_shell_main::send_shell_impl(std::move(message));
  }
  void send_control_impl(xeus::xmessage message) override {
    stampNow(message);
    noteReply(message);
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
    answerBeforeIdle(message, c);
    xserver_shell_main::publish_impl(std::move(message), c);
  }
  // The loop runs inside, on this thread, which is the shell's; only the
  // starting message is looked at.
  void start_impl(xeus::xpub_message message) override {
    shellThread = std::this_thread::get_id();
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
  /// Checks the signatures of the requests xeus could not read.
  std::unique_ptr<xeus::xauthentication> authentication;
  std::thread::id shellThread;
};

} // namespace

xeus::xmessage
xeus::xserver_zmq_split::deserialize(zmq::multipart_t &wire) const {
  using Deserialize =
      xeus::xmessage (*)(const xeus::xserver_zmq_split *, zmq::multipart_t &);
  static const Deserialize xeusDeserialize = [] {
    void *found = ::dlsym(
        RTLD_NEXT,
        "_ZNK4xeus17xserver_zmq_split11deserializeERN3zmq11multipart_tE");
    if (!found) {
      std::fprintf(stderr, "kelvo: xeus's message reader is missing\n");
      std::abort();
    }
    return reinterpret_cast<Deserialize>(found);
  }();
  auto *server = dynamic_cast<const KernelServer *>(this);
  if (!server)
    return xeusDeserialize(this, wire);
  // xeus takes the frames out as it reads them; these share their bytes.
  zmq::multipart_t kept;
  for (zmq::message_t &frame : wire) {
    zmq::message_t shared;
    shared.copy(frame);
    kept.add(std::move(shared));
  }
  std::string failure;
  try {
    xeus::xmessage message = xeusDeserialize(this, wire);
    server->noteRequest(message);
    return message;
  } catch (const std::exception &error) {
    failure = error.what();
  }
  // xeus logs what it throws and reads the next message.
  throw std::runtime_error(server->answerUnreadable(kept, failure));
}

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
