/* The second cell: calls a function the first one defines. */
long answer(void);
long call_answer(void) { return answer() + 1; }
