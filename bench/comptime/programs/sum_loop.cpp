// The loop as a constexpr function, evaluated for a constexpr variable.
constexpr long sum_to(long n) {
  long s = 0;
  for (long i = 1; i <= n; ++i)
    s += i;
  return s;
}

#ifndef BASELINE
constexpr long A = sum_to(1000000);
static_assert(A == EXPECTED);
#endif
