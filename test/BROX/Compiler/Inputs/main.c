/* Folds the results of four functions defined elsewhere into the exit status. */
int sum_squares(int, int);
int count(int);
int count_twice(int);
int letter(long);
int main(void) {
  int total = sum_squares(3, 4); /* 25 */
  total += count(1);             /* 1 */
  total += count_twice(2);       /* 5 */
  total += letter(1) - 'a';      /* 'e' - 'a' = 4 */
  return total;                  /* 35 */
}
