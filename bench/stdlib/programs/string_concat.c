// The peer of string_concat.zarn, as a C programmer appends to a text: a
// heap buffer that doubles with realloc when it is full, so each append is
// one memcpy of the new piece.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  long total = 0;
  for (int round = 0; round < 4000; ++round) {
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
