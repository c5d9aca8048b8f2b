// The peer of string_concat.zarn: a growing heap buffer that each append
// reallocates to the new length and copies into, as the Zarn String does.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(void) {
  size_t length = 0;
  char *text = malloc(1);
  for (int index = 0; index < 20000; ++index) {
    char *grown = malloc(length + 3);
    memcpy(grown, text, length);
    memcpy(grown + length, "ab", 2);
    free(text);
    text = grown;
    length += 2;
  }
  printf("%zu\n", length);
  free(text);
  return 0;
}
