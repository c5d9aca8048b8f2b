//===- OutputCapture.cpp - What a running cell writes to 1 and 2 ----------===//
//
// A reader thread waits on both pipes and on a wake pipe; whoever reads
// (the thread or `flush`) holds the lock from the read to the delivery, so
// each stream reaches the sink in the order it was written. The pipes'
// read ends are non-blocking: a drain stops at what is there.
//
// A process that ends for want of memory, or of a cell's stack, says why on
// its standard error and ends at once, before the reader could pass it on:
// while a capture lives, that line goes to the descriptors it replaced, the
// kernel's own log.
//
//===----------------------------------------------------------------------===//

#include "BROX/Kernel/OutputCapture.h"

#include "BROX/Kernel/KernelMessages.h"

#include "Korvo/Globals/KorvoGlobals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace kelvo;

namespace {

void closeIfOpen(int &fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

std::string describeErrno(const char *what) {
  return std::string(what) + ": " + std::strerror(errno);
}

/// The descriptors a capture replaced, for the process's last words; -1
/// while none lives.
std::atomic<int> savedDescriptors[2] = {-1, -1};
Q::Korvo::TCMallocGlobals::OutOfMemoryHook previousOutOfMemoryHook = nullptr;

void onOutOfMemory() {
  if (previousOutOfMemoryHook)
    previousOutOfMemoryHook();
  for (int i = 0; i < 2; ++i)
    if (int saved = savedDescriptors[i].load(std::memory_order_acquire);
        saved >= 0)
      ::dup2(saved, i + 1);
}

} // namespace

OutputCapture::OutputCapture(Sink sink) : sink(std::move(sink)) {
  streams[0].kind = OutputStream::Stdout;
  streams[0].target = 1;
  streams[1].kind = OutputStream::Stderr;
  streams[1].target = 2;
}

Q::ErrorOr<std::unique_ptr<OutputCapture>> OutputCapture::start(Sink sink) {
  std::unique_ptr<OutputCapture> capture(new OutputCapture(std::move(sink)));
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    return Q::Error(describeErrno("cannot capture the output of cells"));
  capture->wakeRead = wake[0];
  capture->wakeWrite = wake[1];

  int ends[2][2];
  for (int i = 0; i < 2; ++i) {
    if (::pipe2(ends[i], O_CLOEXEC) != 0) {
      std::string message = describeErrno("cannot capture the output of cells");
      if (i == 1) {
        ::close(ends[0][0]);
        ::close(ends[0][1]);
      }
      return Q::Error(message);
    }
    ::fcntl(ends[i][0], F_SETFL, O_NONBLOCK);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  for (int i = 0; i < 2; ++i) {
    Stream &stream = capture->streams[i];
    stream.readEnd = ends[i][0];
    stream.saved = ::fcntl(stream.target, F_DUPFD_CLOEXEC, 3);
    bool redirected =
        stream.saved >= 0 && ::dup2(ends[i][1], stream.target) >= 0;
    ::close(ends[i][1]);
    if (!redirected) {
      std::string message = describeErrno("cannot capture the output of cells");
      // Give back what was taken; the destructor restores stream 0.
      if (stream.saved >= 0)
        ::close(stream.saved);
      stream.saved = -1;
      return Q::Error(message);
    }
  }
  static std::once_flag hooked;
  std::call_once(hooked, [] {
    previousOutOfMemoryHook =
        Q::Korvo::TCMallocGlobals::setOutOfMemoryHook(onOutOfMemory);
  });
  for (int i = 0; i < 2; ++i)
    savedDescriptors[i].store(capture->streams[i].saved,
                              std::memory_order_release);
  capture->reader = std::thread([self = capture.get()] { self->readLoop(); });
  return std::move(capture);
}

void OutputCapture::deliver(Stream &stream, llvm::StringRef bytes, bool last) {
  std::string text = std::move(stream.pending);
  stream.pending.clear();
  text.append(bytes.begin(), bytes.end());
  size_t keep = last ? 0 : kernel::unfinishedUTF8Tail(text);
  if (keep) {
    stream.pending.assign(text.end() - keep, text.end());
    text.resize(text.size() - keep);
  }
  if (!text.empty())
    sink(stream.kind, text);
}

bool OutputCapture::drain(Stream &stream) {
  if (stream.ended)
    return false;
  char buffer[16384];
  while (true) {
    ssize_t got = ::read(stream.readEnd, buffer, sizeof(buffer));
    if (got > 0) {
      deliver(stream, llvm::StringRef(buffer, got), /*last=*/false);
      continue;
    }
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    // The end of the pipe, or a read that cannot go on.
    deliver(stream, {}, /*last=*/true);
    stream.ended = true;
    return false;
  }
}

void OutputCapture::readLoop() {
  while (true) {
    pollfd fds[3] = {{streams[0].readEnd, POLLIN, 0},
                     {streams[1].readEnd, POLLIN, 0},
                     {wakeRead, POLLIN, 0}};
    for (int i = 0; i < 2; ++i)
      if (streams[i].ended)
        fds[i].fd = -1;
    if (fds[0].fd < 0 && fds[1].fd < 0)
      return;
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR)
        continue;
      return;
    }
    bool woken = fds[2].revents != 0;
    if (woken) {
      char byte;
      while (::read(wakeRead, &byte, 1) > 0) {
      }
    }
    std::lock_guard<std::mutex> guard(lock);
    for (int i = 0; i < 2; ++i)
      if (fds[i].revents || woken)
        drain(streams[i]);
    // Woken by the destructor, after the descriptors were given back:
    // what the pipes hold now is all that was written to them. A process
    // the cell started may still hold a write end, so their ends are not
    // waited for.
    if (woken && stopping)
      return;
  }
}

void OutputCapture::flush() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::lock_guard<std::mutex> guard(lock);
  for (Stream &stream : streams)
    drain(stream);
}

OutputCapture::~OutputCapture() {
  std::fflush(stdout);
  std::fflush(stderr);
  // Once the descriptors are given back, nothing of this process writes
  // to the pipes any more.
  for (Stream &stream : streams) {
    savedDescriptors[stream.target - 1].store(-1, std::memory_order_release);
    if (stream.saved >= 0) {
      ::dup2(stream.saved, stream.target);
      closeIfOpen(stream.saved);
    } else if (stream.readEnd >= 0 && !reader.joinable()) {
      stream.ended = true;
    }
  }
  if (reader.joinable()) {
    stopping = true;
    char byte = 1;
    (void)!::write(wakeWrite, &byte, 1);
    reader.join();
  }
  for (Stream &stream : streams)
    closeIfOpen(stream.readEnd);
  closeIfOpen(wakeRead);
  closeIfOpen(wakeWrite);
}
