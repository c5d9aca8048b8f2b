// The sieve on a growing std::vector, as constexpr code since C++20 may
// write it. Its elements are bytes: std::vector<bool>'s packed storage is
// not a constant expression with this standard library under the bytecode
// interpreter.
#include <vector>

constexpr long count_primes(long limit) {
  std::vector<char> sieve;
  for (long i = 0; i < limit; ++i)
    sieve.push_back(true);
  long count = 0;
  for (long i = 2; i < limit; ++i) {
    if (!sieve[i])
      continue;
    ++count;
    for (long j = i * i; j < limit; j += i)
      sieve[j] = false;
  }
  return count;
}

#ifndef BASELINE
constexpr long A = count_primes(200000);
static_assert(A == EXPECTED);
#endif
