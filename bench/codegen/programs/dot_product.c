/*
 * Fills two arrays of eight-float vectors and sums their dot product over many rounds, changing
 * one lane of the first array between rounds so that successive calls see different input.
 */
#include <stdio.h>
#include <stdlib.h>

typedef float v8f __attribute__((vector_size(32)));

static float dot(long n, const v8f *a, const v8f *b) {
  // Eight sums run side by side and meet only after the loop.
  v8f sum = {0};
  for (long i = 0; i < n; ++i)
    sum += a[i] * b[i];
  float total = 0;
  for (int lane = 0; lane < 8; ++lane)
    total += sum[lane];
  return total;
}

int main(int argc, char **argv) {
  long repeats = argc > 1 ? atol(argv[1]) : 40000, n = 4096;
  // Vectors are loaded whole, so they sit at their own alignment.
  v8f *a = aligned_alloc(sizeof(v8f), n * sizeof(v8f)),
      *b = aligned_alloc(sizeof(v8f), n * sizeof(v8f));
  for (long i = 0; i < n; ++i)
    for (int lane = 0; lane < 8; ++lane) {
      a[i][lane] = (float)((i * 8 + lane) % 7) * 0.5f;
      b[i][lane] = (float)((i * 8 + lane) % 5) * 0.25f;
    }
  long total = 0;
  for (long r = 0; r < repeats; ++r) {
    total += (long)dot(n, a, b);
    a[r % n][r % 8] += 1.0f;
    // The reset bounds the lane: 3.0 becomes 4.0 and stays, then 5.0 becomes 0.
    if (a[r % n][r % 8] > 4.0f)
      a[r % n][r % 8] = 0.0f;
  }
  printf("%ld\n", total);
  free(a);
  free(b);
  return 0;
}
