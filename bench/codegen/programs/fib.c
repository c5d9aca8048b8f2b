/*
 * Prints a Fibonacci number found by plain, uncached double recursion.
 */
#include <stdio.h>
#include <stdlib.h>

static long fib(long n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 40;
  printf("%ld\n", fib(n));
  return 0;
}
