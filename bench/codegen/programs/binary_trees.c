/*
 * Builds, counts and frees complete binary trees, which exercises malloc, free and pointer
 * chasing. One full-depth tree stays alive while many short-lived ones come and go, and is counted
 * last.
 */
#include <stdio.h>
#include <stdlib.h>

struct node {
  struct node *left, *right;
};

static struct node *make(long depth) {
  struct node *node = malloc(sizeof *node);
  if (depth == 0) {
    node->left = node->right = NULL;
  } else {
    node->left = make(depth - 1);
    node->right = make(depth - 1);
  }
  return node;
}

static long check(const struct node *node) {
  /* make sets both children or neither, so one test suffices. */
  if (!node->left)
    return 1;
  return 1 + check(node->left) + check(node->right);
}

static void release(struct node *node) {
  if (node->left) {
    release(node->left);
    release(node->right);
  }
  free(node);
}

int main(int argc, char **argv) {
  long max_depth = argc > 1 ? atol(argv[1]) : 21;
  if (max_depth < 6)
    max_depth = 6;
  struct node *stretch = make(max_depth + 1);
  printf("%ld %ld\n", max_depth + 1, check(stretch));
  release(stretch);
  struct node *long_lived = make(max_depth);
  for (long depth = 4; depth <= max_depth; depth += 2) {
    /* Each step makes trees about four times larger and four times fewer: at 21, depth 4 builds
       2^21 trees of 31 nodes. */
    long iterations = 1L << (max_depth - depth + 4), total = 0;
    for (long i = 0; i < iterations; ++i) {
      struct node *tree = make(depth);
      total += check(tree);
      release(tree);
    }
    printf("%ld %ld %ld\n", iterations, depth, total);
  }
  printf("%ld %ld\n", max_depth, check(long_lived));
  release(long_lived);
  return 0;
}
