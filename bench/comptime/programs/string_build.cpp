// A text appended to piece by piece. std::string is not a constant
// expression with this standard library under the bytecode interpreter, so
// the text is a std::vector<char> that takes each piece as a range.
#include <vector>

constexpr long build(long pieces) {
  constexpr char piece[] = "ab";
  std::vector<char> s;
  for (long i = 0; i < pieces; ++i)
    s.insert(s.end(), piece, piece + 2);
  return static_cast<long>(s.size());
}

#ifndef BASELINE
constexpr long A = build(10000);
static_assert(A == EXPECTED);
#endif
