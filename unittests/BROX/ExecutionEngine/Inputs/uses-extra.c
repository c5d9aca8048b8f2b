/* Multiplies a value that extra.c defines: 7 * 6 is 42. */
long extra_value(void);
long call_extra(void) { return extra_value() * 6; }
