// A top-level function that is no thunk.
module {
  lit.package @pkg {
  }
  lit.fn @f() attributes {sourceName = "f"} {
    lit.end_fn
  }
}
