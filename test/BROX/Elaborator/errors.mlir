// RUN: not zarn-opt %s --elaborate-generators -split-input-file -allow-unregistered-dialect 2>&1 | FileCheck %s
// RUN: not zarn-opt %s --elaborate-generators=error-verbose=no-params -split-input-file -allow-unregistered-dialect 2>&1 | FileCheck %s --check-prefix=NOPARAMS

// A failed constraint fails its instance and is the error; the chain from
// the root follows as notes, the user's call naming the parameter values.

// CHECK:      :[[# @LINE + 7]]:3: error: constraint failed: N must be below 3
// CHECK:      :[[# @LINE + 9]]:1: note: function instantiation failed
// CHECK-NEXT: brox.generator export @main
// CHECK:      :[[# @LINE + 10]]:3: note: call expansion failed with parameter value(s): ("N": 5)
// CHECK:      :[[# @LINE + 2]]:1: note: function instantiation failed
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

// CHECK:      :[[# @LINE + 5]]:8: error: error: rebind input type 'i32' does not match result type 'i64'
// CHECK:      :[[# @LINE + 7]]:1: note: function instantiation failed
// CHECK:      note: call expansion failed with parameter value(s): ("N": 1)
// CHECK:      note: function instantiation failed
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

// CHECK:      :[[# @LINE + 3]]:3: error: unknown function symbol 'missing'
// CHECK:      :[[# @LINE + 1]]:1: note: function instantiation failed
brox.generator export @main() {
  brox.call @missing() : () -> ()
  brox.return
}

// -----

// An instance that needs its own value at compile time, and two that need
// each other's.

// CHECK:      :[[# @LINE + 7]]:3: error: function recursively calls itself in the parameter domain
// CHECK:      note: function instantiation failed
// CHECK:      note: call expansion failed with parameter value(s): ("N": 1)
// CHECK:      note: function instantiation failed
// CHECK:      :[[# @LINE + 3]]:3: note: function instantiation in parameter domain that recursively requires itself
// CHECK-NEXT: brox.param.apply R = {{.*}}@self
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

// Two functions that need each other's value: what failed is the error, at
// the call that closes the cycle; the trail back to it follows.
// CHECK:      :[[# @LINE + 8]]:3: error: function instantiation in parameter domain that recursively requires itself
// CHECK:      :[[# @LINE + 16]]:1: note: function instantiation failed
// CHECK:      :[[# @LINE + 16]]:8: note: call expansion failed with parameter value(s): ("N": 1)
// CHECK:      :[[# @LINE + 4]]:1: note: function instantiation failed
// CHECK:      :[[# @LINE + 9]]:3: note: recursively instantiated through here
// CHECK:      :[[# @LINE + 3]]:3: note: back to parameter domain function call here
// CHECK-NOT:  note: function instantiation in parameter domain that recursively requires itself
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

// CHECK:      :[[# @LINE + 3]]:3: error: a region of 'test.region' holds 2 blocks; only single-block regions are elaborated
// CHECK:      :[[# @LINE + 1]]:1: note: function instantiation failed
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

// CHECK:      :[[# @LINE + 10]]:3: error: INTERNAL ERROR: iterator should have memory-only result
// CHECK:      :[[# @LINE + 8]]:1: note: function instantiation failed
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

// CHECK:      :[[# @LINE + 2]]:1: error: 'llvm_metadata' holds an odd number of elements (3); expected name and value pairs
// CHECK:      note: function instantiation failed
brox.generator @odd<N: index>() attributes {LLVMMetadataArray = ["key", 1 : i64, "other"]} {
  brox.return
}
brox.generator export @main() {
  brox.call @odd<1>() : () -> ()
  brox.return
}

// -----

// CHECK:      :[[# @LINE + 2]]:1: error: 'llvm_arg_metadata' entry #0 is not an array of name and value pairs
// CHECK:      note: function instantiation failed
brox.generator @args<N: index>(%a: i32) attributes {LLVMArgMetadataArray = [1 : i64]} {
  brox.return
}
brox.generator export @main(%a: i32) {
  brox.call @args<1>(%a) : (i32) -> ()
  brox.return
}

// -----

// A call of a struct generator is an error of the caller, never a crash.

// CHECK:      :[[# @LINE + 5]]:3: error: 'S' names no function generator
// CHECK:      :[[# @LINE + 3]]:1: note: function instantiation failed
brox.struct.generator @S<N: index> = !brox.struct_inst<"S"> {
}
brox.generator export @main() {
  brox.call @S<1>() : () -> ()
  brox.return
}

// -----

// Queries about names the elaboration never made, or with operands that are
// not constant, are errors rather than stops.

// CHECK:      :[[# @LINE + 3]]:9: error: unknown struct instance 'nothing'
// CHECK:      :[[# @LINE + 1]]:1: note: function instantiation failed
brox.generator export @main() {
  %ty = brox.param.constant : !brox.string = <#brox.get_type_name<#brox.instref<@nothing> : !brox.type, #brox<simd false> : !brox.scalar<bool>> : !brox.string>
  brox.return
}

// -----

// CHECK:      :[[# @LINE + 3]]:8: error: 'get_linkage_name' target did not narrow to a constant target
// CHECK:      :[[# @LINE + 1]]:1: note: function instantiation failed
brox.generator export @main() {
  %l = brox.param.constant : !brox.string = <#brox.get_linkage_name<#brox.unknown : !brox.target, #brox.symbol.constant<@main> : !brox.generator<() -> ()>> : !brox.string>
  brox.return
}

// -----

// A generator given the wrong number of parameter values.

// CHECK:      :[[# @LINE + 2]]:1: error: 'two' takes 2 parameter values, got 1
// CHECK:      :[[# @LINE + 4]]:1: note: function instantiation failed
brox.generator @two<N: index, M: index>() {
  brox.return
}
brox.generator export @main() {
  brox.call @two<1>() : () -> ()
  brox.return
}
