// RUN: zarn-opt %s --elaborate-generators | FileCheck %s

// Compile-time queries answered by the evaluator while an instance is made:
// defines of the module's environment, strings, the address of a string's
// bytes, text read back from that memory, names of functions and types.

// CHECK:      #[[ABC:.*]] = #interp.memory_handle<1, "0x61626300">
// CHECK:      #[[EMPTY:.*]] = #interp.memory_handle<1, "0x">
// CHECK-LABEL: module attributes
// CHECK-SAME:    brox.env = #brox.env<{A = "b=c" : !brox.string, FOO, N = 42 : index}>
module attributes {brox.env = #brox.env<{A = "b=c" : !brox.string, FOO, N = 42 : index}>, Q.target_info = #Q.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-m:e-i64:64-n8:16:32:64-S128", index_bit_width = 64>} {
  // A struct generator named in a type becomes an instance of its own.
  // CHECK:      brox.struct.instance @"S,N=4" = struct_inst<"S">
  brox.struct.generator @S<N: index> = !brox.struct_inst<"S"> {
  }
  brox.generator @named() {
    brox.return
  }
  // CHECK:      brox.func export @main() {
  brox.generator export @main() {
    // CHECK-NEXT: brox.param.constant: string = <"b=c">
    %e = brox.param.constant : !brox.string = <#brox.param.expr<get_env, "A" : !brox.string> : !brox.string>
    // CHECK-NEXT: brox.param.constant = <42>
    %n = brox.param.constant = <#brox.param.expr<get_env, "N" : !brox.string> : index>
    // A define that exists, and one that does not.
    // CHECK-NEXT: brox.param.constant: i1 = <1>
    %f = brox.param.constant : i1 = <#brox.param.expr<get_env, "FOO" : !brox.string> : i1>
    // CHECK-NEXT: brox.param.constant: i1 = <0>
    %g = brox.param.constant : i1 = <#brox.param.expr<get_env, "BAR" : !brox.string> : i1>
    // zarn-opt compiles for the host, with no accelerator named.
    // CHECK-NEXT: brox.param.constant: i1 = <0>
    %x = brox.param.constant : i1 = <#brox.param.expr<cross_compilation> : i1>
    // CHECK-NEXT: brox.param.constant: string = <"">
    %a = brox.param.constant : !brox.string = <#brox.param.expr<accelerator_arch> : !brox.string>
    // CHECK-NEXT: brox.param.constant: string = <"abcd">
    %s = brox.param.constant : !brox.string = <#brox.param.expr<str_concat, "ab" : !brox.string, "cd" : !brox.string> : !brox.string>
    // CHECK-NEXT: brox.param.constant: string = <"7 : index">
    %t = brox.param.constant : !brox.string = <#brox.param.expr<attr_to_str, 7 : index> : !brox.string>
    // CHECK-NEXT: brox.param.constant: string = <"named">
    %l = brox.param.constant : !brox.string = <#brox.get_linkage_name<#brox.param.expr<current_target> : !brox.target, #brox.symbol.constant<@named> : !brox.generator<() -> ()>> : !brox.string>
    // CHECK-NEXT: brox.param.constant: string = <"S[4]">
    %ty = brox.param.constant : !brox.string = <#brox.get_type_name<#brox.genref<@S<4>> : !brox.type, #brox<simd false> : !brox.scalar<bool>> : !brox.string>
    // Four bytes with the terminator; the empty text maps none.
    // CHECK-NEXT: brox.param.materialize: pointer<i8> = <#interp.memref<{[(#[[ABC]], const_global
    %p = brox.param.materialize : !brox.pointer<i8> = <#brox.param.expr<string_address, "abc" : !brox.string> : !brox.pointer<i8>>
    // CHECK-NEXT: brox.param.materialize: pointer<i8> = <#interp.memref<{[(#[[EMPTY]], const_global
    %q = brox.param.materialize : !brox.pointer<i8> = <#brox.param.expr<string_address, "" : !brox.string> : !brox.pointer<i8>>
    // The bytes at a string's address read back: all of the first part,
    // two bytes of the second.
    // CHECK-NEXT: brox.param.constant: string = <"heyyo">
    %d = brox.param.constant : !brox.string = <#brox.param.expr<data_to_str, #brox.struct<#brox.param.expr<string_address, "hey" : !brox.string>, 3> : !brox.struct<(!brox.pointer<i8>, index)>, #brox.param_list<#brox.struct<#brox.param.expr<string_address, "you" : !brox.string>, 2> : !brox.struct<(!brox.pointer<i8>, index)>> : !brox.param_list<!brox.struct<(!brox.pointer<i8>, index)>>> : !brox.string>
    brox.return
  }
}
