// Code a value may reach after the call: a local function whose address the
// function named by PICK returns, or a variable that `bump` changes.
#ifdef PICK
__attribute__((noinline)) static long twice(long x) { return 2 * x; }

long (*PICK(void))(long) { return twice; }
#else
static long count;

long bump(void) { return ++count; }
#endif
