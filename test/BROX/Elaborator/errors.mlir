// RUN: not zarn-opt %s --elaborate-generators -split-input-file -allow-unregistered-dialect 2>&1 | FileCheck %s
// RUN: not zarn-opt %s --elaborate-generators=error-verbose=no-params -split-input-file -allow-unregistered-dialect 2>&1 | FileCheck %s --check-prefix=NOPARAMS

// A failed constraint fails its instance; the user's call names the
// parameter values, and the root reports the chain.

// CHECK:      :[[# @LINE + 10]]:1: error: function instantiation failed
// CHECK-NEXT: brox.generator export @main
// CHECK:      :[[# @LINE + 11]]:3: note: call expansion failed with parameter value(s): ("N": 5)
// CHECK:      :[[# @LINE + 3]]:1: note: function instantiation failed
// CHECK:      :[[# @LINE + 3]]:3: note: constraint failed: N must be below 3
// NOPARAMS:   note: call expansion failed{{$}}
brox.generator @checked<N: index>() {
  brox.param.assert <#brox.param.expr<lt, #brox.param.decl.ref<"N"> : index, 3 : index> : !brox.scalar<bool>>, "N must be below 3"
  brox.return
}
brox.generator export @main() {
  // A true condition is removed; its instance is fine.
  brox.call @checked<1>() : () -> ()
  brox.call @checked<5>() : () -> ()
  brox.return
}

// -----

// A rebind between types that differ once parameters are known; the
// rebind between equal ones is removed.

// CHECK:      error: function instantiation failed
// CHECK:      note: call expansion failed with parameter value(s): ("N": 1)
// CHECK:      note: function instantiation failed
// CHECK:      :[[# @LINE + 2]]:8: note: error: rebind input type 'i32' does not match result type 'i64'
brox.generator @cast<N: index>(%a: i32) {
  %r = brox.rebind %a : i32 to !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64, i32], N>>
  brox.return
}
brox.generator export @main(%a: i32) {
  brox.call @cast<0>(%a) : (i32) -> ()
  brox.call @cast<1>(%a) : (i32) -> ()
  brox.return
}

// -----

// A callee that names nothing is an error of the caller, never a crash.

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 2]]:3: note: unknown function symbol 'missing'
brox.generator export @main() {
  brox.call @missing() : () -> ()
  brox.return
}

// -----

// An instance that needs its own value at compile time, and two that need
// each other's.

// CHECK:      error: function instantiation failed
// CHECK:      note: call expansion failed with parameter value(s): ("N": 1)
// CHECK:      note: function instantiation failed
// CHECK:      :[[# @LINE + 4]]:3: note: function instantiation in parameter domain that recursively requires itself
// CHECK-NEXT: brox.param.apply R = {{.*}}@self
// CHECK:      :[[# @LINE + 2]]:3: note: function recursively calls itself in the parameter domain
brox.generator @self<N: index>() -> index {
  brox.param.apply R = [() -> index: @self<N>]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator export @main() {
  %x = brox.call @self<1>() : () -> index
  brox.return
}

// -----

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 4]]:3: note: function instantiation in parameter domain that recursively requires itself
// CHECK:      :[[# @LINE + 8]]:3: note: recursively instantiated through here
// CHECK:      :[[# @LINE + 2]]:3: note: back to parameter domain function call here
brox.generator @a<N: index>() -> index {
  brox.param.apply R = [() -> index: @b<N>]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator @b<N: index>() -> index {
  brox.param.apply R = [() -> index: @a<N>]()
  %c = brox.param.constant = <R>
  brox.return %c : index
}
brox.generator export @main() {
  %y = brox.call @a<1>() : () -> index
  brox.return
}

// -----

// Only entry blocks are elaborated: a region that holds several blocks from
// the start is refused, never emptied.

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 2]]:3: note: a region of 'test.region' holds 2 blocks; only single-block regions are elaborated
brox.generator export @blocks() {
  "test.region"() ({
    "test.br"()[^bb1] : () -> ()
  ^bb1:
    "test.end"() : () -> ()
  }) : () -> ()
  brox.return
}

// -----

// The iterator functions must be concrete and of the right kind.

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 9]]:3: note: INTERNAL ERROR: iterator should have memory-only result
brox.func @yes(%i: index) -> i1 {
  %t = index.bool.constant true
  brox.return %t : i1
}
brox.func @plain(%i: index) -> index {
  brox.return %i : index
}
brox.generator export @main() -> index {
  brox.param.for i in :index 0
   has_next :!brox.generator<(index) -> i1> #brox.symbol.constant<@yes> : !brox.generator<(index) -> i1>
   get_next_iter :!brox.generator<(index) -> index> #brox.symbol.constant<@plain> : !brox.generator<(index) -> index> {
    brox.param.for.break
  } else {
    brox.unreachable
  }
  %c = index.constant 0
  brox.return %c : index
}

// -----

// Metadata lists that are not name and value pairs are errors of the
// instance.

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 1]]:1: note: 'llvm_metadata' holds an odd number of elements (3); expected name and value pairs
brox.generator @odd<N: index>() attributes {LLVMMetadataArray = ["key", 1 : i64, "other"]} {
  brox.return
}
brox.generator export @main() {
  brox.call @odd<1>() : () -> ()
  brox.return
}

// -----

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 1]]:1: note: 'llvm_arg_metadata' entry #0 is not an array of name and value pairs
brox.generator @args<N: index>(%a: i32) attributes {LLVMArgMetadataArray = [1 : i64]} {
  brox.return
}
brox.generator export @main(%a: i32) {
  brox.call @args<1>(%a) : (i32) -> ()
  brox.return
}

// -----

// A call of a struct generator is an error of the caller, never a crash.

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 4]]:3: note: 'S' names no function generator
brox.struct.generator @S<N: index> = !brox.struct_inst<"S"> {
}
brox.generator export @main() {
  brox.call @S<1>() : () -> ()
  brox.return
}

// -----

// Queries about names the elaboration never made, or with operands that are
// not constant, are errors rather than stops.

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 2]]:9: note: unknown struct instance 'nothing'
brox.generator export @main() {
  %ty = brox.param.constant : !brox.string = <#brox.get_type_name<#brox.instref<@nothing> : !brox.type, #brox<simd false> : !brox.scalar<bool>> : !brox.string>
  brox.return
}

// -----

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 2]]:8: note: 'get_linkage_name' target did not narrow to a constant target
brox.generator export @main() {
  %l = brox.param.constant : !brox.string = <#brox.get_linkage_name<#brox.unknown : !brox.target, #brox.symbol.constant<@main> : !brox.generator<() -> ()>> : !brox.string>
  brox.return
}

// -----

// A generator given the wrong number of parameter values.

// CHECK:      error: function instantiation failed
// CHECK:      :[[# @LINE + 1]]:1: note: 'two' takes 2 parameter values, got 1
brox.generator @two<N: index, M: index>() {
  brox.return
}
brox.generator export @main() {
  brox.call @two<1>() : () -> ()
  brox.return
}
