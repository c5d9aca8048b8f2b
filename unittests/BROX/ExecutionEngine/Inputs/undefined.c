/* Needs a symbol nobody defines, so linking it fails. */
long nowhere_defined(void);
long call_nowhere(void) { return nowhere_defined(); }
