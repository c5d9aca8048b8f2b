// A pass before lower-lit that asked for the module's symbol table leaves
// it cached; lower-lit renews every symbol, so a pass after it in the same
// pass manager must see the new ones. Dead-symbol elimination keeps what
// the exported entry reaches.
// RUN: zarn-opt %s --pass-pipeline='builtin.module(lower-semantic-cf,check-lifetimes,lower-lit,eliminate-dead-symbols)' | FileCheck %s

// CHECK-DAG: brox.generator @"hello::main()"()
// CHECK-DAG: brox.generator export @"hello::main"(
// CHECK-DAG: brox.generator @"std::builtin::_startup::__wrap_and_execute_main[fn](si32,index)"<main_fn
module {
  lit.file_module @hello {
    lit.fn @"main()"() -> !brox.none attributes {sourceName = "main", specialFnKind = 0 : i8} {
      %none = brox.param.constant: none = <#brox.none>
      lit.return %none : !brox.none
      lit.end_fn
    }
    lit.fn export @main(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) cabi -> !brox.scalar<si32> attributes {linkageName = #brox.linkage_name<"main" : !brox.string, false> : !brox.string, sourceName = "__zarn_main_prototype"} {
      %0 = lit.call @std::@builtin::@_startup::@"__wrap_and_execute_main[fn](si32,index)"<:!brox.generator<<>!lit.fn<() -> !brox.none> metadata #brox.pog_list<[]>> @hello::@"main()">(%argc, %argv) : !brox.generator<<>!lit.fn<("argc": !brox.scalar<si32>, "argv": !brox.scalar<index>) -> !brox.scalar<si32>> metadata #brox.pog_list<[]>>
      lit.return %0 : !brox.scalar<si32>
      lit.end_fn
    }
  }
  lit.package @std {
    lit.package @builtin {
      lit.file_module @_startup {
        lit.fn @"__wrap_and_execute_main[fn](si32,index)"<main_fn: !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>>(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) -> !brox.scalar<si32> attributes {sourceName = "__wrap_and_execute_main"} {
          lit.return %argc : !brox.scalar<si32>
          lit.end_fn
        }
      }
    }
  }
}

