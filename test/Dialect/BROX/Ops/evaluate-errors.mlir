// RUN: zarn-opt %s -brox-test-evaluate=max-depth=3 -split-input-file -verify-diagnostics
// RUN: zarn-opt %s -brox-test-evaluate='concrete=true max-depth=3' -split-input-file -verify-diagnostics

// A struct index given as a parameter is rebound before it is used; out of
// range, it is refused.

// expected-remark @+1 {{results: 2 : i64}}
brox.generator @in_range<N: index>(%s: !brox.struct<(i32, i64)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>> attributes {test.evaluate, test.params = [1 : index], test.args = [#brox.struct<1, 2> : !brox.struct<(i32, i64)>]} {
  %x = brox.struct.extract %s[N] : <(i32, i64)>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>>
}
// expected-error @+1 {{failed to interpret function @out_of_range}}
brox.generator @out_of_range<N: index>(%s: !brox.struct<(i32, i64)>) -> !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>> attributes {test.evaluate, test.params = [5 : index], test.args = [#brox.struct<1, 2> : !brox.struct<(i32, i64)>]} {
  // expected-note @+2 {{failed to interpret operation brox.struct.extract{index: #brox.param.decl.ref<"N"> : index}(#brox.struct<1, 2> : !brox.struct<(i32, i64)>)}}
  // expected-note @+1 {{struct extract index 5 is out of bounds for struct with 2 elements}}
  %x = brox.struct.extract %s[N] : <(i32, i64)>
  brox.return %x : !brox.param<#brox.param_list.get<:param_list<!brox.type> [i32, i64], N>>
}

// -----

// A parameter callee that the bindings leave unresolved.

// expected-error @+1 {{failed to interpret function @unbound}}
brox.generator @unbound<F: !brox.generator<(index) -> index>>(%a: index) -> index attributes {test.evaluate, test.params = [#brox.param.decl.ref<"G"> : !brox.generator<(index) -> index>], test.args = [1 : index]} {
  // expected-note @+2 {{failed to interpret operation brox.call_param{callee: #brox.param.decl.ref<"F"> : !brox.generator<(index) -> index>, tailKind: #brox<tailkind none>}(1 : index)}}
  // expected-note @+1 {{cannot find callee}}
  %r = brox.call_param[(index) -> index: F](%a)
  brox.return %r : index
}

// -----

// A closure that captures values cannot be formed at compile time.

brox.func @add(%a: index, %b: index) -> index {
  %s = index.add %a, %b
  brox.return %s : index
}
// expected-error @+1 {{failed to interpret function @capturing}}
brox.func @capturing(%a: index) -> index attributes {test.evaluate, test.args = [1 : index]} {
  // expected-note @+2 {{failed to interpret operation brox.create_closure{callee: #brox.symbol.constant<@add> : !brox.generator<(index, index) -> index>}(1 : index)}}
  // expected-note @+1 {{TODO: cannot form a closure at compile time}}
  %k = brox.create_closure[(index, index) -> index: @add](%a)
  %r = brox.call_indirect %k(%a) : (index) capturing -> index
  brox.return %r : index
}

// -----

// A callee without a body, found one call down: the trace names every call
// on the way.

// expected-error @+1 {{failed to interpret function @deep}}
brox.func @deep(%a: index) -> index attributes {test.evaluate, test.args = [1 : index]} {
  // expected-note @+1 {{failed to evaluate call}}
  %r = brox.call @mid(%a) : (index) -> index
  brox.return %r : index
}
// expected-note @+1 {{failed to interpret function @mid}}
brox.func @mid(%a: index) -> index {
  // expected-note @+2 {{failed to interpret operation brox.call{callee: #brox.symbol.constant<@ghost> : !brox.generator<(index) -> index>, tailKind: #brox<tailkind none>}(1 : index)}}
  // expected-note @+1 {{no function body for 'ghost'}}
  %r = brox.call @ghost(%a) : (index) -> index
  brox.return %r : index
}

// -----

// cost_of of a function that is not there.

// expected-error @+1 {{failed to interpret function @missing_count}}
brox.func @missing_count() -> index attributes {test.evaluate} {
  // expected-note @+2 {{failed to interpret operation brox.cost_of{callee: #brox.symbol.constant<@nowhere> : !brox.generator<(index) -> ()>}()}}
  // expected-note @+1 {{no function body for 'nowhere'}}
  %0:8 = brox.cost_of[(index) -> (): @nowhere]
  brox.return %0#0 : index
}

// -----

// Endless recursion stops at the depth limit; the repeated frames are
// folded into one entry.

// expected-error @+3 {{failed to interpret function @forever}}
// expected-note @+2 {{failed to interpret function @forever}}
// expected-note @+1 {{interpreter is 4 levels deep - infinite recursion?}}
brox.func @forever(%a: index) -> index attributes {test.evaluate, test.args = [1 : index]} {
  // expected-note @+4 {{error recurses 3 times:}}
  // expected-note @+3 {{failed to evaluate call}}
  // expected-note @+2 {{remaining errors after:}}
  // expected-note @+1 {{failed to interpret operation brox.call{callee: #brox.symbol.constant<@forever> : !brox.generator<(index) -> index>, tailKind: #brox<tailkind none>}(1 : index)}}
  %r = brox.call @forever(%a) : (index) -> index
  brox.return %r : index
}

// -----

// cost_of of a parameter callee that the bindings leave unresolved.

// expected-error @+1 {{failed to interpret function @count_unbound}}
brox.generator @count_unbound<F: !brox.generator<(index) -> ()>>() -> index attributes {test.evaluate, test.params = [#brox.param.decl.ref<"G"> : !brox.generator<(index) -> ()>]} {
  // expected-note @+2 {{failed to interpret operation brox.cost_of{callee: #brox.param.decl.ref<"F"> : !brox.generator<(index) -> ()>}()}}
  // expected-note @+1 {{callee is not found}}
  %0:8 = brox.cost_of[(index) -> (): F]
  brox.return %0#0 : index
}

// -----

// An indirect call of a value that is no closure.

// expected-error @+1 {{failed to interpret function @not_a_closure}}
brox.func @not_a_closure(%k: !brox.generator<(index) -> index>, %a: index) -> index attributes {test.evaluate, test.args = [5 : index, 1 : index]} {
  // expected-note @+2 {{failed to interpret operation brox.call_indirect{tailKind: #brox<tailkind none>}(5 : index, 1 : index)}}
  // expected-note @+1 {{couldn't resolve brox.call_indirect callee}}
  %r = brox.call_indirect %k(%a) : (index) -> index
  brox.return %r : index
}

// -----

// Values of the wrong kind are refused by the struct and variant hooks,
// never taken apart. (Generators run parametrically in both RUN lines; the
// arguments are handed over unchecked.)

// expected-error @+1 {{failed to interpret function @extract_of_index}}
brox.generator @extract_of_index(%s: !brox.struct<(i32, i64)>) -> i64 attributes {test.evaluate, test.args = [5 : index]} {
  // expected-note @+2 {{failed to interpret operation brox.struct.extract{index: 1 : index}(5 : index)}}
  // expected-note @+1 {{cannot extract from unresolved struct type}}
  %x = brox.struct.extract %s[1] : <(i32, i64)>
  brox.return %x : i64
}
// expected-error @+1 {{failed to interpret function @get_of_unit}}
brox.generator @get_of_unit(%v: !brox.variant<i32, i64>) -> i64 attributes {test.evaluate, test.args = [unit]} {
  // expected-note @+2 {{failed to interpret operation brox.variant.get{index: 1 : index}(unit)}}
  // expected-note @+1 {{input ill formed}}
  %g = brox.variant.get %v, 1 : <i32, i64>
  brox.return %g : i64
}
// expected-error @+1 {{failed to interpret function @create_of_strings}}
brox.generator @create_of_strings(%a: i32) -> !brox.struct<(i32, i32)> attributes {test.evaluate, test.args = ["s"]} {
  // expected-note @+2 {{failed to interpret operation brox.struct.create("s", "s")}}
  // expected-note @+1 {{can't interpret POP::StructCreateOp}}
  %c = brox.struct.create(%a, %a) : !brox.struct<(i32, i32)>
  brox.return %c : !brox.struct<(i32, i32)>
}
