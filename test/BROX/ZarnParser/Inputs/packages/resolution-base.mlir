// A package of one module whose declarations refer to each other by
// symbol: a struct with a field, a conformance and a method, structs with
// parameters, a trait, an extension, functions and an alias.
module {
  lit.package @base {
    lit.file_module @shapes {
      lit.struct.decl @Point {
        lit.struct.field x : i32
        brox.conformance @base::@shapes::@Drawable {
          brox.witness "draw" : !brox.generator<() -> ()> = #brox.symbol.constant<@base::@shapes::@Point::@draw_impl> : !brox.generator<() -> ()>
        }
        lit.fn @draw_impl() attributes {sourceName = "draw"} {
          lit.end_fn
        }
      }
      lit.struct.decl @Box<T: !brox.type> {
      }
      lit.struct.decl @Made<U: !brox.type> attributes {synthetic} {
      }
      lit.trait.decl @Drawable<Self: !lit.trait<@base::@shapes::@Drawable>>(!lit.trait<@base::@shapes::@Drawable>) {
        lit.fn @draw() attributes {sourceName = "draw"} {
          lit.end_fn
        }
      }
      lit.extension.decl @PointExt attributes {targetStruct = @base::@shapes::@Point, targetStructName = "Point"} {
        lit.fn @norm() attributes {sourceName = "norm"} {
          lit.end_fn
        }
      }
      lit.fn @"area`1"() attributes {sourceName = "area"} {
        lit.end_fn
      }
      lit.fn @unused() attributes {sourceName = "unused"} {
        lit.end_fn
      }
      lit.alias.decl Width = <4>
    }
  }
}
