/*
 * Estimates the spectral norm of an n by n matrix whose entries are computed on demand, so no
 * matrix is stored. Repeatedly applying the matrix and then its transpose, alternating between u
 * and v, pulls the vector towards the dominant direction.
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static double a(long i, long j) {
  /* Of two consecutive numbers one is even, so the integer division is exact: a(0, 1) is 1/2 and
     a(1, 0) is 1/3. */
  return 1.0 / (double)((i + j) * (i + j + 1) / 2 + i + 1);
}

static void times(long n, const double *v, double *out) {
  for (long i = 0; i < n; ++i) {
    double sum = 0.0;
    for (long j = 0; j < n; ++j)
      sum += a(i, j) * v[j];
    out[i] = sum;
  }
}

static void times_transposed(long n, const double *v, double *out) {
  for (long i = 0; i < n; ++i) {
    double sum = 0.0;
    for (long j = 0; j < n; ++j)
      sum += a(j, i) * v[j];
    out[i] = sum;
  }
}

static void times_at_a(long n, const double *v, double *out, double *tmp) {
  times(n, v, tmp);
  times_transposed(n, tmp, out);
}

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 5500;
  double *u = malloc(n * sizeof(double)), *v = malloc(n * sizeof(double)),
         *tmp = malloc(n * sizeof(double));
  for (long i = 0; i < n; ++i) {
    u[i] = 1.0;
    v[i] = 0.0;
    tmp[i] = 0.0;
  }
  for (int i = 0; i < 10; ++i) {
    times_at_a(n, u, v, tmp);
    times_at_a(n, v, u, tmp);
  }
  /* u is now the product applied to v, so the quotient estimates the norm squared. */
  double vbv = 0.0, vv = 0.0;
  for (long i = 0; i < n; ++i) {
    vbv += u[i] * v[i];
    vv += v[i] * v[i];
  }
  printf("%ld\n", lround(sqrt(vbv / vv) * 1e9));
  free(u);
  free(v);
  free(tmp);
  return 0;
}
