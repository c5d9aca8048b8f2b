// Errors of compile-time lists and their operators.
// RUN: zarn-opt -allow-unregistered-dialect %s -split-input-file -verify-diagnostics

// expected-error@+1 {{expected a trailing type}}
"test.op"() {a = #brox.param_list<>} : () -> ()

// -----

// expected-error@+1 {{invalid kind of type specified}}
"test.op"() {a = #brox.param_list<> : i32} : () -> ()

// -----

// expected-error@+1 {{mismatch between reduce base value type and output type, expected output type: i32, got: index}}
"test.op"() {r = #brox.param_list.reduce<0 : index, #brox.unknown : !brox.param_list<index>, #brox.unknown : !brox.generator<<index, !brox.param_list<index>, index>index>> : i32} : () -> ()

// -----

// Without a written type the accumulator is none.
// expected-error@+1 {{mismatch between reduce base value type and output type, expected output type: none, got: index}}
"test.op"() {r = #brox.param_list.reduce<0 : index, #brox.unknown : !brox.param_list<index>, #brox.unknown : !brox.generator<<index, !brox.param_list<index>, index>index>>} : () -> ()

// -----

// expected-error@+1 {{failed to parse BROX_ParamListReduceAttr parameter 'generator' which is to be a `TypedAttr`}}
"test.op"() {r = #brox.param_list.reduce<0 : index, #brox.unknown : !brox.param_list<index>, unit> : index} : () -> ()

// -----

// expected-error@+1 {{expected a GeneratorAttr that takes 3 argument}}
"test.op"() {r = #brox.param_list.reduce<0 : index, #brox.unknown : !brox.param_list<index>, #brox.unknown : !brox.generator<<index, index>index>> : index} : () -> ()

// -----

// expected-error@+1 {{expected a GeneratorAttr that takes [index ,!brox.param_list<index>, index] for the mapper, but got [index, i32, index]}}
"test.op"() {r = #brox.param_list.reduce<0 : index, #brox.unknown : !brox.param_list<index>, #brox.unknown : !brox.generator<<index, i32, index>index>> : index} : () -> ()

// -----

// expected-error@+1 {{expected an input of variadic type and a GeneratorAttr for the mapper}}
"test.op"() {r = #brox.param_list.reduce<0 : index, 1 : index, #brox.unknown : !brox.generator<<index, i32, index>index>> : index} : () -> ()

// -----

// expected-error@+1 {{expected 'index' type for count, got: i32}}
"test.op"() {t = #brox.param_list.tabulate<3 : i32, #brox.unknown : !brox.generator<<index>i32>> : !brox.param_list<i32>} : () -> ()

// -----

// expected-error@+1 {{expected generator to have GeneratorType, got: i32}}
"test.op"() {t = #brox.param_list.tabulate<3 : index, 1 : i32> : !brox.param_list<i32>} : () -> ()

// -----

// expected-error@+1 {{expected generator to take single index parameter, got 2 parameter(s)}}
"test.op"() {t = #brox.param_list.tabulate<3 : index, #brox.unknown : !brox.generator<<index, index>i32>> : !brox.param_list<i32>} : () -> ()

// -----

// expected-error@+1 {{expected generator body type to match variadic element type: i32, got: i64}}
"test.op"() {t = #brox.param_list.tabulate<3 : index, #brox.unknown : !brox.generator<<index>i64>> : !brox.param_list<i32>} : () -> ()

// -----

// expected-error@+1 {{tabulate count 1048577 exceeds the limit of 1048576 elements; build a shorter list}}
"test.op"() {t = #brox.param_list.tabulate<1048577 : index, #brox.unknown : !brox.generator<<index>i32>> : !brox.param_list<i32>} : () -> ()

// -----

// expected-error@+1 {{failed to parse BROX_ParamListTabulateAttr parameter 'count' which is to be a `TypedAttr`}}
"test.op"() {t = #brox.param_list.tabulate<unit, #brox.unknown : !brox.generator<<index>i32>> : !brox.param_list<i32>} : () -> ()

// -----

// expected-error@+1 {{expected a 'variadic' type for the count, got: index}}
"test.op"() {s = #brox.param_list.size<1> : index} : () -> ()

// -----

// expected-error@+1 {{expected a 'variadic' type for the variadic operand, got: index}}
"test.op"() {g = #brox.param_list.get<1, 0> : index} : () -> ()

// -----

// expected-error@+1 {{expected a trailing type}}
"test.op"() {g = #brox.param_list.get<#brox.unknown : !brox.param_list<index>, 0>} : () -> ()

// -----

// expected-error@+1 {{expected to concat a variadic of variadic values}}
"test.op"() {k = #brox.param_list.concat<1 : index> : !brox.param_list<index>} : () -> ()

// -----

// expected-error@+1 {{mismatch between variadics to concatenate and output type, expected output type: !brox.param_list<i32>, got:!brox.param_list<index>}}
"test.op"() {k = #brox.param_list.concat<#brox.unknown : !brox.param_list<!brox.param_list<index>>> : !brox.param_list<i32>} : () -> ()
