// An exported function named by ENTRY that calls a local helper kept out of
// line, which returns the address of a constant: the same helper in each
// object compiled from this file.
__attribute__((noinline)) static const char *greeting(long n) {
  return n ? "a greeting the helper returns" : "none";
}

const char *ENTRY(long n) { return greeting(n); }
