// Compile-time lists and their operators read, fold where their operands
// are literal, print, and read back the same (also through bytecode).
// RUN: zarn-opt -allow-unregistered-dialect %s | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect %s | zarn-opt -allow-unregistered-dialect | FileCheck %s
// RUN: zarn-opt -allow-unregistered-dialect -emit-bytecode %s | zarn-opt -allow-unregistered-dialect | FileCheck %s

// Elements read against the element type; a list of lists nests brackets.
// CHECK: a = #brox.param_list<> : !brox.param_list<index>, b = #brox.param_list<1, 2, 3> : !brox.param_list<index>, c = #brox.param_list<[1], []> : !brox.param_list<param_list<index>>
"test.op"() {a = #brox.param_list<> : !brox.param_list<index>, b = #brox.param_list<1, 2, 3> : !brox.param_list<index>, c = #brox.param_list<[1], []> : !brox.param_list<!brox.param_list<index>>} : () -> ()

// An access in range is the element; out of range it stays. A size read
// from text stays a size.
// The list operand is a colon-typed value: its type, then the value.
// CHECK: g = 2 : index, g2 = #brox.param_list.get<:param_list<index> [1, 2], 5> : index, g3 = #brox.param_list.get<:param_list<index> [1, 2], -1> : index, g4 = #brox.param_list.get<:param_list<index> [1, 2], i> : index, s = #brox.param_list.size<:param_list<index> [1, 2]> : index, s2 = #brox.param_list.size<:param_list<index> xs> : index
"test.op"() {s = #brox.param_list.size<:param_list<index> [1, 2]> : index, g = #brox.param_list.get<:param_list<index> [1, 2], 1> : index, g2 = #brox.param_list.get<:!brox.param_list<index> #brox.param_list<1, 2> : !brox.param_list<index>, 5> : index, g3 = #brox.param_list.get<:param_list<index> [1, 2], -1> : index, g4 = #brox.param_list.get<:param_list<index> [1, 2], #brox.param.decl.ref<"i"> : index> : index, s2 = #brox.param_list.size<:param_list<index> #brox.param.decl.ref<"xs"> : !brox.param_list<index>> : index} : () -> ()

// Literal lists of literal lists concatenate; anything symbolic keeps it.
// CHECK: k = #brox.param_list<1, 2, 3> : !brox.param_list<index>, k2 = #brox.param_list.concat<#brox.param_list<[1], *?> : !brox.param_list<param_list<index>>> : !brox.param_list<index>, k3 = #brox.param_list<> : !brox.param_list<index>
"test.op"() {k = #brox.param_list.concat<#brox.param_list<[1], [2, 3]> : !brox.param_list<!brox.param_list<index>>> : !brox.param_list<index>, k2 = #brox.param_list.concat<#brox.param_list<[1], #brox.unknown : !brox.param_list<index>> : !brox.param_list<!brox.param_list<index>>> : !brox.param_list<index>, k3 = #brox.param_list.concat<#brox.param_list<> : !brox.param_list<!brox.param_list<index>>> : !brox.param_list<index>} : () -> ()

// A tabulation of zero elements is the empty list; of three it stays.
// CHECK: t = #brox.param_list<> : !brox.param_list<i32>, t3 = #brox.param_list.tabulate<3 : index, #brox.unknown : !brox.generator<<index>i32>> : !brox.param_list<i32>
"test.op"() {t = #brox.param_list.tabulate<0 : index, #brox.unknown : !brox.generator<<index>i32>> : !brox.param_list<i32>, t3 = #brox.param_list.tabulate<3 : index, #brox.unknown : !brox.generator<<index>i32>> : !brox.param_list<i32>} : () -> ()

// CHECK: r = #brox.param_list.reduce<0 : index, #brox.param_list<1, 2> : !brox.param_list<index>, #brox.unknown : !brox.generator<<index, param_list<index>, index>index>> : index
"test.op"() {r = #brox.param_list.reduce<0 : index, #brox.param_list<1, 2> : !brox.param_list<index>, #brox.unknown : !brox.generator<<index, !brox.param_list<index>, index>index>> : index} : () -> ()
