//===- LoopbackHTTPServer.h - An HTTP receiver inside a test ----*- C++ -*-===//
//
// Exporters are tested against a real socket: this listens on 127.0.0.1 at a
// port the kernel picks, reads each request (request line, headers and a
// Content-Length body), records it and answers with a fixed status, one
// request per connection.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_LOOPBACKHTTPSERVER_H
#define UNITTESTS_TESTUTILS_LOOPBACKHTTPSERVER_H

#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringRef.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Q::Testing {

/// A loopback address where nothing answers: the port is bound but never
/// listened on, so connections are refused, and no other test can take the
/// port while this lives (a closed server's port could be reused at once by
/// a test running beside).
class RefusingLoopbackPort {
public:
  RefusingLoopbackPort() {
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (socket < 0 ||
        ::bind(socket, reinterpret_cast<sockaddr *>(&address),
               sizeof(address)) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr *>(&address),
                      &length) != 0)
      return;
    port = ntohs(address.sin_port);
  }
  ~RefusingLoopbackPort() {
    if (socket >= 0)
      ::close(socket);
  }
  RefusingLoopbackPort(const RefusingLoopbackPort &) = delete;
  RefusingLoopbackPort &operator=(const RefusingLoopbackPort &) = delete;

  bool ok() const { return port != 0; }
  /// "http://127.0.0.1:<port>", without a trailing slash.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

private:
  int socket = -1;
  uint16_t port = 0;
};

class LoopbackHTTPServer {
public:
  struct Request {
    std::string method, path, contentType, body;
    /// Every header line as sent.
    std::vector<std::string> headers;
  };

  explicit LoopbackHTTPServer(int status = 200) : status(status) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<sockaddr *>(&address),
               sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address),
                      &length) != 0)
      return;
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
  }

  ~LoopbackHTTPServer() {
    stopping = true;
    if (thread.joinable())
      thread.join();
    if (listener >= 0)
      ::close(listener);
  }

  bool ok() const { return port != 0; }
  /// "http://127.0.0.1:<port>", without a trailing slash.
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

  std::vector<Request> requests() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
  int connectionCount() const { return connections; }

  /// Waits up to `timeout` until `count` requests arrived.
  bool waitForRequests(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex);
    return arrived.wait_for(lock, timeout,
                            [&] { return received.size() >= count; });
  }

private:
  void serve() {
    while (!stopping) {
      pollfd waiting{listener, POLLIN, 0};
      if (::poll(&waiting, 1, 20) <= 0)
        continue;
      int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0)
        continue;
      ++connections;
      handle(client);
      ::close(client);
    }
  }

  void handle(int client) {
    std::string data;
    char chunk[4096];
    size_t headerEnd = std::string::npos;
    size_t contentLength = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (headerEnd != std::string::npos &&
          data.size() >= headerEnd + 4 + contentLength)
        break;
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 50) <= 0)
        continue;
      ssize_t count = ::read(client, chunk, sizeof(chunk));
      if (count <= 0)
        return;
      data.append(chunk, count);
      if (headerEnd == std::string::npos &&
          (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
        llvm::StringRef headers = llvm::StringRef(data).take_front(headerEnd);
        for (llvm::StringRef line : llvm::split(headers, "\r\n")) {
          auto [name, value] = line.split(':');
          if (name.equals_insensitive("content-length"))
            value.trim().getAsInteger(10, contentLength);
        }
      }
    }
    if (headerEnd == std::string::npos)
      return;
    Request request;
    llvm::StringRef headers = llvm::StringRef(data).take_front(headerEnd);
    auto [requestLine, rest] = headers.split("\r\n");
    llvm::SmallVector<llvm::StringRef, 3> parts;
    requestLine.split(parts, ' ');
    if (parts.size() >= 2) {
      request.method = parts[0].str();
      request.path = parts[1].str();
    }
    for (llvm::StringRef line : llvm::split(rest, "\r\n")) {
      request.headers.push_back(line.str());
      auto [name, value] = line.split(':');
      if (name.equals_insensitive("content-type"))
        request.contentType = value.trim().str();
    }
    request.body = data.substr(headerEnd + 4, contentLength);
    // Recorded before the answer goes out: a client that has its answer
    // finds its request among `requests()`.
    {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(std::move(request));
    }
    arrived.notify_all();
    std::string answer = "HTTP/1.1 " + std::to_string(status) +
                         " Answer\r\nContent-Length: 0\r\nConnection: "
                         "close\r\n\r\n";
    (void)!::write(client, answer.data(), answer.size());
  }

  int status;
  int listener = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> connections{0};
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Request> received;
  std::thread thread;
};

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_LOOPBACKHTTPSERVER_H
