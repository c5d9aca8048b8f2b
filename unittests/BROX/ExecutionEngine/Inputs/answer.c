/* The first cell: defines a function the second one calls. */
long answer(void) { return 42; }
