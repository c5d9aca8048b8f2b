// RUN: zarn-opt -allow-unregistered-dialect -split-input-file -verify-diagnostics %s

// The dialect admits no operation it does not know.
// expected-error @+1 {{unregistered operation 'pop.frobnicate' found in dialect ('pop') that does not allow unknown operations}}
"pop.frobnicate"() : () -> ()
