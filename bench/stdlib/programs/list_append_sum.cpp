// The peer of list_append_sum.zarn: std::vector grown by push_back from
// empty, without reserve, as a program that does not know its size writes
// it; summed with a range-based for.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
  int64_t count = argc > 1 ? std::atoll(argv[1]) : 0;
  std::vector<int64_t> values;
  for (int64_t index = 0; index < count; ++index)
    values.push_back(index ^ 5);
  int64_t total = 0;
  for (int64_t value : values)
    total += value;
  std::printf("%zu %lld\n", values.size(), static_cast<long long>(total));
}
