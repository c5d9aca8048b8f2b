// An exported function that returns the address of a constant of its own.
const char *keeps(void) { return "a constant whose address outlives the code"; }
