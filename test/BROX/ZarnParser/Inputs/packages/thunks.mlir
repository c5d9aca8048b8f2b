// A package as the package writer stores it; a seed of the zarn-package
// fuzz target.
module {
  lit.package @pkg {
    lit.file_module @m {
    }
  }
  lit.fn @thunk_a() attributes {sourceName = "thunk_a", thunkKey = 1 : i64} {
    lit.end_fn
  }
  lit.fn @thunk_b() attributes {sourceName = "thunk_b", thunkKey = 2 : i64} {
    lit.end_fn
  }
}
