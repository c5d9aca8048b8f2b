// The peer of word_count.zarn: the same text built in a std::string, split
// on blanks into a std::vector<std::string>, and counted with operator[] of
// a std::unordered_map<std::string, int> grown from empty.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

// Builds a repeatable text from a fixed vocabulary, splits it on blanks and counts the words. The
// argument is a minimum length in bytes; without one the text is empty and five zeros are printed.
static std::string word(int64_t index) {
  std::string text;
  int64_t x = index * 2654435761 % 4294967296;
  for (int64_t i = 0; i < 2 + index % 8; ++i) {
    text += static_cast<char>(97 + x % 26);
    x /= 26;
  }
  return text;
}

static bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int main(int argc, char **argv) {
  size_t length = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
  std::vector<std::string> vocabulary;
  // Indices divisible by 8 give two-letter words, 3750 of them for 676 possible pairs, so the
  // vocabulary holds duplicates and their counts merge.
  for (int64_t i = 0; i < 30000; ++i)
    vocabulary.push_back(word(i));
  std::string text;
  int64_t state = 2463534242;
  int64_t placed = 0;
  while (text.size() < length) {
    // The state stays below 2^31 after the first step, so the product fits in int64_t.
    state = (state * 1103515245 + 12345) % 2147483648;
    // Multiplying two draws below 30000 favours low indices: 15000 and 15000 give 7500.
    int64_t pick = (state % 30000) * ((state / 30000) % 30000) / 30000;
    text += vocabulary[pick];
    ++placed;
    text += placed % 12 == 0 ? '\n' : ' ';
  }
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at]))
      ++at;
    // The text ends in a separator, so the last pass finds no word.
    if (at == text.size())
      break;
    size_t start = at;
    while (at < text.size() && !isBlank(text[at]))
      ++at;
    words.emplace_back(text, start, at - start);
  }
  std::unordered_map<std::string, int> counts;
  for (const std::string &w : words)
    ++counts[w];
  int64_t most = 0;
  int64_t letters = 0;
  for (const auto &[key, count] : counts) {
    letters += static_cast<int64_t>(count) * key.size();
    if (count > most)
      most = count;
  }
  // Unlike operator[], find adds no entry that would change counts.size().
  auto first = counts.find(vocabulary[0]);
  std::printf("%zu %zu %lld %lld %d\n", words.size(), counts.size(),
              static_cast<long long>(most), static_cast<long long>(letters),
              first == counts.end() ? 0 : first->second);
}
