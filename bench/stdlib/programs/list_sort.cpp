// The peer of list_sort.zarn: the same numbers in a std::vector, sorted
// with std::sort, and the same checksum.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
  int64_t count = argc > 1 ? std::atoll(argv[1]) : 0;
  std::vector<int64_t> values;
  values.reserve(count);
  uint64_t state = 12345;
  for (int64_t i = 0; i < count; ++i) {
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
      static_cast<long long>(values.back()), static_cast<long long>(checksum));
}
