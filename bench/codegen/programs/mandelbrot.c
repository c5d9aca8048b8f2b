/*
 * Counts the points of an n by n grid, real part from -1.5 to 0.5 and imaginary from -1 to 1, that
 * stay bounded for fifty steps, testing eight neighbours in a row at once.
 */
#include <stdio.h>
#include <stdlib.h>

typedef double v8d __attribute__((vector_size(64)));
typedef long v8l __attribute__((vector_size(64)));

static long inside(v8d cr, v8d ci) {
  v8d zr = {0}, zi = {0}, bounded = {0};
  const v8d zero = {0}, one = zero + 1.0;
  for (int i = 0; i < 10; ++i) {
    // The bound is tested once per five steps; a lane that has overflowed to infinity or NaN fails
    // the comparison and counts as 0.
    for (int k = 0; k < 5; ++k) {
      v8d t = zr * zr - zi * zi + cr;
      zi = 2.0 * zr * zi + ci;
      zr = t;
    }
    // A lane's comparison is all ones or zero: it selects 1.0 or 0.0.
    bounded = (v8d)((v8l)one & (zr * zr + zi * zi <= 4.0));
    double sum = 0;
    for (int lane = 0; lane < 8; ++lane)
      sum += bounded[lane];
    if (sum == 0.0)
      break;
  }
  double sum = 0;
  for (int lane = 0; lane < 8; ++lane)
    sum += bounded[lane];
  return (long)sum;
}

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 16000;
  double step = 2.0 / (double)n;
  const v8d offsets = {0, 1, 2, 3, 4, 5, 6, 7};
  long count = 0;
  for (long y = 0; y < n; ++y) {
    v8d ci = (v8d){0} + ((double)y * step - 1.0);
    for (long x = 0; x < n; x += 8) {
      v8d cr = (offsets + (double)x) * step - 1.5;
      count += inside(cr, ci);
    }
  }
  printf("%ld\n", count);
  return 0;
}
