/* Calls the host symbol PROBED; built once for each name a filter judges. */
long PROBED(void);
long probe(void) { return PROBED(); }
