/*
 * Multiplies two square float matrices block by block, so that the rows in use can be reused from
 * cache, and prints the sum of the result.
 */
#include <stdio.h>
#include <stdlib.h>

#define BLOCK 64

static long min(long a, long b) { return a < b ? a : b; }

static void multiply(long n, const float *a, const float *b, float *c) {
  for (long ii = 0; ii < n; ii += BLOCK)
    for (long kk = 0; kk < n; kk += BLOCK)
      for (long jj = 0; jj < n; jj += BLOCK)
        for (long i = ii; i < min(ii + BLOCK, n); ++i)
          for (long k = kk; k < min(kk + BLOCK, n); ++k) {
            /* With k outside j, the inner loop walks rows of b and c in memory order. */
            float x = a[i * n + k];
            for (long j = jj; j < min(jj + BLOCK, n); ++j)
              c[i * n + j] += x * b[k * n + j];
          }
}

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 1024;
  float *a = malloc(n * n * sizeof(float)), *b = malloc(n * n * sizeof(float)),
        *c = malloc(n * n * sizeof(float));
  for (long i = 0; i < n; ++i)
    for (long j = 0; j < n; ++j) {
      /* Small integers keep the float sums exact: at 1024, no entry exceeds 1024 * 3 * 2 = 6144. */
      a[i * n + j] = (float)((i * j) % 7 - 3);
      b[i * n + j] = (float)((i + 2 * j) % 5 - 2);
      /* multiply adds into c, so it must start at zero. */
      c[i * n + j] = 0.0f;
    }
  multiply(n, a, b, c);
  long total = 0;
  for (long i = 0; i < n * n; ++i)
    total += (long)c[i];
  printf("%ld\n", total);
  free(a);
  free(b);
  free(c);
  return 0;
}
