//===- CrashTestSupport.h - Children, handlers and a listener ---*- C++ -*-===//
//
// Crash reporting changes signal dispositions and starts processes, so every
// test that starts it does so in a forked child. A logging stand-in for the
// handler records each start and then runs the real handler; a loopback
// HTTP listener stands in for the upload service.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_SUPPORT_CRASHREPORTING_CRASHTESTSUPPORT_H
#define UNITTESTS_SUPPORT_CRASHREPORTING_CRASHTESTSUPPORT_H

#include "TestUtils/ScopedTempDir.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/Compiler.h"
#include "llvm/Support/MemoryBuffer.h"

#include "gtest/gtest.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Q::Testing {

inline std::string readTextFile(const std::filesystem::path &path) {
  auto buffer = llvm::MemoryBuffer::getFile(path.string());
  return buffer ? (*buffer)->getBuffer().str() : std::string();
}

struct ChildOutcome {
  /// As waitpid gives it.
  int status = 0;
  std::string standardError;
};

/// Runs `body` in a forked child whose standard error goes to a file, and
/// waits for the child to end (normally or by a signal).
inline ChildOutcome runCrashChild(const ScopedTempDir &dir,
                                  const std::function<void()> &body) {
  std::string errors = dir.at("child-stderr.txt");
  pid_t child = fork();
  if (child == 0) {
    int file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0)
      dup2(file, STDERR_FILENO);
    body();
    _exit(0);
  }
  ChildOutcome outcome;
  waitpid(child, &outcome.status, 0);
  outcome.standardError = readTextFile(errors);
  return outcome;
}

/// Whether a crashed child ended as the crash ends a process: by `signal`.
/// A sanitizer's runtime takes the re-raised fault for its own report and
/// exits instead, with a failing status.
inline bool endedByCrash(int status, int signal) {
#if LLVM_THREAD_SANITIZER_BUILD || LLVM_ADDRESS_SANITIZER_BUILD
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    return true;
#endif
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

/// A stand-in handler that appends "start", its process id and then its
/// arguments, one per line, to a log, and then becomes the real handler.
class LoggingHandler {
public:
  explicit LoggingHandler(const ScopedTempDir &dir)
      : log(dir.at("handler.log")) {
    script =
        dir.write("logging-handler.sh",
                  "#!/bin/sh\n"
                  "{ echo start; echo $$; printf '%s\\n' \"$@\"; } >> '" +
                      log + "'\nexec '" KELVO_CRASHPAD_HANDLER "' \"$@\"\n");
    chmod(script.c_str(), 0700);
  }

  const std::string &path() const { return script; }

  /// The arguments of each start, in order.
  std::vector<std::vector<std::string>> starts() const {
    std::vector<std::vector<std::string>> result;
    pids.clear();
    llvm::SmallVector<llvm::StringRef> lines;
    std::string text = readTextFile(log);
    llvm::StringRef(text).split(lines, '\n', -1, /*KeepEmpty=*/false);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i] == "start" && i + 1 < lines.size()) {
        result.emplace_back();
        pids.push_back(std::stoi(lines[++i].str()));
      } else if (!result.empty()) {
        result.back().push_back(lines[i].str());
      }
    }
    return result;
  }

  /// The process ids of the starts so far.
  std::vector<int> processIDs() const {
    (void)starts();
    return pids;
  }

  /// Waits until every handler started so far has ended; the handler ends
  /// once its client has, after any upload it makes.
  bool
  waitForExit(std::chrono::seconds limit = std::chrono::seconds(20)) const {
    (void)starts();
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (int pid : pids) {
      while (isRunning(pid)) {
        if (std::chrono::steady_clock::now() > deadline)
          return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }

private:
  static bool isRunning(int pid) {
    // Adopted by init, the handler may linger as a zombie for a moment.
    // Files under /proc report a size of 0: they are read as streams.
    auto file = llvm::MemoryBuffer::getFileAsStream(
        "/proc/" + std::to_string(pid) + "/stat");
    std::string stat = file ? (*file)->getBuffer().str() : std::string();
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() &&
           stat[close + 2] != 'Z';
  }

  std::string log, script;
  mutable std::vector<int> pids;
};

/// An HTTP server on a free loopback port that answers every request with
/// `status` and records what it received.
class LoopbackListener {
public:
  struct Request {
    std::string requestLine, headers, body;
  };

  explicit LoopbackListener(int status = 200) : status(status) {
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listener < 0 ||
        bind(listener, reinterpret_cast<sockaddr *>(&address), size) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) !=
            0) {
      ADD_FAILURE() << "cannot listen on the loopback interface";
      return;
    }
    port = ntohs(address.sin_port);
    server = std::thread([this] { serve(); });
  }
  ~LoopbackListener() {
    stopping = true;
    if (server.joinable())
      server.join();
    if (listener >= 0)
      close(listener);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }

  /// Waits until `count` requests have come in.
  bool waitForRequests(size_t count,
                       std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (requests().size() < count) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

private:
  void serve() {
    while (!stopping) {
      pollfd entry = {listener, POLLIN, 0};
      if (poll(&entry, 1, 20) != 1)
        continue;
      int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0)
        continue;
      Request request;
      if (readRequest(connection, request)) {
        // Recorded before the answer, which is what the client waits for.
        {
          std::lock_guard<std::mutex> lock(mutex);
          received.push_back(std::move(request));
        }
        std::string answer = "HTTP/1.1 " + std::to_string(status) +
                             " Answer\r\nContent-Length: 0\r\n"
                             "Connection: close\r\n\r\n";
        (void)!write(connection, answer.data(), answer.size());
      }
      close(connection);
    }
  }

  static bool readRequest(int connection, Request &request) {
    std::string data;
    char chunk[4096];
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    while (true) {
      if (headerEnd == std::string::npos) {
        headerEnd = data.find("\r\n\r\n");
        if (headerEnd != std::string::npos) {
          std::string lower =
              llvm::StringRef(data).take_front(headerEnd).lower();
          size_t at = lower.find("content-length:");
          if (at != std::string::npos)
            length = std::stoul(lower.substr(at + 15));
        }
      }
      if (headerEnd != std::string::npos &&
          data.size() >= headerEnd + 4 + length)
        break;
      pollfd entry = {connection, POLLIN, 0};
      if (poll(&entry, 1, 10000) != 1)
        return false;
      ssize_t count = read(connection, chunk, sizeof(chunk));
      if (count <= 0)
        return false;
      data.append(chunk, count);
    }
    size_t lineEnd = data.find("\r\n");
    request.requestLine = data.substr(0, lineEnd);
    request.headers = data.substr(lineEnd + 2, headerEnd - lineEnd - 2);
    request.body = data.substr(headerEnd + 4, length);
    return true;
  }

  int status;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stopping{false};
  std::thread server;
  mutable std::mutex mutex;
  std::vector<Request> received;
};

} // namespace Q::Testing

#endif // UNITTESTS_SUPPORT_CRASHREPORTING_CRASHTESTSUPPORT_H
