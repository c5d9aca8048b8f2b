//===- RunInChild.h - Run a test body in a forked child ---------*- C++ -*-===//
//
// For behaviour that changes process-wide limits (file-size limits, signal
// dispositions) which the rest of the test run must not inherit.
//
//===----------------------------------------------------------------------===//

#ifndef UNITTESTS_TESTUTILS_RUNINCHILD_H
#define UNITTESTS_TESTUTILS_RUNINCHILD_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Q::Testing {

/// Runs `body` in a forked child and returns the text it produced; the child
/// ends without running any of this process's clean-up. `waitStatus`, when
/// given, receives how the child ended, as `waitpid` tells it.
inline std::string runInChild(const std::function<std::string()> &body,
                              int *waitStatus = nullptr) {
  int channel[2];
  if (pipe(channel) != 0)
    return "pipe failed";
  pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    std::string text = body();
    (void)!write(channel[1], text.data(), text.size());
    _exit(0);
  }
  close(channel[1]);
  std::string text;
  char chunk[256];
  ssize_t count;
  while ((count = read(channel[0], chunk, sizeof(chunk))) > 0)
    text.append(chunk, count);
  close(channel[0]);
  int status;
  waitpid(child, &status, 0);
  if (waitStatus)
    *waitStatus = status;
  return text;
}

} // namespace Q::Testing

#endif // UNITTESTS_TESTUTILS_RUNINCHILD_H
