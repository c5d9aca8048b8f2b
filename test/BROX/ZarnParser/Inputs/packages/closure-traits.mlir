// A package as the package writer stores it; a seed of the zarn-package
// fuzz target.
module {
  lit.package @closures {
  }
  lit.trait.decl @Closure<Self: !lit.trait<@Closure>>(!lit.trait<@Closure>) attributes {closureSignature = !brox.generator<<>!lit.fn<() -> ()> metadata #brox.pog_list<[]>>} {
    lit.fn @call() attributes {sourceName = "__call__"} {
      lit.end_fn
    }
  }
  lit.trait.decl @NoMethods<Self: !lit.trait<@NoMethods>>(!lit.trait<@NoMethods>) attributes {closureSignature = !brox.generator<<>!lit.fn<(index) -> ()> metadata #brox.pog_list<[]>>} {
  }
  lit.trait.decl @Plain {
  }
  lit.trait.decl @NoSelf attributes {closureSignature = !brox.generator<<>!lit.fn<(i1) -> ()> metadata #brox.pog_list<[]>>} {
    lit.fn @call() attributes {sourceName = "__call__"} {
      lit.end_fn
    }
  }
}
