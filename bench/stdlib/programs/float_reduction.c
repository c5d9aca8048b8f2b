// The peer of float_reduction.zarn, written as a C programmer writes the
// loop: a plain for over doubles.
#include <stdio.h>
#include <stdlib.h>

static double total(long count) {
  double sum = 0.0;
  double x = 0.5;
  for (long index = 0; index < count; ++index) {
    sum += x * x;
    x += 0.25;
  }
  return sum;
}

int main(int argc, char **argv) {
  printf("%.17g\n", total(argc > 1 ? atol(argv[1]) : 0));
  return 0;
}
