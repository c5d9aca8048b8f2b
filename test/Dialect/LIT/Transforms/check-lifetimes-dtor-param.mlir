// A value of a parameter type bounded by traits that are not all linear is
// destroyed through the witness of `__deinit__` of the standard library's
// Deinitable for the parameter.
// RUN: zarn-opt %s --lower-semantic-cf --check-lifetimes | FileCheck %s

// CHECK-LABEL: lit.fn @bounded<
// CHECK-NEXT:    %[[T:.*]] = lit.var.decl "__dtor_tmp__0" imp
// CHECK-NEXT:    lit.var.lifetime.start %[[T]]
// CHECK-NEXT:    lit.ref.store %t, %[[T]]
// CHECK-NEXT:    lit.call[{{.*}}#brox.get_witness<:!Plain T, @std::@prelude::@Deinitable, "__deinit__">][mut *"__dtor_tmp__`0"](%[[T]])
// CHECK-NEXT:    lit.var.lifetime.end %[[T]]
// CHECK-NEXT:    brox.return
lit.package @std {
  lit.file_module @prelude {
    lit.trait.decl @Deinitable<Self: !lit.trait<@std::@prelude::@Deinitable>>(!lit.trait<@std::@prelude::@Deinitable>) memory_only {
      lit.fn @__deinit__[mut a](%self: !lit.ref<!brox.param<:!lit.trait<@std::@prelude::@Deinitable> Self>, mut a> deinit_mem) -> !brox.none attributes {specialFnKind = 5 : i8} {
        lit.ownership.mark_destroyed %self : <!brox.param<:!lit.trait<@std::@prelude::@Deinitable> Self>, mut a>
        %n = brox.param.constant: none = <#brox.none>
        lit.return %n : !brox.none
        lit.end_fn
      }
    }
  }
}
lit.file_module @m {
  lit.trait.decl @Plain<Self: !lit.trait<@m::@Plain>>(!lit.trait<@m::@Plain>) memory_only {
  }
}
lit.fn @bounded<T: !lit.trait<@m::@Plain>>(%t: !brox.param<:!lit.trait<@m::@Plain> T> owned) {
  lit.return
  lit.end_fn
}
