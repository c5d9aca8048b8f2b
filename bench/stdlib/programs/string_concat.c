// The peer of string_concat.zarn, as a C programmer appends to a text: a
// heap buffer that doubles with realloc when it is full, so each append is
// one memcpy of the new piece.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  long rounds = argc > 1 ? atol(argv[1]) : 0;
  long total = 0;
  for (long round = 0; round < rounds; ++round) {
    size_t length = 0;
    size_t capacity = 1;
    char *text = malloc(capacity);
    if (!text)
      return 1;
    for (int index = 0; index < 50000; ++index) {
      if (length + 2 > capacity) {
        size_t grown = capacity * 2;
        char *moved = realloc(text, grown);
        if (!moved) {
          free(text);
          return 1;
        }
        text = moved;
        capacity = grown;
      }
      memcpy(text + length, "ab", 2);
      length += 2;
    }
    total += (long)length + (unsigned char)text[round];
    free(text);
  }
  printf("%ld\n", total);
  return 0;
}
