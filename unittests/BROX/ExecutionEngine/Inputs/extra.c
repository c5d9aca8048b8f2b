/* An extra shared library whose symbols join "$compilerrt-lib". */
long extra_value(void) { return 7; }
