/*
 * Walks the permutations of 0 to n - 1, counts for each the prefix reversals that bring 0 to the
 * front, and prints the alternating sum and the maximum of those counts.
 */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 11;
  long *perm = malloc(n * sizeof(long)), *perm1 = malloc(n * sizeof(long)),
       *count = malloc(n * sizeof(long));
  for (long i = 0; i < n; ++i) {
    perm[i] = 0;
    perm1[i] = i;
    count[i] = 0;
  }
  long max_flips = 0, checksum = 0, permutations = 0, r = n;
  for (;;) {
    for (; r != 1; --r)
      count[r - 1] = r;
    for (long i = 0; i < n; ++i)
      perm[i] = perm1[i];
    long flips = 0;
    /* Reverses the first k + 1 elements: 2 0 1 becomes 1 0 2, then 0 1 2, so two flips. */
    for (long k = perm[0]; k != 0; k = perm[0]) {
      for (long i = 0, j = k; i < j; ++i, --j) {
        long t = perm[i];
        perm[i] = perm[j];
        perm[j] = t;
      }
      ++flips;
    }
    if (flips > max_flips)
      max_flips = flips;
    checksum += permutations % 2 == 0 ? flips : -flips;
    for (;;) {
      if (r == n) {
        printf("%ld %ld\n", checksum, max_flips);
        free(perm);
        free(perm1);
        free(count);
        return 0;
      }
      /* Rotates the first r + 1 elements; after r + 1 rotations they are back in order and r moves
         up. */
      long first = perm1[0];
      for (long i = 0; i < r; ++i)
        perm1[i] = perm1[i + 1];
      perm1[r] = first;
      if (--count[r] > 0)
        break;
      ++r;
    }
    ++permutations;
  }
}
