// The peer of dict_int_keys.zarn: std::unordered_map grown by operator[]
// from empty, without reserve, and looked up with find, as its reference
// documentation shows.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

int main(int argc, char **argv) {
  int64_t count = argc > 1 ? std::atoll(argv[1]) : 0;
  std::unordered_map<int64_t, int64_t> table;
  for (int64_t index = 0; index < count; ++index)
    table[index * 7919 % 1000003] = index;
  int64_t total = 0;
  int64_t found = 0;
  for (int64_t index = 0; index < 2 * count; ++index) {
    auto it = table.find(index * 7919 % 2000003);
    if (it != table.end()) {
      total += it->second;
      ++found;
    }
  }
  std::printf("%zu %lld %lld\n", table.size(), static_cast<long long>(found),
              static_cast<long long>(total));
}
