/*===- PeakMemory.c - The peak resident memory of one program run --------===*
 *
 * `peak-memory FILE PROGRAM ARGUMENTS...` runs PROGRAM and writes its peak
 * resident memory in KiB to FILE; its exit code is the program's.
 *
 * The kernel counts a child's peak from the memory of the process that
 * started it, since that memory is the child's until it runs the program,
 * so a large benchmark process would put its own size into every figure.
 * This process is small, and its children start from its size alone.
 *
 *===----------------------------------------------------------------------===*/

#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: peak-memory FILE PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  pid_t child = fork();
  if (child < 0) {
    perror("peak-memory: fork");
    return 2;
  }
  if (child == 0) {
    execv(argv[2], argv + 2);
    perror("peak-memory: exec");
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (wait4(child, &status, 0, &usage) != child) {
    perror("peak-memory: wait");
    return 2;
  }
  FILE *out = fopen(argv[1], "w");
  if (!out || fprintf(out, "%ld\n", usage.ru_maxrss) < 0 || fclose(out) != 0) {
    perror("peak-memory: write");
    return 2;
  }
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
