// The same fork-join with oneTBB: a task_group per level that runs both
// halves and waits for them, the nested form oneTBB's documentation teaches
// for recursive parallelism.
// link: -ltbb
#include <oneapi/tbb/task_group.h>

#include <cstdio>
#include <cstdlib>

static long forkJoin(int depth) {
  if (depth == 0)
    return 1;
  long left = 0, right = 0;
  tbb::task_group group;
  group.run([&] { left = forkJoin(depth - 1); });
  group.run([&] { right = forkJoin(depth - 1); });
  group.wait();
  return left + right;
}

int main(int argc, char **argv) {
  std::printf("%ld\n", forkJoin(argc > 1 ? std::atoi(argv[1]) : 0));
  return 0;
}
