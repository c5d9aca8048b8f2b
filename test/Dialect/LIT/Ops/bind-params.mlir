// lit.bind_params: bound and unbound entries, an empty binding and masks,
// read back from text, the generic form and bytecode.
// RUN: zarn-opt %s | FileCheck %s
// RUN: zarn-opt %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | FileCheck %s
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt | FileCheck %s

// CHECK-LABEL: lit.fn @binds(
lit.fn @binds(%g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) {
  // CHECK: lit.bind_params %{{.*}} : {{.*}}, 4 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  %b = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  // An unbound entry leaves its input open.
  // CHECK: lit.bind_params %{{.*}} : {{.*}}, ?, 5 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>]>>
  %u = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, #brox.unbound, 5 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>]>>
  // Binding nothing keeps the generator.
  // CHECK: lit.bind_params %{{.*}} : {{.*}} to !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>
  %n = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>> to !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>
  // A present but empty mask reads back present.
  // CHECK: lit.bind_params %{{.*}} : {{.*}}, 4 | "" {note} to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  %m = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 | "" {note} to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
  lit.end_fn
}
