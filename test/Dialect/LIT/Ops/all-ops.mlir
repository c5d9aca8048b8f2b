// All 57 lit operations: the 56 that can stand in valid IR in one module,
// which text, the generic form and bytecode read back to the same module,
// printing being a fixed point. (`lit.unbound_region` never verifies: the
// parser erases it; all-ops-unbound-region.mlir reads it back on its own.)
// RUN: zarn-opt %s > %t.text
// RUN: zarn-opt %t.text | diff %t.text -
// RUN: zarn-opt -mlir-print-op-generic %s | zarn-opt | diff %t.text -
// RUN: zarn-opt -emit-bytecode %s | zarn-opt | diff %t.text -
// RUN: zarn-opt -emit-bytecode %s | zarn-opt -emit-bytecode | zarn-opt -mlir-print-op-generic | zarn-opt | diff %t.text -
// RUN: FileCheck %s < %t.text

// CHECK-DAG: lit.alias.decl
// CHECK-DAG: lit.async.call
// CHECK-DAG: lit.bind_params
// CHECK-DAG: lit.break
// CHECK-DAG: lit.call @
// CHECK-DAG: lit.call_indirect
// CHECK-DAG: lit.continue
// CHECK-DAG: lit.end_fn
// CHECK-DAG: lit.error_return
// CHECK-DAG: lit.extension.decl
// CHECK-DAG: lit.file_module
// CHECK-DAG: lit.fn @
// CHECK-DAG: lit.import @
// CHECK-DAG: lit.loop {
// CHECK-DAG: lit.loop.break.else
// CHECK-DAG: lit.loop.continue
// CHECK-DAG: lit.loop.yield
// CHECK-DAG: lit.package
// CHECK-DAG: lit.raise
// CHECK-DAG: lit.ref.pack.create
// CHECK-DAG: lit.ref.pack.extract
// CHECK-DAG: lit.ref.pack.from_pointer_pack
// CHECK-DAG: lit.memcpy
// CHECK-DAG: lit.materialize_into
// CHECK-DAG: lit.ownership.use
// CHECK-DAG: lit.ownership.mark_initialized
// CHECK-DAG: lit.ownership.mark_consumed
// CHECK-DAG: lit.ownership.mark_destroyed
// CHECK-DAG: lit.zarn.version.major
// CHECK-DAG: lit.zarn.version.minor
// CHECK-DAG: lit.zarn.version.patch
// CHECK-DAG: lit.ref.load
// CHECK-DAG: lit.load.consume
// CHECK-DAG: lit.ref.store
// CHECK-DAG: lit.ref.immut
// CHECK-DAG: lit.ref.upcast
// CHECK-DAG: lit.ref.from_pointer %
// CHECK-DAG: lit.ref.from_pointer.repl
// CHECK-DAG: lit.ref.to_pointer
// CHECK-DAG: lit.ref.from_brox_ptr
// CHECK-DAG: lit.ref.to_brox_ptr
// CHECK-DAG: lit.return
// CHECK-DAG: lit.struct.decl
// CHECK-DAG: lit.struct.field
// CHECK-DAG: lit.ref.struct.ger
// CHECK-DAG: lit.struct.extract
// CHECK-DAG: lit.struct.insert
// CHECK-DAG: lit.trait.decl
// CHECK-DAG: lit.try "L"
// CHECK-DAG: lit.try.raise
// CHECK-DAG: lit.try.yield
// CHECK-DAG: lit.unresolved_import
// CHECK-DAG: lit.unresolved_wildcard_import
// CHECK-DAG: lit.var.decl
// CHECK-DAG: lit.var.lifetime.end
// CHECK-DAG: lit.var.lifetime.start

