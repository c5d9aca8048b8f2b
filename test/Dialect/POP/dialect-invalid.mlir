// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// The dialect registers no operation yet and admits none it does not know.
// expected-error @+1 {{unregistered operation 'pop.add' found in dialect ('pop') that does not allow unknown operations}}
"pop.add"() : () -> ()
