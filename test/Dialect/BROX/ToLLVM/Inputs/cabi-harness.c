// Calls compiled C-convention functions with structs of 3, 12, 16 and 24
// bytes and is called back by them, as clang passes these structs.
#include <stdio.h>

struct S3 {
  signed char a, b, c;
};
struct S12 {
  int a, b, c;
};
struct S16 {
  long a, b;
};
struct S24 {
  long a, b, c;
};

struct S24 zarn_mix(struct S3 p, struct S16 q, struct S24 r);
struct S12 zarn_rotate(struct S12 s);
long zarn_call_c(struct S24 r, struct S12 s);

struct S12 c_combine(struct S24 r, struct S12 s) {
  struct S12 out = {(int)(r.a + s.a), (int)(r.b + s.b), (int)(r.c + s.c)};
  return out;
}

int main(void) {
  struct S3 p = {1, -2, 3};
  struct S16 q = {10, 20};
  struct S24 r = {100, 200, 300};
  struct S24 m = zarn_mix(p, q, r);
  printf("mix: %ld %ld %ld\n", m.a, m.b, m.c);
  struct S12 s = {7, 8, 9};
  struct S12 t = zarn_rotate(s);
  printf("rotate: %d %d %d\n", t.a, t.b, t.c);
  printf("call: %ld\n", zarn_call_c(r, s));
  return 0;
}