lit.package @app {
  lit.file_module @shapes {
    lit.unresolved_import <0, ["std", "io"]> -> @print as @p
    lit.unresolved_wildcard_import from <0, ["std"]>
    lit.import @io path <0, ["std", "io"]> {
    }
    lit.trait.decl @Sized<Self: !lit.trait<@AnyType, @Sized>>(!lit.trait<@AnyType, @Sized>) memory_only attributes {
        immediateParents = #brox<trait_symbols[<@AnyType>]>} {
      lit.alias.decl Width: i64 {defaultedAssociatedAlias}
    }
    lit.struct.decl @Pair<T: !brox.type>(!lit.trait<@Sized>) register_passable {
      lit.alias.decl Width: i64 = <64> {inheritedFrom = #brox.trait_symbol<@Sized>}
      lit.struct.field first : !brox.param<T>
      lit.struct.field second : !brox.param<T>
    }
    lit.extension.decl @PairExt<T: !brox.type> attributes {targetStructName = "Pair", targetStruct = @Pair} {
      lit.alias.decl Count = <2>
    }

    lit.fn @loops(%c: !brox.scalar<bool>) throws {
      %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
      lit.var.lifetime.start %x : <i32, mut x_o>
      lit.loop {
        hlcf.if %c {
          hlcf.yield
        } else {
          lit.loop.break.else
        }
        lit.break
        lit.loop.continue
      } else {
        lit.continue
        lit.loop.yield
      }
      lit.var.lifetime.end %x : !lit.ref<i32, mut x_o>
      lit.raise
      lit.return
      lit.end_fn
    }

    lit.fn @calls(%a: index, %f: !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>, %g: !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>) -> index {
      %r = lit.call @callee(%a) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
      %i = lit.call_indirect notail %f(%r) : !brox.generator<<>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[]>>
      %c = lit.async.call [!brox.generator<<>!lit.fn<("x": index, "y": index) throws|async -> index> metadata #brox.pog_list<[]>>: #brox.param.decl.ref<"k"> : !brox.generator<<>!lit.fn<("x": index, "y": index) throws|async -> index> metadata #brox.pog_list<[]>>](%i)
      %b = lit.bind_params %g : !brox.generator<<index, index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"N", pos_or_kw, not_vararg>, <"M", pos_or_kw, not_vararg>]>>, 4 to !brox.generator<<index>!lit.fn<("x": index) -> index> metadata #brox.pog_list<[<"M", pos_or_kw, not_vararg>]>>
      lit.return %i : index
      lit.end_fn
    }

    lit.fn @error_exit(%e: !brox.scalar<index>) -> !brox.scalar<index> {
      lit.error_return %e : !brox.scalar<index>
    }

    lit.fn @refs(%s: !lit.ref<i32, mut s_o, 1>, %a: !lit.ref<i32, mut a_o>, %p: !brox.pointer<i32>, %q: !brox.pointer<f64, 3>) {
      %x = lit.var.decl "x" var : !lit.ref<i32, mut x_o>
      %v = lit.ref.load %x : !lit.ref<i32, mut x_o>
      %m = lit.load.consume %s : !lit.ref<i32, mut s_o, 1>
      lit.ref.store %v, %x : <i32, mut x_o>
      %i = lit.ref.immut %x : <i32, mut x_o>
      %u = lit.ref.upcast %a : <i32, mut a_o> -> <i32, mut #lit.any.origin>
      %f = lit.ref.from_pointer %q start_uninit end_uninit : <f64, imm q_o, 3>
      %r = lit.ref.from_pointer.repl %p : <i32, mut #lit.any.origin> {name = "result"}
      %t = lit.ref.to_pointer %f : <f64, imm q_o, 3>
      %b = lit.ref.from_brox_ptr %p : <i32> -> <f32, imm #lit.any.origin>
      %c = lit.ref.to_brox_ptr %u : <i32, mut #lit.any.origin> -> !brox.pointer<i8, nonnull>
      lit.return
      lit.end_fn
    }

    lit.fn @packs(%a: !lit.ref<i32, mut *"a">, %b: !lit.ref<i64, mut *"a">, %s: !brox.struct<(!brox.pointer<i32>, !brox.pointer<i64>)>, %i: !brox.scalar<index>) {
      %p = lit.ref.pack.create(%a, %b) : !lit.ref.pack<:param_list<type> [i32, i64], mut *"a">
      %e = lit.ref.pack.extract %p[1] : <:param_list<type> [i32, i64], mut *"a">
      %f = lit.ref.pack.from_pointer_pack %s : <(!brox.pointer<i32>, !brox.pointer<i64>)> -> <:param_list<type> [i32, i64], mut *"a">
      lit.memcpy %a, %a : <i32, mut *"a"> -> !lit.ref<i32, mut *"a">
      lit.materialize_into %a[7 : i32] : <i32, mut *"a">
      lit.ownership.use %a : !lit.ref<i32, mut *"a">
      lit.ownership.use %i : !brox.scalar<index>
      lit.ownership.mark_initialized %a : !lit.ref<i32, mut *"a">
      lit.ownership.mark_consumed %a : <i32, mut *"a">
      lit.ownership.mark_destroyed %a : <i32, mut *"a">
      %0 = "lit.zarn.version.major"() : () -> !brox.scalar<index>
      %1 = "lit.zarn.version.minor"() : () -> !brox.scalar<index>
      %2 = "lit.zarn.version.patch"() : () -> !brox.scalar<index>
      lit.ownership.use %0 : !brox.scalar<index>
      lit.ownership.use %1 : !brox.scalar<index>
      lit.ownership.use %2 : !brox.scalar<index>
      lit.return
      lit.end_fn
    }

    lit.fn @tries(%a: index) {
      %r = lit.try "L" -> index {
        lit.try.raise "L" %a : index
      } except (%e: index) {
        lit.try.yield %e : index
      } else (%v: index) {
        lit.try.yield %v : index
      }
      lit.end_fn
    }
  }
}

// Field references find their struct declarations from the top.
lit.struct.decl @S {
  lit.struct.field a : i32
  lit.struct.field b : i64
}
lit.fn @fields(%r: !lit.ref<!lit.struct<@S>, mut r_o>, %s: !lit.struct<@S>, %v: i32) {
  %0 = lit.ref.struct.ger %r[b] : <!lit.struct<@S>, mut r_o> -> i64
  %1 = lit.struct.extract %s[a] : i32 from !lit.struct<@S>
  %2 = lit.struct.insert %v, %s[a] : i32 into !lit.struct<@S>
  lit.return
  lit.end_fn
}
