// The peer of float_reduction.zarn, written as a C programmer writes the
// loop: a plain for over doubles.
#include <stdio.h>

static double total(long count) {
  double sum = 0.0;
  double x = 0.5;
  for (long index = 0; index < count; ++index) {
    sum += x * x;
    x += 0.25;
  }
  return sum;
}

int main(void) {
  printf("%.17g\n", total(200000000));
  return 0;
}
