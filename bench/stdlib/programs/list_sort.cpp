// The peer of list_sort.zarn: the same numbers in a std::vector, sorted
// with std::sort, and the same checksum.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

int main() {
  std::vector<int64_t> values;
  values.reserve(1000000);
  uint64_t state = 12345;
  for (int i = 0; i < 1000000; ++i) {
    state = (state * 6364136223846793005ULL + 1442695040888963407ULL) &
            0x7FFFFFFFFFFFFFFFULL;
    values.push_back(static_cast<int64_t>(state >> 20));
  }
  std::sort(values.begin(), values.end());
  int64_t checksum = 0;
  for (int64_t value : values)
    checksum = (checksum * 31 + value) & 0xFFFFFFFFFFFF;
  std::printf(
      "%zu %lld %lld %lld\n", values.size(), static_cast<long long>(values[0]),
      static_cast<long long>(values[999999]), static_cast<long long>(checksum));
}
