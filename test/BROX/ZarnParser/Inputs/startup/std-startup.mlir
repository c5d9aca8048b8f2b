// The start-up module of the standard library as far as the export of
// `main` needs it: the prototype of the C entry point, and the two wrappers
// that run the user's `main`, which each takes as its one compile-time
// parameter, with the prototype's arguments and result.
module {
  lit.package @std {
    lit.package @builtin {
      lit.file_module @_startup {
        lit.fn @"__zarn_main_prototype(si32,index)"(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) -> !brox.scalar<si32> attributes {sourceName = "__zarn_main_prototype"} {
          lit.return %argc : !brox.scalar<si32>
          lit.end_fn
        }
        lit.fn @"__wrap_and_execute_main[fn](si32,index)"<main_fn: !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>>(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) -> !brox.scalar<si32> attributes {sourceName = "__wrap_and_execute_main"} {
          lit.return %argc : !brox.scalar<si32>
          lit.end_fn
        }
        lit.fn @"__wrap_and_execute_raising_main[fn](si32,index)"<main_fn: !brox.generator<<>!lit.fn<(!lit.ref<i64, mut #lit.any.origin> byref_error) throws -> ()> metadata #brox.pog_list<[]>>>(%argc: !brox.scalar<si32>, %argv: !brox.scalar<index>) -> !brox.scalar<si32> attributes {sourceName = "__wrap_and_execute_raising_main"} {
          lit.return %argc : !brox.scalar<si32>
          lit.end_fn
        }
      }
    }
  }
}
