// The recursion as a constexpr function.
constexpr long fib(long n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

#ifndef BASELINE
constexpr long A = fib(27);
static_assert(A == EXPECTED);
#endif
