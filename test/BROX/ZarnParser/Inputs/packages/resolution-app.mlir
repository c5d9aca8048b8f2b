// A package that depends on `base` and names its declarations from a
// function signature and body.
module {
  lit.package @app attributes {dependencies = #brox<link.dependencies[@base]>} {
    lit.file_module @main {
      lit.fn @use(%p: !lit.struct<@base::@shapes::@Point>) attributes {sourceName = "use"} {
        "test.call"() {callee = #brox.symbol.constant<@base::@shapes::@"area`1"> : !brox.generator<() -> ()>, type = !lit.meta<!lit.struct<@base::@shapes::@Box>>, module = #brox.symbol.constant<@base::@shapes> : !brox.generator<() -> ()>} : () -> ()
        lit.end_fn
      }
      lit.fn @idle() attributes {sourceName = "idle"} {
        lit.end_fn
      }
    }
  }
}
