/* Defines the same strong symbol as answer.c, with another value. */
long answer(void) { return 7; }
